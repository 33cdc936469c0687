/*
 * Checks and records the start of a shift: small functions test a crew, a starting cash sum and a
 * tank row, an editor turns one relcomp row into a list of operators and back, and the window
 * logic works on the station's tables in place. The table cursors are therefore shared state, and
 * a method that scans or locates moves them. The window's Ok goes to the chosen crew row, copies
 * its operators into this workstation's Relay row and then settles the cash there. Checks return
 * an entry error, and an empty result means success.
 */
#include "station/pumppanel/shift_opening.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"
#include "station/pumppanel/table_edit.h"

namespace pumppanel {

// Rows fill the places from the first on and a place without a row stays 0, so {7, 9} gives 7, 9,
// 0. Rows past the third are dropped, which is why CheckCrewAdd must limit the list before it gets
// here.
TCrew CrewOf(const std::vector<std::int32_t>& rows)
{
    TCrew crew;
    if (!rows.empty())
        crew.first = rows[0];
    if (rows.size() > 1)
        crew.second = rows[1];
    if (rows.size() > 2)
        crew.third = rows[2];
    return crew;
}

TEntryCheck CheckCrew(const std::vector<std::int32_t>& rows)
{
    if (rows.empty())
        return Refuse("Задайте состав смены");
    const TCrew c = CrewOf(rows);
    // Two empty places are equal without being a repeat, hence the zero test for the second and
    // third: {7} becomes 7, 0, 0 and passes, while {7, 9, 9} is refused. The first place needs no
    // such test because Load and Add keep 0 out of the rows.
    if (c.first == c.second || c.first == c.third || (c.second != 0 && c.second == c.third))
        return Refuse("Повторяющиеся операторы");
    return std::nullopt;
}

// The argument is the count before the addition: 2 still lets a third operator in, 3 refuses.
TEntryCheck CheckCrewAdd(std::size_t rows)
{
    if (rows >= 3)
        return Refuse("В смене не должно быть больше трех операторов");
    return std::nullopt;
}

// The sum is both input and result: a refusal leaves it untouched, success leaves it at 0 or
// above. A sum of -5 is refused when the operator may correct it and cash payments are allowed,
// and otherwise becomes 0 without a message.
TEntryCheck SettleStartCash(bool cashAllowed, bool mayCorrect, rtl::Currency& cash)
{
    if (cashAllowed && mayCorrect && cash.Raw() < 0)
        return Refuse("Неправильное значение остатка в кассе", "InitialCashRemainder");
    if (cash.Raw() <= 0)
        cash = rtl::Currency();
    return std::nullopt;
}

// An absent figure passes, and so does 0. The initial remainder is tested first, so with both
// figures negative the error names that column.
TEntryCheck CheckStartTankRow(std::optional<double> initialRemainder, std::optional<double> reserveRemainder)
{
    if (initialRemainder && *initialRemainder < 0)
        return Refuse("Неправильное значение начального остатка.", "InitialRemainder");
    if (reserveRemainder && *reserveRemainder < 0)
        return Refuse("Неправильное значение резервного остатка.", "ReserveRemainder");
    return std::nullopt;
}

// ---- crew editor ----

void TCrewEditor::Load()
{
    // Skipping empty places closes gaps: a record holding 7, 0, 9 loads as {7, 9}, and a later Ok
    // writes it back as 7, 9, 0.
    rows_.clear();
    db::TDataSet& rc = Opened(data_.tblRelComp);
    for (const char* f : {"FirstOp", "SecondOp", "ThirdOp"}) {
        const db::TField& field = rc.FieldByName(f);
        if (!field.IsNull() && field.AsInteger() != 0)
            rows_.push_back(field.AsInteger());
    }
}

std::vector<TCrewOperator> TCrewEditor::Operators() const
{
    const db::TDeskRows rows =
        data_.Connection().Query("SELECT * FROM operators WHERE (JobID = 0) or (JobID = 1) ORDER BY OperatorName");
    std::vector<TCrewOperator> out;
    for (std::size_t r = 0; r < rows.Rows.size(); ++r) {
        const station::TRowView row(rows, r);
        // A record without an id gets 0, the value Add refuses as no choice.
        out.push_back({row.Int("OperatorID").value_or(0), rtl::text::Left(row.Text("OperatorName"), 64)});
    }
    return out;
}

// Each call runs the whole operator query again, so a caller that needs many names does better to
// take the list from Operators once. An operator with a JobID other than 0 or 1 yields no name
// even while a crew still holds the id.
std::string TCrewEditor::OperatorName(std::int32_t id) const
{
    for (const TCrewOperator& o : Operators())
        if (o.id == id)
            return o.name;
    return {};
}

TEntryCheck TCrewEditor::Add(std::int32_t operatorId)
{
    if (TEntryCheck e = CheckCrewAdd(rows_.size()))
        return e;
    // The error names the row the operator would have taken, counted from 0: with two rows present
    // it is 2. A repeated operator is accepted here and refused only by Ok.
    if (operatorId == 0)
        return Refuse("Выберите оператора", "OpID", static_cast<int>(rows_.size()));
    rows_.push_back(operatorId);
    return std::nullopt;
}

// A row past the end is ignored; later operators move up one place, so removing the first makes
// the second the first.
void TCrewEditor::Remove(std::size_t row)
{
    if (row < rows_.size())
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

// The check runs before the record is touched, so a refused crew leaves relcomp as it was. Empty
// places are written as 0, not null, and readers treat the two alike.
TEntryCheck TCrewEditor::Ok()
{
    if (TEntryCheck e = CheckCrew(rows_))
        return e;
    const TCrew c = CrewOf(rows_);
    db::TDataSet& rc = Opened(data_.tblRelComp);
    EnsureEditing(rc);
    rc.FieldByName("FirstOp").SetAsInteger(c.first);
    rc.FieldByName("SecondOp").SetAsInteger(c.second);
    rc.FieldByName("ThirdOp").SetAsInteger(c.third);
    rc.Post();
    return std::nullopt;
}

// ---- opening window ----

bool TNewRelayLogic::MayCorrect() const { return context_.adminMode || core::EnableRelayStartCorrection(); }

bool TNewRelayLogic::HasReservoirs() const
{
    for (pumps::TTank* t : data_.Forecourt().tanks.Items())
        if (t->IsReservoir())
            return true;
    return false;
}

TOpeningView TNewRelayLogic::View() const
{
    TOpeningView v;
    const bool reservoirs = HasReservoirs();
    const bool correct = MayCorrect();
    v.cashPanel = core::CashPaymentsAllowed();
    v.cashEditable = correct;
    v.countersEditable = correct;
    v.tankGrid = reservoirs;
    v.measureButton = data_.Forecourt().services.gauges != nullptr && correct && reservoirs;
    v.editButton = correct && reservoirs;
    bool scheduled = false;
    // The table is queried only when the option is on, and one record is enough to count as
    // scheduled.
    if (core::DisableManualInventoryWithSchedule())
        scheduled = !data_.Connection().Query("SELECT 1 FROM \"FuelInventorySchedule\" LIMIT 1").Rows.empty();
    v.inventoryButton = core::KeepTankAccumulationSheet() && reservoirs &&
                        (context_.adminMode || core::EnableOperatorInventory()) && !scheduled;
    return v;
}

// The steps depend on their order: pending edits are posted before anything is read, the crew row
// is made current before its operators are copied, and the shift row is posted before its cash is
// settled. The fuel inventory schedule is asked last, after the other checks have passed.
TEntryCheck TNewRelayLogic::Ok(int crewPosition)
{
    station::TData& d = data_;
    for (db::TDataSet* t : std::initializer_list<db::TDataSet*>{&d.tblRelComp, &d.tblPumpStat, &d.tblTankStat,
                                                                &d.tblRelay})
        PostPending(Opened(*t));
    db::TDataSet& rc = Opened(d.tblRelComp);
    // Positions are 1-based, so 0 for no selection and a position past the last record are both
    // refused before the cursor moves.
    if (crewPosition < 1 || crewPosition > rc.RecordCount())
        return Refuse("Не выбран состав смены.", "crew");
    pumppanel::GoToRow(rc, crewPosition);
    if (rc.FieldByName("FirstOp").IsNull() || rc.FieldByName("FirstOp").AsInteger() == 0)
        return Refuse("Не выбран состав смены.", "crew");
    if (core::DensityAndMassRequired()) {
        db::TDataSet& ts = d.tblTankStat;
        ts.First();
        for (int row = 0; !ts.Eof(); ts.Next(), ++row) {
            // Rows are counted from 0 in table order. A refusal returns with the cursor still on
            // the incomplete record; only a full pass goes back to the first one.
            if (ts.FieldByName("InitialDensity").IsNull())
                return Refuse("Не введена плотность", "InitialDensity", row);
            if (ts.FieldByName("InitialTemperature").IsNull())
                return Refuse("Не введена температура", "InitialTemperature", row);
        }
        ts.First();
    }
    db::TDataSet* own = OwnRelayRow();
    if (!own)
        return Refuse("Нет записи смены рабочего места " + std::to_string(d.Wsid()));
    db::TDataSet& relay = *own;
    relay.Edit();
    relay.FieldByName("RelayNumber").SetAsInteger(crewPosition);
    // Null and 0 both mean an empty place in relcomp, and the shift row gets 0 for either.
    auto op = [&rc](const char* f) { return rc.FieldByName(f).IsNull() ? 0 : rc.FieldByName(f).AsInteger(); };
    relay.FieldByName("FirstOpID").SetAsInteger(op("FirstOp"));
    relay.FieldByName("SecondOpID").SetAsInteger(op("SecondOp"));
    relay.FieldByName("ThirdOpID").SetAsInteger(op("ThirdOp"));
    relay.Post();
    const db::TField& cashField = relay.FieldByName("InitialCashRemainder");
    rtl::Currency cash = cashField.IsNull() ? rtl::Currency() : rtl::Currency::FromDouble(cashField.AsFloat());
    const rtl::Currency before = cash;
    if (TEntryCheck e = SettleStartCash(core::CashPaymentsAllowed(), MayCorrect(), cash))
        return e;
    // Comparing with the earlier sum avoids a needless write, but a null field needs its own test:
    // it reads as 0 and settles to 0, so the comparison alone would leave it null.
    if (cash != before || cashField.IsNull()) {
        relay.Edit();
        relay.FieldByName("InitialCashRemainder").SetAsFloat(cash.ToDouble());
        relay.Post();
    }
    // The refusal carries no text, only the name "schedule", so a caller has to tell it apart by
    // that name.
    if (!d.CheckFuelInventorySchedule())
        return Refuse("", "schedule");
    return std::nullopt;
}

// Finding the row moves the Relay cursor. The result points to the station data's own table, not
// to a copy, so a later move of that cursor changes what it reads.
db::TDataSet* TNewRelayLogic::OwnRelayRow()
{
    db::TDataSet& relay = Opened(data_.tblRelay);
    return relay.Locate("WSID", rtl::Variant(data_.Wsid()), {}) ? &relay : nullptr;
}

std::optional<double> TNewRelayLogic::StartCash()
{
    db::TDataSet* relay = OwnRelayRow();
    return relay ? FloatField(*relay, "InitialCashRemainder") : std::nullopt;
}

// Without an own row nothing is written and nothing is reported; SetRelayOrder behaves the same
// way.
void TNewRelayLogic::SetStartCash(rtl::Currency cash)
{
    if (db::TDataSet* relay = OwnRelayRow()) {
        relay->Edit();
        relay->FieldByName("InitialCashRemainder").SetAsFloat(cash.ToDouble());
        relay->Post();
    }
}

std::optional<std::int32_t> TNewRelayLogic::RelayOrder()
{
    db::TDataSet* relay = OwnRelayRow();
    if (!relay || relay->FieldByName("RelayOrder").IsNull())
        return std::nullopt;
    return relay->FieldByName("RelayOrder").AsInteger();
}

void TNewRelayLogic::SetRelayOrder(std::int32_t order)
{
    if (db::TDataSet* relay = OwnRelayRow()) {
        relay->Edit();
        relay->FieldByName("RelayOrder").SetAsInteger(order);
        relay->Post();
    }
}

// The scan covers all tanks, since a single nonzero inventory volume is enough to ask; null counts
// as 0. Without one the question is skipped and the window may close at once.
bool TNewRelayLogic::MayCancel()
{
    db::TDataSet& ts = Opened(data_.tblTankStat);
    bool inventory = false;
    ts.First();
    for (; !ts.Eof(); ts.Next())
        if (FloatField(ts, "InventarizedVolume").value_or(0) != 0)
            inventory = true;
    ts.First();
    return !inventory || core::WarnConfirm("ВНИМАНИЕ! Инвентаризация будет отменена. Отменить открытие смены?",
                                           "Подтвердите", true);
}

void TNewRelayLogic::MeasureFromGauges()
{
    db::TDataSet& ts = Opened(data_.tblTankStat);
    PostPending(ts);
    // The loop below moves the cursor through the whole table, so the operator's row is remembered
    // here and restored at the end.
    const int current = ts.RecNo();
    for (ts.First(); !ts.Eof(); ts.Next()) {
        pumps::TTank* tank = data_.Forecourt().tanks.Find(ts.FieldByName("TankNo").AsInteger());
        if (!tank || !tank->HasGauge())
            continue;
        // The gauge data has to be processed before the tank is asked whether it is usable. An
        // unstable tank is reported and keeps its earlier figures, while the loop goes on with the
        // next one.
        tank->ProcessGaugeData();
        if (!tank->IsGaugeUsable()) {
            core::ShowError("Уровень в резервуаре №" + std::to_string(tank->TankNo) + " нестабилен", "Ошибка");
            continue;
        }
        // Editing starts only after the skips above, so a skipped row is never left in edit mode.
        ts.Edit();
        double level = 0, volume = 0, water = 0, density = 0, temperature = 0;
        if (tank->GetGaugeLevel(level)) {
            const double waterVolume = tank->GetWaterVolume();
            std::optional<double> remainder;
            // The tank's own table is preferred over the volume the gauge gives, and water is
            // taken off in both cases: 5000 from the table with 120 of water gives 4880. With
            // neither source the remainder is written as absent while the level is kept.
            if (tank->HasGradTable())
                remainder = tank->LevelToVolume(level) - waterVolume;
            else if (tank->GetGaugeVolume(volume))
                remainder = volume - waterVolume;
            SetFloatField(ts, "InitialLevel", level);
            SetFloatField(ts, "InitialRemainder", remainder);
        } else {
            // Without a level the old figures are cleared, so an earlier remainder can't pass for
            // a measured one. Density and temperature differ: they keep their value when the gauge
            // gives none.
            SetFloatField(ts, "InitialLevel", std::nullopt);
            SetFloatField(ts, "InitialRemainder", std::nullopt);
        }
        (void)water;
        if (tank->GetGaugeDensity(density))
            SetFloatField(ts, "InitialDensity", density);
        if (tank->GetGaugeTemperature(temperature))
            SetFloatField(ts, "InitialTemperature", temperature);
        ts.Post();
    }
    if (current > 0)
        pumppanel::GoToRow(ts, current);
}

std::optional<std::string> TNewRelayLogic::InventoryPasswordHash() const
{
    if (context_.adminMode)
        return std::nullopt;
    // Stations from before the inventory password have no such column.
    const db::TDeskRows rows = data_.Connection().Query("SELECT * FROM \"afscfg\" LIMIT 1");
    const std::string hash = rows.Rows.empty() ? std::string() : rtl::text::Trim(station::TRowView(rows, 0).Text("InvPwHash"));
    if (hash.empty())
        return std::nullopt;
    return hash;
}

// ---------------------------------------------------------------- grids

namespace {

// A missing field and a null one both give 0, which the columns below treat as no number.
std::int32_t IntOf(db::TDataSet& ds, const char* field)
{
    const db::TField* f = ds.FindField(field);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

}  // namespace

std::vector<TGridColumn> TNewRelayLogic::CrewColumns() const
{
    station::TData& data = data_;
    // The column functions outlive this call. They hold the station data by reference, so it must
    // outlive the columns, and they keep the field name as a bare pointer, which works because the
    // names passed are literals. Each cell drawn with an operator costs one query.
    auto op = [&data](const char* field) {
        return [&data, field](db::TDataSet& ds) -> std::string {
            const std::int32_t id = IntOf(ds, field);
            if (id == 0) return {};
            const db::TDeskRows r =
                data.Connection().Query("SELECT OperatorName FROM Operators WHERE OperatorID = ?", {rtl::Variant(id)});
            // An operator who is gone or has no name is shown by number, so the place doesn't look
            // empty.
            return r.Rows.empty() || r.Rows[0][0].IsNull() ? std::to_string(id) : rtl::VarToStr(r.Rows[0][0]);
        };
    };
    // A crew's place in the table is the number its shifts take.
    return {{"", "Смена", [](db::TDataSet& ds) { return "Смена " + std::to_string(ds.RecNo()); }},
            {"", "Первый оператор", op("FirstOp")},
            {"", "Второй оператор", op("SecondOp")},
            {"", "Третий оператор", op("ThirdOp")}};
}

std::vector<TGridColumn> TNewRelayLogic::PumpColumns() const
{
    pumps::TForecourt& fc = data_.Forecourt();
    auto pump = [&fc](db::TDataSet& ds) { return fc.pumps.Find(IntOf(ds, "PumpNo")); };
    return {{"", "ТРК",
             [pump](db::TDataSet& ds) {
                 const pumps::TPump* p = pump(ds);
                 // A pump the forecourt doesn't know is shown by its table number and gets an
                 // empty product below.
                 return p ? std::to_string(p->FpID()) : std::to_string(IntOf(ds, "PumpNo"));
             }},
            {"", "НП",
             [pump](db::TDataSet& ds) {
                 pumps::TPump* p = pump(ds);
                 return p ? p->GetProductName() : std::string();
             }},
            {"InitialCounter", "Счетчик, л"}};
}

std::vector<TGridColumn> TNewRelayLogic::TankColumns() const
{
    pumps::TForecourt& fc = data_.Forecourt();
    return {{"TankNo", "№ Рез."},
            {"", "НП",
             [&fc](db::TDataSet& ds) {
                 pumps::TTank* t = fc.tanks.Find(IntOf(ds, "TankNo"));
                 return t ? t->GetProductName() : std::string();
             }},
            {"FuelClass", "Класс"},
            {"InitialLevel", "Уровень, мм"},
            {"InitialRemainder", "Остаток, л"},
            {"InitialTemperature", "Темпера- тура"},
            {"InitialDensity", "Плотность, кг/л"},
            {"InitialWaterLevel", "Вода, мм"}};
}

}  // namespace pumppanel
