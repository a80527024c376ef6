#pragma once

#include <QString>

// The Qt platform for a benchmark that shows its windows, chosen before the application object exists:
// - QT_QPA_PLATFORM set by the caller is kept as it is;
// - else xcb on the X server that DISPLAY names, when it accepts a connection;
// - else xcb on an Xvfb started here (on a display it picks itself; ended when the program exits);
// - else offscreen, when no X server can be had.
// Sets QT_QPA_PLATFORM (and DISPLAY for a started Xvfb) and returns a line saying what was chosen.
QString chooseBenchDisplay();
