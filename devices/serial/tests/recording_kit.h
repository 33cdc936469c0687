// A message kit that records what would have been shown.
#pragma once

#include <string>
#include <vector>

#include "devices/serial/app_utils.h"

namespace serial::testutil {

class RecordingKit : public TUIKitAbstract {
public:
    RecordingKit() : previous_(SetUIKit(this)) {}
    ~RecordingKit() override { SetUIKit(previous_); }

    void ShowInfo(const std::string& t, const std::string& c) override { shown.push_back({"info", t, c}); }
    void ShowWarning(const std::string& t, const std::string& c) override { shown.push_back({"warning", t, c}); }
    void ShowError(const std::string& t, const std::string& c) override { shown.push_back({"error", t, c}); }
    bool Confirm(const std::string& t, const std::string& c, bool) override
    {
        shown.push_back({"confirm", t, c});
        return true;
    }
    bool WarnConfirm(const std::string& t, const std::string& c, bool) override
    {
        shown.push_back({"warnconfirm", t, c});
        return true;
    }
    void ShowAlarm(const std::string& t, const std::string& c) override { shown.push_back({"alarm", t, c}); }
    void ShowAttention(const std::string& t, const std::string& c) override { shown.push_back({"attention", t, c}); }
    void ShowNotice(const std::string& t, const std::string& c) override { shown.push_back({"notice", t, c}); }

    struct Box {
        std::string kind, text, caption;
    };
    std::vector<Box> shown;

private:
    TUIKitAbstract* previous_;
};

}  // namespace serial::testutil
