// The registered PIN prompts, one per workplace kind; the card-operations
// terminal's is the one card_pin_prompt.h keeps.
#include "station/cards/card_pin_request.h"

#include <array>
#include <atomic>

namespace station {

namespace {

std::array<std::atomic<ICardTermPinPrompt*>, 4>& Prompts()
{
    static std::array<std::atomic<ICardTermPinPrompt*>, 4> prompts{};
    return prompts;
}

}  // namespace

void SetTerminalPinForm(TPinWorkplace workplace, ICardTermPinPrompt* prompt)
{
    if (workplace == TPinWorkplace::CardTerminal)
        SetCardTermPinPrompt(prompt);
    else
        Prompts()[static_cast<std::size_t>(workplace)].store(prompt);
}

ICardTermPinPrompt* TerminalPinForm(TPinWorkplace workplace)
{
    if (workplace == TPinWorkplace::CardTerminal) return CardTermPinPrompt();
    return Prompts()[static_cast<std::size_t>(workplace)].load();
}

bool AskTerminalPin(TPinWorkplace workplace, const std::string& prompt, std::string& pin)
{
    pin.clear();
    // The card-operations terminal's keypad is registered only while its
    // window is up, that is on that workplace: it answers first.
    ICardTermPinPrompt* form = CardTermPinPrompt();
    if (!form) form = TerminalPinForm(workplace);
    if (!form) form = TerminalPinForm(TPinWorkplace::Plain);
    if (!form) return false;
    std::string answer;
    if (!form->AskTerminalPin(prompt, answer)) return false;
    if (answer.size() > kMaxTerminalPinLength) answer.resize(kMaxTerminalPinLength);
    pin = std::move(answer);
    return true;
}

}  // namespace station
