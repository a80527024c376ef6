#pragma once

#include <QString>

// Creates, in this order, the main window, the data module (which opens the accounting database and the
// local tables of the working folder) and the other long-lived windows. When the database can't be
// opened the engine's error is shown in the standard error box, nothing is left created, and the
// answer is false.
bool createApplicationObjects(const QString& workingFolder);

// The desktop as the clerk has it, for the program (and whatever measures it as the clerk sees it): the
// Qt desktop service and the caption, the framework's own dialogs in Russian, and the office kept idle
// between commands. Call once the application object exists.
void setUpClerkDesktop();
void destroyApplicationObjects();
