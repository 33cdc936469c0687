// The fuel purse credit window of a card terminal, as the card terminal
// submenu opens it ("Кредитование топливного кошелька"): the station's
// products, what the terminal's driver offers, the credit queued on the
// card manager as a card operation, its result handed back to the window,
// and a successful credit registered on the fiscal register with the
// terminal's receipt copy, the shift's card credit sum and the event record.
#pragma once

#include <cstdint>
#include <string>

#include "station/ui/card_payment_forms.h"

class QWidget;

namespace station {
class TData;
}

namespace station::ui {

// The window's hooks over the manager and the data module for the terminal.
TPurseCreditHooks PurseCreditHooks(TCardReaderManager& manager, TData& data, std::int32_t terminal);

// Opens the window without waiting; it goes when closed. The card
// transaction results of its credits reach it while it is open.
TCreditCardFuelPurseForm* ShowCreditCardFuelPurse(TCardReaderManager& manager, TData& data, std::int32_t terminal,
                                                  const std::string& caption, QWidget* parent = nullptr);

}  // namespace station::ui
