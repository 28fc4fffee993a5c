# The WebAssembly tree (build-web/): Debian's emscripten with its CMake platform file.
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
# Debian's emcc runs its JavaScript optimiser with the node on the PATH, which finds Debian's own JS
# modules (acorn, terser) only through NODE_PATH; every step that runs emcc gets it.
set(STREET_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where emscripten is installed")
include(${STREET_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

set(STREET_NODE_PATH /usr/share/nodejs CACHE PATH "Debian's JavaScript modules, for emcc's optimiser")
set(ENV{NODE_PATH} ${STREET_NODE_PATH})
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=${STREET_NODE_PATH})
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=${STREET_NODE_PATH})
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=${STREET_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${STREET_NODE_PATH})

# Installed with the WebAssembly package (as <prefix>/lib/cmake/street/street-emscripten.cmake), the
# toolchain file is the package's way in: a project configured with it finds that package with
# find_package(street), wherever it was installed (the platform file searches only its own root).
if(CMAKE_CURRENT_LIST_FILE MATCHES "/street-emscripten\\.cmake$")
  set(street_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE PATH "The street package's CMake folder")
endif()
