// What the ware stock window ("Прием товаров", "Перемещение товаров",
// "Коррекция остатков") decides without its widgets: the outgoing number a
// moving reserves and gives back, the rows the operator may enter, the
// checks of an entered quantity against the ware's counters, and the
// document written on OK.
//
// A document is written in one transaction of the station database: the
// counters of every line, and the outgoing number it consumed, commit
// together or not at all, so a failure half-way through leaves no line
// counted and two workstations never count one line twice. The shop event
// log gets the document's records only once the transaction committed; a
// rolled-back document leaves no record that tells of stock that did not
// move.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/office/rud_guid.h"
#include "data/shop/waybill_loader.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace db {
class IDeskConnection;
}
namespace data {
class TShopEventLog;
}

namespace station {

enum class TWareOpMode : std::uint8_t { Receipt = 0, Moving = 1, Correction = 2 };

// The four stock counters of a ware in the station table.
struct TWareCounters {
    std::int32_t code = 0;
    double amount = 0, income = 0, discard = 0, initialRemainder = 0;
};
// The counters of a ware; none when the ware is not in the table.
std::optional<TWareCounters> LoadWareCounters(db::IDeskConnection& connection, std::int32_t code);
void StoreWareCounters(db::IDeskConnection& connection, const TWareCounters& counters);

// The check of an entered quantity (the typed text: "," or "." as the
// separator) against the mode and the ware's counters (none: only the sign
// checks). Empty when the quantity may be posted, else the operator's text.
std::string CheckWareOpAmount(TWareOpMode mode, const std::string& typed, const std::optional<TWareCounters>& ware);

struct TWareOpLine {
    std::int32_t wareCode = 0;
    std::string wareName;
    double present = 0;   // the ware's remainder when it was entered
    std::string amount;   // as typed; empty until entered
    double quantity = 0;  // the amount read
};

struct TTradeObject {
    std::int32_t code = 0;
    std::int32_t objType = 0;
    std::string name;
};

struct TWareOpServices {
    // The shop event log; absent: the counters change without records.
    data::TShopEventLog* eventLog = nullptr;
    // The ware picker (kind, typed text) -> ware code or -1.
    std::function<std::int32_t(std::int32_t kind, const std::string& text)> pickWare;
    // Every clock read of a document (its records and its identifier).
    std::function<rtl::TDateTime()> now;
};

class TWareOpLogic {
public:
    TWareOpLogic(db::IDeskConnection& connection, TWareOpMode mode, TWareOpServices services);

    // Showing the window: the station number, the trade objects other than
    // this station, a new document identifier and, for a moving, the
    // outgoing number "Нкл<station>-<number>" reserved in one transaction.
    void Open();
    // Any closing but OK: a moving gives its number back when nobody took
    // the next one meanwhile.
    void CloseWithoutOk();
    // The question to ask before closing without OK ("Отменить прием
    // товара?"); empty when no row was entered.
    std::string CancelQuestion() const;

    TWareOpMode Mode() const { return mode_; }
    std::string Caption() const;
    // Picker kind of the mode: 2 receipt, 3 moving, 5 correction.
    std::int32_t PickKind() const;
    bool HeaderShown() const { return mode_ != TWareOpMode::Correction; }
    bool OtherSideShown() const { return mode_ != TWareOpMode::Receipt; }
    std::uint16_t StationNumber() const { return station_; }
    core::TRudGuid DocumentId() const { return docId_; }
    std::int32_t ReservedNumber() const { return reserved_; }
    const std::vector<TTradeObject>& TradeObjects() const { return objects_; }

    std::string docNo, note;
    // Index into TradeObjects of the other side; -1: none chosen.
    int otherSide = -1;

    // ---- Rows ----
    const std::vector<TWareOpLine>& Lines() const { return lines_; }
    // Adds a row for a ware (a pending scanned one) or, without one, for the
    // ware the picker returns from the typed text. Empty on success or a
    // cancelled pick (nothing added), else the refusal ("Такой товар уже
    // введен").
    std::string AddRow(std::optional<std::int32_t> ware, const std::string& typed = {});
    // A scanned barcode: its ware's row, or "Товар не найден".
    std::string AddByBarcode(const std::string& barcode);
    // Enters the quantity of a row: empty when accepted, else the refusal
    // (the row keeps what it had).
    std::string SetAmount(std::size_t row, const std::string& typed);
    void DeleteRow(std::size_t row);

    // ---- Waybill (receipt) ----
    // "Загрузить" is offered in receipt mode while trade objects exist and
    // no waybill is loaded.
    bool LoadOffered() const;
    // Takes a waybill found on the drive: its number and sender, one row per
    // consignment of a ware it carries; the rows and the header are fixed
    // from then on. Nothing is written until OK.
    void LoadWaybill(TWaybillFile waybill);
    bool Fixed() const { return waybill_.has_value(); }

    // ---- OK ----
    // Whether OK must first ask "Не введен номер документа. Продолжить?".
    bool NeedsNumberQuestion() const;
    struct TOkResult {
        std::string error;                 // the refusal; nothing written then
        // "Товар удален из офиса" per line skipped, "Не могу удалить файл ..."
        std::vector<std::string> notices;
    };
    // Writes the document. A database failure rolls back, raises, and leaves
    // the window's rows and its reserved number as they were.
    TOkResult Ok();
    bool Done() const { return done_; }

private:
    std::int32_t OtherSideCode() const;
    struct TRevaluation {
        std::int32_t code;
        double amount;
        rtl::Currency oldPrice, newPrice;
    };
    // Registers the loaded waybill in the trade tables (inside OK's
    // transaction): the receipt, its lines and the revaluation of the wares
    // whose retail price it changes, each taking its code here.
    std::vector<TRevaluation> RegisterWaybill(rtl::TDateTime now);

    db::IDeskConnection& connection_;
    TWareOpMode mode_;
    TWareOpServices services_;
    std::uint16_t station_ = 0;
    core::TRudGuid docId_ = 0;
    std::int32_t reserved_ = -1;
    std::vector<TTradeObject> objects_;
    std::vector<TWareOpLine> lines_;
    bool done_ = false;
    std::optional<TWaybillFile> waybill_;
};

}  // namespace station
