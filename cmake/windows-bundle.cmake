# The Windows bundle: one folder to copy to the test PC, holding a folder
# per build, x86/ (32-bit) and x64/ (64-bit), each with the utility, its
# records tool ktr620record and its station ktr620station (with a sample
# of its settings, ktr620station.toml), the driver library beside them (the simulated
# kxl.dll of that bitness, to be replaced by the board maker's KXL.DLL), the
# DSP programs and a sample selection file; x86/ also holds the settings
# file ktr620test.ini (how a 32-bit KXL.DLL exporting plain names is
# called).  Each build installs its own folder (cmake --install); the
# bundle puts the two side by side: scripts/bundle-windows.sh.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KTR_BUNDLE_FOLDER x86)
else()
  set(KTR_BUNDLE_FOLDER x64)
endif()
install(TARGETS ktr620test ktr620record ktr620station kxl RUNTIME DESTINATION ${KTR_BUNDLE_FOLDER})
install(FILES ${CMAKE_SOURCE_DIR}/station/ktr620station.toml DESTINATION ${KTR_BUNDLE_FOLDER})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dsp_app DESTINATION ${KTR_BUNDLE_FOLDER})
install(FILES ${CMAKE_SOURCE_DIR}/docs/check1.cfg DESTINATION ${KTR_BUNDLE_FOLDER})
if(KTR_BUNDLE_FOLDER STREQUAL "x86")
  install(FILES ${CMAKE_SOURCE_DIR}/docs/ktr620test.ini DESTINATION ${KTR_BUNDLE_FOLDER})
endif()
