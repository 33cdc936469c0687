// Tests of threads that may block each other: ends the run with a line on
// standard error unless released (destroyed) within the time given, so such
// a fault fails at once with its name instead of as the suite's time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace rtl::testing {

class Watchdog {
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : what_(std::move(what)), thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!released_cv_.wait_for(lock, limit, [this] { return released_; })) {
                  std::fprintf(stderr, "%s: the threads wait for each other\n", what_.c_str());
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace rtl::testing
