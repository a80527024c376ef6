# Checks at build time, before the engine and the windows compile, that every include of src/ points down
# the layers of LayerList.cmake.
include(${CMAKE_SOURCE_DIR}/cmake/LayerList.cmake)

file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
set(layer_stamp ${CMAKE_BINARY_DIR}/layers.checked)
string(REPLACE ";" "|" layers_arg "${MTIMPORT_LAYERS}")
add_custom_command(
  OUTPUT ${layer_stamp}
  COMMAND ${CMAKE_COMMAND} "-DSOURCE_ROOT=${CMAKE_SOURCE_DIR}/src" "-DLAYERS=${layers_arg}"
          "-DSTAMP=${layer_stamp}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  DEPENDS ${layer_sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake ${CMAKE_SOURCE_DIR}/cmake/LayerList.cmake
  COMMENT "Checking that every include points down the layers"
  VERBATIM)
add_custom_target(check_layers ALL DEPENDS ${layer_stamp})
add_dependencies(engine check_layers)
add_dependencies(gui check_layers)
