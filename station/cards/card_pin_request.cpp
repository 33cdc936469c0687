// The registered PIN forms, one per workplace kind.
#include "station/cards/card_pin_request.h"

#include <array>
#include <atomic>

namespace station {

namespace {

std::array<std::atomic<ITerminalPinForm*>, 4>& Forms()
{
    static std::array<std::atomic<ITerminalPinForm*>, 4> forms{};
    return forms;
}

}  // namespace

void SetTerminalPinForm(TPinWorkplace workplace, ITerminalPinForm* form)
{
    Forms()[static_cast<std::size_t>(workplace)].store(form);
}

ITerminalPinForm* TerminalPinForm(TPinWorkplace workplace)
{
    return Forms()[static_cast<std::size_t>(workplace)].load();
}

bool AskTerminalPin(TPinWorkplace workplace, const std::string& prompt, std::string& pin)
{
    pin.clear();
    ITerminalPinForm* form = TerminalPinForm(workplace);
    if (!form) form = TerminalPinForm(TPinWorkplace::Plain);
    if (!form) return false;
    std::string answer;
    if (!form->AskPin(prompt, answer)) return false;
    if (answer.size() > kMaxTerminalPinLength) answer.resize(kMaxTerminalPinLength);
    pin = std::move(answer);
    return true;
}

}  // namespace station
