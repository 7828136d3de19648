# The utility's layers.  Each folder of the utility is one library, and a
# layer uses (links and includes) only the layers it names, all below it:
#
#   platform  <-  output  <-  access  <-  host, onboard  <-  run
#
# (protocol/ and messages/ are header-only layers any of them may use).
# ktr_layer records what each folder may include; the target layer_check,
# which every layer waits for, fails the build on an include of a folder
# that its layer does not use, so no edge can point upwards.

# ktr_layer(<target> [SOURCES <file>...] [USES <target>...])
# in the folder's own CMakeLists.txt.  Without SOURCES the layer is
# header-only.
function(ktr_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "SOURCES;USES")
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${L_USES})
    add_dependencies(${name} layer_check)
    set_property(GLOBAL APPEND PROPERTY KTR_LAYERS_WITH_CODE ${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_USES})
  endif()
  set_property(GLOBAL PROPERTY KTR_FOLDER_OF_${name} ${folder})
  set_property(GLOBAL PROPERTY KTR_USES_OF_${folder} ${L_USES})
  set_property(GLOBAL APPEND PROPERTY KTR_LAYER_FOLDERS ${folder})
endfunction()

# Declares a folder that is no layer of the utility but may include only
# the given layers' folders (the simulated board: the protocol alone).
function(ktr_folder_uses folder)
  set_property(GLOBAL PROPERTY KTR_USES_OF_${folder} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KTR_LAYER_FOLDERS ${folder})
endfunction()

# After every layer: the rules as "folder=used:used;..." for the check.
function(ktr_layer_rules out)
  get_property(folders GLOBAL PROPERTY KTR_LAYER_FOLDERS)
  set(rules "")
  foreach(folder IN LISTS folders)
    get_property(uses GLOBAL PROPERTY KTR_USES_OF_${folder})
    set(used "")
    foreach(target IN LISTS uses)
      unset(usedFolder)
      unset(usedFolder)
      get_property(usedFolder GLOBAL PROPERTY KTR_FOLDER_OF_${target})
      if(usedFolder)
        list(APPEND used ${usedFolder})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES used)
    string(REPLACE ";" ":" used "${used}")
    list(APPEND rules "${folder}=${used}")
  endforeach()
  set(${out} "${rules}" PARENT_SCOPE)
endfunction()
