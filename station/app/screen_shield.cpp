/*
 * Swaps the program's dialog service for one that answers at once and logs the dialog, for as long
 * as automatic mode is on. StartBotMode installs the replacement and remembers the previous
 * service; StopBotMode or the destructor puts it back and deletes the replacement. Two ticks fed
 * from outside run meanwhile: one ends a mode the operator did not start as soon as there is
 * input, the other closes a modal window that stays too long.
 */
#include "station/app/screen_shield.h"

#include <cstdio>

#include "core/base/runtime/log.h"
#include "core/base/runtime/shell_services.h"
#include "devices/pumps/demo_pump.h"
#include "station/data/app_mode.h"

namespace station {

// Forwards to the shield it refers to, so it must not outlive it; the shield creates and deletes
// it.
class TScreenShield::TDialogs final : public core::IDialogService {
public:
    explicit TDialogs(TScreenShield& shield) : shield_(shield) {}
    int ShowMessage(const core::TMessageDialogRequest& request) override { return shield_.ShowMessage(request); }
    // The caller's text parameter is unnamed and stays as it was. The 0 goes only into the log
    // line; false is what tells the caller the box was cancelled.
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string&, bool) override
    {
        core::TMessageDialogRequest r;
        r.caption = caption;
        r.message = prompt;
        shield_.Log(ShieldDialogLogLine(r, 0));
        return false;
    }
    bool BrowseForFolder(core::TFolderBrowseRequest& request) override
    {
        core::TMessageDialogRequest r;
        r.message = request.title;
        shield_.Log(ShieldDialogLogLine(r, 0));
        return false;
    }

private:
    TScreenShield& shield_;
};

std::string ShieldDialogLogLine(const core::TMessageDialogRequest& request, int answer)
{
    // The kind is written in hexadecimal, so 36 appears as 24. A 32-bit value needs at most 8
    // digits and the terminator, which fits.
    char type[16];
    std::snprintf(type, sizeof type, "%x", static_cast<unsigned>(request.kind));
    return "Автоматическое закрытие диалога: [caption: " + request.caption + "] [text: " + request.message +
           "] [type: " + type + "] [Результат: " + std::to_string(answer) + "]";
}

TScreenShield::TScreenShield(TScreenShieldHooks hooks) : hooks_(std::move(hooks)) {}

TScreenShield::~TScreenShield()
{
    active_ = false;
    // dialogs_ is set only while the mode is on, so after StopBotMode there is nothing left to
    // undo. The previous service goes back before the delete, or the program would keep a pointer
    // to a destroyed object.
    if (dialogs_) {
        core::SetDialogService(previous_);
        core::EndDialogAutoMode();
        SetAutomaticMode(false);
        pumps::SetDemoAutomaticMode(false);
        delete dialogs_;
    }
}

void TScreenShield::Log(const std::string& line)
{
    if (hooks_.log)
        hooks_.log(line);
    else
        core::Log("BM", line);
}

int TScreenShield::ShowMessage(const core::TMessageDialogRequest& request)
{
    const std::string line = ShieldDialogLogLine(request, kShieldMessageAnswer);
    Log(line);
    if (hooks_.eventLog)
        hooks_.eventLog(line);
    return kShieldMessageAnswer;
}

bool TScreenShield::CloseModal()
{
    std::string caption;
    if (!hooks_.closeActiveModal || !hooks_.closeActiveModal(caption))
        return false;
    Log("Автоматическое закрытие модального окна [" + caption + "]");
    return true;
}

void TScreenShield::StartBotMode(bool byOperator, bool modalActive)
{
    if (active_)
        return;
    // A start by the timer gives way to an open modal window: if one was closed, the mode stays
    // off until the next call. If none could be closed, the start goes ahead.
    if (!byOperator && modalActive && CloseModal())
        return;
    byOperator_ = byOperator;
    dialogs_ = new TDialogs(*this);
    previous_ = core::SetDialogService(dialogs_);
    // The callback holds this, so automatic mode has to be ended before the shield is gone;
    // StopBotMode and the destructor both do that.
    core::BeginDialogAutoMode([this](const std::string& line) {
        Log(line);
        if (hooks_.eventLog)
            hooks_.eventLog(line);
    });
    active_ = true;
    modalSeen_ = false;
    if (hooks_.showShield)
        hooks_.showShield(true);
    SetAutomaticMode(true);
    pumps::SetDemoAutomaticMode(true);
    Log("Автоматический режим включен");
}

bool TScreenShield::StopBotMode()
{
    if (!active_)
        return true;
    // Checked before anything is undone, so a refusal leaves the mode wholly on.
    if (hooks_.shiftAutomationBusy && hooks_.shiftAutomationBusy())
        return false;
    active_ = false;
    core::SetDialogService(previous_);
    previous_ = nullptr;
    delete dialogs_;
    dialogs_ = nullptr;
    core::EndDialogAutoMode();
    SetAutomaticMode(false);
    pumps::SetDemoAutomaticMode(false);
    if (hooks_.showShield)
        hooks_.showShield(false);
    Log("Автоматический режим отключен");
    return true;
}

void TScreenShield::UserCheckTick(std::int64_t idleSeconds)
{
    // Zero idle seconds means input within the last second. If StopBotMode refuses, the mode stays
    // on and a later tick with input tries again.
    if (active_ && !byOperator_ && idleSeconds == 0)
        StopBotMode();
}

void TScreenShield::ModalCheckTick(std::int64_t nowMs, TActiveWindow active)
{
    yellow_ = !yellow_;
    if (active == TActiveWindow::None || active == TActiveWindow::Wait) {
        modalSeen_ = false;
    } else if (active == TActiveWindow::Modal) {
        if (!modalSeen_) {
            modalSeen_ = true;
            modalSince_ = nowMs;
        } else if (nowMs - modalSince_ > kModalCloseAfterMs) {
            // The limit must be exceeded: a window first seen at 5000 is left at 65000 and closed
            // at 66000. Clearing the mark first starts a new count, so a window that did not close
            // is tried again after another full wait.
            modalSeen_ = false;
            CloseModal();
        }
    }
}

}  // namespace station
