// TAppExcept: what the configurator does with an exception that reaches its
// message loop. The text (the desktop engine's codes in plain words, any
// other exception its own message) goes to an error box "Ошибка" and the
// program goes on; nothing is logged. The silent abort (a check that has
// already said why it refused) shows nothing, as it is meant to.
#pragma once

#include <exception>

namespace configurator {

class TAppExcept {
public:
    // Shows the exception; the number of boxes shown so far counts it.
    void HandleException(const std::exception& error);
    int Shown() const { return shown_; }

private:
    int shown_ = 0;
};

}  // namespace configurator
