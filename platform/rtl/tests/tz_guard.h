// Test support: sets a POSIX TZ for the life of one object and puts the
// previous value back (or removes TZ when there was none), so a test that
// needs a given zone cannot leak it into the tests run after it. Shared by
// every test folder whose results depend on the local zone.
#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace rtl::testing {

class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace rtl::testing
