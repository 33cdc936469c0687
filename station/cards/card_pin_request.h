// Asking a card terminal's PIN on the workstation. A driver asks through the
// host table (user feedback, function 6); the host picks the PIN prompt by
// the workplace: the card-operations terminal and the self-service terminal
// have screens of their own, a touch workplace the touch PIN form, every
// other workplace the plain PIN form. Each prompt registers itself for its
// workplace (the card-operations terminal through SetCardTermPinPrompt,
// card_pin_prompt.h, which is its place here); a workplace without one
// falls back to the plain form, and with no prompt at all the PIN counts as
// not given.
#pragma once

#include <cstdint>
#include <string>

#include "station/cards/card_pin_prompt.h"

namespace station {

enum class TPinWorkplace : std::uint8_t {
    Plain = 0,         // an ordinary operator workstation
    Touch = 1,         // a workstation whose Wkst row has UseTouchScreen
    CardTerminal = 2,  // the card-operations terminal (workplace mode 4)
    SelfService = 3,   // the self-service terminal
};

// At most this many characters of a PIN reach the driver.
inline constexpr std::size_t kMaxTerminalPinLength = 63;

// The caller keeps the prompt alive while registered; nullptr removes it.
void SetTerminalPinForm(TPinWorkplace workplace, ICardTermPinPrompt* prompt);
ICardTermPinPrompt* TerminalPinForm(TPinWorkplace workplace);

// Main thread. The card-operations terminal's prompt while it is registered
// (its window is up only on that workplace), else the workplace's, else the
// plain one; false when cancelled or when none is registered. The answer is cut to
// kMaxTerminalPinLength characters.
bool AskTerminalPin(TPinWorkplace workplace, const std::string& prompt, std::string& pin);

}  // namespace station
