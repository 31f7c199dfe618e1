// A stand-in for the user's browser and mail program, registered in a test's
// Wine prefix as a scheme's handler: appends the address the system hands it
// (its second argument) to the file named first, as one UTF-8 line, exactly
// as given.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
    return converted;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3) return 2;
    FILE* record = _wfopen(arguments[1], L"ab");
    if (!record) return 3;
    const std::string line = utf8(arguments[2]) + "\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), record) == line.size();
    return std::fclose(record) == 0 && written ? 0 : 4;
}
