# The Windows build's tests under Wine, when scripts/windows configures it (SINOV_WINE_CHECKS);
# included by tests/CMakeLists.txt.
# Two fixtures set a run up in a folder of the build's own: a Wine prefix on a virtual X display
# (wine), and the private PostgreSQL server the Linux build's pg_test_server starts (pg_server).
# Every test program and every check requires both, and they share the prefix, so they run one
# at a time. One alone: `ctest -R check_road` in the build folder (the fixtures come with it).
# The scripts are in scripts/windows.d/checks; the installer's check (label `installer`) runs
# after scripts/windows installer has made the installer.
option(SINOV_WINE_CHECKS "Run the Windows tests and checks under Wine (scripts/windows)" OFF)
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING AND SINOV_WINE_CHECKS))
  return()
endif()

set(sinov_checks "${PROJECT_SOURCE_DIR}/scripts/windows.d/checks")
set(sinov_wine_state "${CMAKE_BINARY_DIR}/wine-checks")

add_test(NAME wine_up COMMAND bash ${sinov_checks}/wine.sh up)
add_test(NAME wine_down COMMAND bash ${sinov_checks}/wine.sh down)
add_test(NAME pg_server_up COMMAND bash ${sinov_checks}/server.sh up)
add_test(NAME pg_server_down COMMAND bash ${sinov_checks}/server.sh down)
set_tests_properties(wine_up PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_down PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(pg_server_up PROPERTIES FIXTURES_SETUP pg_server FIXTURES_REQUIRED wine)
set_tests_properties(pg_server_down PROPERTIES FIXTURES_CLEANUP pg_server FIXTURES_REQUIRED wine)
set_tests_properties(wine_up wine_down pg_server_up pg_server_down PROPERTIES
  ENVIRONMENT "SINOV_WINE_STATE=${sinov_wine_state}" RESOURCE_LOCK wine_prefix)

function(sinov_wine_test name)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine;pg_server"
    ENVIRONMENT "SINOV_WINE_STATE=${sinov_wine_state}" RESOURCE_LOCK wine_prefix)
endfunction()

# A test program: one ctest test run under Wine in the run's prefix, with the test server.
function(sinov_add_tests target)
  add_test(NAME ${target} COMMAND bash ${sinov_checks}/in-wine.sh $<TARGET_FILE:${target}>)
  sinov_wine_test(${target})
endfunction()

function(sinov_wine_check name script)
  add_test(NAME ${name} COMMAND bash ${sinov_checks}/${script} ${ARGN})
  sinov_wine_test(${name})
  set_tests_properties(${name} PROPERTIES LABELS wine_check)
endfunction()

set(_db $<TARGET_FILE:sinov-db>)
sinov_wine_check(check_exports exports.sh ${_db})
set_tests_properties(check_exports PROPERTIES SKIP_RETURN_CODE 77)
sinov_wine_check(check_server_db server_db.sh ${_db})
# The questions commands and sinov-admin are built with Qt.
if(SINOV_QT)
  sinov_wine_check(check_bank_and_report bank_and_report.sh ${_db})
  sinov_wine_check(check_bank_pictures bank_pictures.sh ${_db})
endif()
# The login slips need Qt's PDF writer.
if(TARGET slips)
  sinov_wine_check(check_class_slips class_slips.sh ${_db})
endif()
if(TARGET sinov-admin)
  sinov_wine_check(check_admin admin.sh $<TARGET_FILE:sinov-admin>)
endif()
if(TARGET sinov AND TARGET sinov-admin)
  set(_programs $<TARGET_FILE:sinov> ${_db} $<TARGET_FILE:sinov-admin>)
  sinov_wine_check(check_program program.sh $<TARGET_FILE:sinov> ${_db})
  sinov_wine_check(check_road road.sh $<TARGET_FILE:sinov>)
  sinov_wine_check(check_program_on_server program_on_server.sh ${_programs})
  sinov_wine_check(check_road_on_server road_on_server.sh ${_programs})
  sinov_wine_check(check_installer installer.sh "${CMAKE_BINARY_DIR}/sinov-setup-${PROJECT_VERSION}.exe")
  set_tests_properties(check_installer PROPERTIES LABELS installer SKIP_RETURN_CODE 77)
endif()
