// The self-closing information window "Информация" of the warehouse shell,
// as the base layers call it (the bell of a failed input shows it) before
// any window exists.
//
// The window layer registers its own ITransientMessage at start-up: a
// window created on first use and kept, shown modally when it is not
// already visible, closed by its own timer, in the colours of the scheme.
// Until one is registered, the text goes to an ordinary information dialog
// with the one button "ОК" (which automatic mode answers at once).
#pragma once

#include <string>
#include <string_view>

namespace core {

// Colour schemes of the window (the first is the bell's).
constexpr int kTransientSchemeCount = 3;

class ITransientMessage {
public:
    virtual ~ITransientMessage() = default;
    // scheme is 0 to kTransientSchemeCount - 1.
    virtual void ShowTransientMessage(const std::string& text, int scheme) = 0;
};

// Registers the implementation (nullptr goes back to the stand-in) and
// returns the previous registration (nullptr for the stand-in). The caller
// keeps it alive while it is registered.
ITransientMessage* SetTransientMessage(ITransientMessage* window);

// Any thread; the window runs in the main thread, the caller waiting. A
// scheme outside 0..2 is taken as 0.
void ShowTransientMessage(std::string_view text, int scheme);

}  // namespace core
