# cmake -DCHECK=<CheckLayers.cmake> -DLIST=<LayerList.cmake> -DWORK=<folder> -P LayerCheckTest.cmake
include(${LIST})
string(REPLACE ";" "|" layers "${MTIMPORT_LAYERS}")
set(failures "")

# Runs the check on a tree of the given files ("path=line of text" each) and compares its verdict and
# message with what is expected.
function(expect_check name verdict expected_text)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${entry}" ${after} -1 text)
    file(APPEND ${root}/${path} "${text}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${root} "-DLAYERS=${layers}"
                          -DSTAMP=${root}.stamp -P ${CHECK}
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(verdict STREQUAL "passes" AND NOT result EQUAL 0)
    set(failures "${failures}\n${name}: refused a sound tree: ${error}" PARENT_SCOPE)
  elseif(verdict STREQUAL "fails")
    string(REPLACE "\n" " " flat "${error}")
    string(REGEX REPLACE " +" " " flat "${flat}")
    if(result EQUAL 0)
      set(failures "${failures}\n${name}: passed" PARENT_SCOPE)
    elseif(NOT flat MATCHES "${expected_text}")
      set(failures "${failures}\n${name}: said \"${flat}\", not \"${expected_text}\"" PARENT_SCOPE)
    endif()
  endif()
endfunction()

expect_check(Down passes ""
  "engine/data/D.h=#include \"platform/database/Query.h\""
  "engine/import/I.cpp=#include \"engine/data/D.h\""
  "engine/import/J.cpp=#include \"engine/import/I.h\""
  "gui/analysis/W.cpp=#include \"engine/import/I.h\""
  "gui/analysis/X.cpp=#include \"ui_W.h\""
  "gui/shell/S.cpp=#include \"gui/analysis/W.h\""
  "batch/B.cpp=#include \"engine/analysis/A.h\""
  "app/main.cpp=#include \"gui/shell/S.h\"")
expect_check(EngineIncludesAWindow fails "engine/customs/C.cpp .engine/customs.: includes gui/analysis/W.h"
  "engine/customs/C.cpp=#include \"gui/analysis/W.h\"")
expect_check(LowerEngineIncludesHigher fails "engine/data/D.cpp .engine/data.: includes engine/import/I.h"
  "engine/data/D.cpp=#include \"engine/import/I.h\"")
expect_check(WindowIncludesAnotherWindow fails "includes gui/correspondences/P.h .gui/correspondences., not from"
  "gui/analysis/W.cpp=#include \"gui/correspondences/P.h\"")
expect_check(WindowIncludesTheShell fails "gui/formats/F.cpp .gui/formats.: includes gui/shell/M.h"
  "gui/formats/F.cpp=#include \"gui/shell/M.h\"")
expect_check(PlatformIncludesTheEngine fails "platform/database/Q.cpp .platform.: includes engine/data/D.h"
  "platform/database/Q.cpp=#include \"engine/data/D.h\"")
expect_check(EngineIncludesAForm fails "engine/analysis/A.cpp: includes the window form ui_W.h"
  "engine/analysis/A.cpp=#include \"ui_W.h\"")
expect_check(EngineIncludesWidgets fails "includes QtWidgets/QTableWidget; the engine links no Widgets"
  "engine/analysis/A.cpp=#include <QtWidgets/QTableWidget>")
expect_check(UnlistedFolder fails "engine/extra/E.h: its folder has no layer"
  "engine/extra/E.h=#pragma once")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "The layer check went wrong:${failures}")
endif()
message(STATUS "The layer check passes the sound tree and refuses each wrong include")
