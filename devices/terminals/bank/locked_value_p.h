// A process-wide setting of this folder (an installed window, the emulator's
// defaults, a test seam) read and replaced under its own lock; readers get
// a copy, so a value is never used while another thread replaces it.
#pragma once

#include <mutex>
#include <utility>

namespace terminals {

template <class T>
class TLockedValue {
public:
    T Get() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return value_;
    }
    // Stores the value and returns the one it replaced.
    T Exchange(T value)
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::swap(value, value_);
        return value;
    }
    template <class F>
    void Update(F change)
    {
        std::lock_guard<std::mutex> guard(lock_);
        change(value_);
    }

private:
    mutable std::mutex lock_;
    T value_{};
};

}  // namespace terminals
