# The Windows bundle: one folder to copy to the test PC, holding the
# utility and its records tool ktr620record, the driver library beside
# them (the simulated kxl.dll, to be replaced by the board maker's
# KXL.DLL), the DSP programs and a sample selection file.  Made by scripts/bundle-windows.sh (cpack in build-win/).
install(TARGETS ktr620test ktr620record kxl RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dsp_app DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/docs/check1.cfg DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ktr620test)
set(CPACK_PACKAGE_FILE_NAME ktr620test-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)  # no debug information on the test PC
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
