# The device list: each output device is one call of zelk_device in the
# top-level CMakeLists.txt, naming its program, its interface folder under
# interfaces/, the extension of its default output name and its default
# configuration file.  Everything made per device (the program, its man
# page, its fuzz targets, its unit tests and its place in the end-to-end
# tables) is made from this list.

define_property(GLOBAL PROPERTY ZELK_PROGRAMS BRIEF_DOCS "programs" FULL_DOCS "programs")
define_property(GLOBAL PROPERTY ZELK_FOLDERS BRIEF_DOCS "folders" FULL_DOCS "folders")
define_property(GLOBAL PROPERTY ZELK_FOLDERS_TRIED BRIEF_DOCS "folders" FULL_DOCS "folders")

function(zelk_device program folder extension config)
  get_property(folders GLOBAL PROPERTY ZELK_FOLDERS)
  get_property(tried GLOBAL PROPERTY ZELK_FOLDERS_TRIED)
  if(NOT folder IN_LIST tried)
    set_property(GLOBAL APPEND PROPERTY ZELK_FOLDERS_TRIED ${folder})
    add_subdirectory(${PROJECT_SOURCE_DIR}/interfaces/${folder}
                     ${PROJECT_BINARY_DIR}/interfaces/${folder})
    # A folder that cannot be built here (it says why) makes no library:
    # its programs are left out.
    if(TARGET zelk_${folder})
      set_property(GLOBAL APPEND PROPERTY ZELK_FOLDERS ${folder})
    endif()
  endif()
  if(NOT TARGET zelk_${folder})
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELK_PROGRAMS ${program})
  set_property(GLOBAL PROPERTY ZELK_FOLDER_${program} ${folder})
  set_property(GLOBAL PROPERTY ZELK_EXTENSION_${program} ${extension})
  set_property(GLOBAL PROPERTY ZELK_CONFIG_${program} ${config})

  # What the program owns of the contract: its default configuration file
  # and output extension, as objects of their own (always linked, whatever
  # the order of the libraries), so that the interface's tests and fuzzers
  # link the same values.
  add_library(zelk_identity_${program} OBJECT ${PROJECT_SOURCE_DIR}/programs/identity.cpp)
  target_compile_definitions(zelk_identity_${program} PRIVATE
                             ZELK_PROGRAM="${program}" ZELK_EXTENSION="${extension}"
                             ZELK_DEFAULT_CONFIG="${config}")
  target_include_directories(zelk_identity_${program} PRIVATE ${PROJECT_SOURCE_DIR}/core)
endfunction()

# The programs in list order, and a device's fields.
function(zelk_programs out)
  get_property(programs GLOBAL PROPERTY ZELK_PROGRAMS)
  set(${out} ${programs} PARENT_SCOPE)
endfunction()

function(zelk_device_field program field out)
  get_property(value GLOBAL PROPERTY ZELK_${field}_${program})
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The first program of each interface folder (whose identity the folder's
# tests and configuration fuzzer link).
function(zelk_folder_program folder out)
  zelk_programs(programs)
  foreach(program ${programs})
    zelk_device_field(${program} FOLDER f)
    if(f STREQUAL folder)
      set(${out} ${program} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
