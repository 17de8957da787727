# The settings fixed when the installer is built: the hosts of its four web
# endpoints and its trust anchors. They end up in a generated header that the
# `marrowtide_settings` interface target carries.

set(MARROWTIDE_UPDATE_HOST "" CACHE STRING "host[:port] of the update service (https://HOST/getversion)")
set(MARROWTIDE_REPORT_HOST "" CACHE STRING "host[:port] of the reporting service (https://HOST/install_start, /install_end)")
set(MARROWTIDE_DOWNLOAD_HOST "" CACHE STRING "host[:port] of the package download (https://HOST/products/marrowtide.zip)")
set(MARROWTIDE_WEB_HOST "" CACHE STRING "host[:port] of the product's web site (https://HOST, /download-guide.html)")
set(MARROWTIDE_CA_BUNDLE "" CACHE FILEPATH
  "PEM file whose certificates become the only trust anchors; empty: the Windows certificate store")

foreach(var MARROWTIDE_UPDATE_HOST MARROWTIDE_REPORT_HOST MARROWTIDE_DOWNLOAD_HOST MARROWTIDE_WEB_HOST)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set: pick a preset (cmake --preset local) or give the four hosts")
  endif()
  if("${${var}}" MATCHES "[/\" ]")
    message(FATAL_ERROR "${var} must be host[:port] without scheme, path or spaces, not '${${var}}'")
  endif()
endforeach()

set(_ca_pem "")
if(MARROWTIDE_CA_BUNDLE AND MARROWTIDE_BUILD_TESTS AND NOT EXISTS "${MARROWTIDE_CA_BUNDLE}")
  # The local stand-ins' test CA, made once in the folder the bundle names.
  get_filename_component(_ca_dir "${MARROWTIDE_CA_BUNDLE}" DIRECTORY)
  execute_process(COMMAND "${CMAKE_SOURCE_DIR}/tests/standins/make_certs.sh" "${_ca_dir}"
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not make the test certificates in ${_ca_dir}")
  endif()
endif()
if(MARROWTIDE_CA_BUNDLE)
  if(NOT EXISTS "${MARROWTIDE_CA_BUNDLE}")
    message(FATAL_ERROR "MARROWTIDE_CA_BUNDLE names '${MARROWTIDE_CA_BUNDLE}', which does not exist")
  endif()
  file(READ "${MARROWTIDE_CA_BUNDLE}" _ca_pem)
  if(NOT _ca_pem MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "MARROWTIDE_CA_BUNDLE '${MARROWTIDE_CA_BUNDLE}' holds no PEM certificate")
  endif()
  # Rebuild when the bundle changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MARROWTIDE_CA_BUNDLE}")
endif()

# The PEM text as a C++ raw string; the delimiter cannot occur in PEM.
set(MARROWTIDE_CA_PEM_LITERAL "R\"pem(${_ca_pem})pem\"")

set(_settings_dir "${CMAKE_BINARY_DIR}/generated/settings")
configure_file("${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in" "${_settings_dir}/build_settings.h" @ONLY)

add_library(marrowtide_settings INTERFACE)
target_include_directories(marrowtide_settings INTERFACE "${_settings_dir}")
