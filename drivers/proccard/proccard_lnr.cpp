// Discount (LNR) card operations of the terminal object: the terminal
// itself prices the fuel and answers with the discount; the station keeps
// the 54-byte block for the refund and writes the discount into the host's
// record.
#include <cmath>
#include <cstring>

#include "data/events/event_values.h"
#include "drivers/proccard/proccard_blocks.h"
#include "drivers/proccard/proccard_log.h"
#include "drivers/proccard/proccard_term.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace proccard {

namespace {

// From this level the host's record takes the discount report, from 267 a
// pre-debit's record is filled.
constexpr std::uint32_t kLevelLnrDiscount = 266;
constexpr std::uint32_t kLevelLnrPreDebitRecord = 267;
constexpr int kCardLnr = 2;

double Units(std::int64_t raw) { return static_cast<double>(raw) / 10000; }

std::int64_t KopecksOfUnits(double value)
{
    return rtl::RoundToInt64(static_cast<long double>(value) * 100, rtl::Rounding::HalfEven);
}

}  // namespace

TProduct* TTermRecord::FindLnrProduct(int code) const
{
    for (const auto& p : config.products)
        if (p->code == code && p->useForLnr) return p.get();
    return FindProduct(code);
}

// The LNR mark outranks the code: marked -1, marked -2, unmarked -1, unmarked -2. Callers use the
// result without a null check, so finding nothing has to end in the error.
TProduct* TTermRecord::GetPurseForMoneyLnr() const
{
    for (const bool lnr : {true, false})
        for (const int code : {-1, -2})
            for (const auto& p : config.products)
                if (p->code == code && p->useForLnr == lnr) return p.get();
    RaiseTermError(-16, "Не найден подходящий кошелек");
}

// Takes the number the command driver holds at this moment, so it has to run after the card
// command whose number is wanted.
std::string TTermRecord::LnrCardText(const TCardInfo* info) const
{
    std::string text = std::to_string(commandDriver->CardNumber);
    if (!options.mtsLnrCards || info == nullptr || info->clientName.size() < 2) return text;
    // The account of a "Магистраль+МТС" card: the digits after the name's
    // first character; ten or eleven of them make one.
    std::string account;
    // Collecting stops at twelve digits, one more than the longest account, so an overlong run is
    // recognised: A1234567890 yields ten digits and a suffix, A1234567890123 stops at twelve and
    // gets none.
    for (std::size_t i = 1; i < info->clientName.size() && account.size() < 12; ++i) {
        const char c = info->clientName[i];
        if (c < '0' || c > '9') break;
        account += c;
    }
    if (account.size() == 10 || account.size() == 11) text += "/MTS:" + account;
    return text;
}

// On entry p is the station's price and, for a debit by quantity, s its sum. The discount is
// measured against them, so the report is made before the closing lines overwrite them. With
// discountFromSum off, a debit at 50 with a discountKind set and a discountedPrice of 485000
// (1/10000 units) reports kind 1 and 1.5, and p leaves as 48.5.
void TTermRecord::TranslateLnrCardData(const TLnrCardData& card, bool refund, NrCardTranResult* result, double& s,
                                       int& q, double& p, bool byMoney) const
{
    const bool priceChanged = KopecksOfUnits(p) != card.price / 100;
    if (result != nullptr && hostLevel >= kLevelLnrDiscount) {
        std::int32_t kind = 0;
        double value = card.discountValue;
        if (options.discountFromSum) {
            if (card.discountKind != 0) {
                kind = 4;
                // Station cost less the terminal's charge: a sum of 500 and an amount of 4850000
                // give 15. By money the cost is worked out anew from the quantity the terminal
                // returned.
                value = byMoney ? data::mlDozeCost(card.quantityMl, 0, 0.0, rtl::Currency::FromDouble(p)).ToDouble() -
                                      Units(card.secondAmount)
                                : s - Units(card.amount);
            } else {
                kind = 3;
            }
        } else if (card.discountKind != 0 || priceChanged) {
            kind = 1;
            // A whole return leaves no difference behind.
            value = refund ? Units(card.priceDifference) : p - Units(card.discountedPrice);
        }
        result->purseValue = kind;
        static_assert(sizeof result->purseData == sizeof value, "the discount value is a double");
        std::memcpy(result->purseData, &value, sizeof value);
    }
    if (byMoney) {
        q = static_cast<int>(card.quantityMl);
        s = Units(card.secondAmount);
    } else {
        s = Units(card.amount);
    }
    // The derived price needs the final s and q, so this follows the block above: 485 for 10000 ml
    // is 48.5 per litre. A zero q leaves p as it was.
    if (!options.discountFromSum) p = Units(card.discountedPrice);
    else if (q > 0) p = s / (static_cast<double>(q) / 1000);
}

// Runs the card command twice. The first pass goes out as a pre-debit and yields the card number,
// which is checked against the host's record and the host's callback; the second, in mode '2',
// carries the caller's preDebit flag. A refused card therefore stops the method before the real
// debit.
void TTermRecord::DoDebitFuelLnr(bool preDebit, int tranId, int product, int& q, double& s, double& p, bool byMoney,
                                 NrCardTranResult* result, std::string& cardText)
{
    TProduct* purse = FindLnrProduct(product);
    if (byMoney) q = data::DozeFromCost(0, 1, 0.0, rtl::Currency::FromDouble(p), rtl::Currency::FromDouble(s));
    else s = data::mlDozeCost(q, 0, 0.0, rtl::Currency::FromDouble(p)).ToDouble();
    char mode = '1';
    TCardInfo info;
    const TCardInfo* infoRead = nullptr;
    // Here the card is read beforehand, and the first command then uses mode '0' instead of '1'.
    // Otherwise infoRead stays null, which keeps the account suffix out of the card text.
    if (options.mtsLnrCards) {
        info = commandDriver->ReadCardInfo('1', 1, 0, 0, 0);
        infoRead = &info;
        mode = '0';
    }
    TLnrCardData card;
    commandDriver->DebitLnrCard(true, card, mode, rtl::Currency::FromDouble(s), q, purse->termCode, byMoney);
    const std::string text = LnrCardText(infoRead);
    // The real debit is held to the card named in the host's record, suffix included; a null or
    // empty number skips the check. EndSeries has to precede the raise, which leaves the method.
    if (!preDebit && result != nullptr && result->cardNumber != nullptr && result->cardNumber[0] != 0 &&
        rtl::codec::ToUtf8(result->cardNumber) != text) {
        EndSeries(*purse);
        RaiseTermError(-26);
    }
    if (host.checkCard) {
        const std::int32_t r = host.checkCard(kCardLnr, text);
        if (r != 0) {
            EndSeries(*purse);
            RaiseTermError(r);
        }
    }
    CheckDateTime();
    commandDriver->DebitLnrCard(preDebit, card, '2', rtl::Currency::FromDouble(s), q, purse->termCode, byMoney);
    // Stored only after the comparison above: the host's cardNumber may still point into this
    // string from the pre-debit, and an earlier assignment would then compare the text with
    // itself.
    cardNumberText = text;
    if (!preDebit) {
        TLnrStored block;
        block.emitter = card.emitter;
        block.cardNumber = card.cardNumber;
        block.stationCode = product;
        block.quantity = static_cast<int>(card.quantityMl);
        block.field30 = purse->termCode;
        block.field34 = purse->purse;
        lnrTranData = EncodeLnrData(block);
        if (result != nullptr) {
            // The record borrows this object's memory, so the pointer holds until a later debit
            // replaces lnrTranData.
            result->data = lnrTranData.data();
            result->dataLength = static_cast<std::int32_t>(lnrTranData.size());
        }
        SaveCheckLines(tranId);
    }
    cardText = text;
    if (result != nullptr) result->cardNumber = cardNumberText.data();
    // Comes last because it overwrites s, q and p, which the debit command needs as the station's
    // values.
    TranslateLnrCardData(card, false, result, s, q, p, byMoney);
}

// Below level 267 the helper gets a null record and fills nothing. It takes the sum before the
// price, the reverse of this method; both are double references, so the compiler would accept a
// swap.
void TTermRecord::PreDebitFuelLnr(int product, int& q, double& price, double& sum, bool byMoney,
                                  NrCardTranResult* result, std::string& cardText)
{
    DoDebitFuelLnr(true, -1, product, q, sum, price, byMoney, hostLevel >= kLevelLnrPreDebitRecord ? result : nullptr,
                   cardText);
}

void TTermRecord::DebitFuelLnr(int tranId, int product, int& q, double& price, double& sum, bool byMoney,
                               NrCardTranResult* result)
{
    std::string text;
    DoDebitFuelLnr(false, tranId, product, q, sum, price, byMoney, result, text);
}

void TTermRecord::RefundFuelLnr(int tranId, int q, NrCardTranResult* debit, double& price)
{
    if (debit == nullptr) RaiseTermError(-21, "Нет данных транзакции");
    const TLnrStored block = DecodeLnrData(debit->data, debit->dataLength);
    TLnrCardData card;
    card.emitter = block.emitter;
    card.cardNumber = block.cardNumber;
    card.quantityMl = block.quantity;
    commandDriver->ReturnLnrCard(card, block.field34, q);
    cardNumberText = std::to_string(commandDriver->CardNumber);
    SaveCheckLines(tranId);
    // Only the price goes back to the caller; the refunded sum stays in this local.
    double s = 0;
    TranslateLnrCardData(card, true, debit, s, q, price, false);
}

void TTermRecord::DebitMoneyLnr(int tranId, NrCardTranResult* result, double& sum)
{
    TProduct* purse = GetPurseForMoneyLnr();
    CheckDateTime();
    TLnrCardData card;
    if (purse->code == -1) {
        commandDriver->DebitLnrCard(false, card, '3', rtl::Currency::FromDouble(sum), 0, purse->termCode, true);
        // The money purse reports its money where fuel has litres. The block
        // keeps the kopecks, as for the goods purse: the refund reads them
        // back as the block's quantity / 100 (the quantity times 100 kept
        // 1,000 times the sum and gave back as much).
        card.amount = card.quantityMl * 10;
        // Has to follow the line that derives amount from the old quantity. For 500.00 the
        // terminal reports 500000, amount becomes 5000000 and quantityMl 50000.
        card.quantityMl = card.amount / 100;
    } else if (purse->code == -2) {
        // The goods purse is charged by quantity with a zero sum, the money standing in as
        // thousandths: 500.00 is 50000 kopecks and a quantity of 500000.
        commandDriver->DebitLnrCard(false, card, '3', rtl::Currency(), KopecksOfUnits(sum) * 10, purse->termCode,
                                    false);
        card.quantityMl = card.amount / 100;
    } else {
        RaiseTermError(-15, rtl::Format("Неизвестный код содержимого кошелька (%d)", {purse->code}));
    }
    TLnrStored block;
    block.emitter = card.emitter;
    block.cardNumber = card.cardNumber;
    block.stationCode = purse->code;
    block.quantity = static_cast<int>(card.quantityMl);
    block.field30 = purse->purse;
    block.field34 = purse->termCode;
    lnrTranData = EncodeLnrData(block);
    cardNumberText = std::to_string(commandDriver->CardNumber);
    if (result != nullptr) {
        result->data = lnrTranData.data();
        result->dataLength = static_cast<std::int32_t>(lnrTranData.size());
        result->cardNumber = cardNumberText.data();
    }
    SaveCheckLines(tranId);
    sum = Units(card.amount);
}

// The purse code saved at the debit picks the way back, so changing the configured purses in
// between does not switch the kind of refund.
void TTermRecord::RefundMoneyLnr(int tranId, NrCardTranResult* debit, double& sum)
{
    if (debit == nullptr) RaiseTermError(-21, "Нет данных транзакции");
    const TLnrStored block = DecodeLnrData(debit->data, debit->dataLength);
    TLnrCardData card;
    card.emitter = block.emitter;
    card.cardNumber = block.cardNumber;
    if (block.stationCode == -1) {
        card.quantityMl = 0;
        card.amount = static_cast<std::int64_t>(block.quantity) * 100;
        commandDriver->ReturnLnrCardBySum(card, block.field34, rtl::Currency::FromDouble(sum));
        // The money purse again answers in the quantity field, in thousandths: 500000 is returned
        // as 500.
        sum = static_cast<double>(card.quantityMl) / 1000;
    } else if (block.stationCode == -2) {
        card.quantityMl = static_cast<std::int64_t>(block.quantity) * 10;
        card.amount = 0;
        commandDriver->ReturnLnrCard(card, block.field34, KopecksOfUnits(sum) * 10);
        sum = Units(card.amount);
    } else {
        RaiseTermError(-15, rtl::Format("Неизвестный код содержимого кошелька (%d)", {block.stationCode}));
    }
    cardNumberText = std::to_string(commandDriver->CardNumber);
    SaveCheckLines(tranId);
}

}  // namespace proccard
