# tessary_module(NAME DEPS ...): a static library from src/NAME/*.cpp. Headers
# are included as "NAME/file.h" from src/.
function(tessary_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT sources)
    # A folder with headers only still links as a library.
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(tessary_${name} STATIC ${sources})
  target_include_directories(tessary_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tessary_${name} PUBLIC ${ARG_DEPS})
endfunction()
