# Pages of programs, in a WebAssembly tree (this project's build-web/, or a project of your own that
# takes the installed package with find_package(street) under the emscripten toolchain):
#   street_web_program(NAME SOURCES file.cpp... [LIBS lib...] [ASSETS DIR] [FILES path...])
# makes web/NAME.html with NAME.js and NAME.wasm, and web/NAME-single.html, one self-contained file that
# opens from a local folder, under the top of the build tree. The program links street::street (its
# main() calls street_run, as in the native build) and the LIBS. What the page's program finds in its
# data folder is only what is named: every file of ASSETS DIR, and the FILES.
# The page's template and the single file's step are found beside this file once installed, in the
# source tree where they live; the function works from any folder of any project.

function(street_web_program name)
  cmake_parse_arguments(W "" "ASSETS" "SOURCES;LIBS;FILES" ${ARGN})
  set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  if(EXISTS ${here}/street_web_page.html)
    set(template ${here}/street_web_page.html)
  else()
    set(template ${here}/../machine/web/page.html)
  endif()
  set(out ${CMAKE_BINARY_DIR}/web)

  set(embed "")
  set(depends ${W_FILES})
  if(W_ASSETS)
    get_filename_component(assets ${W_ASSETS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND embed "SHELL:--embed-file ${assets}@/street")
    # A folder made by the build is read at link time; one in the sources is watched file by file.
    if(IS_DIRECTORY ${assets})
      file(GLOB_RECURSE in_assets CONFIGURE_DEPENDS ${assets}/*)
      list(APPEND depends ${in_assets})
    endif()
  endif()
  foreach(f ${W_FILES})
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(base ${f} NAME)
    list(APPEND embed "SHELL:--embed-file ${f}@/street/${base}")
  endforeach()

  # NAME.html with NAME.js and NAME.wasm beside it.
  add_executable(${name} ${W_SOURCES})
  target_link_libraries(${name} PRIVATE ${W_LIBS} street::street)
  target_link_options(${name} PRIVATE ${embed})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out} LINK_DEPENDS "${depends}")
  set(STREET_PAGE_NAME ${name})
  set(STREET_PAGE_SCRIPT "<script src=\"${name}.js\"></script>")
  configure_file(${template} ${out}/${name}.html @ONLY)

  # NAME-single.html: the wasm inside the script, the script inside the page.
  add_executable(${name}-single ${W_SOURCES})
  target_link_libraries(${name}-single PRIVATE ${W_LIBS} street::street)
  target_link_options(${name}-single PRIVATE ${embed} -sSINGLE_FILE=1)
  set_target_properties(${name}-single PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/single
                                                  LINK_DEPENDS "${depends}")
  add_custom_command(TARGET ${name}-single POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DTEMPLATE=${template}
            -DSCRIPT=${CMAKE_BINARY_DIR}/single/${name}-single.js -DOUT=${out}/${name}-single.html
            -P ${here}/street_web_single.cmake
    VERBATIM)
  if(NOT TARGET pages)
    add_custom_target(pages)
  endif()
  add_dependencies(pages ${name} ${name}-single)
  set_property(GLOBAL APPEND PROPERTY STREET_WEB_PAGES ${name})
endfunction()

# web/index.html under the top of the build tree: a link to each program's page and single file.
function(street_web_index)
  get_property(names GLOBAL PROPERTY STREET_WEB_PAGES)
  set(items "")
  foreach(name ${names})
    string(APPEND items "<li><a href=\"${name}.html\">${name}</a> (<a href=\"${name}-single.html\">one file</a>)</li>\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/web/index.html "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<title>street</title></head>\n<body style=\"font: 16px sans-serif; background: #111; color: #ccc\">\n"
       "<h1>street</h1>\n<ul>\n${items}</ul>\n</body></html>\n")
endfunction()
