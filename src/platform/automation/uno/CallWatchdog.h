#pragma once

#include <sys/types.h>

namespace office {

// A time limit on one call into the office. While a guard lives, a watchdog thread kills the office
// process (SIGKILL) once the limit has passed: the connection then breaks, the waiting call returns
// with an error, and the caller sees fired() and reports a hung office. The caller reaps the process.
class CallGuard {
public:
    CallGuard(pid_t pid, int timeoutMs);
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    // True once the watchdog has killed the office for this call.
    bool fired() const;

private:
    unsigned long long id_ = 0;
};

} // namespace office
