# The system as a library for other programs: namespaced targets, what `cmake --install` puts where,
# the CMake package (find_package(street CONFIG)) and the pkg-config file. docs/programming.md explains
# which target a program links.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Headers go to <prefix>/include/street/<module>/, and that folder is the include root, so a program
# includes "gfx/block.h" installed or not, as the system's own programs do.
set(STREET_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/street)
set(STREET_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/street)
set_property(GLOBAL PROPERTY STREET_EXPORTED "")
set_property(GLOBAL PROPERTY STREET_EXPORTED_LIBS "")
set_property(GLOBAL PROPERTY STREET_EXPORTED_FOLDERS "")

# street_library(target name [INTERNAL]): the module library `target` (street_X, its one name inside the
# tree) becomes street::X outside (an alias here, the exported name when installed), its file
# libstreet_X.a, its include root the source tree or the installed header folder. INTERNAL: built for
# the programs and tools only, neither installed nor exported. Call it in the folder that makes the target.
function(street_library target name)
  cmake_parse_arguments(L "INTERNAL" "" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope}
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${STREET_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} ${scope} cxx_std_20)
  if(L_INTERNAL)
    return()
  endif()
  add_library(street::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES OUTPUT_NAME street_${name})
  endif()
  install(TARGETS ${target} EXPORT streetTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_property(GLOBAL APPEND PROPERTY STREET_EXPORTED ${name})
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    set_property(GLOBAL APPEND PROPERTY STREET_EXPORTED_LIBS ${name})
  endif()
  # The headers of the module's top folder go with it.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  set_property(GLOBAL APPEND PROPERTY STREET_EXPORTED_FOLDERS ${folder})
endfunction()

# street_install_program(target): a program or tool that `cmake --install` puts into <prefix>/bin.
function(street_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Called once at the end of the top level, when every module has made its library.
function(street_install_package)
  get_property(folders GLOBAL PROPERTY STREET_EXPORTED_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  foreach(dir IN LISTS folders)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} DESTINATION ${STREET_INSTALL_INCLUDEDIR}
            FILES_MATCHING PATTERN "*.h")
  endforeach()

  install(EXPORT streetTargets NAMESPACE street:: DESTINATION ${STREET_INSTALL_CMAKEDIR})
  get_property(exported GLOBAL PROPERTY STREET_EXPORTED)
  set(STREET_WITH_WINDOW OFF)
  if("window" IN_LIST exported)
    set(STREET_WITH_WINDOW ON)
  endif()
  set(STREET_WITH_PNG OFF)
  if("pngio" IN_LIST exported)
    set(STREET_WITH_PNG ON)
  endif()
  # The WebAssembly package: street_web_program, the page's template and the toolchain file that a
  # project of your own configures with (it finds this package wherever it was installed).
  set(STREET_WITH_WEB OFF)
  if(EMSCRIPTEN)
    set(STREET_WITH_WEB ON)
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/StreetWeb.cmake ${PROJECT_SOURCE_DIR}/cmake/street_web_single.cmake
            DESTINATION ${STREET_INSTALL_CMAKEDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake DESTINATION ${STREET_INSTALL_CMAKEDIR}
            RENAME street-emscripten.cmake)
  endif()
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/streetConfig.cmake.in
    ${PROJECT_BINARY_DIR}/streetConfig.cmake INSTALL_DESTINATION ${STREET_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/streetConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/streetConfig.cmake ${PROJECT_BINARY_DIR}/streetConfigVersion.cmake
          DESTINATION ${STREET_INSTALL_CMAKEDIR})
  if(EMSCRIPTEN)
    return()  # pkg-config is for the native compilers
  endif()

  # pkg-config: the libraries are static, so the link line lists every module in link order and the
  # packages they need go into Requires, not Requires.private.
  # The modules are made in the order of STREET_MODULES, each after what it links, so the other way
  # round is the link order.
  get_property(libs_made GLOBAL PROPERTY STREET_EXPORTED_LIBS)
  list(REVERSE libs_made)
  set(libs "")
  foreach(name IN LISTS libs_made)
    string(APPEND libs " -lstreet_${name}")
  endforeach()
  set(requires "libpng")
  if(STREET_WITH_WINDOW)
    set(requires "sdl2 libpng")
  endif()
  # Relative to the file itself, so the package works wherever `cmake --install --prefix` put it.
  file(RELATIVE_PATH to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" STREET_PC_TO_PREFIX "${to_prefix}")
  set(STREET_PC_LIBS "${libs}")
  set(STREET_PC_REQUIRES "${requires}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/street.pc.in ${PROJECT_BINARY_DIR}/street.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/street.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
