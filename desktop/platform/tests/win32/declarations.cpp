/*
 * Reads COM interface and enum declarations line by line into one Declarations shape, so an IDL
 * and a C++ header can be compared. read is a small state machine. Outside any block it remembers
 * the last uuid attribute and opens an interface or an enum. Inside an interface it collects
 * method names in order, and inside an enum it assigns values. read_idl and read_header differ
 * only in the Syntax they pass.
 */
#include "declarations.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>

namespace platform::win32::tests {

namespace {

// How one kind of text writes what both kinds declare. The line-by-line
// reading is enough: the IDL and the header put each of these on a line.
struct Syntax {
    std::regex interface_start;  // (name) (base)
    std::regex interface_end;
    std::string method_marker;   // a line with it must be a method
    std::regex method;           // (propget|propput or nothing) (name)
};

// Captures the text inside uuid(...) on a line opening with [. It is held until the next interface
// start.
const std::regex uuid_attribute(R"(^\s*\[.*\buuid\(([0-9A-Fa-f-]+)\))");
const std::regex enum_start(R"(^\s*(typedef\s+)?enum\s+(\w+)\s*\{\s*$)");
const std::regex enum_end(R"(^\s*\})");
// A name, an optional "= value" and an optional comma. std::stoll with base 0 reads 10, 0x0A and
// 012 as decimal, hex and octal.
const std::regex enumerator(R"(^\s*(\w+)\s*(=\s*([^,\s]+))?\s*,?\s*$)");
const std::regex blank(R"(^\s*$)");

// The char goes through unsigned char because std::tolower on a negative value is undefined.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

[[noreturn]] void unreadable(int line_number, const std::string& line) {
    throw std::runtime_error("line " + std::to_string(line_number) + " not understood: " + line);
}

Declarations read(std::istream& in, const Syntax& syntax) {
    Declarations declarations;
    std::string uuid;
    InterfaceDeclaration* current = nullptr;
    bool in_enum = false;
    long long next_value = 0;

    std::string line;
    for (int line_number = 1; std::getline(in, line); ++line_number) {
        // Strips trailing // comments so they cannot spoil the whole-line matches below.
        line = line.substr(0, line.find("//"));
        std::smatch match;
        if (in_enum) {
            if (std::regex_search(line, enum_end)) {
                in_enum = false;
            } else if (std::regex_match(line, match, enumerator)) {
                // As in C: an enumerator without a value follows the one before.
                const long long value = match[3].matched ? std::stoll(match[3].str(), nullptr, 0) : next_value;
                declarations.enumerators[match[1].str()] = value;
                next_value = value + 1;
            } else if (!std::regex_match(line, blank)) {
                unreadable(line_number, line);
            }
        } else if (current) {
            if (std::regex_search(line, syntax.interface_end)) {
                current = nullptr;
            } else if (std::regex_search(line, match, syntax.method)) {
                const std::string accessor = match[1].str();
                // In the IDL, "[propget] HRESULT Source(" becomes get_Source. The header syntax
                // captures an empty first group, so its names are taken unchanged.
                const std::string prefix = accessor == "propget" ? "get_" : accessor == "propput" ? "put_" : "";
                current->methods.push_back(prefix + match[2].str());
            } else if (line.find(syntax.method_marker) != std::string::npos) {
                // A method written in a form the reader would skip.
                unreadable(line_number, line);
            }
        } else if (std::regex_search(line, match, syntax.interface_start)) {
            // operator[] reuses an existing entry, so an interface name seen twice appends its
            // methods to the first.
            current = &declarations.interfaces[match[1].str()];
            // The uuid is cleared so it cannot attach to a later interface. Header text has no
            // uuid line, so the iid stays empty.
            current->iid = lower(uuid);
            current->base = match[2].str();
            uuid.clear();
        } else if (std::regex_search(line, match, enum_start)) {
            in_enum = true;
            next_value = 0;
        } else if (std::regex_search(line, match, uuid_attribute)) {
            uuid = match[1].str();
        } else if (line.find(syntax.method_marker) != std::string::npos) {
            // A method outside any interface the reader saw begin.
            unreadable(line_number, line);
        }
    }
    // Input that ends inside an interface or an enum also throws.
    if (current || in_enum) throw std::runtime_error("declaration not closed at the end of the text");
    return declarations;
}

}  // namespace

Declarations read_idl(std::istream& idl) {
    // Being static, the patterns are compiled once, on the first call.
    static const Syntax syntax{
        std::regex(R"(^\s*interface\s+(\w+)\s*:\s*(\w+)\s*\{)"),
        std::regex(R"(^\})"),
        "HRESULT",
        std::regex(R"(^\s*(?:\[(propget|propput)\]\s*)?HRESULT\s+(\w+)\s*\()"),
    };
    return read(idl, syntax);
}

Declarations read_header(std::istream& header) {
    static const Syntax syntax{
        std::regex(R"(^\s*struct\s+(\w+)\s*:\s*public\s+(\w+)\s*\{)"),
        std::regex(R"(^\};)"),
        "virtual",
        std::regex(R"(^\s*virtual\s+HRESULT\s+STDMETHODCALLTYPE\s+()(\w+)\s*\()"),
    };
    return read(header, syntax);
}

}  // namespace platform::win32::tests
