#pragma once

#include <QString>

// What a long command of the analysis window (the goods template, the customs fill) tells the window
// as it goes row by row: the status line, a chance to repaint and handle events, and whether the clerk
// asked it to stop.
class CommandProgress {
public:
    virtual ~CommandProgress() = default;
    virtual void status(const QString& text) = 0;
    // Once before every row.
    virtual void betweenRows() = 0;
    virtual bool stopRequested() = 0;
    // Before the first office call, which may have to start the office: a second or more in which the
    // window can't paint.
    virtual void officeStarting() {}
};
