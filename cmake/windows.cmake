# What the Windows build needs beyond the compiler: runtimes linked in, test
# programs run under Wine, and the two libraries that Linux takes from Debian's
# binary packages built here from Debian's sources.

# The C and C++ runtimes go into the executable: it imports only DLLs that
# ship with Windows.
add_link_options(-static)

# CTest runs each Windows program through Wine, in a prefix of this build tree.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${CMAKE_SOURCE_DIR}/cmake/wine-run;${CMAKE_BINARY_DIR}/wine-prefix")
endif()

# GoogleTest from Debian's googletest sources.
set(ORVANTA_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ORVANTA_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# nlohmann-json is headers only, so the build machine's serve; they are copied
# to a folder of their own, since the compiler must not see the rest of the
# machine's /usr/include, and find_package finds them through CMake's
# redirection folder.
file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/deps/nlohmann-json/include)
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/nlohmann_json-config.cmake
  "add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
  "set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES\n"
  "  ${CMAKE_BINARY_DIR}/deps/nlohmann-json/include)\n")
# Its version check is the installed package's own.
configure_file(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake
  ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/nlohmann_json-config-version.cmake COPYONLY)

# Brotli's decoder from Debian's brotli source package; scripts/setup fetches
# it (the release's version) into the build tree.
set(ORVANTA_BROTLI_DIR "${CMAKE_BINARY_DIR}/deps/brotli" CACHE PATH "Brotli's sources")
if(NOT EXISTS "${ORVANTA_BROTLI_DIR}/c/dec/decode.c")
  message(FATAL_ERROR "Brotli's sources are missing from ${ORVANTA_BROTLI_DIR}: run scripts/setup")
endif()
add_library(brotlidec STATIC
  ${ORVANTA_BROTLI_DIR}/c/common/constants.c
  ${ORVANTA_BROTLI_DIR}/c/common/context.c
  ${ORVANTA_BROTLI_DIR}/c/common/dictionary.c
  ${ORVANTA_BROTLI_DIR}/c/common/platform.c
  ${ORVANTA_BROTLI_DIR}/c/common/transform.c
  ${ORVANTA_BROTLI_DIR}/c/dec/bit_reader.c
  ${ORVANTA_BROTLI_DIR}/c/dec/decode.c
  ${ORVANTA_BROTLI_DIR}/c/dec/huffman.c
  ${ORVANTA_BROTLI_DIR}/c/dec/state.c
)
target_include_directories(brotlidec SYSTEM PUBLIC ${ORVANTA_BROTLI_DIR}/c/include)
target_compile_definitions(brotlidec PRIVATE BROTLI_HAVE_LOG2=1)
target_compile_options(brotlidec PRIVATE -w)

# Brotli's encoder from the same sources, for tests that make asset tables
# while they run; the executable itself only decodes.
add_library(brotlienc STATIC EXCLUDE_FROM_ALL
  ${ORVANTA_BROTLI_DIR}/c/enc/backward_references.c
  ${ORVANTA_BROTLI_DIR}/c/enc/backward_references_hq.c
  ${ORVANTA_BROTLI_DIR}/c/enc/bit_cost.c
  ${ORVANTA_BROTLI_DIR}/c/enc/block_splitter.c
  ${ORVANTA_BROTLI_DIR}/c/enc/brotli_bit_stream.c
  ${ORVANTA_BROTLI_DIR}/c/enc/cluster.c
  ${ORVANTA_BROTLI_DIR}/c/enc/command.c
  ${ORVANTA_BROTLI_DIR}/c/enc/compress_fragment.c
  ${ORVANTA_BROTLI_DIR}/c/enc/compress_fragment_two_pass.c
  ${ORVANTA_BROTLI_DIR}/c/enc/dictionary_hash.c
  ${ORVANTA_BROTLI_DIR}/c/enc/encode.c
  ${ORVANTA_BROTLI_DIR}/c/enc/encoder_dict.c
  ${ORVANTA_BROTLI_DIR}/c/enc/entropy_encode.c
  ${ORVANTA_BROTLI_DIR}/c/enc/fast_log.c
  ${ORVANTA_BROTLI_DIR}/c/enc/histogram.c
  ${ORVANTA_BROTLI_DIR}/c/enc/literal_cost.c
  ${ORVANTA_BROTLI_DIR}/c/enc/memory.c
  ${ORVANTA_BROTLI_DIR}/c/enc/metablock.c
  ${ORVANTA_BROTLI_DIR}/c/enc/static_dict.c
  ${ORVANTA_BROTLI_DIR}/c/enc/utf8_util.c
)
target_link_libraries(brotlienc PUBLIC brotlidec)
target_compile_definitions(brotlienc PRIVATE BROTLI_HAVE_LOG2=1)
target_compile_options(brotlienc PRIVATE -w)

# Test programs under Wine read the build machine's files through its Z: drive.
set(ORVANTA_HOST_DRIVE "Z:")

# Microsoft's WebView2 SDK: the unpacked NuGet package Microsoft.Web.WebView2,
# an outside input like a Debian package, never copied into the repository.
set(ORVANTA_WEBVIEW2_SDK "$ENV{ORVANTA_WEBVIEW2_SDK}" CACHE PATH
    "Unpacked NuGet package Microsoft.Web.WebView2 (1.0.3351.48)")
if(ORVANTA_WEBVIEW2_SDK AND NOT EXISTS "${ORVANTA_WEBVIEW2_SDK}/WebView2.idl")
  message(FATAL_ERROR "ORVANTA_WEBVIEW2_SDK (${ORVANTA_WEBVIEW2_SDK}) is not an unpacked Microsoft.Web.WebView2 package")
endif()

# A test that needs what this machine lacks is reported skipped with the reason.
function(orvanta_skipped_test name reason)
  add_test(NAME ${name} COMMAND sh -c "echo \"skipped: $1\"; exit 77" sh "${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
