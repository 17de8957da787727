# Tests are Windows programs that ctest runs through Wine, in a prefix that
# belongs to this build folder, against the local stand-ins of the web
# services, on a virtual display when they open windows.

include(GoogleTest)

set(MARROWTIDE_STANDIN_CONTROL_PORT 18440 CACHE STRING "control port of the local stand-ins (plain HTTP, 127.0.0.1)")
set(MARROWTIDE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(MARROWTIDE_TEST_ENV "${CMAKE_BINARY_DIR}/test-env")
configure_file("${CMAKE_SOURCE_DIR}/scripts/test-env.sh.in" "${MARROWTIDE_TEST_ENV}" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${MARROWTIDE_TEST_ENV};wine")

# The stand-ins listen where the build settings point: every host must be
# 127.0.0.1 with a port.
set(_ports "")
foreach(var MARROWTIDE_UPDATE_HOST MARROWTIDE_REPORT_HOST MARROWTIDE_DOWNLOAD_HOST MARROWTIDE_WEB_HOST)
  if(NOT "${${var}}" MATCHES "^127\\.0\\.0\\.1:([0-9]+)$")
    message(FATAL_ERROR "tests run against the local stand-ins: ${var} must be 127.0.0.1:PORT")
  endif()
  list(APPEND _ports "${CMAKE_MATCH_1}")
endforeach()
list(APPEND _ports "${MARROWTIDE_STANDIN_CONTROL_PORT}")
string(REPLACE ";" "," MARROWTIDE_STANDIN_PORTS "${_ports}")
set(MARROWTIDE_STANDIN_STATE "${CMAKE_BINARY_DIR}/standins")
if(NOT MARROWTIDE_CA_BUNDLE)
  message(FATAL_ERROR "tests need MARROWTIDE_CA_BUNDLE: the stand-ins' test CA")
endif()
get_filename_component(MARROWTIDE_TEST_CERTS "${MARROWTIDE_CA_BUNDLE}" DIRECTORY)

# A fresh prefix whenever this stamp is gone (scripts/test.sh removes it so
# that every test run starts from a new prefix).
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/wineprefix.stamp"
  COMMAND "${CMAKE_SOURCE_DIR}/scripts/make-wineprefix.sh" "${MARROWTIDE_WINEPREFIX}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${CMAKE_BINARY_DIR}/wineprefix.stamp"
  DEPENDS "${CMAKE_SOURCE_DIR}/scripts/make-wineprefix.sh"
  COMMENT "Making the tests' Wine prefix"
  USES_TERMINAL)
add_custom_target(wineprefix ALL DEPENDS "${CMAKE_BINARY_DIR}/wineprefix.stamp")

# Ports beyond the stand-ins' five, counted from the control port: the web
# site's plain-HTTP listener (proxy configuration scripts), the two real
# proxies, and a port where nothing listens (a proxy that is down).
math(EXPR MARROWTIDE_WEB_HTTP_PORT "${MARROWTIDE_STANDIN_CONTROL_PORT} + 6")
math(EXPR MARROWTIDE_OPEN_PROXY_PORT "${MARROWTIDE_STANDIN_CONTROL_PORT} + 7")
math(EXPR MARROWTIDE_LOGIN_PROXY_PORT "${MARROWTIDE_STANDIN_CONTROL_PORT} + 8")
math(EXPR MARROWTIDE_DEAD_PROXY_PORT "${MARROWTIDE_STANDIN_CONTROL_PORT} + 9")
set(MARROWTIDE_PROXY_STATE "${CMAKE_BINARY_DIR}/proxies")
# The login that the proxy which asks for one accepts (a test login of a
# test proxy on the loopback, nothing secret).
set(MARROWTIDE_PROXY_USER "marrowtide-test")
set(MARROWTIDE_PROXY_PASSWORD "Pr0xy-pass-4-tests")

# Fixtures: the stand-ins, the proxies and the virtual display.
add_test(NAME standins.start COMMAND "${MARROWTIDE_TEST_ENV}" "${MARROWTIDE_PYTHON}"
  "${CMAKE_SOURCE_DIR}/tests/standins/standins.py" start --state "${MARROWTIDE_STANDIN_STATE}"
  --certs "${MARROWTIDE_TEST_CERTS}" --ports "${MARROWTIDE_STANDIN_PORTS}"
  --web-http-port ${MARROWTIDE_WEB_HTTP_PORT})
add_test(NAME standins.stop COMMAND "${MARROWTIDE_PYTHON}"
  "${CMAKE_SOURCE_DIR}/tests/standins/standins.py" stop --state "${MARROWTIDE_STANDIN_STATE}")
set_tests_properties(standins.start PROPERTIES FIXTURES_SETUP standins)
set_tests_properties(standins.stop PROPERTIES FIXTURES_CLEANUP standins)

add_test(NAME proxies.start COMMAND "${MARROWTIDE_PYTHON}"
  "${CMAKE_SOURCE_DIR}/tests/standins/proxies.py" start --state "${MARROWTIDE_PROXY_STATE}"
  --open-port ${MARROWTIDE_OPEN_PROXY_PORT} --login-port ${MARROWTIDE_LOGIN_PROXY_PORT}
  --user "${MARROWTIDE_PROXY_USER}" --password "${MARROWTIDE_PROXY_PASSWORD}")
add_test(NAME proxies.stop COMMAND "${MARROWTIDE_PYTHON}"
  "${CMAKE_SOURCE_DIR}/tests/standins/proxies.py" stop --state "${MARROWTIDE_PROXY_STATE}")
set_tests_properties(proxies.start PROPERTIES FIXTURES_SETUP proxies)
set_tests_properties(proxies.stop PROPERTIES FIXTURES_CLEANUP proxies)

add_test(NAME display.start COMMAND "${CMAKE_SOURCE_DIR}/scripts/xvfb.sh" start "${CMAKE_BINARY_DIR}/xvfb")
add_test(NAME display.stop COMMAND "${CMAKE_SOURCE_DIR}/scripts/xvfb.sh" stop "${CMAKE_BINARY_DIR}/xvfb")
set_tests_properties(display.start PROPERTIES FIXTURES_SETUP display)
set_tests_properties(display.stop PROPERTIES FIXTURES_CLEANUP display)

# marrowtide_add_gtest(TARGET SOURCES ... LIBS ... [STANDINS] [PROXIES] [DISPLAY] [TIMEOUT s])
# A GoogleTest executable whose cases become ctest tests named TARGET.Suite.Case.
# STANDINS: the cases talk to the stand-ins; DISPLAY: they open windows;
# PROXIES: they use the real proxies and set the prefix's proxy settings,
# which every transfer in the prefix reads, so each runs alone.
function(marrowtide_add_gtest target)
  cmake_parse_arguments(T "STANDINS;PROXIES;DISPLAY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} marrowtide_test_support Deps::gmock Deps::gtest_main)
  add_dependencies(${target} wineprefix)
  set(fixtures "")
  if(T_STANDINS)
    list(APPEND fixtures standins)
  endif()
  if(T_DISPLAY)
    list(APPEND fixtures display)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_PROXIES)
    list(APPEND fixtures proxies)
    list(APPEND properties RUN_SERIAL TRUE)
    target_compile_definitions(${target} PRIVATE
      MARROWTIDE_WEB_HTTP_PORT=${MARROWTIDE_WEB_HTTP_PORT}
      MARROWTIDE_OPEN_PROXY_PORT=${MARROWTIDE_OPEN_PROXY_PORT}
      MARROWTIDE_LOGIN_PROXY_PORT=${MARROWTIDE_LOGIN_PROXY_PORT}
      MARROWTIDE_DEAD_PROXY_PORT=${MARROWTIDE_DEAD_PROXY_PORT}
      MARROWTIDE_PROXY_STATE="${MARROWTIDE_PROXY_STATE}"
      MARROWTIDE_PROXY_USER="${MARROWTIDE_PROXY_USER}"
      MARROWTIDE_PROXY_PASSWORD="${MARROWTIDE_PROXY_PASSWORD}")
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${target}."
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
  # gtest_discover_tests would split a list of fixtures into separate words
  # (the second read as a property name), and its quoting mangles a regular
  # expression with brackets and spaces: a script of our own, which ctest
  # reads after the discovered tests, sets them whole. A case that skips
  # itself (GTEST_SKIP, with its reason in the output) is reported by ctest
  # as skipped, neither passed nor failed.
  set(fixture_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_fixtures.cmake")
  set(script_text
    "set_tests_properties(\${${target}_TESTS} PROPERTIES SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")\n")
  if(fixtures)
    string(APPEND script_text
      "set_tests_properties(\${${target}_TESTS} PROPERTIES FIXTURES_REQUIRED \"${fixtures}\")\n")
  endif()
  file(WRITE "${fixture_script}" "${script_text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${fixture_script}")
endfunction()
