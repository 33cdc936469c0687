// The driver's windows as its operations see them: each window is a logic
// class of this library (no Qt), shown by the driver's window library,
// which registers one function per window when it is loaded. Without a
// registered window, as in a headless host, the window answers as
// cancelled.
//
// A window is shown on the host's main thread: a worker thread asks the
// host through its CallInMainThread and waits; a host without it is asked
// nothing and the window library shows nothing off its main thread.
#pragma once

#include <functional>

#include "platform/abi/card_terminal_abi.h"

namespace proccard {

class TCreditDialog;
class TProccardPricesForm;

using CreditWindow = std::function<bool(TCreditDialog& dialog)>;
using PricesWindow = std::function<bool(TProccardPricesForm& form)>;
void SetCreditWindow(CreditWindow window);
void SetPricesWindow(PricesWindow window);
// True when the operator confirmed; false when cancelled or no window.
bool ShowCreditWindow(TCreditDialog& dialog);
bool ShowPricesWindow(TProccardPricesForm& form);

// Runs the call on the host's main thread through the record's host table
// (CallInMainThread), or right here when the host offers none; the call's
// own result, false when the host could not run it.
using MainThreadRunner = std::function<bool(const std::function<bool()>& call)>;
MainThreadRunner HostMainThread(const NrCardInterface* record);

}  // namespace proccard
