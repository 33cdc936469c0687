// Where a card terminal driver's PIN request goes. The host callback table
// asks the registered prompt; the card-operations terminal (workplace
// mode 4) registers its keypad, other workplaces their own dialog. Absent by
// default: no PIN is given and the driver's request fails.
#pragma once

#include <string>

namespace station {

class ICardTermPinPrompt {
public:
    virtual ~ICardTermPinPrompt() = default;
    // The PIN typed for the prompt; false when cancelled.
    virtual bool AskTerminalPin(const std::string& prompt, std::string& pin) = 0;
};

// nullptr when none is registered. The caller keeps the prompt alive while
// it is registered; the prompt runs on the main thread.
ICardTermPinPrompt* CardTermPinPrompt();
void SetCardTermPinPrompt(ICardTermPinPrompt* prompt);

}  // namespace station
