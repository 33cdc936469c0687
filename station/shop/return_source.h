// The sale receipt a return in the sale window reverses, chosen when the
// return is accepted: the receipt selection over the window's lines, the
// card rules of a sale paid by LNR, a card terminal or with bonuses (the
// terminal must still take the refund; a receipt with returns already, or
// a partial return where only all lines may go back, is refused or turned
// into a return of every line), and the lines taking the sale's prices,
// sections and flags. Without the option "Разрешить возврат товаров вне
// смены" a return always needs a receipt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "station/shop/return_receipts.h"
#include "station/shop/shop_sale_finisher.h"

namespace data {
class TShopStorage;
}

namespace station {

// What a terminal can still do for the refund.
struct TReturnTerminal {
    std::string name;
    bool moneyLnrCards = false;  // money LNR cards
    bool moneyCards = false;     // money cards
    bool cashCards = false;      // payment (cash) cards
    bool partialMoneyRefund = false;
    std::int32_t moneyCode = -1, cashCardCode = -1, cashCardDscCode = -1;  // 0x50000001 + configured id
    std::string moneyPaymentName;  // the terminal's name of the sale's payment
};

class IReturnSourcePorts {
public:
    virtual ~IReturnSourcePorts() = default;
    // The receipt selection; false when cancelled.
    virtual bool SelectReceipt(TRetWareList& wares, TReturnReceiptChoice& choice) = 0;
    // The terminal; none when the station has no such terminal.
    virtual std::optional<TReturnTerminal> Terminal(std::int32_t id) { return std::nullopt; }
    virtual bool Confirm(const std::string& text, const std::string& caption) { return false; }
    virtual void Error(const std::string& text, const std::string& caption) {}
};

// The chosen source and the payment the return takes over.
struct TReturnSourceResult {
    TReturnReceiptChoice choice;
    std::int32_t paymentType = 0;
    std::int32_t terminal = -1;
    std::string paymentName;  // the terminal's name, empty: the payment's own
    bool linesReplaced = false;  // every line of the receipt now
};

// False when the return does not go on (cancelled or refused, the window's
// lines untouched); true with the lines priced as the sale was.
bool ChooseSaleCheck(data::TShopStorage& storage, TSaleLines& lines, IReturnSourcePorts& ports,
                     TReturnSourceResult& result);

}  // namespace station

namespace station {

class TCardReaderManager;

// The card manager's side: a terminal's descriptor as the refund needs it,
// and the payment names of the receipt selection (couponName: the name of
// a coupon kind, empty when none).
std::optional<TReturnTerminal> ReturnTerminalOf(TCardReaderManager& cards, std::int32_t termId);
TReturnReceiptNames ReturnReceiptNamesOf(TCardReaderManager& cards,
                                         std::function<std::string(std::int32_t)> couponName);

}  // namespace station
