# cmake -DOBJDUMP=<objdump> -DFILES=<a.exe>,<b.dll> -P check-imports.cmake
# Fails when one of the files imports a DLL of the MinGW runtime, which the
# test PC would not have.
string(REPLACE "," ";" files "${FILES}")
foreach(file IN LISTS files)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the imports of ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  message(STATUS "${file}: ${imports}")
  foreach(import IN LISTS imports)
    if(import MATCHES "libgcc|libstdc\\+\\+|libwinpthread|pthread")
      message(FATAL_ERROR "${file} needs a MinGW runtime DLL: ${import}")
    endif()
  endforeach()
endforeach()
