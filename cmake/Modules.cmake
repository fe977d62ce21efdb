# tessary_module(NAME DEPS ...): a static library from the .cpp files of
# src/NAME/ and its subfolders. Headers are included as "NAME/file.h" or
# "NAME/sub/file.h" from src/.
function(tessary_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT sources)
    # A folder with headers only still links as a library.
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(tessary_${name} STATIC ${sources})
  target_include_directories(tessary_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tessary_${name} PUBLIC ${ARG_DEPS})
  tessary_precompile(tessary_${name})
endfunction()

# Precompiles the heavy, stable headers most sources include; CI builds every
# target twice (plain and sanitized), so this keeps the full run short.
function(tessary_precompile target)
  target_precompile_headers(${target} PRIVATE
    <string> <string_view> <vector> <map> <memory> <optional> <functional> <chrono>
    <nlohmann/json.hpp>)
endfunction()
