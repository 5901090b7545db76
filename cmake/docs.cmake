# The module's reference: `cmake --build build --target docs` makes HTML pages from the
# comments of mdlID3.h into build/docs/html (Doxygen, Debian: doxygen). The programs need
# none of it; without Doxygen there is no target.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  return()
endif()
set(DOXYGEN_PROJECT_NAME mdlID3)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "Reading and writing the ID3 tags of MP3 files")
set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/docs)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_EXTRACT_ALL YES)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED NO)
set(DOXYGEN_FULL_PATH_NAMES NO)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED MDLID3_API=)
# The header's comments are plain "//" ones; the filter hands them to Doxygen as its own.
set(DOXYGEN_INPUT_FILTER "awk -f ${PROJECT_SOURCE_DIR}/cmake/doc_comments.awk")
doxygen_add_docs(docs ${PROJECT_SOURCE_DIR}/mdlID3/mdlID3.h COMMENT "The module's reference")
