include_guard(GLOBAL)

# platform_add_asset_table(<target> <folder> SYMBOL <namespace::name> [DEPENDS <item>...])
#
# Packs every file under <folder> into a static library <target> that defines
# `const platform::AssetTableData <namespace::name>`, declared in the header
# "<target>.h". DEPENDS names what produces the folder: the stamp file its build
# writes (so the table is packed again whenever that build runs) and/or its
# target. Without DEPENDS the folder is taken as sources: each file in it is a
# dependency, and adding or removing a file reconfigures.
function(platform_add_asset_table target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "SYMBOL" "DEPENDS")
  if(NOT arg_SYMBOL)
    message(FATAL_ERROR "platform_add_asset_table(${target}): SYMBOL is required")
  endif()
  if(arg_DEPENDS)
    set(inputs ${arg_DEPENDS})
  else()
    file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${folder}/*")
  endif()

  # The packer of this build, or, where this build's programs cannot run on
  # the build machine (Windows), the one named by ORVANTA_ASSET_PACKER.
  if(TARGET asset-packer)
    set(packer asset-packer)
  elseif(EXISTS "${ORVANTA_ASSET_PACKER}")
    set(packer "${ORVANTA_ASSET_PACKER}")
  else()
    message(FATAL_ERROR "platform_add_asset_table(${target}): no asset packer; set ORVANTA_ASSET_PACKER to the build machine's")
  endif()

  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}-generated")
  set(source "${out}/asset_table.cpp")
  add_custom_command(
    OUTPUT "${source}"
    COMMAND ${packer} "${folder}" "${source}" "${arg_SYMBOL}"
    DEPENDS ${packer} ${inputs}
    COMMENT "Packing ${folder} into the asset table ${arg_SYMBOL}"
    VERBATIM)

  string(REGEX MATCH "^(.*)::([^:]+)$" qualified "${arg_SYMBOL}")
  if(qualified)
    set(declaration "namespace ${CMAKE_MATCH_1} {\nextern const platform::AssetTableData ${CMAKE_MATCH_2};\n}")
  else()
    set(declaration "extern const platform::AssetTableData ${arg_SYMBOL};")
  endif()
  file(CONFIGURE OUTPUT "${out}/include/${target}.h" CONTENT
"#pragma once
// The asset table packed from ${folder}.
#include \"platform/assets/asset_table.h\"

${declaration}
")

  add_library(${target} STATIC "${source}")
  target_include_directories(${target} PUBLIC "${out}/include")
  target_link_libraries(${target} PUBLIC platform)
  set_target_properties(${target} PROPERTIES PLATFORM_ASSET_TABLE_SYMBOL "${arg_SYMBOL}")
endfunction()

# platform_add_asset_probe(<target> TABLE <asset table library> SCHEME <asset scheme>)
#
# Builds the probe `<target> URL [ORIGIN]`, which answers one request from the
# given table through the same answer code the web views use and prints it.
# The asset origin's URL form is the backend's, so the probe links it.
function(platform_add_asset_probe target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TABLE;SCHEME" "")
  get_target_property(symbol ${arg_TABLE} PLATFORM_ASSET_TABLE_SYMBOL)
  if(NOT symbol)
    message(FATAL_ERROR "platform_add_asset_probe(${target}): ${arg_TABLE} is not an asset table")
  endif()
  set(glue "${CMAKE_CURRENT_BINARY_DIR}/${target}-generated/probe_table.cpp")
  file(CONFIGURE OUTPUT "${glue}" CONTENT
"#include \"${arg_TABLE}.h\"

#include <string_view>

const platform::AssetTableData& probe_table() { return ${symbol}; }
std::string_view probe_scheme() { return \"${arg_SCHEME}\"; }
")
  add_executable(${target} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/asset_probe.cpp" "${glue}")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src")
  target_link_libraries(${target} PRIVATE ${arg_TABLE} ${PLATFORM_BACKEND})
endfunction()
