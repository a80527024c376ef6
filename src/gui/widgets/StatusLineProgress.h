#pragma once

#include "engine/progress/Progress.h"

#include <QPointer>
#include <functional>

class QLabel;

// A long command's progress in a window's status line: the newest status is shown at the pace of
// ProgressPace, the window handles its events between lines, and the window says whether the clerk
// asked the command to stop.
class StatusLineProgress : public Progress {
public:
    StatusLineProgress(QLabel* statusLine, std::function<bool()> stopRequested);

    void status(const QString& text) override;
    void statusNow(const QString& text) override;
    void betweenLines() override;
    bool stopRequested() override { return stopRequested_(); }
    // Says that the office is being started, when the next office call will start it.
    void officeStarting() override;

    // Shows the newest status now, if it is not shown yet.
    void flush();

private:
    QPointer<QLabel> statusLine_;
    std::function<bool()> stopRequested_;
    ProgressPace pace_;
    QString pending_;
    bool hasPending_ = false;
};

// "Запуск офисного пакета…" in the status line, painted at once, when the office is not running: its start
// blocks the window for a second or more.
void announceOfficeStart(QLabel* statusLine);
