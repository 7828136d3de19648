# cmake -DNM=<nm> -DOBJECTS=<a.o>|<b.o>|... -P check-driver-calls.cmake
# Fails when an object of the utility other than access/driver.cc's calls a
# function of the driver library: every call must go through access/driver.h,
# which keeps the run's calls and the Ctrl-C abort apart.
string(REPLACE "|" ";" objects "${OBJECTS}")
set(checked 0)
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${object} with ${NM}")
  endif()
  # The library's C functions, not C++ names that merely hold its type names.
  string(REGEX MATCHALL "U _?KXL_[A-Za-z]+\n" calls "${symbols}\n")
  string(REGEX REPLACE "U _?|\n" "" calls "${calls}")
  if(object MATCHES "ktr_access\\.dir/driver\\.cc\\.o(bj)?$")
    list(LENGTH calls driverCalls)
    if(driverCalls EQUAL 0)
      message(FATAL_ERROR "${object} calls no driver function: is this still the layer that makes the calls?")
    endif()
  elseif(calls)
    list(REMOVE_DUPLICATES calls)
    message(FATAL_ERROR "${object} calls ${calls} directly; call them through access/driver.h (kxl::...)")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
message(STATUS "${checked} objects of the utility call the driver library only through access/driver.cc")
