#pragma once
// Reads COM interface declarations out of text: the SDK's WebView2.idl, and
// the backend's own webview2.h, so that the two can be compared.
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace platform::win32::tests {

struct InterfaceDeclaration {
    std::string iid;   // lower case, as in the IDL; empty when read from the header
    std::string base;
    std::vector<std::string> methods;  // in vtable order
};

struct Declarations {
    std::map<std::string, InterfaceDeclaration> interfaces;
    std::map<std::string, long long> enumerators;
};

// The IDL's interfaces with their [uuid(...)], base and methods (a [propget]
// X is get_X, a [propput] X is put_X), and every enumerator with its value.
// Throws std::runtime_error on a declaration it cannot read.
Declarations read_idl(std::istream& idl);

// The same from a C++ header written as webview2.h is: "struct I : public
// Base {" with one "virtual HRESULT STDMETHODCALLTYPE name(" per method.
// Throws std::runtime_error on a virtual member it cannot read, so that no
// method escapes the comparison.
Declarations read_header(std::istream& header);

}  // namespace platform::win32::tests
