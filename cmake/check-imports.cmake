# cmake -DOBJDUMP=<objdump> -DFILES=<a.exe>,<b.dll> [-DMACHINE=i386|x86-64]
#       [-DNO_IMPORT=<dll>] -P check-imports.cmake
# Fails when one of the files imports a DLL of the MinGW runtime, which the
# test PC would not have; with MACHINE, when a file is built for another
# machine (its PE header's); with NO_IMPORT, when the executable among them
# (.exe) imports that DLL at load time (the utility binds KXL.DLL at run time).
# objdump's words are read, so it speaks English whatever the locale (the
# Windows leg runs in a Russian one).
string(REPLACE "," ";" files "${FILES}")
set(objdump ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE=C ${OBJDUMP})
foreach(file IN LISTS files)
  execute_process(COMMAND ${objdump} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the imports of ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  if(NOT imports)
    message(FATAL_ERROR "no imports read of ${file} (every Windows program imports KERNEL32.dll): "
                        "is ${OBJDUMP} the MinGW objdump?")
  endif()
  message(STATUS "${file}: ${imports}")
  foreach(import IN LISTS imports)
    if(import MATCHES "libgcc|libstdc\\+\\+|libwinpthread|pthread")
      message(FATAL_ERROR "${file} needs a MinGW runtime DLL: ${import}")
    endif()
    string(TOLOWER "${import}" lowered)
    string(TOLOWER "DLL Name: ${NO_IMPORT}" unwanted)
    if(NO_IMPORT AND file MATCHES "\\.exe$" AND lowered STREQUAL unwanted)
      message(FATAL_ERROR "${file} imports ${NO_IMPORT} at load time; the utility binds it at run time")
    endif()
  endforeach()
  if(MACHINE)
    execute_process(COMMAND ${objdump} -f ${file} OUTPUT_VARIABLE header)
    if(NOT header MATCHES "architecture: ${MACHINE}[,\n]")
      message(FATAL_ERROR "${file} is not built for ${MACHINE}: ${header}")
    endif()
    message(STATUS "${file}: machine ${MACHINE}")
  endif()
endforeach()
