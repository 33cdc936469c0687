// The card readers and terminals sheet without a display: one row per
// terminal descriptor of the driver manager, the checks before a row is
// stored (payment names and codes within the row and across terminals),
// what a stored row writes back into its descriptor, and which controls
// the sheet enables. The grid (configurator/app/ui) edits TCardReaderRow.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configurator/app/add_term_logic.h"

namespace terminals {
class TCardReaderDriverManager;
struct TCardTermDescriptor;
}

namespace configurator {

// The card kinds of a terminal in the sheet's order.
enum TCardKind : int { kFuelKind, kFuelLnrKind, kMoneyKind, kMoneyLnrKind, kCashKind, kCashDscKind, kCardKinds };

struct TCardKindInfo {
    std::int32_t bit;
    const char* supportField;
    const char* nameField;
    const char* codeField;  // the discount kinds' card type code
    bool cardTypeCode;      // the two discount kinds
    const char* sheet;
    const char* word;       // "... закреплено за <word> терминала"
};
const std::array<TCardKindInfo, kCardKinds>& CardKinds();

// The sheets of the " Возможности устройства " group: each kind's support
// box, payment name and code (the payment cards' sheet holds the discount
// kind too), and the options of the kinds on the sheet with their bits in
// TCardReaderRow::options.
struct TCardOptionBox {
    const char* caption;
    std::int32_t bit;
};
struct TCardKindSheet {
    const char* title;
    std::vector<int> kinds;
    std::vector<TCardOptionBox> options;
};
const std::vector<TCardKindSheet>& CardKindSheets();
// The support box's caption of a kind.
const char* CardKindSupportCaption(int kind);
// "Код оплаты:", or "Код типа карты:" for the discount kinds.
const char* CardKindCodeCaption(int kind);
inline constexpr const char* kCardPayNameHint =
    "(Обязательно)  Наименование показывается оператору в списке при выборе типа оплаты. Наименование должно "
    "совпадать для одинаковых терминалов разных рабочих мест";
inline constexpr const char* kCardPayCodeHint =
    "(Обязательно)  Укажите уникальный код. Код может совпадать для разных рабочих мест. Код используется в офисе "
    "для отчетов (см. Офис-Админ-Справочники-Внешние карты - типы оплат)";

struct TCardKindFields {
    std::optional<bool> support;  // null: the driver does not offer the kind
    std::string name;
    std::optional<std::int32_t> code;
};

// mtCardReaders' row.
struct TCardReaderRow {
    std::int32_t termID = 0;
    std::int32_t driverIndex = -1;
    bool turnedOn = false;
    std::string termName, userTermName, driverVer, driverFileName, driverRemarks;
    std::optional<std::int32_t> ecrSection;
    std::int32_t wsID = 0;
    std::string wsAlias;
    bool checkCopyNeeded = false, lnrCheckCopyNeeded = false;
    bool outdoorTerm = false;
    std::array<TCardKindFields, kCardKinds> kinds;
    // The thirteen options in the descriptor's Flags order, from bit 0x4
    // (ControlFuelDebits) on; the two copy flags are the fields above.
    std::int32_t options = 0;
};

// mtWorkstations: (0, "Основное"), then every workstation of the station
// whose trade object type is below 5 or 7, with its type's mark.
std::vector<TWorkstationChoice> WorkstationList();
// " (АЗС)", " (АЗС+МАГ)", ... by the type's low seven bits; empty for others.
std::string WorkstationTypeMark(std::int32_t tradeObjType);

// A refused row: the message (caption "Ошибка"), the kind whose sheet the
// user is put on (-1 none) and the edit to focus.
struct TCardReaderRefusal {
    enum class TFocus { None, Name, Code };
    std::string message;
    int kind = -1;
    TFocus focus = TFocus::None;
};

struct TCardReaderControls {
    bool gridReadOnly = true;
    bool capabilitiesShown = false;  // " Возможности устройства " and the driver label
    bool addEnabled = false, removeEnabled = false, setupEnabled = false;
    bool canEdit = false;
    std::array<bool, kCardKinds> kindEnabled{};
    bool cashDscShown = false;
};

class TCardReadersLogic {
public:
    // workstations: WorkstationList() or what the tests give.
    TCardReadersLogic(terminals::TCardReaderDriverManager& drivers, std::string hostDir, bool viewOnly,
                      std::vector<TWorkstationChoice> workstations);

    // The workstations changed (FillWorkstationList).
    void SetWorkstations(std::vector<TWorkstationChoice> workstations) { workstations_ = std::move(workstations); }
    const std::vector<TWorkstationChoice>& Workstations() const { return workstations_; }
    // cardReadersSheetEnter: the drivers table, the descriptors again from
    // CardTerms, one row each.
    void Enter();
    const std::vector<TDriverRow>& Drivers() const { return drivers_; }
    std::vector<TCardReaderRow>& Rows() { return rows_; }
    // AddCardReaderRow: the row of one descriptor (the driver's remarks
    // asked, cut to 64 characters).
    TCardReaderRow RowOf(const terminals::TCardTermDescriptor& t);
    void AppendRow(std::int32_t termId);

    // ValidateCardReaderRow; nullopt when the row may be stored.
    std::optional<TCardReaderRefusal> Validate(const TCardReaderRow& row) const;
    // The checks, then (passed) the row into its descriptor, saved, and
    // Posted run (the payment type list is rebuilt there).
    std::optional<TCardReaderRefusal> Post(const TCardReaderRow& row);
    std::function<void()> Posted;

    // The sheet's controls with the current row (nullptr: none).
    TCardReaderControls Controls(const TCardReaderRow* current) const;
    // "Настроить...": the driver's set-up, then its remarks again; false
    // (and the box "Не удалось выполнить настройку устройства") when the
    // set-up failed. dbServices: the configurator's host table.
    bool Setup(TCardReaderRow& row, const void* dbServices);

private:
    std::string Remarks(std::int32_t termId);
    terminals::TCardReaderDriverManager& manager_;
    std::string hostDir_;
    bool viewOnly_;
    std::vector<TWorkstationChoice> workstations_;
    std::vector<TDriverRow> drivers_;
    std::vector<TCardReaderRow> rows_;
};

}  // namespace configurator
