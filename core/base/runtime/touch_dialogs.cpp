// Touch dialogs with their stand-in over the message dialogs (see
// touch_dialogs.h).
#include "core/base/runtime/touch_dialogs.h"

#include <atomic>

#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/message_dialogs.h"

namespace core {

namespace {

class StandInTouchDialogs final : public ITouchDialogs {
public:
    void WWarn(const std::string& text, const std::string& caption) override
    {
        DoCustomDlg(TMsgDlgKind::Warning, text, caption, {std::string(kCaptionOK)}, 0, false, clBtnFace, nullptr);
    }
    void ShowBigError(const std::string& message, const std::string& caption) override
    {
        DoCustomDlg(TMsgDlgKind::Error, message, caption, {std::string(kCaptionOK)}, 0, false, clBtnFace, nullptr);
    }
    bool InputPassword(const std::string& caption, const std::string& prompt, std::string& password) override
    {
        password.clear();
        return DialogService().InputQuery(caption, prompt, password, true);
    }
};

StandInTouchDialogs gStandIn;
std::atomic<ITouchDialogs*> gTouch{nullptr};

ITouchDialogs& Touch()
{
    ITouchDialogs* touch = gTouch.load();
    return touch ? *touch : gStandIn;
}

}  // namespace

bool ITouchDialogs::WConfirm(const std::string& text, const std::string& caption, bool defaultYes)
{
    return DoCustomDlg(TMsgDlgKind::Confirmation, text, caption, {std::string(kCaptionYes), std::string(kCaptionNo)},
                       defaultYes ? 0 : 1, false, clBtnFace, nullptr) == 1;
}

ITouchDialogs* SetTouchDialogs(ITouchDialogs* dialogs) { return gTouch.exchange(dialogs); }

void WWarn(std::string_view text, std::string_view caption)
{
    const std::string t(text), c(caption);
    DoInUI([&] { Touch().WWarn(t, c); });
}

void ShowBigError(std::string_view message, std::string_view caption)
{
    const std::string m(message), c(caption);
    DoInUI([&] { Touch().ShowBigError(m, c); });
}

bool InputPassword(std::string_view caption, std::string_view prompt, std::string& password)
{
    const std::string c(caption), p(prompt);
    std::string typed;
    const bool ok = DoInUI([&] { return Touch().InputPassword(c, p, typed); });
    password = ok ? typed : std::string();
    return ok;
}

bool WConfirm(std::string_view text, std::string_view caption, bool defaultYes)
{
    const std::string t(text), c(caption);
    return DoInUI([&] { return Touch().WConfirm(t, c, defaultYes); });
}

}  // namespace core
