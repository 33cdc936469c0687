// The screen shield of automatic mode: while the workstation runs without an
// operator, no dialog may hold the program. The program's message dialogs
// answer with their default button (the message kit's automatic mode), every
// other dialog of the dialog service answers at once without being shown
// (a message 8, the close answer; an input or folder box: cancelled), and a
// modal window open longer than a minute is closed. Every dialog answered
// this way is written to the log under "BM" and to the event log, so no
// failure the program meant to show goes unrecorded.
//
// The widget (station/app/ui) shows the shield and feeds its timers and input
// here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/runtime/message_dialogs.h"

namespace station {

inline constexpr int kShieldMessageAnswer = 8;
inline constexpr std::int64_t kModalCloseAfterMs = 60000;

// The active window as the modal check sees it.
enum class TActiveWindow { None, Wait, Modal, NonModal };

struct TScreenShieldHooks {
    // The log under "BM" (default: the program log).
    std::function<void(const std::string& line)> log;
    // The event log's record of a dialog answered without being shown.
    std::function<void(const std::string& line)> eventLog;
    // The shift automation runs: the shield cannot be closed then.
    std::function<bool()> shiftAutomationBusy;
    // Whether a modal window is active on the screen now.
    std::function<bool()> modalActive;
    // The active modal window: closes it unless it knows automatic mode;
    // answers whether it closed one (its caption for the log).
    std::function<bool(std::string& caption)> closeActiveModal;
    // Show or hide the shield window.
    std::function<void(bool shown)> showShield;
};

class TScreenShield {
public:
    explicit TScreenShield(TScreenShieldHooks hooks);
    ~TScreenShield();
    TScreenShield(const TScreenShield&) = delete;
    TScreenShield& operator=(const TScreenShield&) = delete;

    // Automatic mode on. Not at the operator's request with a modal window
    // active: that window is closed instead and the shield waits for the
    // next start.
    void StartBotMode(bool byOperator, bool modalActive);
    // Off unless the shift automation runs; false when it stayed on.
    bool StopBotMode();
    bool Active() const { return active_; }
    bool ByOperator() const { return byOperator_; }
    // The screen's answer through the hook; false without one.
    bool ModalWindowActive() const { return hooks_.modalActive && hooks_.modalActive(); }

    // Every 100 ms for a shield the timer started: input ends it.
    void UserCheckTick(std::int64_t idleSeconds);
    // Every second: the label colour and the one-minute modal check.
    void ModalCheckTick(std::int64_t nowMs, TActiveWindow active);
    bool LabelYellow() const { return yellow_; }

    // The dialog service while the shield is up.
    int ShowMessage(const core::TMessageDialogRequest& request);

private:
    class TDialogs;
    void Log(const std::string& line);
    bool CloseModal();

    TScreenShieldHooks hooks_;
    bool active_ = false;
    bool byOperator_ = false;
    bool yellow_ = false;
    std::int64_t modalSince_ = 0;
    bool modalSeen_ = false;
    TDialogs* dialogs_ = nullptr;
    core::IDialogService* previous_ = nullptr;
};

// "MessageBoxA: [caption: %s] [text: %s] [type: %x]"-like line of a dialog
// the shield answered.
std::string ShieldDialogLogLine(const core::TMessageDialogRequest& request, int answer);

}  // namespace station
