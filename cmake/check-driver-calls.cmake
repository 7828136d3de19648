# cmake -DNM=<nm> -DOBJECTS=<a.o>|<b.o>|... -P check-driver-calls.cmake
# Fails when an object of the utility refers to a function of the driver
# library by its symbol: the library is bound at run time by its functions'
# names (access/driver_binding.h), and every call goes through
# access/driver.h, which keeps the run's calls and the Ctrl-C abort apart.
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked 0)
set(binder "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${object} with ${NM}")
  endif()
  # The library's C functions, not C++ names that merely hold its type names.
  string(REGEX MATCHALL "U _?_?imp_+_?KXL_[A-Za-z@0-9]+\n|U _?KXL_[A-Za-z@0-9]+\n" calls "${symbols}\n")
  string(REGEX REPLACE "U |\n" "" calls "${calls}")
  if(calls)
    list(REMOVE_DUPLICATES calls)
    message(FATAL_ERROR "${object} refers to ${calls} by symbol: the driver library is bound at run time; "
                        "call its functions through access/driver.h (kxl::...)")
  endif()
  if(object MATCHES "ktr_access\\.dir/driver_binding\\.cc\\.o(bj)?$")
    set(binder ${object})
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(NOT binder)
  message(FATAL_ERROR "no object of access/driver_binding.cc among the ${checked} checked: "
                      "is this still the layer that binds the library?")
endif()
message(STATUS "${checked} objects of the utility refer to no function of the driver library by symbol; "
               "it is bound at run time")
