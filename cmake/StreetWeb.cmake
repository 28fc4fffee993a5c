# Pages of programs in the WebAssembly tree (build-web/web/):
#   street_web_program(NAME SOURCES file.cpp... [LIBS lib...] [FILES path...])
# makes NAME.html with NAME.js and NAME.wasm, and NAME-single.html, one self-contained file that opens
# from a local folder. The program's main() hands its entry routine to web_frontend_main (or street_run).
# The generated street assets are built into every page, in the program's folder; FILES adds more.

set(STREET_NATIVE_STREETKIT "" CACHE FILEPATH "A native streetkit, which makes the assets for the pages")
if(NOT STREET_NATIVE_STREETKIT)
  message(FATAL_ERROR "The web tree needs a native streetkit for its assets: configure with "
                      "-DSTREET_NATIVE_STREETKIT=<native build>/bin/streetkit (./run web and ./run-tests do)")
endif()

set(STREET_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(STREET_WEB_ASSETS ${CMAKE_BINARY_DIR}/street-assets/run.spr ${CMAKE_BINARY_DIR}/street-assets/street.pak)
add_custom_command(OUTPUT ${STREET_WEB_ASSETS}
  COMMAND ${STREET_NATIVE_STREETKIT} assets ${CMAKE_BINARY_DIR}/street-assets
  DEPENDS ${STREET_NATIVE_STREETKIT}
  COMMENT "The street assets for the pages")
add_custom_target(street_web_assets DEPENDS ${STREET_WEB_ASSETS})
add_custom_target(pages)

# The calls that the page makes into the program while it sleeps, and the sleeps themselves.
# emscripten's small allocator: the programs allocate a few blocks at their start, and it keeps the
# pages as small as they were before the drawing core's vector paths (docs/performance.md).
set(STREET_WEB_LINK
  -O2
  -sMALLOC=emmalloc
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=131072
  "-sASYNCIFY_IMPORTS=[\"web_page_frame_wait\",\"web_page_yield\",\"web_page_sleep\",\"emscripten_sleep\"]"
  "-sEXPORTED_FUNCTIONS=[\"_main\",\"_web_key\",\"_web_mouse\",\"_web_frame\"]"
  "-sEXPORTED_RUNTIME_METHODS=[\"ccall\"]")

function(street_web_program name)
  cmake_parse_arguments(W "" "" "SOURCES;LIBS;FILES" ${ARGN})
  set(embed "")
  foreach(f ${STREET_WEB_ASSETS} ${W_FILES})
    get_filename_component(base ${f} NAME)
    list(APPEND embed "SHELL:--embed-file ${f}@/street/${base}")
  endforeach()
  set(template ${CMAKE_SOURCE_DIR}/machine/web/page.html)

  # NAME.html with NAME.js and NAME.wasm beside it.
  add_executable(${name} ${W_SOURCES})
  target_link_libraries(${name} PRIVATE ${W_LIBS} street_web)
  target_link_options(${name} PRIVATE ${STREET_WEB_LINK} ${embed})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STREET_WEB_DIR}
                                           LINK_DEPENDS "${STREET_WEB_ASSETS};${W_FILES}")
  add_dependencies(${name} street_web_assets)
  set(STREET_PAGE_NAME ${name})
  set(STREET_PAGE_SCRIPT "<script src=\"${name}.js\"></script>")
  configure_file(${template} ${STREET_WEB_DIR}/${name}.html @ONLY)

  # NAME-single.html: the wasm inside the script, the script inside the page.
  add_executable(${name}-single ${W_SOURCES})
  target_link_libraries(${name}-single PRIVATE ${W_LIBS} street_web)
  target_link_options(${name}-single PRIVATE ${STREET_WEB_LINK} ${embed} -sSINGLE_FILE=1)
  set_target_properties(${name}-single PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/single
                                                  LINK_DEPENDS "${STREET_WEB_ASSETS};${W_FILES}")
  add_dependencies(${name}-single street_web_assets)
  add_custom_command(TARGET ${name}-single POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DTEMPLATE=${template}
            -DSCRIPT=${CMAKE_BINARY_DIR}/single/${name}-single.js -DOUT=${STREET_WEB_DIR}/${name}-single.html
            -P ${CMAKE_SOURCE_DIR}/cmake/street_web_single.cmake
    VERBATIM)
  add_dependencies(pages ${name} ${name}-single)
  set_property(GLOBAL APPEND PROPERTY STREET_WEB_PAGES ${name})
endfunction()

# build-web/web/index.html: a link to each program's page and single file.
function(street_web_index)
  get_property(names GLOBAL PROPERTY STREET_WEB_PAGES)
  set(items "")
  foreach(name ${names})
    string(APPEND items "<li><a href=\"${name}.html\">${name}</a> (<a href=\"${name}-single.html\">one file</a>)</li>\n")
  endforeach()
  file(WRITE ${STREET_WEB_DIR}/index.html "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<title>street</title></head>\n<body style=\"font: 16px sans-serif; background: #111; color: #ccc\">\n"
       "<h1>street</h1>\n<ul>\n${items}</ul>\n</body></html>\n")
endfunction()
