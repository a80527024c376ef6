#pragma once

#include <QFont>
#include <QSize>

class QWidget;

// The windows' font: "MS Sans Serif" where the desktop has it, else Liberation Sans, else the system's
// sans-serif.
QFont windowFont(int pixelSize);

// Gives a window its font and size and centres it on the desktop.
void placeWindow(QWidget* window, const QSize& size, const QFont& font);
