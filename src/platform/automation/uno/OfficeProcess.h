#pragma once

#include <QString>
#include <sys/types.h>

namespace office {

// One headless office process started by this program. It is killed when this program dies (also by
// a crash), and stopped and reaped by the destructor, so no office outlives its owner.
class OfficeProcess {
public:
    OfficeProcess(const QString& program, const QString& profileUrl, const QString& acceptString);
    ~OfficeProcess();
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    // Checks the process while waiting for it to accept connections: a first start with a fresh
    // profile exits asking for a restart, which is done here; any other exit raises AutomationError.
    void checkStarting();
    // True while the process runs; an ended process is reaped here.
    bool running();
    // Waits up to timeoutMs for the process to end by itself; true when it has ended and was reaped.
    bool waitForExit(int timeoutMs);
    // Ends the process: a polite request first, then a kill; always reaps it.
    void stop();
    // The process id, or -1 once it has ended.
    pid_t pid() const { return pid_; }

private:
    void spawn();
    QString program_;
    QString profileUrl_;
    QString acceptString_;
    pid_t pid_ = -1;
};

int liveOfficeCount();
// True once the program has begun to exit: the UNO runtime may be gone, so remote references are then
// left alone instead of released.
bool programExiting();

} // namespace office
