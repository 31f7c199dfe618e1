// url-fuzz-seeds DIR FILE...: writes every input of the conformance files
// into DIR, one file each, as the fuzzer's starting corpus.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: url-fuzz-seeds DIR FILE...\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::cerr << dir << ": " << error.message() << "\n";
        return 1;
    }
    int written = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream file(argv[i]);
        auto cases = file ? nlohmann::json::parse(file, nullptr, false) : nlohmann::json();
        if (!cases.is_array()) {
            std::cerr << argv[i] << ": not a JSON array\n";
            return 1;
        }
        for (const auto& test : cases) {
            if (!test.is_object() || !test.contains("input")) continue;
            std::ofstream(dir / ("seed-" + std::to_string(written++)), std::ios::binary)
                << test["input"].get<std::string>();
        }
    }
    std::cout << written << " seeds in " << dir << "\n";
    return 0;
}
