# tessary_embed_files(TARGET NAMESPACE ns FILES a b ...): compiles the files into a
# static library exposing `ns::Find(name)` -> std::optional<std::string_view>,
# where name is the path relative to the folder of the first file's parent
# ("catalogs/ja.json"). Data is embedded at build time; nothing is read at run time.
function(tessary_embed_files target)
  cmake_parse_arguments(ARG "" "NAMESPACE" "FILES" ${ARGN})
  set(out_dir ${CMAKE_BINARY_DIR}/embedded/${target})
  set(out_cpp ${out_dir}/${target}.cpp)
  set(abs_files "")
  foreach(f IN LISTS ARG_FILES)
    list(APPEND abs_files ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out_cpp} -DNAMESPACE=${ARG_NAMESPACE}
            "-DFILES=${abs_files}" -P ${CMAKE_SOURCE_DIR}/cmake/EmbedScript.cmake
    DEPENDS ${abs_files} ${CMAKE_SOURCE_DIR}/cmake/EmbedScript.cmake
    COMMENT "Embedding ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out_cpp})
endfunction()
