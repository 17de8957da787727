# Writes a module-definition file of gdiplus.dll from the functions that an
# import library exports (their stdcall names, e.g. GdiplusStartup@12).
#   cmake -DNM=... -DLIB=... -DOUT=... -P make_gdiplus_def.cmake
execute_process(COMMAND "${NM}" "${LIB}" OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${LIB}")
endif()
string(REGEX MATCHALL " T _(Gdip[A-Za-z0-9_]+@[0-9]+)" _exports "${_symbols}")
set(_def "LIBRARY gdiplus.dll\nEXPORTS\n")
set(_count 0)
foreach(_e IN LISTS _exports)
  string(REGEX REPLACE "^ T _" "" _name "${_e}")
  string(APPEND _def "${_name}\n")
  math(EXPR _count "${_count} + 1")
endforeach()
if(_count LESS 100)
  message(FATAL_ERROR "only ${_count} GDI+ functions found in ${LIB}")
endif()
file(WRITE "${OUT}" "${_def}")
