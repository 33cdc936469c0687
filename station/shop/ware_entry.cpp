/*
 * Builds the line list of a shop sale or return from scanned, typed, picked or ordered wares.
 * FindWare turns input into current_, the candidate ware, and AcceptFoundWare then adds it to an
 * existing line or passes it to AppendCurrent, which runs the vetoes, marking and price steps
 * before pushing to lines_. New lines and quantity changes go through CheckLineQuantity, which
 * applies the price, return and stock rules. LoadOrder fills the list from a stored order and
 * locks those lines until Clear. Operator messages and questions go through optional callbacks in
 * services_, so an unset one has a defined fallback.
 */
#include "station/shop/ware_entry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "devices/station/fiscal/ecr_marking.h"
#include "station/data/barcode_input.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

// Empty text counts as not digits, so callers may read the first character after a true answer.
bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// An EAN-8 or EAN-13 whose last digit is the check digit of the others.
bool ValidEan(const std::string& s)
{
    // Weights run from the right: the digit next to the check digit counts three times, the next
    // once, and so on. For 96385074 the sum is 21+0+15+8+9+6+27 = 86, and 10 - 6 gives the final
    // 4. The length is not limited to 8 or 13 here, so LoadOrder tests for 13 itself.
    if (!AllDigits(s) || s.size() < 2)
        return false;
    int sum = 0;
    bool three = true;
    for (std::size_t i = s.size() - 1; i-- > 0;) {
        sum += (s[i] - '0') * (three ? 3 : 1);
        three = !three;
    }
    // The outer modulo turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10 == s.back() - '0';
}

// Formats a quantity for messages with up to three decimals: 2.500 becomes 2.5 and 3.000 becomes
// 3. The decimal point stops the loop, so 100.000 keeps its own zeros and becomes 100.
std::string Qty3(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    std::string s = buffer;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && (s.back() == '.'))
        s.pop_back();
    return s;
}

// Codes beyond an int32 are no ware codes.
bool ToCode(const std::string& digits, std::int32_t& code)
{
    // Nine digits give at most 999999999, which fits an int32, so stol cannot overflow. Leading
    // zeros count towards the nine. The caller must have made sure that the text holds digits
    // only.
    if (digits.empty() || digits.size() > 9)
        return false;
    code = static_cast<std::int32_t>(std::stol(digits));
    return true;
}

}  // namespace

TWareEntry::TWareEntry(data::TShopStorage& storage, TWareEntryServices services)
    : storage_(storage), services_(std::move(services))
{
}

// Refusals that need an explanation come through here. Without a showError callback the text still
// reaches the operator through the core dialog, unlike Beep, which then drops it.
void TWareEntry::Fail(const std::string& text)
{
    if (services_.showError)
        services_.showError(text, "Ошибка");
    else
        core::ShowError(text, "Ошибка");
}

void TWareEntry::Beep(const std::string& text)
{
    if (services_.beep)
        services_.beep(text);
}

// Shows the message itself when the line is locked, so callers just stop on true. While LoadOrder
// is running nothing is locked. An index out of range answers false, which means "not locked" and
// not "valid": callers must check the range separately.
bool TWareEntry::OrderLineLocked(int index)
{
    if (orderId_ < 0 || loadingOrder_ || index < 0 || static_cast<std::size_t>(index) >= lines_.size() ||
        !lines_[static_cast<std::size_t>(index)].OrderLine)
        return false;
    Fail("Обрабатывается заказ №" + std::to_string(orderId_) + ", запрещено редактировать товары");
    return true;
}

// Takes over a stored order as a whole or leaves no lines at all. Every refusal before orderId_ is
// set leaves the entry state as it was, and the order is accepted only into an empty list with no
// other order in progress.
bool TWareEntry::LoadOrder(const std::string& barcode)
{
    if (barcode.size() != 13 || !ValidEan(barcode)) {
        Beep("Неверный штрих-код");
        return false;
    }
    if (isReturn) {
        Beep("В режиме возврата заказы не разрешены");
        return false;
    }
    const rtl::Variant found =
        storage_.SelectValue("SELECT ID FROM ShopOrders WHERE barCode = ?", {rtl::Variant(barcode)});
    // A missing row becomes -1, which is tested only after the checks for a running order and a
    // non-empty list, so those messages come first.
    const std::int32_t id = found.IsNull() || found.IsEmpty() ? -1 : rtl::VarToInt(found);
    if (orderId_ >= 0) {
        Beep("Обрабатывается заказ №" + std::to_string(orderId_));
        return false;
    }
    if (!lines_.empty()) {
        Beep("Сначала нужно завершить операцию магазина");
        return false;
    }
    if (id < 0) {
        Beep("Заказ не найден");
        return false;
    }
    const rtl::Variant processed =
        storage_.SelectValue("SELECT ID FROM ShopOrders WHERE ID = ? AND ProcessedTime IS NOT NULL", {rtl::Variant(id)});
    if (!processed.IsNull() && !processed.IsEmpty()) {
        Beep("Заказ №" + std::to_string(id) + " уже обработан");
        return false;
    }
    orderId_ = id;
    // The flag makes AppendCurrent refuse a short stock instead of selling less than ordered. It
    // must be cleared again on both the good and the failed path, or the order lines would stay
    // editable.
    loadingOrder_ = true;
    const auto items = storage_.OpenRecordSet("SELECT WareCode, Amount FROM ShopOrderItems WHERE ID = ?", {rtl::Variant(id)});
    bool loaded = true;
    for (const auto& row : items.Rows) {
        ResetCurrent();
        const std::int32_t ware = row[0].IsNull() ? -1 : rtl::VarToInt(row[0]);
        const double amount = row[1].IsNull() ? 0 : rtl::VarToDouble(row[1]);
        // A null or repeated ware, one that cannot be loaded, or one that AppendCurrent refuses
        // ends the whole load. The operator can cause this too, by declining a question
        // AppendCurrent asks.
        if (ware < 0 || LineOf(ware) >= 0 || !LoadCurrent(ware, amount) || !AppendCurrent(true)) {
            loaded = false;
            break;
        }
        lines_.back().OrderLine = true;
    }
    loadingOrder_ = false;
    ResetCurrent();
    if (!loaded) {
        Beep("Не возможно обработать заказ №" + std::to_string(id));
        // The list was empty before loading, so clearing it removes only the lines of this order.
        lines_.clear();
        orderId_ = -1;
        return false;
    }
    return true;
}

// Code -1 marks "no ware chosen"; CheckLineQuantity refuses such a line. The two lookup flags go
// with the ware, so a later input cannot inherit them.
void TWareEntry::ResetCurrent()
{
    current_ = TSaleLine();
    current_.Code = -1;
    current_.Quantity = 1;
    foundExactly_ = false;
    sharedUnasked_ = false;
}

// Fills a local line first and replaces current_ only on success, so a failed load leaves the
// former candidate in place. Callers that must not keep it reset first.
bool TWareEntry::LoadCurrent(std::int32_t code, double quantity)
{
    // LoadWare answers false for a ware that is gone: no second look-up.
    TSaleLine w;
    w.Quantity = quantity;
    if (!storage_.LoadWare(code, w, services_.paymentType, false))
        return false;
    current_ = w;
    return true;
}

// Tries three readings in turn: a stored barcode, a weight barcode with the prefix 20 to 29, and a
// ware code with a leading zero and one trailing digit. On success current_ holds the ware with
// its quantity. False normally lets FindWare try other readings, unless barcodeRefused_ is set.
bool TWareEntry::ParseWareBarcode(const std::string& text)
{
    std::int32_t code = -1;
    const bool shared = services_.barcodes && services_.barcodes->Initialised() &&
                        services_.barcodes->FindWaresByBarcode(text).size() > 1;
    // Without permission to ask, the lookup goes on and shows one of the wares. The flag makes
    // EnterInSearch repeat the lookup with the question before anything is sold.
    if (shared && !pickShared_)
        sharedUnasked_ = true;
    if (shared && pickShared_) {
        const std::int32_t picked = FindWareByBarcode(*services_.barcodes, text);
        TSaleLine w;
        if (picked < 0 || !storage_.LoadWare(picked, w, services_.paymentType, false)) {
            // The operator chose nothing, or the chosen ware did not load. The flag keeps FindWare
            // from trying the same text as a ware code or a name and so adding a ware nobody
            // picked.
            barcodeRefused_ = true;
            return false;
        }
        // The picked ware's own unit of the barcode.
        const rtl::Variant multiplier = storage_.SelectValue(
            "SELECT Multiplier FROM barCodes WHERE BarCode = ? AND WareCode = ?", {rtl::Variant(text), rtl::Variant(picked)});
        const double m = multiplier.IsNull() ? -1 : rtl::VarToDouble(multiplier);
        // A missing, zero or negative multiplier means one unit; a barcode stored with multiplier
        // 12 adds 12.
        w.Quantity = m > 0 ? m : 1;
        current_ = w;
        return true;
    }
    // The barcode and its ware in one look-up. A barcode of a deleted ware
    // falls through to the weight and code forms, as a barcode nobody knows
    // does.
    {
        TSaleLine w;
        double multiplier = -1;
        if (storage_.LoadWareByBarCode(text, w, services_.paymentType, multiplier) && w.Code >= 0) {
            w.Quantity = multiplier > 0 ? multiplier : 1;
            current_ = w;
            return true;
        }
    }
    if (!AllDigits(text) || text.size() < 2)
        return false;
    // The code and the quantity share the ten digits after the prefix, so a six-digit code leaves
    // four for the quantity and a five-digit code leaves five. Reading with the wrong split would
    // shift both values.
    const int length = storage_.UsesFB() ? 6 : 5;
    const int prefix = (text[0] - '0') * 10 + (text[1] - '0');
    std::int64_t raw = 0;
    if (prefix >= 20 && prefix <= 29) {
        // The sum is always 12, whichever split applies. With a five-digit code, 2300123015004
        // gives the code 00123, that is ware 123, and the raw quantity 01500; the last digit is
        // not read.
        if (static_cast<int>(text.size()) < 2 + length + (10 - length))
            return false;
        if (!ToCode(text.substr(2, length), code))
            return false;
        raw = std::stoll(text.substr(2 + length, 10 - length));
    } else {
        // Here the last digit is dropped and the rest is the code: 01234 gives 0123, ware 123.
        // ToCode refuses more than nine remaining digits, so a long barcode starting with zero is
        // not taken for a ware code.
        if (text[0] != '0')
            return false;
        if (!ToCode(text.substr(0, text.size() - 1), code))
            return false;
        raw = 1;
    }
    if (!storage_.HasWare(code))
        return false;
    double quantity = static_cast<double>(raw);
    const rtl::Variant units = storage_.SelectValue("SELECT Units FROM Wares WHERE Code = ?", {rtl::Variant(code)});
    // Raw values count thousandths only for a unit known not to be a piece: 1500 becomes 1.5. With
    // no unit, or one without a piece flag, the number stays as it is.
    if (!units.IsNull()) {
        const rtl::Variant piece =
            storage_.SelectValue("SELECT IsPiece FROM UnitDict WHERE Code = ?", {rtl::Variant(rtl::VarToInt(units))});
        if (!piece.IsNull() && !rtl::VarToBool(piece))
            quantity = raw / 1000.0;
    }
    // A weight barcode with zeros in the quantity field names the ware only, so one unit is taken;
    // CheckLineQuantity would refuse zero.
    if (raw == 0)
        quantity = 1;
    return LoadCurrent(code, quantity);
}

// Resolves one input in a fixed order: order barcode, discount card, ware barcode, ware code,
// marking code, then name. A false isWareText means the input was consumed as something else and
// the caller should not report a missing ware. foundExactly_ is set for barcode and marking code
// matches and for codes in the leading-zero form, not for plain codes or names.
bool TWareEntry::FindWare(const std::string& input, bool& isWareText, bool pickShared)
{
    isWareText = true;
    ResetCurrent();
    barcodeRefused_ = false;
    // Asking is for this lookup only.
    pickShared_ = pickShared;
    // The destructor clears the flag on each of the many returns below, so the next preview cannot
    // open the choice by surprise.
    struct TPickScope {
        bool& flag;
        ~TPickScope() { flag = false; }
    } pickScope{pickShared_};
    std::string text = Trim(input);
    if (!text.empty() && text[0] == '~')
        text.erase(0, 1);
    if (text.empty()) {
        display_.clear();
        return false;
    }
    bool found = false;
    if (AllDigits(text)) {
        // Any text of digits that starts with 98 and has a right check digit belongs to orders,
        // and it is not tried as a ware even if LoadOrder refuses it. LoadOrder reports its own
        // errors, so its result is not needed here.
        if (text.size() > 2 && text.compare(0, 2, "98") == 0 && ValidEan(text)) {
            // A shop order, not a ware.
            isWareText = false;
            display_.clear();
            LoadOrder(text);
            return false;
        }
        // Cards are asked before wares, so a number the callback accepts as a card never reaches
        // the barcode lookup.
        if (discountBarcode && discountBarcode(text)) {
            // A discount card, not a ware.
            isWareText = false;
            display_.clear();
            return false;
        }
        if (ParseWareBarcode(text)) {
            found = foundExactly_ = true;
        } else if (!barcodeRefused_) {
            std::int32_t code = -1;
            // Typing 123 finds ware 123 but leaves the match inexact. AddEnteredCode and the
            // search field accept that, while AddBarcode answers with "not found".
            const bool exact = text[0] == '0' && text.size() > 2;
            if (ToCode(exact ? text.substr(0, text.size() - 1) : text, code) && storage_.HasWare(code) &&
                LoadCurrent(code, 1)) {
                found = true;
                foundExactly_ = exact;
            }
        }
    }
    if (!found && !barcodeRefused_ && text.size() > 14) {
        std::string part = text.substr(0, 14);
        // In a GS1 code, 01 introduces a 14-digit GTIN and 21 the serial number, so the GTIN sits
        // at positions 2 to 15 and 21 at 16. The length test comes first because compare throws
        // when its start lies beyond the end. In other codes the first 14 characters serve as the
        // barcode.
        if (text.size() >= 18 && text.compare(0, 2, "01") == 0 && text.compare(16, 2, "21") == 0)
            part = text.substr(2, 14);
        if (ParseWareBarcode(part)) {
            found = foundExactly_ = true;
            // The mark is the whole text, not just the barcode part. It must be set after the
            // lookup, because ParseWareBarcode replaces current_ completely.
            current_.Mark = text;
        }
    }
    // Last resort: the first ware by name that contains the text. It is never exact, so a scanner
    // input that lands here adds nothing through AddBarcode.
    if (!found && !barcodeRefused_ && text.size() < 40) {
        // The operator's text is a bound value: a quote or a wildcard in it
        // can change what matches, never the statement.
        const auto rows = storage_.OpenRecordSet(
            storage_.Adapter().FirstRows(
                "SELECT Code FROM Wares WHERE " + storage_.Adapter().UpperLike("Name", "UPPER(?)", false) + " ORDER BY Name",
                1),
            {rtl::Variant("%" + text + "%")});
        if (!rows.Rows.empty() && LoadCurrent(rtl::VarToInt(rows.Rows[0][0]), 1))
            found = true;
    }
    if (!found) {
        // A failed reading may have left sharedUnasked_ set, so the state is cleared again and not
        // only at the start.
        ResetCurrent();
        display_ = "ТОВАР НЕ НАЙДЕН";
        return false;
    }
    display_ = current_.GroupName + " - " + current_.Name;
    if (PriceMissing(current_))
        display_ += " (НЕТ ЦЕНЫ)";
    return true;
}

// A ware with a free price is never "missing" one, as AppendCurrent asks for it. Rounding comes
// first, so a price that rounds to zero counts as none.
bool TWareEntry::PriceMissing(const TSaleLine& ware) const
{
    return !ware.EnableFreePrice && RoundMoney(ware.Price.ToDouble()).Raw() == 0;
}

// Finds only lines without a mark. Each marking code has a line of its own, so the same ware may
// stand in several lines, and amounts must not be merged into a marked one.
int TWareEntry::LineOf(std::int32_t code) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].Code == code && lines_[i].Mark.empty())
            return static_cast<int>(i);
    return -1;
}

std::string MarkCheckKindText(std::int32_t checkResult)
{
    switch (devices::MarkCheckResultKind(checkResult)) {
    case devices::kMarkKindNegative: return "отрицательный";
    case devices::kMarkKindPartial: return "проверка не завершена";
    case devices::kMarkKindPositive: return "положительный";
    default: return "результат неизвестен";
    }
}

// MarkCheckPasses uses this to tell whether the list already holds a marked ware. A line whose
// scan the operator skipped has its type set to 0 and therefore does not count.
bool IsMarkedWareType(std::int32_t markTypeCode)
{
    return markTypeCode == 2 || markTypeCode == 3 || markTypeCode == 5 || markTypeCode == 5408 ||
           markTypeCode == 777;
}

// Returns true after telling the operator why. The external veto comes first and applies to
// returns as well; the ware flags are read only when UsesFB is true, and a null flag means
// allowed. The bundle-only rule does not apply to returns, so a component can still be taken back.
bool TWareEntry::NewLineRefused(const TSaleLine& line)
{
    std::string message;
    if (services_.wareVeto && services_.wareVeto(line.Code, message)) {
        Fail(message.empty() ? "Внешний модуль запрещает продажу товара с кодом " + std::to_string(line.Code)
                             : message);
        return true;
    }
    if (!storage_.UsesFB())
        return false;
    const rtl::Variant disabled =
        storage_.SelectValue("SELECT Is_Disabled FROM Wares WHERE code = ?", {rtl::Variant(line.Code)});
    if (!disabled.IsNull() && !disabled.IsEmpty() && rtl::VarToInt(disabled) == 1) {
        Fail("Продажа товара \"" + line.Name + "\" запрещена");
        return true;
    }
    if (!isReturn) {
        const rtl::Variant bundled =
            storage_.SelectValue("SELECT sale_only_in_bundling FROM wares WHERE code = ?", {rtl::Variant(line.Code)});
        if (!bundled.IsNull() && !bundled.IsEmpty() && rtl::VarToInt(bundled) != 0) {
            Fail("Невозможно продать товар, т.к. он продается только в комплекте.");
            return true;
        }
    }
    return false;
}

// Checks a mark in two steps, Validate and then AcceptOrReject, and stores the result in the
// caller's line only if both succeed. Lines without a mark, returns and an inactive checker pass
// with no call. Log entries, not dialogs, record the failures.
bool TWareEntry::MarkCheckPasses(TSaleLine& line)
{
    if (line.Mark.empty() || isReturn || !services_.markingCheck || !services_.markingCheck->Active())
        return true;
    const std::string code = std::to_string(line.Code);
    bool firstMarked = true;
    for (const TSaleLine& l : lines_)
        if (IsMarkedWareType(l.MarkTypeCode))
            firstMarked = false;
    std::int32_t result = 0;
    bool called = false;
    try {
        called = services_.markingCheck->Validate(line.Mark, firstMarked, result);
    } catch (const rtl::EAbort&) {
        // An abort counts as a failed check and refuses the ware; other exceptions pass on to the
        // caller.
        called = false;
    }
    if (!called) {
        core::Log("SHOP", "Проверка КМ товара с кодом " + code + " провалена");
        return false;
    }
    const auto results = devices::Tag2106Results();
    // A negative index becomes a huge unsigned value, so the one comparison below covers both ends
    // of the table and leaves the description empty.
    const std::size_t index = static_cast<std::size_t>(devices::MarkCheckResultIndex(result));
    const std::string description = index < results.size() ? std::string(results[index].Text) : std::string();
    bool accept = true;
    // Only a negative result needs the operator's consent, and without a confirm callback it is
    // rejected. Unfinished and unknown results are accepted without a question.
    if (devices::MarkCheckResultKind(result) == devices::kMarkKindNegative)
        accept = services_.confirm &&
                 services_.confirm("Результат проверки КМ товара " + line.Name + ": " + MarkCheckKindText(result) +
                                       ". Описание результата проверки: " + description +
                                       ". Вы уверены, что хотите добавить товар?",
                                   "Предупреждение");
    std::int32_t answered = result;
    bool done = false;
    try {
        // The decision is sent for a rejection too, so the checker hears the outcome either way.
        // The refusal itself follows only after the log entry.
        done = services_.markingCheck->AcceptOrReject(line.Mark, accept, answered);
    } catch (const rtl::EAbort&) {
        done = false;
    }
    if (!done) {
        core::Log("SHOP", std::string("Операция ") + (accept ? "принятия" : "отклонения") + " КМ товара с кодом " +
                              code + " провалена");
        return false;
    }
    core::Log("SHOP", "Результат проверки КМ товара с кодом " + code + ": " + MarkCheckKindText(result) +
                          ". Описание результата: " + description);
    if (!accept)
        return false;
    line.Tag2106Value = result;
    return true;
}

// Turns current_ into a new line, with each step able to refuse. It works on a copy, so a refusal
// in the marking or price steps does not leave half-made changes in current_.
bool TWareEntry::AppendCurrent(bool newLineFoundExactly)
{
    TSaleLine line = current_;
    if (NewLineRefused(line)) {
        ResetCurrent();
        return false;
    }
    if (line.MarkTypeCode != 0 && line.Mark.empty()) {
        // Past the group's date a marked ware goes only by its scanned code;
        // before it the operator may skip the scan.
        const double now = services_.now ? services_.now().Value() : rtl::Now().Value();
        if (line.WithOutEnteringMarkDate > 0 && now > line.WithOutEnteringMarkDate) {
            Fail("Товар \"" + line.Name + "\" можно продавать только посредством сканирования маркировки");
            return false;
        }
        if (!(services_.confirm ? services_.confirm("Товар \"" + line.Name +
                                                        "\" необходимо продавать посредством сканирования маркировки. "
                                                        "Пропустить сканирование?",
                                                    "Подтвердите")
                                : false)) {
            Fail("Добавьте товар еще раз посредством сканирования маркировки");
            return false;
        }
        // After a skipped scan the line goes on as an unmarked ware; with the type left in place
        // it would still count as marked in later checks.
        line.MarkTypeCode = 0;
    }
    if (!line.Mark.empty() && line.MarkTypeCode == 0) {
        Fail("У товара \"" + line.Name + "\" не задан код типа маркировки");
        return false;
    }
    if (!MarkCheckPasses(line))
        return false;
    if (line.EnableFreePrice) {
        rtl::Currency price = line.Price;
        if (services_.enterPrice && !services_.enterPrice("Изменение цены", price))
            return false;
        price = RoundMoney(price.ToDouble());
        // Flag 4 marks a price set by hand. Keeping an offered 100 sets no flag, so RefreshPrices
        // may still update it, while typing 90 does. A zero price gets the flag too, which lets it
        // pass the price test in CheckLineQuantity.
        if (RoundMoney(line.Price.ToDouble()) != price || price.Raw() == 0)
            line.Flags |= 4u;
        line.Price = line.OrigPrice = price;
    } else if (line.OrigPrice.Raw() == 0) {
        line.OrigPrice = line.Price;
    }
    line.Amount = line.Quantity;
    if (line.EcrSection == 0)
        line.EcrSection = 1;
    // CheckLineQuantity reads current_ for index -1, so the price and flags just settled must be
    // copied back before the call.
    current_ = line;
    double maximum = 0;
    if (!CheckLineQuantity(-1, line.Amount, maximum)) {
        if (newLineFoundExactly || !(maximum > 0) || !CheckLineQuantity(-1, maximum, maximum))
            return false;
        line.Amount = maximum;
    } else if (maximum > 0 && Qty1000(maximum) < Qty1000(line.Amount)) {
        // A new line alone asks more than the stock: it takes the stock,
        // but an order is sold as ordered or not at all.
        if (loadingOrder_) {
            Fail("Невозможно продать товар в количестве " + Qty3(line.Amount) + ".\n\rТовара '" + line.Name +
                 "' на складе осталось " + Qty3(maximum) + " " + line.UnitsName);
            return false;
        }
        // Asking for 5 with 3 free comes back as true with a maximum of 3, and the line is added
        // with 3 and no message.
        line.Amount = maximum;
    }
    // Posted only now, when the amount is final, so that a linePrice callback sees the quantity
    // really sold. The cost follows from the posted price and must be set after it.
    line.Price = PostedPrice(line);
    line.Cost = RoundMoney(line.Amount * line.Price.ToDouble()).ToDouble();
    lines_.push_back(line);
    ResetCurrent();
    return true;
}

// Decides what Enter means: accept the ware shown, complain about unknown text, or, with an empty
// field, open a new line or offer to finish. Without a confirm callback an empty field never
// finishes the sale.
TWareEntry::TSearchEnter TWareEntry::EnterInSearch(const std::string& typed)
{
    // The preview showed the first ware of a shared barcode: now the
    // operator chooses.
    if (HasCurrent() && sharedUnasked_) {
        bool isWareText = true;
        FindWare(typed, isWareText, true);
    }
    if (HasCurrent())
        return AcceptFoundWare() ? TSearchEnter::Accepted : TSearchEnter::Refused;
    if (!rtl::text::Trim(typed).empty()) {
        if (services_.beep)
            services_.beep("Товар не найден");
        return TSearchEnter::Refused;
    }
    if (lines_.empty())
        return TSearchEnter::NewLine;
    const std::string what = isReturn ? "возврат" : "продажу";
    return services_.confirm && services_.confirm("Произвести " + what + " товара?", "Подтвердите")
               ? TSearchEnter::Finish
               : TSearchEnter::Stay;
}

// An unmarked ware already in the list raises the amount of its line, while a marked one gets a
// new line. True means the list was changed as asked, which includes a removal.
bool TWareEntry::AcceptFoundWare()
{
    if (!HasCurrent()) {
        if (services_.beep)
            services_.beep("Товар не найден");
        return false;
    }
    if (PriceMissing(current_)) {
        if (services_.beep)
            services_.beep("Не задана цена на товар");
        return false;
    }
    if (current_.Mark.empty()) {
        const int at = LineOf(current_.Code);
        if (at >= 0) {
            if (OrderLineLocked(at)) {
                ResetCurrent();
                return false;
            }
            // The check gets the full new amount, not the increase: 2 in the line plus 3 scanned
            // is tested as 5. An existing line is never cut down to the stock, so too much is
            // refused whole.
            const double wanted = lines_[at].Amount + current_.Quantity;
            double maximum = 0;
            if (!CheckLineQuantity(at, wanted, maximum))
                return false;
            lines_[at].Amount = wanted;
            lines_[at].Cost = RoundMoney(wanted * lines_[at].Price.ToDouble()).ToDouble();
            ResetCurrent();
            return true;
        }
        return AppendCurrent(foundExactly_);
    }
    // Scanning a mark that is already listed offers to remove it, since one code stands for one
    // item and cannot be sold twice. The loop returns right after the deletion, as the positions
    // have shifted.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].Mark == current_.Mark) {
            const bool yes = services_.confirm &&
                             services_.confirm("Удалить " + lines_[i].Name + " из списка?", "Подтвердите");
            if (yes)
                DeleteLine(static_cast<int>(i));
            ResetCurrent();
            return yes;
        }
    return AppendCurrent(foundExactly_);
}

// Takes inexact matches as well, so a plain typed code is enough here.
bool TWareEntry::AddEnteredCode(const std::string& digits)
{
    bool isWareText = true;
    FindWare(digits, isWareText, true);
    if (!isWareText)
        return false;
    if (!HasCurrent()) {
        Beep("Товар не найден");
        return false;
    }
    return AcceptFoundWare();
}

// For scanner input: only an exact match is sold, because there is no preview in which the
// operator could notice a wrong ware found by name.
void TWareEntry::AddBarcode(const std::string& text)
{
    bool isWareText = true;
    const bool found = FindWare(text, isWareText, true);
    if (!isWareText)
        return;
    if (found && foundExactly_)
        AcceptFoundWare();
    else if (services_.beep)
        services_.beep("Товар не найден");
}

// The first press adds the ware and later ones add one more to its line. If several wares share a
// key, the lowest code wins.
bool TWareEntry::AddHotKeyWare(std::int32_t key)
{
    const rtl::Variant code = storage_.SelectValue(
        storage_.Adapter().FirstRows("SELECT Code FROM Wares WHERE HotKey = ? ORDER BY Code", 1), {rtl::Variant(key)});
    ResetCurrent();
    if (code.IsNull() || !LoadCurrent(rtl::VarToInt(code), 1))
        return false;
    if (PriceMissing(current_)) {
        if (services_.beep)
            services_.beep("Не задана цена товара");
        ResetCurrent();
        return false;
    }
    const int at = LineOf(current_.Code);
    if (at >= 0) {
        // The candidate is dropped first, since IncQuantity works on the line alone; the index
        // stays valid because the list is untouched.
        ResetCurrent();
        return IncQuantity(at);
    }
    return AppendCurrent(true);
}

// Group 5 gives "2;5"; a negative group, as HotKeyGroupOf returns for no match, gives "0".
std::string WarePickArguments(std::int32_t hotKeyGroup)
{
    return hotKeyGroup >= 0 ? "2;" + std::to_string(hotKeyGroup) : "0";
}

// Compares the key as typed and as it would read in the Cyrillic and Latin layouts, so a group key
// works whichever layout is active. Only the first character of the group's text counts, and the
// first matching group wins.
std::int32_t TWareEntry::HotKeyGroupOf(char32_t typed)
{
    if (typed == 0)
        return -1;
    const char32_t upper = rtl::text::UpperChar(typed);
    const char32_t cyrillic = serial::CharInKeyboardLayout(typed, true);
    const char32_t latin = serial::CharInKeyboardLayout(typed, false);
    for (const auto& [code, group] : storage_.WareGroups()) {
        if (group.hotKeyOnSale.empty())
            continue;
        std::size_t pos = 0;
        const char32_t key = rtl::text::UpperChar(rtl::codec::DecodeUtf8(group.hotKeyOnSale, pos));
        // Zero stands for "no such character in this layout" and must not be compared with a key.
        if (key == upper || (cyrillic != 0 && key == cyrillic) || (latin != 0 && key == latin))
            return code;
    }
    return -1;
}

// Adds a ware chosen in the picker, always as a new line with quantity 1. A ware that already has
// an unmarked line is refused without a message, and every failure after loading leaves no
// candidate behind.
bool TWareEntry::PickNewLine(std::int32_t hotKeyGroup)
{
    if (!storage_.HasWarePicker())
        return false;
    const std::int32_t code = storage_.PickWareOrService(WarePickArguments(hotKeyGroup));
    if (code < 0 || LineOf(code) >= 0)
        return false;
    ResetCurrent();
    if (!LoadCurrent(code, 1))
        return false;
    if (PriceMissing(current_)) {
        if (services_.beep)
            services_.beep("Не задана цена товара");
        ResetCurrent();
        return false;
    }
    if (!AppendCurrent(false)) {
        ResetCurrent();
        return false;
    }
    return true;
}

// Brings sale lines up to the stored prices and reports whether any line changed. Returns keep the
// prices they have.
bool TWareEntry::RefreshPrices()
{
    if (isReturn)
        return false;
    bool changed = false;
    for (TSaleLine& line : lines_) {
        // A price typed by hand or read from the marking code stays.
        if (line.Flags & (4u | 8u))
            continue;
        const rtl::Currency price = storage_.GetWarePrice(line.Code);
        // Compared with OrigPrice because Price may already hold what linePrice made of it. With a
        // stored 100 posted as 90, comparing Price would report a change on every call.
        if (RoundMoney(price.ToDouble()) == RoundMoney(line.OrigPrice.ToDouble()))
            continue;
        // Both fields are set before PostedPrice, which takes the line as its input and may read
        // either.
        line.OrigPrice = line.Price = price;
        line.Price = PostedPrice(line);
        line.Cost = RoundMoney(line.Amount * line.Price.ToDouble()).ToDouble();
        changed = true;
    }
    return changed;
}

// A linePrice callback has the last word. Without it a sale uses OrigPrice, while a return or a
// price set by hand keeps Price.
rtl::Currency TWareEntry::PostedPrice(const TSaleLine& line) const
{
    if (linePrice)
        return linePrice(line);
    return !isReturn && !(line.Flags & 4u) ? line.OrigPrice : line.Price;
}

// Applies PostedPrice anew without reading the storage. Unlike RefreshPrices it also covers
// returns and lines with a price set by hand.
void TWareEntry::RepostLines()
{
    for (TSaleLine& line : lines_) {
        line.Price = PostedPrice(line);
        line.Cost = RoundMoney(line.Amount * line.Price.ToDouble()).ToDouble();
    }
}

// Tests a quantity for line index, or for current_ when index is -1. A refusal shows its reason.
// True with a maximum below the quantity means that a new line may be added only with that
// maximum, so the caller must look at both results.
bool TWareEntry::CheckLineQuantity(int index, double quantity, double& maximum)
{
    maximum = 0;
    // A non-negative index beyond the list throws from at().
    const TSaleLine& line = index >= 0 ? lines_.at(static_cast<std::size_t>(index)) : current_;
    if (line.Code < 0) {
        Fail("Не указан товар");
        return false;
    }
    // Written as a negation so that a NaN is refused together with zero and negative values.
    if (!(quantity > 0)) {
        Fail("Неправильное количество");
        return false;
    }
    // The stock is read with the check that the ware is still there: one
    // look-up for both.
    const std::optional<double> found = storage_.FindCurrentQuantity(line.Code);
    if (!found) {
        Fail("Товар удален");
        return false;
    }
    const double stock = *found;
    // Quantities are compared in whole thousandths to keep floating-point noise out: 1.5 is 1500
    // and leaves 500, so it is refused for a piece unit.
    if (line.UnitIsPiece && Qty1000(quantity) % 1000 != 0) {
        Fail("Товар \"" + line.Name + "\" не может продаваться с дробным количеством");
        return false;
    }
    if (RoundMoney(line.OrigPrice.ToDouble()).Raw() < 100 && !(line.Flags & 4u)) {
        Fail("Не задана цена товара");
        return false;
    }
    if (isReturn && !services_.allowReturnOutsideShift) {
        const double sold = storage_.GetSoldWareQuantity(line.Code, false);
        // A return may not exceed what was sold, unless returns outside the shift are allowed. The
        // maximum then tells the caller how much was sold.
        if (Qty1000(sold) < Qty1000(quantity)) {
            maximum = sold;
            if (Qty1000(sold) <= 0)
                Fail("По товару \"" + line.Name + "\" не было реализации");
            else
                Fail("Количество к возврату " + Qty3(quantity) + " превышает реализованное количество " + Qty3(sold));
            return false;
        }
    }
    // Returns and sales without stock control end here, but only after the checks for a deleted
    // ware, whole pieces and the price, which always apply.
    if (isReturn || services_.dontControlRemainders)
        return true;
    if (line.IsService)
        return CheckBundleQuantity(line, quantity, maximum);
    if (services_.allowNegativeRemainders)
        return true;
    // Stock: this line with the other lines of the ware.
    double wanted = quantity;
    bool others = false;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (static_cast<int>(i) != index && lines_[i].Code == line.Code) {
            wanted += lines_[i].Amount;
            others = true;
        }
    // What other workstations hold for their sales counts only while the
    // warehouse reserves wares.
    const double reserved = storage_.ReservingWareEnabled() ? storage_.GetReservedQuantity(line.Code) : 0;
    // With a stock of 10, 2 reserved, 3 in another line and 6 asked here, 9 is more than 8 and the
    // test fails.
    if (Qty1000(wanted) <= Qty1000(stock - reserved))
        return true;
    if (stock < 0.001) {
        Fail("Товара \"" + line.Name + "\" на складе не осталось");
        return false;
    }
    // A new line takes what is not held for others, not the whole stock: the
    // check before finishing would refuse the reserved part anyway.
    maximum = stock - reserved;
    // Cutting down is left to a new line that is the only one of its ware: 9 asked with 8 free
    // returns true and a maximum of 8. An existing line, other lines of the ware, or nothing free
    // means a refusal.
    if (index >= 0 || others || Qty1000(maximum) <= 0) {
        if (Qty1000(reserved) > 0)
            Fail("Невозможно продать товар.\n\rТовара \"" + line.Name + "\" на складе осталось " + Qty3(stock) + " " +
                 line.UnitsName + ",\n\r из них " + Qty3(reserved) + " " + line.UnitsName + " - зарезервированы");
        else
            Fail("Невозможно продать товар в количестве " + Qty3(quantity) + ".\n\rТовара '" + line.Name +
                 "' на складе осталось " + Qty3(stock) + " " + line.UnitsName);
        return false;
    }
    // A new line alone takes what is in stock (the caller sets it).
    return true;
}

bool TWareEntry::CheckBundleQuantity(const TSaleLine& line, double quantity, double& maximum)
{
    // A bundle sold as a service takes its components from stock: whole
    // sets only, and no more than the components make. Another service, or
    // any on the desktop tables (no components there), passes.
    if (line.WareType != 2)
        return true;
    const std::map<std::int32_t, data::TShopStorage::TBundlingItem> components = storage_.SelectBundlingItem(line.Code);
    if (components.empty())
        return true;
    if (Qty1000(quantity) % 1000 != 0) {
        maximum = std::trunc(quantity);
        Fail("Товар \"" + line.Name + "\" является комплектом, его количество должно быть целым");
        return false;
    }
    // The maximum starts at the wanted quantity and only shrinks, so if no component is short it
    // equals the quantity and AppendCurrent cuts nothing.
    maximum = quantity;
    if (services_.allowNegativeRemainders || services_.allowNegativeComponentRemainders)
        return true;
    const bool reserving = storage_.ReservingWareEnabled();
    for (const auto& [code, item] : components) {
        // A component with no amount limits nothing, and skipping it also avoids a division by
        // zero below.
        if (!(item.amountInBundling > 0))
            continue;
        const double available = item.stock - (reserving ? storage_.GetReservedQuantity(code) : 0);
        // For 3 sets with 2 pieces each and 5 available, 6 is more than 5, so the maximum falls to
        // 2 whole sets. The scarcest component decides.
        if (Qty1000(quantity * item.amountInBundling) > Qty1000(available))
            maximum = std::min(maximum, std::trunc(available / item.amountInBundling));
    }
    if (Qty1000(quantity) <= Qty1000(maximum))
        return true;
    if (maximum > 0)
        Fail("Товара '" + line.Name + "' на складе осталось " + Qty3(maximum) + " " + line.UnitsName);
    else
        Fail("Товара \"" + line.Name + "\" на складе не осталось");
    return false;
}

// Adds one unit to an unmarked line after the full check. A marked line stays as scanned, because
// its code stands for that one item.
bool TWareEntry::IncQuantity(int index)
{
    if (OrderLineLocked(index))
        return false;
    TSaleLine& line = lines_.at(static_cast<std::size_t>(index));
    if (!line.Mark.empty()) {
        Fail("Этот товар добавлен через считывание маркировки, количество менять нельзя");
        return false;
    }
    double maximum = 0;
    if (!CheckLineQuantity(index, line.Amount + 1, maximum))
        return false;
    line.Amount += 1;
    line.Cost = RoundMoney(line.Amount * line.Price.ToDouble()).ToDouble();
    return true;
}

bool TWareEntry::DecQuantity(int index)
{
    if (OrderLineLocked(index))
        return false;
    TSaleLine& line = lines_.at(static_cast<std::size_t>(index));
    if (!line.Mark.empty()) {
        Fail("Этот товар добавлен через считывание маркировки, количество менять нельзя");
        return false;
    }
    // Going from 1 to 0 would leave an empty line, so removal is offered instead. An amount below
    // 1, such as 0.5, goes on to the check, which refuses the negative result.
    if (Qty1000(line.Amount) == 1000) {
        // DeleteLine erases the element that line refers to, so the reference must not be used
        // afterwards.
        if (services_.confirm && services_.confirm("Удалить позицию чека?", "Предупреждение"))
            return DeleteLine(index);
        return false;
    }
    double maximum = 0;
    if (!CheckLineQuantity(index, line.Amount - 1, maximum))
        return false;
    line.Amount -= 1;
    line.Cost = RoundMoney(line.Amount * line.Price.ToDouble()).ToDouble();
    return true;
}

// Zero means removal after a question, and without a confirm callback nothing happens. A negative
// quantity is refused by CheckLineQuantity, and the line keeps its old amount.
bool TWareEntry::SetQuantity(int index, double quantity)
{
    if (OrderLineLocked(index))
        return false;
    TSaleLine& line = lines_.at(static_cast<std::size_t>(index));
    if (!line.Mark.empty()) {
        Fail("Этот товар добавлен через считывание маркировки, количество менять нельзя");
        return false;
    }
    if (quantity == 0) {
        if (services_.confirm && services_.confirm("Удалить позицию чека?", "Предупреждение"))
            return DeleteLine(index);
        return false;
    }
    double maximum = 0;
    if (!CheckLineQuantity(index, quantity, maximum))
        return false;
    line.Amount = quantity;
    line.Cost = RoundMoney(line.Amount * line.Price.ToDouble()).ToDouble();
    return true;
}

// Removes a line unless it is locked by an order; an index out of range just answers false. Later
// lines move down by one, so indexes kept by a caller are no longer valid.
bool TWareEntry::DeleteLine(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= lines_.size() || OrderLineLocked(index))
        return false;
    // Must run before the erase, because the callback is given the line itself.
    if (services_.positionCancelled)
        services_.positionCancelled(lines_[static_cast<std::size_t>(index)]);
    lines_.erase(lines_.begin() + index);
    return true;
}

// Repeats the check for the whole list, as stock and sales may have changed since the lines were
// added. It stops at the first refusal, which has already shown its message, and changes no
// amounts.
bool TWareEntry::CheckAllLines()
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        double maximum = 0;
        if (!CheckLineQuantity(static_cast<int>(i), lines_[i].Amount, maximum))
            return false;
    }
    return true;
}

void TWareEntry::Clear()
{
    lines_.clear();
    // Dropping the order number lifts the lock and lets LoadOrder accept another order, which it
    // refuses while a number is set or lines remain.
    orderId_ = -1;
    ResetCurrent();
    display_.clear();
}

}  // namespace station
