# The two programs, and the small Windows helpers the end-to-end tests use.
enable_language(RC)

add_library(launcher_logic OBJECT ${LAUNCHER_LOGIC_SOURCES})
add_library(launcher_win32 OBJECT
    src/platform/win32/crypto.cpp
    src/platform/win32/file_identity.cpp
    src/platform/win32/files.cpp
    src/platform/win32/internet.cpp
    src/platform/win32/process.cpp
    src/platform/win32/system_dlls.cpp
    src/platform/win32/user.cpp
    src/platform/win32/wine.cpp
    src/ui/splash.cpp
    src/ui/download_dialog.cpp
    src/ui/report_window.cpp)
foreach(lib launcher_logic launcher_win32)
  target_include_directories(${lib} PUBLIC src)
  target_compile_options(${lib} PRIVATE ${LAUNCHER_WARNINGS} -fno-exceptions -fno-rtti)
endforeach()

# The version block takes the project's version from a generated header.
set(LAUNCHER_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
set(LAUNCHER_VERSION_TEXT "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, ${PROJECT_VERSION_TWEAK}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/version.h CONTENT
"// Generated from the project's version by the build; do not edit.
#pragma once
#define LAUNCHER_VERSION_NUMBERS @LAUNCHER_VERSION_NUMBERS@
#define LAUNCHER_VERSION_TEXT \"@LAUNCHER_VERSION_TEXT@\"
" @ONLY)

# Reproducible programs: the time in the PE header is the last commit's
# (SOURCE_DATE_EPOCH when set), and no build path gets into them.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(LAUNCHER_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE LAUNCHER_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(NOT LAUNCHER_SOURCE_DATE_EPOCH)
    set(LAUNCHER_SOURCE_DATE_EPOCH 0)
  endif()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

# Only system DLLs at run time: the C++ runtime is linked in.
set(LAUNCHER_LINK_OPTIONS -static -static-libgcc -static-libstdc++ -mwindows $<$<CONFIG:Release>:-s>)

# The splash picture: "8bit" (256 colours, RLE8, about 25 KiB) or "24bit"
# (uncompressed, 370 KiB and as much more memory while it is shown).
set(LAUNCHER_SPLASH "8bit" CACHE STRING "The splash picture each program carries: 8bit or 24bit")
set_property(CACHE LAUNCHER_SPLASH PROPERTY STRINGS 8bit 24bit)
if(NOT LAUNCHER_SPLASH MATCHES "^(8bit|24bit)$")
  message(FATAL_ERROR "LAUNCHER_SPLASH is 8bit or 24bit, not ${LAUNCHER_SPLASH}")
endif()

function(add_launcher name default_target)
  add_executable(${name} WIN32 src/main.cpp src/launch/deliverable.cpp
                 src/ui/resources/${name}.rc)
  target_compile_options(${name} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:${LAUNCHER_WARNINGS} -fno-exceptions -fno-rtti>)
  target_compile_definitions(${name} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:LAUNCHER_DEFAULT_TARGET="${default_target}">
      $<$<COMPILE_LANGUAGE:CXX>:LAUNCHER_VERSION_URL="${LAUNCHER_VERSION_URL}">
      $<$<AND:$<COMPILE_LANGUAGE:RC>,$<STREQUAL:${LAUNCHER_SPLASH},24bit>>:LAUNCHER_SPLASH_24BIT>)
  target_include_directories(${name} PRIVATE src src/ui/resources ${CMAKE_BINARY_DIR}/generated)
  # WinINet, the shell and the common controls are loaded when first needed,
  # from the system folder (platform/win32/system_dlls.cpp): no import of them.
  target_link_libraries(${name} PRIVATE launcher_win32 launcher_logic)
  target_link_options(${name} PRIVATE ${LAUNCHER_LINK_OPTIONS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # The commit's time in the header, 8-byte length, PE checksum set.
  add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/pe_fixup.py $<TARGET_FILE:${name}>
              ${LAUNCHER_SOURCE_DATE_EPOCH}
      VERBATIM)
endfunction()

add_launcher(gamelauncher generals.exe)
add_launcher(editorlauncher worldbuilder.exe)

# Test helpers, never shipped: stand-ins for the host game and the patch,
# a reader of a message box's (or the self-check window's) whole text, and
# an inspector of the self-check window.
foreach(helper stub_target stub_patch baseline_launcher read_box keep_desktop inspect_report)
  add_executable(${helper} tests/e2e/stubs/${helper}.c)
  target_compile_options(${helper} PRIVATE -Wall -Wextra -Werror)
  target_link_options(${helper} PRIVATE -static)
  set_target_properties(${helper} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stubs)
endforeach()
# The benchmark's floor for memory: a bare windowed program.
add_executable(bare_window WIN32 tests/e2e/stubs/bare_window.c)
target_compile_options(bare_window PRIVATE -Wall -Wextra -Werror)
target_link_options(bare_window PRIVATE -static)
set_target_properties(bare_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stubs)
# The game stand-in is a windowed program, as the game is: a console program
# would open a console window over the launcher's message boxes.
target_link_options(stub_target PRIVATE -mwindows)
target_link_options(keep_desktop PRIVATE -mwindows)
# A DLL planted in the game folder under a system DLL's name; it must never
# be loaded by the launcher.
add_library(planted_dll SHARED tests/e2e/stubs/planted_dll.c)
target_compile_options(planted_dll PRIVATE -Wall -Wextra -Werror)
target_link_options(planted_dll PRIVATE -static)
set_target_properties(planted_dll PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stubs)
