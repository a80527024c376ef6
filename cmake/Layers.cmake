# The layers of src/, lowest first. A folder's files may include from their own folder and from folders of
# lower layers only: never from a higher layer, nor from another folder of the same layer (two windows,
# two engine parts that must not know each other). A folder not listed here fails the check, so a new
# folder gets its place.
set(MTIMPORT_LAYERS
  "platform"
  "engine/text engine/progress"
  "engine/data"
  "engine/formats"
  "engine/readers"
  "engine/correspondences"
  "engine/analysis"
  "engine/import engine/customs engine/goodstemplate"
  "gui/widgets"
  "gui/formats gui/correspondences gui/analysis"
  "gui/shell"
  "app batch"
)

file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
set(layer_stamp ${CMAKE_BINARY_DIR}/layers.checked)
string(REPLACE ";" "|" layers_arg "${MTIMPORT_LAYERS}")
add_custom_command(
  OUTPUT ${layer_stamp}
  COMMAND ${CMAKE_COMMAND} "-DSOURCE_ROOT=${CMAKE_SOURCE_DIR}/src" "-DLAYERS=${layers_arg}"
          "-DSTAMP=${layer_stamp}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  DEPENDS ${layer_sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake ${CMAKE_SOURCE_DIR}/cmake/Layers.cmake
  COMMENT "Checking that every include points down the layers"
  VERBATIM)
add_custom_target(check_layers ALL DEPENDS ${layer_stamp})
add_dependencies(engine check_layers)
add_dependencies(gui check_layers)
