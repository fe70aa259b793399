# The device list: each output device is one call of zelk_device in the
# top-level CMakeLists.txt, naming its program, its interface folder under
# interfaces/, the device class that folder defines, the extension of its
# default output name ("-" for a screen, which writes no file) and its
# default configuration file.  Everything made per device (the program, its
# man page, its fuzz targets, its unit tests and its place in the
# end-to-end tables) is made from this list.

define_property(GLOBAL PROPERTY ZELK_PROGRAMS BRIEF_DOCS "programs" FULL_DOCS "programs")
define_property(GLOBAL PROPERTY ZELK_FOLDERS BRIEF_DOCS "folders" FULL_DOCS "folders")
define_property(GLOBAL PROPERTY ZELK_FOLDERS_TRIED BRIEF_DOCS "folders" FULL_DOCS "folders")

function(zelk_device program folder class extension config)
  get_property(tried GLOBAL PROPERTY ZELK_FOLDERS_TRIED)
  if(NOT folder IN_LIST tried)
    set_property(GLOBAL APPEND PROPERTY ZELK_FOLDERS_TRIED ${folder})
    add_subdirectory(${PROJECT_SOURCE_DIR}/interfaces/${folder}
                     ${PROJECT_BINARY_DIR}/interfaces/${folder})
    # A folder left out on purpose (it says so) makes no library: its
    # programs are left out.
    if(TARGET zelk_${folder})
      set_property(GLOBAL APPEND PROPERTY ZELK_FOLDERS ${folder})
    endif()
  endif()
  if(NOT TARGET zelk_${folder})
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELK_PROGRAMS ${program})
  set_property(GLOBAL PROPERTY ZELK_FOLDER_${program} ${folder})
  set_property(GLOBAL PROPERTY ZELK_CLASS_${program} ${class})
  set_property(GLOBAL PROPERTY ZELK_EXTENSION_${program} ${extension})
  set_property(GLOBAL PROPERTY ZELK_CONFIG_${program} ${config})

  # The program's line as a value, device_kind this_kind, in a header of its
  # own folder: the program's main names it, and so do its fuzz targets.
  if(extension STREQUAL "-")
    set(ext_literal "nullptr")
  else()
    set(ext_literal "\"${extension}\"")
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/kinds/${program}/this_kind.h.new
"// Made by the build from the device list of the top-level CMakeLists.txt.
#pragma once

#include \"device.h\"

extern const device_class ${class};
inline const device_kind this_kind = {\"${program}\", ${ext_literal}, \"${config}\", &${class}};
")
  # Written only when it changes, so that nothing is built again for nothing.
  file(COPY_FILE ${PROJECT_BINARY_DIR}/kinds/${program}/this_kind.h.new
       ${PROJECT_BINARY_DIR}/kinds/${program}/this_kind.h ONLY_IF_DIFFERENT)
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

# The folder of the program's kind header.
function(zelk_kind_dir program out)
  set(${out} ${PROJECT_BINARY_DIR}/kinds/${program} PARENT_SCOPE)
endfunction()

# Every device of the list as one table, device_list (for a screen that
# writes what it shows to a file of any kind), in the library
# zelk_device_list, which links every interface.
function(zelk_make_device_list)
  zelk_programs(programs)
  set(declarations "")
  set(rows "")
  set(libraries "")
  foreach(program ${programs})
    zelk_device_field(${program} FOLDER folder)
    zelk_device_field(${program} CLASS class)
    zelk_device_field(${program} EXTENSION extension)
    zelk_device_field(${program} CONFIG config)
    if(extension STREQUAL "-")
      set(ext_literal "nullptr")
    else()
      set(ext_literal "\"${extension}\"")
    endif()
    string(APPEND declarations "extern const device_class ${class};\n")
    string(APPEND rows "    {\"${program}\", ${ext_literal}, \"${config}\", &${class}},\n")
    list(APPEND libraries zelk_${folder})
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  file(WRITE ${PROJECT_BINARY_DIR}/device_list.cpp.new
"// Made by the build from the device list of the top-level CMakeLists.txt.
#include \"device.h\"

${declarations}
extern const device_kind device_list[];
const device_kind device_list[] = {
${rows}    {nullptr, nullptr, nullptr, nullptr},
};
")
  file(COPY_FILE ${PROJECT_BINARY_DIR}/device_list.cpp.new ${PROJECT_BINARY_DIR}/device_list.cpp
       ONLY_IF_DIFFERENT)
  add_library(zelk_device_list STATIC ${PROJECT_BINARY_DIR}/device_list.cpp)
  target_link_libraries(zelk_device_list PUBLIC zelk_core ${libraries})
endfunction()
