// Ware entry of the shop sale window, without the window: what the
// operator types or scans becomes the current ware (by code, barcode,
// weight barcode, marking code or name), which becomes a sale line after
// the quantity and price checks; hot keys and quantity commands change the
// lines. The window shows Display() and Lines() and forwards its keys.
//
// Texts typed into the search reach SQL only as bound values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/shop/shop_storage.h"
#include "platform/rtl/datetime.h"
#include "station/shop/shop_sale_finisher.h"

namespace station {

class IWareStore;

// The register's check of a scanned marking code, for a register that
// checks codes; the window answers it with the register operations.
class IMarkingCheck {
public:
    virtual ~IMarkingCheck() = default;
    // The register checks codes now (it may say so only once it runs).
    virtual bool Active() const { return true; }
    // False when the call failed; checkResult is the tag 2106 value.
    virtual bool Validate(const std::string& mark, bool firstMarkedWare, std::int32_t& checkResult) = 0;
    virtual bool AcceptOrReject(const std::string& mark, bool accept, std::int32_t& checkResult) = 0;
};

// "Результат проверки КМ ...": the words of a check result's kind.
std::string MarkCheckKindText(std::int32_t checkResult);
// Marking types whose lines count as marked wares on the receipt.
bool IsMarkedWareType(std::int32_t markTypeCode);

// What the entry asks of the window and the station.
struct TWareEntryServices {
    // The error sound with its text (a refused scan, a missing ware).
    std::function<void(const std::string& text)> beep;
    std::function<void(const std::string& text, const std::string& caption)> showError;
    std::function<bool(const std::string& text, const std::string& caption)> confirm;
    // The station's barcode lookup (chooses among several, refuses
    // disabled wares); absent: the storage's own.
    IWareStore* barcodes = nullptr;
    // The price entry for a ware with free price (caption, default);
    // false when cancelled. Absent: the catalogue price.
    std::function<bool(const std::string& caption, rtl::Currency& price)> enterPrice;
    // A plug-in's word on a new line of the ware: true forbids it, with
    // its text or none; absent: no plug-in decides.
    std::function<bool(std::int32_t wareCode, std::string& message)> wareVeto;
    // The register's marking check of a scanned code in a sale; absent:
    // the register does not check codes.
    IMarkingCheck* markingCheck = nullptr;
    // The clock the marking dates are read against; absent: the system's.
    std::function<rtl::TDateTime()> now;
    // A line the operator took out of the sale (the event log's record of
    // a cancelled receipt position); absent: none is kept.
    std::function<void(const TSaleLine& line)> positionCancelled;
    // Options.
    bool allowReturnOutsideShift = false;  // "Разрешить возврат товаров вне смены"
    bool dontControlRemainders = false;    // "Не контролировать остатки товаров"
    bool allowNegativeRemainders = false;  // "Разрешить отрицательные остатки товаров"
    bool allowNegativeComponentRemainders = false;  // "Разрешить отрицательные остатки комплектующих"
    std::int32_t paymentType = 0;
};

// What the sale window hands the catalogue's picker: "2;<group>" for a
// pick limited to a ware group, "0" for any ware or service.
std::string WarePickArguments(std::int32_t hotKeyGroup);

class TWareEntry {
public:
    TWareEntry(data::TShopStorage& storage, TWareEntryServices services);

    bool isReturn = false;
    // The price a posted line takes (the chosen discount, the client's);
    // absent: a sale's original price, and a return keeps its price.
    std::function<rtl::Currency(const TSaleLine& line)> linePrice;
    // A text the window takes as a discount card before any ware lookup
    // (true: taken, applied or refused); absent: no discount cards.
    std::function<bool(const std::string& text)> discountBarcode;

    // ---- Lookup ----
    // Looks the text up and makes it the current ware; isWareText is
    // false when the text was a shop order or a discount barcode.
    // A barcode that several wares share goes, with pickShared, through
    // the station's lookup (services' barcodes): the operator picks one,
    // and a cancelled pick or a disabled ware finds nothing. Without it (the
    // search field's preview while the operator types) its first ware is
    // shown, and Enter in the search asks.
    bool FindWare(const std::string& text, bool& isWareText, bool pickShared = false);
    bool ParseWareBarcode(const std::string& text);
    bool HasCurrent() const { return current_.Code >= 0; }
    bool FoundExactly() const { return foundExactly_; }
    const TSaleLine& Current() const { return current_; }
    // "ТОВАР НЕ НАЙДЕН", or the group and the ware name.
    const std::string& Display() const { return display_; }

    // ---- Lines ----
    // The current ware into the lines (Enter in the search field, a scan).
    bool AcceptFoundWare();
    // Enter in the search field with the text typed there: the found ware
    // joins the lines; a text that found nothing beeps; with nothing typed
    // a sale without lines starts a new one, and one with lines asks
    // whether to finish it.
    enum class TSearchEnter { Accepted, Refused, NewLine, Finish, Stay };
    TSearchEnter EnterInSearch(const std::string& typed);
    // The barcode entry's code: the ware it names joins its unmarked line
    // or a new one; "Товар не найден" when none. False when nothing joined.
    bool AddEnteredCode(const std::string& digits);
    // The scanner: looks each text up and adds what it finds exactly.
    void AddBarcode(const std::string& text);
    // A function key n: the ware whose hot key is n.
    bool AddHotKeyWare(std::int32_t key);
    // A letter typed in the window: the ware group whose sale hot key lies
    // on that key, in either keyboard layout; -1 when none.
    std::int32_t HotKeyGroupOf(char32_t typed);
    // Whether the catalogue's picker is there to start a new line with.
    bool CanPick() const { return storage_.HasWarePicker(); }
    // A new line from the catalogue's picker, limited to the ware group
    // unless it is -1. False when nothing was picked, the ware already has
    // a line or a check refused it.
    bool PickNewLine(std::int32_t hotKeyGroup);
    // Before a sale is finished: lines priced from the catalogue take its
    // current price; true when any line changed (the operator then looks
    // at the list again before the receipt).
    bool RefreshPrices();
    // Every line posted again: its price follows linePrice, its cost the
    // price.
    void RepostLines();
    // The quantity check of a line (index -1: the current ware as a new
    // line); maximum is a suggested quantity.
    bool CheckLineQuantity(int index, double quantity, double& maximum);
    // +1, -1 and an entered quantity on a line.
    bool IncQuantity(int index);
    bool DecQuantity(int index);
    bool SetQuantity(int index, double quantity);
    bool DeleteLine(int index);

    // ---- Shop orders ----
    // A scanned order barcode: its items become order lines, which stay as
    // the order has them until it is finished or given up. False with the
    // refusal beeped.
    bool LoadOrder(const std::string& barcode);
    bool OrderInProgress() const { return orderId_ >= 0; }
    std::int32_t OrderId() const { return orderId_; }

    const TSaleLines& Lines() const { return lines_; }
    TSaleLines& Lines() { return lines_; }
    rtl::Currency Total() const { return TShopSaleFinisher::LinesTotal(lines_); }
    void Clear();

    // Every line's quantity checked again (before finishing).
    bool CheckAllLines();

private:
    void ResetCurrent();
    bool LoadCurrent(std::int32_t code, double quantity);
    bool AppendCurrent(bool newLineFoundExactly);
    // The plug-ins' and the trade database's refusals of a new line.
    bool NewLineRefused(const TSaleLine& line);
    // The register's check of the line's scanned code; false abandons it.
    bool MarkCheckPasses(TSaleLine& line);
    bool PriceMissing(const TSaleLine& ware) const;
    rtl::Currency PostedPrice(const TSaleLine& line) const;
    int LineOf(std::int32_t code) const;
    void Fail(const std::string& text);
    void Beep(const std::string& text);
    // An order line cannot change while its order is processed (refused
    // with its text).
    bool OrderLineLocked(int index);

    // The quantity check of a service: a bundle's whole sets within its
    // components' stock.
    bool CheckBundleQuantity(const TSaleLine& line, double quantity, double& maximum);
    data::TShopStorage& storage_;
    TWareEntryServices services_;
    TSaleLine current_;
    bool foundExactly_ = false;
    // The operator cancelled the choice among the wares of the barcode, or
    // chose a disabled one: the text is no ware in any other reading.
    bool barcodeRefused_ = false;
    // The lookup may ask the operator among the wares of a shared barcode;
    // the current ware came from one without asking.
    bool pickShared_ = false;
    bool sharedUnasked_ = false;
    std::string display_;
    TSaleLines lines_;
    std::int32_t orderId_ = -1;
    bool loadingOrder_ = false;
};

}  // namespace station
