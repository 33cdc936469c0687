// The input dialogs' logic (see card_input_dialogs.h).
#include "station/cards/card_input_dialogs.h"

#include <algorithm>

namespace station {

// The heights add up from the top: 10, prompt, 10, edit, 10, buttons, 10. With a 200x20 prompt, a
// 150x25 edit and 75x25 buttons the client area is 220x110, the edit sits at (35, 40), and OK and
// cancel start at 32 and 112 on row 75.
TInputDialogLayout LayOutInputDialog(const TInputDialogSizes& s, bool cancelShown)
{
    TInputDialogLayout l;
    l.clientWidth = std::max(s.promptWidth, s.editWidth) + 20;
    l.clientHeight = s.promptHeight + s.editHeight + s.buttonHeight + 40;
    l.prompt = {(l.clientWidth - s.promptWidth) / 2, 10, s.promptWidth, s.promptHeight};
    l.edit = {(l.clientWidth - s.editWidth) / 2, l.prompt.top + s.promptHeight + 10, s.editWidth, s.editHeight};
    const int buttonsTop = l.edit.top + s.editHeight + 10;
    if (cancelShown) {
        const int both = 2 * s.buttonWidth + 5;
        const int left = (l.clientWidth - both) / 2;
        l.ok = {left, buttonsTop, s.buttonWidth, s.buttonHeight};
        l.cancel = {left + s.buttonWidth + 5, buttonsTop, s.buttonWidth, s.buttonHeight};
    } else {
        l.ok = {(l.clientWidth - s.buttonWidth) / 2, buttonsTop, s.buttonWidth, s.buttonHeight};
    }
    return l;
}

TInputStringDialogLogic::TOkResult TInputStringDialogLogic::PressOk(const std::string& text) const
{
    TOkResult r;
    // The caller's validator sees only text that the dialog's own one accepted. An empty validator
    // is skipped; a refusal returns with close still false and the validator's message.
    if (ownValidator && !ownValidator(text, r.error)) return r;
    // An accepting validator may still have written a message, which must not reach the result.
    r.error.clear();
    if (callerValidator && !callerValidator(text, r.error)) return r;
    r.error.clear();
    r.close = true;
    return r;
}

std::string TInputStringDialogLogic::Limit(const std::string& text) const
{
    if (maxLength == 0) return text;
    std::size_t chars = 0, i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence. Any other byte counts as one
        // character, so the loop always advances.
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (chars == maxLength) break;
        i += len;
        ++chars;
    }
    // A sequence cut off at the end of the text can carry i past its size.
    return text.substr(0, std::min(i, text.size()));
}

void TPinEntryLogic::PressKey(const std::string& caption)
{
    if (caption == "Del")
        text_.clear();
    else if (caption.size() == 1 && caption[0] >= '0' && caption[0] <= '9')
        text_ += caption;
}

bool TPinEntryLogic::Result(bool ok, std::string& pin) const
{
    pin.clear();
    if (!ok) return false;
    const auto b = text_.find_first_not_of(" \t");
    // Blank text after OK still returns true, with an empty pin.
    if (b != std::string::npos) pin = text_.substr(b, text_.find_last_not_of(" \t") - b + 1);
    return true;
}

}  // namespace station
