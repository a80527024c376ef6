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
