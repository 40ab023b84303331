# The modder's scripts (make-update-key, package, publish-update, publish-files,
# check-update) and the steps of docs/modders.md, on the host in every
# host build: no Wine, loopback servers at ports of their own.
find_program(LAUNCHER_PYTHON NAMES python3 DOC "python3 with pefile, for the end-to-end tests")

foreach(name make_update_key package publish_update check_update version_files install_deps
             publish_files
             readme_modder_steps)
  add_test(NAME scripts.${name}
           COMMAND ${LAUNCHER_PYTHON} -u ${CMAKE_SOURCE_DIR}/tests/scripts/test_${name}.py -v)
  set_tests_properties(scripts.${name} PROPERTIES TIMEOUT 900
                       ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endforeach()

# These build the release in the checkout's build/release-<arch>, as the
# package test under Wine does: never two at once.
set_tests_properties(scripts.package scripts.readme_modder_steps PROPERTIES
                     RESOURCE_LOCK release_build)
if(TEST e2e.package)
  set_tests_properties(e2e.package PROPERTIES RESOURCE_LOCK "wine_display;release_build")
endif()
