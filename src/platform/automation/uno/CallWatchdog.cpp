#include "CallWatchdog.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

namespace office {
namespace {

using Clock = std::chrono::steady_clock;

class Watchdog {
public:
    unsigned long long arm(pid_t pid, Clock::time_point deadline) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        const unsigned long long id = ++lastId_;
        entries_[id] = Entry{pid, deadline, false};
        changed_.notify_all();
        return id;
    }
    void disarm(unsigned long long id) {
        std::lock_guard lock(mutex_);
        entries_.erase(id);
    }
    bool fired(unsigned long long id) {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(id);
        return found != entries_.end() && found->second.fired;
    }

private:
    struct Entry {
        pid_t pid;
        Clock::time_point deadline;
        bool fired;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            Clock::time_point next = Clock::time_point::max();
            for (const auto& [id, entry] : entries_)
                if (!entry.fired && entry.deadline < next)
                    next = entry.deadline;
            if (next == Clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, next);
            const Clock::time_point now = Clock::now();
            for (auto& [id, entry] : entries_) {
                if (entry.fired || entry.deadline > now)
                    continue;
                entry.fired = true;
                ::kill(entry.pid, SIGKILL); // a stopped process dies too; the caller reaps it
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<unsigned long long, Entry> entries_;
    unsigned long long lastId_ = 0;
    std::thread thread_;
};

// Never destroyed: its thread runs until the program ends.
Watchdog& watchdog() {
    static Watchdog* instance = new Watchdog;
    return *instance;
}

} // namespace

CallGuard::CallGuard(pid_t pid, int timeoutMs) {
    if (pid > 0 && timeoutMs > 0)
        id_ = watchdog().arm(pid, Clock::now() + std::chrono::milliseconds(timeoutMs));
}

CallGuard::~CallGuard() {
    if (id_)
        watchdog().disarm(id_);
}

bool CallGuard::fired() const {
    return id_ && watchdog().fired(id_);
}

} // namespace office
