#pragma once

#include <QStringList>

class QWidget;

// Every caption of a label, check box, radio button or push button in the window that its control can't
// show whole, as "name: "caption" needs N px, has M px" (empty when all fit). Measured with each control's
// own font and style, on the window as it is laid out now (show it or give it its size first). A label is
// also checked against its parent's edge and against the neighbours its text would run into. Controls
// hidden on purpose are skipped; pages of tab widgets are checked whichever page is shown.
QStringList clippedCaptions(QWidget* window);
