// Touch dialogs with their stand-in over the message dialogs (see
// touch_dialogs.h).
#include "core/base/runtime/touch_dialogs.h"

#include <atomic>
#include <charconv>
#include <cmath>

#include "core/base/runtime/log.h"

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

std::optional<double> ITouchDialogs::EnterValue(const std::string& caption, const std::string& prompt,
                                                bool allowNegative, int fractionDigits,
                                                std::optional<double> initial)
{
    std::string text;
    if (initial) text = std::to_string(*initial);
    if (!DialogService().InputQuery(caption, prompt, text, false)) return std::nullopt;
    for (char& c : text)
        if (c == ',') c = '.';
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty()) return 0.0;
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || (!allowNegative && v < 0))
        return std::nullopt;
    if (fractionDigits == 0) v = std::trunc(v);
    return v;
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

bool SyncConfirm(std::string_view message)
{
    const std::string m(message);
    return DoInUI([&] { return WarnConfirm(m, "Подтвердите", false); });
}

std::optional<double> SyncEnterValueOrCancel(std::string_view prompt)
{
    const std::string p(prompt);
    try {
        return DoInUI([&] { return Touch().EnterValue("Введите значение", p, false, 2, std::nullopt); });
    } catch (const std::exception& e) {
        // The worker asked for a number; whatever went wrong in the window,
        // the worker gets no number rather than an exception of the window's.
        Log("TOUCH", std::string("SyncEnterValue: ") + e.what());
        return std::nullopt;
    }
}

double SyncEnterValue(std::string_view prompt) { return SyncEnterValueOrCancel(prompt).value_or(0.0); }

}  // namespace core
