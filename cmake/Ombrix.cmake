# Each subsystem is a static library with a QML module beside its C++.
# Sources and QML files are picked up from the subsystem folder, so adding a
# file needs no CMake edit.
function(ombrix_subsystem name uri)
  cmake_parse_arguments(ARG "" "" "LIBS;QML_DEPS" ${ARGN})
  file(GLOB _cpp CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  qt_add_library(ombrix_${name} STATIC)
  target_sources(ombrix_${name} PRIVATE ${_cpp})
  target_include_directories(ombrix_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ombrix_${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick ${ARG_LIBS})
  set(_qml_args)
  if(_qml)
    list(APPEND _qml_args QML_FILES ${_qml})
  endif()
  if(ARG_QML_DEPS)
    list(APPEND _qml_args IMPORTS ${ARG_QML_DEPS})
  endif()
  string(REPLACE "." "/" _uri_path ${uri})
  qt_add_qml_module(ombrix_${name}
    URI ${uri}
    OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${_uri_path}
    VERSION 1.0
    RESOURCE_PREFIX /
    ${_qml_args}
  )
endfunction()

# A Qt Test executable registered with CTest. Tests that need a display run
# under the test script's Xvfb; they get the xcb platform from the environment.
# WINDOWS: also built by the Windows cross build, where CTest runs it under
# Wine (tests/CMakeLists.txt sets the emulator and OMBRIX_WINE_TEST_ENV);
# the others are left out of that build.
function(ombrix_add_test name)
  cmake_parse_arguments(ARG "WINDOWS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(WIN32 AND NOT ARG_WINDOWS)
    return()
  endif()
  qt_add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${OMBRIX_WINE_TEST_ENV}")
    # The process ends once main has returned, its DLLs not unloaded (see the file).
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/windows_test_exit.cpp
                                   ${PROJECT_SOURCE_DIR}/src/platform/win32/process_end_win32.cpp)
    target_link_options(${name} PRIVATE -Wl,--wrap=main)
  endif()
endfunction()
