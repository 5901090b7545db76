# A library's public headers, reached by those that link it as "<folder>/<header>.h" and
# nothing beside them: a folder in the build tree holding links to the headers named (or,
# with none named, a link to the whole source folder). The source root itself is on no
# public include path, so no target reaches another's private headers by accident.
function(tagger_public_headers target folder)
  set(root ${CMAKE_CURRENT_BINARY_DIR}/public)
  file(REMOVE_RECURSE ${root})
  if(ARGN)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${ARGN})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
