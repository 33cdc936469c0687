// The shift opening window's logic ("Открытие смены") and the crew editor
// ("Состав смены"): the crew rules, the starting cash remainder, the
// starting tank figures and the order of the OK steps. Both work on the
// station data module's own tables (relcomp, Relay, pumpstat, tankstat),
// which the opening holds in cached-update mode: nothing reaches the
// database before the opening commits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/rtl/currency.h"
#include "station/pumppanel/entry_error.h"

namespace station {
class TData;
}

namespace pumppanel {

// What decides the opening window's look, read when it is shown.
struct TOpeningContext {
    bool adminMode = false;
};

// The crew of a shift: up to three operator ids, 0 for an empty place.
struct TCrew {
    std::int32_t first = 0, second = 0, third = 0;
    bool operator==(const TCrew&) const = default;
};

// The crew editor's rows in order, as operators 1 to 3.
TCrew CrewOf(const std::vector<std::int32_t>& rows);
// "Задайте состав смены" for no rows, "Повторяющиеся операторы" when a
// non-empty place repeats another.
TEntryCheck CheckCrew(const std::vector<std::int32_t>& rows);
// Whether a further row may be added ("В смене не должно быть больше трех
// операторов").
TEntryCheck CheckCrewAdd(std::size_t rows);

// The starting cash remainder at OK: refused below 0 only when the
// operator may correct it (and cash payments are allowed); anything not
// above 0 is written as 0.
TEntryCheck SettleStartCash(bool cashAllowed, bool mayCorrect, rtl::Currency& cash);

// The check before a tankstat row is posted while the window is open.
TEntryCheck CheckStartTankRow(std::optional<double> initialRemainder, std::optional<double> reserveRemainder);

// An operator a crew may take.
struct TCrewOperator {
    std::int32_t id = 0;
    std::string name;
};

// The crew editor over the current relcomp row.
class TCrewEditor {
public:
    explicit TCrewEditor(station::TData& data) : data_(data) {}
    // The operators of the operator list (JobID 0 or 1), by name.
    std::vector<TCrewOperator> Operators() const;
    // The name of a row's operator; "" for one not in the list.
    std::string OperatorName(std::int32_t id) const;
    // Fills the rows from the current crew, skipping empty places.
    void Load();
    const std::vector<std::int32_t>& Rows() const { return rows_; }
    // "&Добавить": a new row for the operator (0: none chosen yet, which
    // "Выберите оператора" refuses).
    TEntryCheck Add(std::int32_t operatorId);
    void Remove(std::size_t row);
    // "О&К": checks and writes the three ids into the current relcomp row.
    TEntryCheck Ok();

private:
    station::TData& data_;
    std::vector<std::int32_t> rows_;
};

struct TOpeningView {
    bool cashPanel = false;       // "Остаток в кассе:"
    bool cashEditable = false;    // cash remainder and shift order number
    bool countersEditable = false;
    bool tankGrid = false;        // label, grid
    bool measureButton = false;   // "&Измерить остатки"
    bool editButton = false;      // "И&зменить остатки"
    bool inventoryButton = false; // "Ин&вентаризация"
};

// A grid column of the opening window: a field of its table under its
// title, or a text looked up for each record (the tables hold operators,
// pumps and tanks by number only).
struct TGridColumn {
    std::string field;
    std::string title;
    std::function<std::string(db::TDataSet&)> text = {};
};

class TNewRelayLogic {
public:
    TNewRelayLogic(station::TData& data, TOpeningContext context) : data_(data), context_(context) {}

    bool MayCorrect() const;
    bool HasReservoirs() const;
    TOpeningView View() const;
    // "О&К" with the crew row at the 1-based position; an error keeps the
    // window open (the field names the cell: "crew", "cash" or a tankstat
    // column with its row).
    TEntryCheck Ok(int crewPosition);
    // Whether the window may close other than by OK: after an inventory the
    // operator confirms that the opening is cancelled.
    bool MayCancel();
    // "&Измерить остатки": the starting figures from the level gauges.
    void MeasureFromGauges();

    // The figures of this workstation's own shift row that the window
    // shows and edits: "Остаток в кассе:" and "Номер смены:". The shift
    // table holds a row for every workstation and its cursor may stand on
    // any of them (a secondary's row comes first in table order while its
    // shift is older), so each read and write finds the own row first.
    std::optional<double> StartCash();
    void SetStartCash(rtl::Currency cash);
    std::optional<std::int32_t> RelayOrder();
    void SetRelayOrder(std::int32_t order);
    // "Ин&вентаризация": the stored inventory password (InvPwHash) when it
    // must be asked: one is set and the workstation is not in
    // administrator mode.
    std::optional<std::string> InventoryPasswordHash() const;

    // The three grids' columns: the crews of "relcomp", the pump counters
    // of "pumpstat" and the starting tank figures of "tankstat".
    std::vector<TGridColumn> CrewColumns() const;
    std::vector<TGridColumn> PumpColumns() const;
    std::vector<TGridColumn> TankColumns() const;

private:
    // The own row made current; null without one.
    db::TDataSet* OwnRelayRow();

    station::TData& data_;
    TOpeningContext context_;
};


}  // namespace pumppanel
