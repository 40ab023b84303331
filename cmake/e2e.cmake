# End-to-end tests: the real programs under Wine on a private Xvfb display,
# registered when the Windows build they run is given.
set(LAUNCHER_E2E_BUILD "" CACHE PATH "Windows build folder whose programs the end-to-end tests run")
set(LAUNCHER_E2E_ARCH "win32" CACHE STRING "win32, or win64 where 32-bit Wine cannot run")
set(LAUNCHER_RELEASE_BUILD "" CACHE PATH "Windows build folder of the programs as shipped")
set(LAUNCHER_E2E_SIGNED_BUILD "" CACHE PATH "Windows build made with the test update key")
set(LAUNCHER_E2E_NO_ADDRESS_BUILD "" CACHE PATH "Windows build made without an update address")
set(LAUNCHER_E2E_KEYS "" CACHE PATH "Folder of the test update keys (made by scripts/make-update-key)")
set(LAUNCHER_E2E_PORT 47811 CACHE STRING "Loopback port of the tests' update server, as built into the test programs")

set(E2E_DIR ${CMAKE_SOURCE_DIR}/tests/e2e)
set(E2E_WORK ${CMAKE_BINARY_DIR}/e2e)
# A python3 from PATH that has pefile; scripts/test passes the one it found.
find_program(LAUNCHER_PYTHON NAMES python3 DOC "python3 with pefile, for the end-to-end tests")
set(PYTHON ${LAUNCHER_PYTHON})

# The folders under src/ are layers: no include points up or sideways.
add_test(NAME structure.layers COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/structure/check_layers.py)
# Every exit code is explained in the player's guide and the behaviour notes.
add_test(NAME structure.exit_codes COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/structure/check_exit_codes.py)

if(LAUNCHER_RELEASE_BUILD)
  add_test(NAME release.resources_and_dlls
           COMMAND ${PYTHON} ${E2E_DIR}/check_binaries.py ${LAUNCHER_RELEASE_BUILD})
endif()

# Two clones of the last commit must package to the same bytes.
add_test(NAME release.reproducible
         COMMAND ${PYTHON} ${CMAKE_SOURCE_DIR}/tests/release/check_reproducible.py
                 ${CMAKE_BINARY_DIR}/reproducible)
set_tests_properties(release.reproducible PROPERTIES TIMEOUT 1200)

if(NOT LAUNCHER_E2E_BUILD)
  return()
endif()

add_test(NAME e2e.wine_setup COMMAND ${PYTHON} ${E2E_DIR}/wine_session.py setup ${E2E_WORK} ${LAUNCHER_E2E_ARCH}
                                  ${LAUNCHER_E2E_BUILD})
add_test(NAME e2e.wine_teardown COMMAND ${PYTHON} ${E2E_DIR}/wine_session.py teardown ${E2E_WORK})
set_tests_properties(e2e.wine_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 400)
set_tests_properties(e2e.wine_teardown PROPERTIES FIXTURES_CLEANUP wine)

set(LAUNCHER_KILL_TRIALS 30 CACHE STRING "Kill-at-any-moment trials run by CTest")

function(add_e2e_test name)
  add_test(NAME e2e.${name} COMMAND ${PYTHON} -u ${E2E_DIR}/test_${name}.py -v)
  set_e2e_properties(e2e.${name})
endfunction()

function(set_e2e_properties test)
  set_tests_properties(${test} PROPERTIES
      FIXTURES_REQUIRED wine
      RESOURCE_LOCK wine_display  # windows are found by caption on one display
      TIMEOUT 900
      ENVIRONMENT "E2E_WORK=${E2E_WORK};E2E_HTTP_PORT=${LAUNCHER_E2E_PORT};E2E_BUILD=${LAUNCHER_E2E_BUILD};E2E_SIGNED_BUILD=${LAUNCHER_E2E_SIGNED_BUILD};E2E_NO_ADDRESS_BUILD=${LAUNCHER_E2E_NO_ADDRESS_BUILD};E2E_KEYS=${LAUNCHER_E2E_KEYS};PYTHONDONTWRITEBYTECODE=1")
endfunction()

foreach(name run swap lock splash update signed_update download hostile package dlls diagnose
             check_update_agrees repair)
  if(EXISTS ${E2E_DIR}/test_${name}.py)
    add_e2e_test(${name})
  endif()
endforeach()

add_test(NAME e2e.kill_trials
         COMMAND ${PYTHON} -u ${CMAKE_SOURCE_DIR}/tests/faults/kill_trials.py
                 --trials ${LAUNCHER_KILL_TRIALS} --parallel 2)
set_e2e_properties(e2e.kill_trials)
