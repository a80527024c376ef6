/*
 * Shows a long command's statuses in a QLabel. status keeps only the newest text and writes it
 * when ProgressPace says a showing is due, betweenLines writes a waiting text at that pace and
 * lets the window handle events, and statusNow writes and repaints at once. Each showing restarts
 * the pace.
 */
#include "gui/widgets/StatusLineProgress.h"

#include "platform/automation/uno/OfficeServer.h"
#include "platform/desktop/Desktop.h"

#include <QLabel>

StatusLineProgress::StatusLineProgress(QLabel* statusLine, std::function<bool()> stopRequested)
    : statusLine_(statusLine), stopRequested_(std::move(stopRequested)) {}

void StatusLineProgress::status(const QString& text) {
    pending_ = text;
    hasPending_ = true;
    if (pace_.due())
        flush();
}

void StatusLineProgress::statusNow(const QString& text) {
    // A waiting status is dropped, so a later betweenLines cannot write an older text over this
    // one.
    hasPending_ = false;
    if (!statusLine_)
        return;
    statusLine_->setText(text);
    statusLine_->repaint(); // now: the next step blocks the window
    pace_.shown();
}

void StatusLineProgress::betweenLines() {
    if (hasPending_ && pace_.due())
        flush();
    desktop::processMessages();
}

void StatusLineProgress::officeStarting() {
    announceOfficeStart(statusLine_);
}

void StatusLineProgress::flush() {
    if (!hasPending_)
        return;
    hasPending_ = false;
    // The QPointer is null once the label is deleted; the pace is still restarted.
    if (statusLine_)
        statusLine_->setText(pending_);
    pace_.shown();
}

void announceOfficeStart(QLabel* statusLine) {
    if (!statusLine || office::processId() != -1)
        return; // running, or starting in the background: the wait for it is short
    statusLine->setText(QStringLiteral("Запуск офисного пакета…"));
    statusLine->repaint();
}
