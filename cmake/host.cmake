# Host build: the logic against the recording test double, the unit tests,
# and the end-to-end tests that run the Windows build under Wine.
enable_testing()
find_package(GTest REQUIRED)

option(LAUNCHER_SANITIZE "Build the host code with AddressSanitizer and UBSan" OFF)
if(LAUNCHER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(launcher_logic STATIC ${LAUNCHER_LOGIC_SOURCES})
target_include_directories(launcher_logic PUBLIC src)
target_compile_options(launcher_logic PRIVATE ${LAUNCHER_WARNINGS})

# The double, and the host stand-ins for the two dialogs only Windows shows.
add_library(launcher_double STATIC
    src/platform/test_double/platform_double.cpp
    tests/unit/ui_stand_in.cpp
    src/launch/deliverable.cpp)
target_include_directories(launcher_double PUBLIC src tests/unit)
target_include_directories(launcher_double PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_options(launcher_double PRIVATE ${LAUNCHER_WARNINGS})
target_compile_definitions(launcher_double PRIVATE
    LAUNCHER_DEFAULT_TARGET="generals.exe"
    LAUNCHER_VERSION_URL="http://update.test/launcher/version.html")

add_executable(unit_tests
    tests/unit/command_line_test.cpp
    tests/unit/settings_test.cpp
    tests/unit/mod_files_test.cpp
    tests/unit/journal_test.cpp
    tests/unit/restore_property_test.cpp
    tests/unit/restore_proof_test.cpp
    tests/unit/run_sequence_test.cpp
    tests/unit/diagnose_test.cpp
    tests/unit/version_check_test.cpp
    tests/unit/version_file_table_test.cpp
    tests/unit/files_list_test.cpp
    tests/unit/repair_offer_test.cpp
    tests/unit/files_list_fetch_test.cpp
    tests/unit/folder_check_test.cpp
    tests/unit/patch_download_test.cpp
    tests/unit/file_repair_test.cpp
    tests/unit/repair_moves_test.cpp
    tests/unit/splash_placement_test.cpp
    tests/unit/splash_picture_test.cpp
    tests/unit/report_placement_test.cpp)
target_compile_options(unit_tests PRIVATE ${LAUNCHER_WARNINGS})
# Tables of cases read by the host tests and by the modder scripts' tests alike.
target_compile_definitions(unit_tests PRIVATE LAUNCHER_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
# The two libraries need each other: the logic calls the double, the dialog
# stand-in calls the logic.
target_link_libraries(unit_tests PRIVATE
    -Wl,--start-group launcher_logic launcher_double -Wl,--end-group GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(unit_tests)
# No test may lean on one that ran before it: the whole suite, shuffled, three times.
add_test(NAME unit.shuffled COMMAND unit_tests --gtest_shuffle --gtest_repeat=3 --gtest_brief=1)

include(cmake/e2e.cmake)
# Once: the sanitizer build runs the same host file.
if(NOT LAUNCHER_SANITIZE)
  include(cmake/script_tests.cmake)
endif()
include(cmake/fuzz.cmake OPTIONAL)
