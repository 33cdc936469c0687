// The self-closing information window with its stand-in over the message
// dialogs (see transient_message.h).
#include "core/base/runtime/transient_message.h"

#include <atomic>

#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/message_dialogs.h"

namespace core {

namespace {

// Routes a short text to whichever window is registered, or to an ordinary information dialog
// while none is. The registration is a single atomic pointer, so one thread can replace it while
// another is asking for a message.
constexpr std::string_view kTransientCaption = "Информация";

class StandInTransientMessage final : public ITransientMessage {
public:
    void ShowTransientMessage(const std::string& text, int /*scheme*/) override
    {
        DoCustomDlg(TMsgDlgKind::Information, text, kTransientCaption, {std::string(kCaptionOK)}, 0, false,
                    clBtnFace, nullptr);
    }
};

StandInTransientMessage gStandIn;
std::atomic<ITransientMessage*> gWindow{nullptr};

}  // namespace

ITransientMessage* SetTransientMessage(ITransientMessage* window) { return gWindow.exchange(window); }

void ShowTransientMessage(std::string_view text, int scheme)
{
    const std::string t(text);
    // A scheme of -1 or 3 becomes 0 here, so an implementation receives 0, 1 or 2.
    const int s = scheme >= 0 && scheme < kTransientSchemeCount ? scheme : 0;
    DoInUI([&] {
        // Read inside the main-thread call, so what counts is the registration in force when the
        // text is shown.
        ITransientMessage* window = gWindow.load();
        (window ? *window : static_cast<ITransientMessage&>(gStandIn)).ShowTransientMessage(t, s);
    });
}

}  // namespace core
