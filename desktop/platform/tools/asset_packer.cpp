// asset-packer: turns a folder of built web files into the asset table, as C++
// source compiled into the program.
//
//   asset-packer <input folder> <output .cpp> <table symbol, e.g. app::asset_table>
//
// One entry per file, in key order: the key is "/" + the file's path with "/"
// between segments, the value the file's bytes as one Brotli stream at the best
// quality, with its plain size (answers decompress into a buffer of that size in
// one call). Each script (.js, .mjs) also gets a content-security digest of its
// plain bytes. Pages (.html) are served as UTF-8, so one that is not is repaired
// here, once, and the table says every page is valid. The output file is only
// rewritten when its text changes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>

#include "base/ascii.h"
#include "base/utf8.h"

namespace fs = std::filesystem;

namespace {

struct PackedFile {
    std::string key;
    std::string stored;
    std::size_t plain_size = 0;
    std::string digest;  // empty unless the file is a script
};

bool read_file(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = std::move(buffer).str();
    return !in.bad();
}

bool compress(std::string_view plain, std::string& stored) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0) size = plain.size() + 1024;
    stored.resize(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                               plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()),
                               &size, reinterpret_cast<std::uint8_t*>(stored.data())))
        return false;
    stored.resize(size);
    return true;
}

// "'sha256-" + standard Base64 (with padding) of the SHA-256 digest + "'".
bool script_digest(std::string_view plain, std::string& source) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(plain.data(), plain.size(), digest, &length, EVP_sha256(), nullptr))
        return false;
    unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
    source = "'sha256-" + std::string(reinterpret_cast<char*>(base64), written) + "'";
    return true;
}

bool is_script(const fs::path& path) {
    const std::string extension = path.extension().string();
    return base::ascii::equal_ignoring_case(extension, ".js") || base::ascii::equal_ignoring_case(extension, ".mjs");
}


// A C++ string literal holding exactly `bytes`, split into lines.
std::string literal(std::string_view bytes, bool escape_all) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    bool after_escape = false;
    std::size_t on_line = 0;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        bool plain = !escape_all && byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' &&
                     c != '?' && !(after_escape && base::ascii::hex_value(c) >= 0);
        if (plain) {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
        after_escape = !plain;
        if (++on_line == 32 && escape_all) {
            out += "\"\n    \"";
            on_line = 0;
        }
    }
    return out + "\"";
}

int fail(const std::string& message) {
    std::cerr << "asset-packer: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return fail("usage: asset-packer <input folder> <output .cpp> <table symbol>");
    fs::path input = argv[1];
    fs::path output = argv[2];
    std::string symbol = argv[3];

    std::error_code error;
    if (!fs::is_directory(input, error)) return fail("not a folder: " + input.string());

    std::vector<PackedFile> files;
    for (fs::recursive_directory_iterator it(input, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file()) continue;
        PackedFile file;
        file.key = "/" + it->path().lexically_relative(input).generic_string();
        std::string plain;
        if (!read_file(it->path(), plain)) return fail("cannot read " + it->path().string());
        if (file.key.ends_with(".html") && !base::is_valid_utf8(plain)) plain = base::to_valid_utf8(plain);
        if (!compress(plain, file.stored)) return fail("cannot compress " + it->path().string());
        file.plain_size = plain.size();
        if (is_script(it->path()) && !script_digest(plain, file.digest))
            return fail("cannot digest " + it->path().string());
        files.push_back(std::move(file));
    }
    if (error) return fail("cannot list " + input.string() + ": " + error.message());
    std::sort(files.begin(), files.end(),
              [](const PackedFile& a, const PackedFile& b) { return a.key < b.key; });

    std::string ns, name = symbol;
    if (std::size_t colons = symbol.rfind("::"); colons != std::string::npos) {
        ns = symbol.substr(0, colons);
        name = symbol.substr(colons + 2);
    }

    std::ostringstream out;
    out << "// Generated by asset-packer from the web client's build output. Do not edit.\n"
        << "#include \"platform/assets/asset_table.h\"\n\n"
        << "namespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        out << "constexpr char stored_" << i << "[] =\n    " << literal(files[i].stored, true)
            << ";\n\n";
    if (!files.empty()) {
        out << "constexpr platform::AssetEntry entries[] = {\n";
        for (std::size_t i = 0; i < files.size(); ++i)
            out << "    {" << literal(files[i].key, false) << ", {stored_" << i
                << ", sizeof stored_" << i << " - 1}, " << files[i].plain_size << "},\n";
        out << "};\n\n";
    }
    bool any_digest = std::any_of(files.begin(), files.end(),
                                  [](const PackedFile& f) { return !f.digest.empty(); });
    if (any_digest) {
        out << "constexpr platform::CspDigest digests[] = {\n";
        for (const PackedFile& file : files)
            if (!file.digest.empty())
                out << "    {platform::DigestKind::script, \"" << file.digest << "\"},\n";
        out << "};\n\n";
    }
    out << "}  // namespace\n\n";

    if (!ns.empty()) out << "namespace " << ns << " {\n\n";
    out << "extern const platform::AssetTableData " << name << ";\n"
        << "constexpr platform::AssetTableData " << name << "{\n"
        << "    " << (files.empty() ? "{}" : "entries") << ",\n"
        << "    " << (any_digest ? "digests" : "{}") << ",\n"
        << "    {},  // no page has digests of its own\n"
        << "    true,  // every page is valid UTF-8\n"
        << "};\n";
    if (!ns.empty()) out << "\n}  // namespace " << ns << "\n";

    std::string text = std::move(out).str();
    std::string previous;
    if (fs::exists(output) && read_file(output, previous) && previous == text) return 0;
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) return fail("cannot write " + output.string());
    return 0;
}
