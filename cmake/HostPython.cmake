# The one Python interpreter of the build: every custom command and every
# Python test runs ${MARROWTIDE_PYTHON}. It is Debian's /usr/bin/python3,
# because scripts/setup-host.sh installs the modules the build needs from
# Debian's packages, which serve that interpreter only; a python3 earlier on
# PATH (a version manager's shim, a virtual environment) may lack them.
find_program(MARROWTIDE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "host Python 3 of the build (Debian's, with the modules of scripts/setup-host.sh)")
if(NOT MARROWTIDE_PYTHON)
  message(FATAL_ERROR "no /usr/bin/python3 on the build host: run scripts/setup-host.sh (Debian package python3)")
endif()

# module -> the Debian package that provides it
set(_python_modules "PIL=python3-pil")
foreach(entry IN LISTS _python_modules)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 _module)
  list(GET entry 1 _package)
  execute_process(COMMAND "${MARROWTIDE_PYTHON}" -c "import ${_module}"
    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${MARROWTIDE_PYTHON} lacks the Python module ${_module}: "
      "install Debian's ${_package} (scripts/setup-host.sh does)")
  endif()
endforeach()
