# cmake -DINPUT=<file> -DOUTPUT=<.cpp> -DNAMESPACE=<ns> -DFUNCTION=<name> -P embed_file.cmake
# Writes a C++ source whose function returns the file's bytes.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstdint>\n#include <span>\n"
  "namespace ${NAMESPACE} {\n"
  "namespace { const std::uint8_t bytes[] = {${bytes}}; }\n"
  "std::span<const std::uint8_t> ${FUNCTION}() { return bytes; }\n"
  "}\n")
