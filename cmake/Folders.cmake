# mtimport_add_folders(FOLDERS <name>... [OPTIONAL <name>...] [OTHER <name>...])
#
# Adds the listed subfolders of the current source folder, each through its own CMakeLists.txt. A misnamed
# folder must fail the configuration rather than silently drop its code or its tests:
#   FOLDERS   must exist and hold a CMakeLists.txt;
#   OPTIONAL  known names that may not exist yet; when one exists it must hold a CMakeLists.txt;
#   OTHER     folders that exist for other reasons (support code, data) and are not added here.
# Any other folder found here is an error: list it where it belongs.
function(mtimport_add_folders)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "FOLDERS;OPTIONAL;OTHER")
  set(here ${CMAKE_CURRENT_SOURCE_DIR})
  # CONFIGURE_DEPENDS: a folder added after configuring makes the next build configure again.
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${here} ${here}/*)
  foreach(entry IN LISTS entries)
    if(NOT IS_DIRECTORY ${here}/${entry} OR entry MATCHES "^\\.")
      continue()
    endif()
    if(NOT entry IN_LIST arg_FOLDERS AND NOT entry IN_LIST arg_OPTIONAL AND NOT entry IN_LIST arg_OTHER)
      message(FATAL_ERROR "Folder ${here}/${entry} is not listed in ${here}/CMakeLists.txt: "
                          "add it to the folders there (or rename it to a listed one).")
    endif()
  endforeach()
  foreach(dir IN LISTS arg_FOLDERS)
    if(NOT EXISTS ${here}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "Folder ${here}/${dir} is listed but has no CMakeLists.txt.")
    endif()
    add_subdirectory(${dir})
  endforeach()
  foreach(dir IN LISTS arg_OPTIONAL)
    if(IS_DIRECTORY ${here}/${dir})
      if(NOT EXISTS ${here}/${dir}/CMakeLists.txt)
        message(FATAL_ERROR "Folder ${here}/${dir} has no CMakeLists.txt.")
      endif()
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
