#pragma once

#include <QElapsedTimer>
#include <QString>

// What every long command (the analysis, the import, the goods template, the customs fill) tells whoever
// runs it as it goes line by line: a window's status line, the batch command's terminal, a test.
class Progress {
public:
    virtual ~Progress() = default;
    // The line at hand, or what the command is doing now.
    virtual void status(const QString& text) = 0;
    // Once before every line: a window repaints and handles its events here.
    virtual void betweenLines() = 0;
    // True when the clerk asked the command to stop (checked before every line).
    virtual bool stopRequested() = 0;
    // A status shown at once, before a step that blocks for a while (opening a large file).
    virtual void statusNow(const QString& text) { status(text); }
    // Before the first office call, which may have to start the office: a second or more in which a
    // window can't paint.
    virtual void officeStarting() {}
};

// How often progress is shown. Laying out and painting a new status text or a grid row for each of
// thousands of lines costs far more than reading the line, and nobody could read it: whatever shows
// progress shows it at most this often, the first time at once.
class ProgressPace {
public:
    static constexpr int kIntervalMs = 80;
    bool due() const { return !shown_.isValid() || shown_.elapsed() >= kIntervalMs; }
    void shown() { shown_.start(); }

private:
    QElapsedTimer shown_;
};
