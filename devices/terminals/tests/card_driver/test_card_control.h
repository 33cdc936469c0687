// The test side of the scripted card driver: opens the library the driver
// manager loads (one instance in the process) and wraps its control exports.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "devices/terminals/tests/card_driver/test_card_driver.h"

namespace terminals::testing {

class TestCardDriver {
public:
    explicit TestCardDriver(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_) throw std::runtime_error(std::string("cannot load the test driver: ") + dlerror());
        reset_ = Find<TestCardResetFunc>("TestCardReset");
        script_ = Find<TestCardScriptFunc>("TestCardScript");
        info_ = Find<TestCardInfoFunc>("TestCardInfo");
        release_ = Find<TestCardReleaseFunc>("TestCardRelease");
        calls_ = Find<TestCardCallsFunc>("TestCardCalls");
        waitHanging_ = Find<TestCardWaitHangingFunc>("TestCardWaitHanging");
        reset_();
    }
    ~TestCardDriver()
    {
        release_();
        dlclose(handle_);
    }
    TestCardDriver(const TestCardDriver&) = delete;
    TestCardDriver& operator=(const TestCardDriver&) = delete;

    void Script(const char* entry, int code, const char* text = nullptr, int mode = kTestCardReturn, int delayMs = 0)
    {
        script_(entry, code, text, delayMs, mode);
    }
    void Omit(const char* entry) { script_(entry, 0, nullptr, 0, kTestCardOmit); }
    void Info(const char* name, int version, bool initInMainThread) { info_(name, version, initInMainThread); }
    void Release() { release_(); }
    void Reset() { reset_(); }
    void WaitHanging() { waitHanging_(); }
    std::string Calls()
    {
        std::string s(static_cast<std::size_t>(calls_(nullptr, 0)) + 1, '\0');
        calls_(s.data(), static_cast<int>(s.size()));
        s.pop_back();
        return s;
    }

private:
    template <class F>
    F Find(const char* name)
    {
        auto f = reinterpret_cast<F>(dlsym(handle_, name));
        if (!f) throw std::runtime_error(std::string("test driver lacks ") + name);
        return f;
    }
    void* handle_;
    TestCardResetFunc reset_;
    TestCardScriptFunc script_;
    TestCardInfoFunc info_;
    TestCardReleaseFunc release_;
    TestCardCallsFunc calls_;
    TestCardWaitHangingFunc waitHanging_;
};

}  // namespace terminals::testing
