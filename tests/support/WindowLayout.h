#pragma once

#include <QStringList>

class QWidget;

// Every named control of a window placed by the window itself (not by a layout inside a control) with
// its geometry within its parent, "name x,y w×h", in a stable order: two layouts of the same window
// compare equal when nothing moved.
QStringList controlGeometries(const QWidget* window);

// The controls a clerk works with (buttons, edits, check boxes, combo boxes, grids) that the window shows
// only in part, cut by the window's edge or by a parent's, as "name: x,y w×h in the window"; empty when
// all are whole.
QStringList controlsCut(const QWidget* window);
