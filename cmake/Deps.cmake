# The cross-built third-party libraries (scripts/build-deps.sh), as imported
# targets with explicit paths: nothing here may fall back to a host library.

set(MARROWTIDE_DEPS_DIR "" CACHE PATH "prefix of the cross-built libraries (printed by scripts/build-deps.sh)")
if(NOT "$ENV{MARROWTIDE_DEPS_DIR}" STREQUAL "")
  set(MARROWTIDE_DEPS_DIR "$ENV{MARROWTIDE_DEPS_DIR}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${MARROWTIDE_DEPS_DIR}/.complete")
  message(FATAL_ERROR "MARROWTIDE_DEPS_DIR='${MARROWTIDE_DEPS_DIR}' holds no finished build of the "
    "libraries: run scripts/build-deps.sh and pass the folder it prints")
endif()

function(_marrowtide_import name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${MARROWTIDE_DEPS_DIR}/lib/${lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${MARROWTIDE_DEPS_DIR}/include")
endfunction()

_marrowtide_import(Deps::crypto libcrypto.a)
set_property(TARGET Deps::crypto PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 bcrypt advapi32 user32)
_marrowtide_import(Deps::ssl libssl.a)
set_property(TARGET Deps::ssl PROPERTY INTERFACE_LINK_LIBRARIES Deps::crypto)

_marrowtide_import(Deps::curl libcurl.a)
set_target_properties(Deps::curl PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "Deps::ssl;ws2_32;crypt32;bcrypt;advapi32;secur32")

add_library(Deps::zlib STATIC IMPORTED GLOBAL)
set_target_properties(Deps::zlib PROPERTIES IMPORTED_LOCATION /usr/i686-w64-mingw32/lib/libz.a)

_marrowtide_import(Deps::archive libarchive.a)
set_target_properties(Deps::archive PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC
  INTERFACE_LINK_LIBRARIES Deps::zlib)

_marrowtide_import(Deps::pugixml libpugixml.a)
# The library is built without these interfaces (scripts/build-deps.sh).
set_property(TARGET Deps::pugixml PROPERTY INTERFACE_COMPILE_DEFINITIONS PUGIXML_NO_STL PUGIXML_NO_XPATH)

_marrowtide_import(Deps::gtest libgtest.a)
_marrowtide_import(Deps::gtest_main libgtest_main.a)
set_property(TARGET Deps::gtest_main PROPERTY INTERFACE_LINK_LIBRARIES Deps::gtest)
_marrowtide_import(Deps::gmock libgmock.a)
set_property(TARGET Deps::gmock PROPERTY INTERFACE_LINK_LIBRARIES Deps::gtest)
