// Asking a card terminal's PIN on the workstation. A driver asks through the
// host table (user feedback, function 6); the host picks the PIN form by the
// workplace: the card-operations terminal and the self-service terminal
// have screens of their own, a touch workplace the touch PIN form, every
// other workplace the plain PIN form. Each form registers itself here at
// start-up; a workplace whose form is not registered falls back to the
// plain form, and with no form at all the PIN counts as not given.
#pragma once

#include <cstdint>
#include <string>

namespace station {

enum class TPinWorkplace : std::uint8_t {
    Plain = 0,         // an ordinary operator workstation
    Touch = 1,         // a workstation whose Wkst row has UseTouchScreen
    CardTerminal = 2,  // the card-operations terminal (workplace mode 4)
    SelfService = 3,   // the self-service terminal
};

// At most this many characters of a PIN reach the driver.
inline constexpr std::size_t kMaxTerminalPinLength = 63;

class ITerminalPinForm {
public:
    virtual ~ITerminalPinForm() = default;
    // Main thread. True with the PIN typed (trimmed); false when the
    // customer or the operator cancelled. prompt is the driver's text.
    virtual bool AskPin(const std::string& prompt, std::string& pin) = 0;
};

// The caller keeps the form alive while registered; nullptr removes it.
void SetTerminalPinForm(TPinWorkplace workplace, ITerminalPinForm* form);
ITerminalPinForm* TerminalPinForm(TPinWorkplace workplace);

// Main thread. The form of the workplace, else the plain one; false when
// cancelled or when no form is registered. The answer is cut to
// kMaxTerminalPinLength characters.
bool AskTerminalPin(TPinWorkplace workplace, const std::string& prompt, std::string& pin);

}  // namespace station
