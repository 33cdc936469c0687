/*
 * Drives the end-of-shift window: it compares the cash drawer with the fiscal register, fills and
 * checks the final tank figures and decides whether the shift may be closed. Show comes first,
 * since it sets closing_, cash_ and tanks_, which the other steps work on. PostTank checks one
 * edited row; CheckAndCalculate checks them all and writes them to tankstat. Save and both report
 * methods go through CheckAndCalculate, so the figures are stored before a question is asked or a
 * report is made. The flags checking_ and saving_ keep these paths from running inside one
 * another.
 */
#include "station/pumppanel/shift_closing.h"

#include <cmath>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/product_state.h"
#include "data/report/prepared_report.h"
#include "data/report/report_output_service.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/cash_state.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "station/pumppanel/table_edit.h"

namespace pumppanel {

namespace {

// A tank the model does not know: no calibration table.
struct TNoScale : ITankScale {
    bool HasTable() const override { return false; }
    double Volume(double) const override { return 0; }
    double Level(double) const override { return 0; }
};
// Shared by all unknown tanks; it holds no state, so ScaleOf can hand out a reference to it at any
// time.
const TNoScale kNoScale;

// Keeps a NULL column apart from a stored 0: an unmeasured level stays empty instead of becoming a
// measured zero.
std::optional<double> Opt(const station::TRowView& r, const char* f)
{
    if (r.IsNull(f))
        return std::nullopt;
    return r.FloatOr(f, 0);
}

}  // namespace

// Works in whole currency units, so the equality test is exact. Drawer 50000 against register
// 49000 gives a shortage ("Недостача") of 1000; drawer 49000 against register 50000 gives a
// surplus ("Излишек") of 1000. Equal sums show no difference and offer no correction.
TCashComparison CompareCash(std::int64_t drawerUnits, std::int64_t registerUnits, bool registerPresent,
                            bool hideCash, bool correctionAllowed, bool disableMoneyTransfer)
{
    TCashComparison c;
    c.drawerUnits = drawerUnits;
    // -1 stands for "no register figure to show", either because there is no register or because
    // the cash is hidden. Save and Correct depend on this: neither compares nor corrects against a
    // hidden sum.
    c.registerUnits = registerPresent && !hideCash ? registerUnits : -1;
    c.registerShown = c.registerUnits != -1;
    if (c.registerShown && c.registerUnits != drawerUnits) {
        c.differenceShown = true;
        if (drawerUnits <= c.registerUnits) {
            c.differenceCaption = "Излишек";
            c.differenceUnits = c.registerUnits - drawerUnits;
        } else {
            c.differenceCaption = "Недостача";
            c.differenceUnits = drawerUnits - c.registerUnits;
        }
        c.correctionButton = correctionAllowed;
    }
    c.collectButton = drawerUnits != 0;
    // The same condition makes Save refuse to close, so the colour tells the operator beforehand
    // that the drawer must be emptied.
    c.remainderYellow = drawerUnits != 0 && disableMoneyTransfer;
    return c;
}

// Rebuilds cash_ from scratch. It is called again after every step here that can change either
// side: a correction, a collection, or the forced closing of other workstations' shifts.
void TEndRelayLogic::RefreshCashPane()
{
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(data_.Forecourt().services);
    const bool present = ecr.Present();
    std::int64_t sum = -1;
    if (present) {
        // The totals are requested before CashSum is read; swapping the two would read the sum
        // ahead of the request.
        data_.RequestEcrTotals(true);
        sum = ecr.CashSum();
    }
    bool correctionAllowed = true;
    const db::TDeskRows cfg = data_.Connection().Query("SELECT \"MaxEcrCorrection\" FROM \"afscfg\"");
    if (!cfg.Rows.empty()) {
        const station::TRowView r(cfg, 0);
        // An empty limit means correction is allowed, as does a configuration table without rows;
        // a limit of 0 or below switches the correction button off.
        correctionAllowed = r.IsNull("MaxEcrCorrection") || r.FloatOr("MaxEcrCorrection", 0) > 0;
    }
    cash_ = CompareCash(core::utils::CurrToUnits(data_.GetCashInDrawer()), sum, present,
                        core::HideCashOnRelayClose(), correctionAllowed, core::DisableRelayMoneyTransfer());
}

const ITankScale& TEndRelayLogic::ScaleOf(std::int32_t tankNo)
{
    pumps::TTank* tank = data_.Forecourt().tanks.Find(tankNo);
    if (!tank)
        return kNoScale;
    // The scale is owned by scales_ through a pointer, so the returned reference stays valid when
    // the vector grows on a later call.
    scales_.push_back(std::make_unique<TTankScale>(*tank));
    return *scales_.back();
}

TDensityCheck TEndRelayLogic::DensityCheckOf(std::int32_t tankNo)
{
    pumps::TTank* tank = data_.Forecourt().tanks.Find(tankNo);
    pumps::TProductState* product = tank ? tank->ProductState() : nullptr;
    // With no tank or no product there is nothing to check a density against, and the caller gets
    // an empty function, which has to be tested before it is called.
    if (!product)
        return {};
    // The lambda holds a bare pointer to the model's product, so the check must not be kept longer
    // than that product lives. The callers here use it within one call.
    return [product](double d) { return product->CheckMeasurement(0, d); };
}

void TEndRelayLogic::Show()
{
    closing_ = data_.Shift().closing;
    saved_ = false;
    // Must precede the log record, which quotes the drawer and register sums from cash_.
    RefreshCashPane();
    if (data::TRudEventLog* log = data_.Forecourt().services.eventLog)
        log->LogInfo(OpenedRecordText(closing_, cash_));
    FillTanks();
}

// The register's sum is left blank when it is not shown, so the -1 marker never reaches the log as
// an amount. The difference is added only when there is one, with the caption CompareCash chose.
std::string OpenedRecordText(bool closing, const TCashComparison& cash)
{
    auto money = [](std::int64_t units) { return core::utils::CurrStr(core::utils::UnitsToCurr(units), true); };
    std::string text = std::string("Открыто окно ") +
                       (closing ? "закрытия смены. " : "просмотра промежуточного сменного отчета. ") +
                       "Остаток в кассе: " + money(cash.drawerUnits) + "; Фактический остаток в кассе: " +
                       (cash.registerShown ? money(cash.registerUnits) : std::string()) + "; ";
    if (cash.differenceShown)
        text += cash.differenceCaption + ": " + money(cash.differenceUnits);
    return text;
}

void TEndRelayLogic::FillTanks()
{
    tanks_.clear();
    const db::TDeskRows rows = data_.Connection().Query("SELECT * FROM \"tankstat\" ORDER BY \"TankNo\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        TFinalTank t;
        t.tankNo = r.IntOr("TankNo", 0);
        pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo);
        // Rows for tanks the model does not know, or that are not reservoirs, are left out. An
        // index into tanks_ is therefore not an index into the query's rows.
        if (!tank || !tank->IsReservoir())
            continue;
        t.productName = tank->GetProductName();
        t.level = Opt(r, "FinalLevel");
        t.water = Opt(r, "FinalWaterLevel");
        t.density = Opt(r, "Density");
        t.temperature = Opt(r, "FinalTemperature");
        t.bookRemainder = Opt(r, "FinalBookRemainder");
        t.bookWeight = Opt(r, "FinalBookWeight");
        t.initialBookWeight = r.FloatOr("InitialBookWeight", 0);
        t.remainder = tank->DisableManualInput ? 0.0 : tank->ActualRemainder();
        // Expected remainder is the opening stock plus deliveries, less other outgoings and sales:
        // 10000 + 5000 - 200 - 3800 gives 11000.
        t.expected = r.FloatOr("InitialRemainder", 0) + r.FloatOr("Incoming", 0) - r.FloatOr("Outcoming", 0) -
                     r.FloatOr("Realization", 0);
        // Without a calibration table no level can be worked out from a volume, and with manual
        // input disabled none is offered, so the field is left empty.
        if (!tank->HasGradTable() || tank->DisableManualInput) {
            t.level.reset();
        } else {
            const double waterVolume = t.water ? tank->LevelToVolume(*t.water) : 0;
            // The level is that of fuel and water together, hence the water's volume is added
            // before the conversion. A negative result is raised to 0.
            t.level = std::max(0.0, tank->VolumeToLevel(*t.remainder + waterVolume));
            // Water cannot stand higher than the total level. With a level of 20 and stored water
            // of 30 the water is dropped, and the next step may then put the tank's default in its
            // place.
            if (t.water && *t.water > *t.level)
                t.water.reset();
        }
        // The default water level is filled in only if it fits under the total level; a lower
        // level leaves the water empty.
        if (!t.water && t.level && *t.level >= tank->DefWaterLevel)
            t.water = tank->DefWaterLevel;
        t.bookRemainder = tank->BookRemainder();
        PrePostFinalTank(t, ScaleOf(t.tankNo), DensityCheckOf(t.tankNo), true, core::DensityAndMassRequired());
        tanks_.push_back(t);
    }
}

// Checks the row in place after an edit. An index out of range, or a call made while the full
// check is running, returns no error and leaves the row as it was.
TEntryCheck TEndRelayLogic::PostTank(std::size_t row)
{
    if (checking_ || row >= tanks_.size())
        return std::nullopt;
    TFinalTank& t = tanks_[row];
    TEntryCheck e =
        PrePostFinalTank(t, ScaleOf(t.tankNo), DensityCheckOf(t.tankNo), false, core::DensityAndMassRequired());
    if (e)
        e->row = static_cast<int>(row);
    return e;
}

TEntryCheck TEndRelayLogic::CheckAndCalculate()
{
    lastError_.reset();
    // The refusal has an empty message, so a caller that shows only non-empty messages stays
    // silent.
    if (checking_)
        return Refuse("", "busy");
    checking_ = true;
    // Clears the flag on every way out, including a refused row or an exception; a flag left set
    // would block all later checks, saves and reports.
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{checking_};
    // Brings the model up to date before the book weights and average densities are read from it
    // below.
    data_.Forecourt().RecalcTanksAndProducts();
    TFinalTankOptions options{core::DensityAndMassRequired(), core::BookVolumeFromBookMass()};
    const db::TDeskRows rows = data_.Connection().Query("SELECT \"TankNo\", \"Realization\" FROM \"tankstat\"");
    for (std::size_t i = 0; i < tanks_.size(); ++i) {
        TFinalTank& t = tanks_[i];
        TTankBook book;
        // A tank the model cannot find keeps the default book figures, while its sales are still
        // taken from tankstat by tank number.
        if (pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo)) {
            book.incomingWeight = tank->BookIncomingWeight();
            book.outgoingWeight = tank->BookOutcomingWeight();
            book.averageDensity = tank->WeightedAverageDensity;
        }
        for (std::size_t k = 0; k < rows.Rows.size(); ++k)
            if (station::TRowView(rows, k).IntOr("TankNo", -1) == t.tankNo)
                book.realization = station::TRowView(rows, k).FloatOr("Realization", 0);
        // Checked on a copy: a refused row keeps what the operator typed.
        TFinalTank checked = t;
        if (TEntryCheck e = CheckFinalTank(checked, ScaleOf(t.tankNo), DensityCheckOf(t.tankNo), book, options)) {
            // Stops at the first refused row and records its index for the window. Earlier rows
            // keep their calculated values in memory, but nothing is written, because WriteTanks
            // runs only once all rows have passed.
            e->row = static_cast<int>(i);
            lastError_ = e;
            return e;
        }
        t = checked;
    }
    WriteTanks();
    return std::nullopt;
}

void TEndRelayLogic::WriteTanks()
{
    db::IDeskConnection& c = data_.Connection();
    // Only the columns the station's tankstat has (older stations lack the
    // book difference).
    const db::TDeskRows shape = c.Query("SELECT * FROM \"tankstat\" LIMIT 1");
    station::TRowView columns(shape, 0);
    db::TDeskTransaction transaction(c);
    for (const TFinalTank& t : tanks_) {
        using station::OptionalValue;
        station::TFieldValues values{{"FinalLevel", OptionalValue(t.level)},
                               {"FinalWaterLevel", OptionalValue(t.water)},
                               {"FinalRemainder", OptionalValue(t.remainder)},
                               {"Density", OptionalValue(t.density)},
                               {"FinalTemperature", OptionalValue(t.temperature)},
                               {"ExpectedFinalRemainder", OptionalValue(t.expected)},
                               {"RemainderDiffirence", OptionalValue(t.difference)},
                               {"FinalCleanLevel", OptionalValue(t.cleanLevel)},
                               {"FinalRemainderWeight", OptionalValue(t.weight)},
                               {"FinalBookRemainder", OptionalValue(t.bookRemainder)},
                               {"FinalBookWeight", OptionalValue(t.bookWeight)},
                               {"FinalBookRemDiff", OptionalValue(t.bookRemDiff)}};
        // Naming a column the table lacks would make the update fail, so such values are removed
        // first.
        std::erase_if(values, [&columns](const auto& v) { return !columns.Has(v.first); });
        station::UpdateFields(c, "tankstat", values, "\"TankNo\" = ?", {rtl::Variant(t.tankNo)});
    }
    // One commit after the last row stores the tanks as a single set.
    transaction.Commit();
}

// Returns true only when the tanks pass, the drawer meets the transfer rule and the operator
// confirms every question that applies. It does not close the shift itself; it sets saved_ and
// leaves the result to the caller. The tank figures are already written by then, so answering no
// to a question does not take them back.
bool TEndRelayLogic::Save()
{
    if (!closing_ || saving_ || checking_)
        return false;
    saving_ = true;
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{saving_};
    if (TEntryCheck e = CheckAndCalculate()) {
        if (!e->message.empty())
            core::ShowError(e->message, "Ошибка");
        return false;
    }
    const std::int64_t drawer = core::utils::CurrToUnits(data_.GetCashInDrawer());
    // Where moving money to the next shift is disabled, any non-zero drawer sum stops the closing
    // outright, with no question to override it.
    if (core::DisableRelayMoneyTransfer() && drawer != 0) {
        core::ShowError("Произведите инкассацию на всю сумму остатка в кассе", "Ошибка");
        return false;
    }
    db::IDeskConnection& c = data_.Connection();
    const rtl::Variant relayId(data_.Shift().relayId.value_or(0));
    // Looks for rows with a non-zero workstation that are still in progress under this shift's
    // RelayID. Two confirmations are needed before those shifts are closed by force.
    if (!c.Query("SELECT 1 FROM \"Relay\" WHERE \"InProgress\" <> 0 AND \"WSID\" <> 0 AND \"RelayID\" = ?",
                 {relayId})
             .Rows.empty()) {
        if (!core::WarnConfirm("ВНИМАНИЕ! На некоторых дополнительных местах не закрыты смены. Произвести их "
                               "принудительное закрытие?",
                               "Подтвердите") ||
            !core::WarnConfirm("ВНИМАНИЕ! Принудительное закрытие смен на дополнительных рабочих местах следует "
                               "производить только в том случае, если нет возможности закрыть смену "
                               "непосредственно на дополнительном рабочем месте.\r\n ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ "
                               "ПРИНУДИТЕЛЬНО ЗАКРЫТЬ СМЕНЫ НА ДОПОЛНИТЕЛЬНЫХ РАБОЧИХ МЕСТАХ?",
                               "ПОДТВЕРДИТЕ"))
            return false;
        data_.CloseOpenWorkstationRelays();
    }
    // Taken again because time has passed and other shifts may just have been closed; the
    // comparison below must not rest on the sums read when the window opened.
    RefreshCashPane();
    if (cash_.registerUnits != -1 && cash_.registerUnits != cash_.drawerUnits &&
        !core::WarnConfirm("ВНИМАНИЕ! СУММА В КАССЕ НЕ СОВПАДАЕТ С РАСЧЕТНОЙ СУММОЙ. ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ "
                           "ЗАКРЫТЬ СМЕНУ?",
                           "ПОДТВЕРДИТЕ"))
        return false;
    // Rounds litres to whole millilitres so that two floating-point sums can be compared exactly:
    // 12.3456 becomes 12346. A sum over no rows is NULL in SQL and is read with a default of 0.
    auto millilitres = [&c](const std::string& sql) {
        const db::TDeskRows r = c.Query(sql);
        return r.Rows.empty() ? 0 : std::llround(station::TRowView(r, 0).FloatOr(r.Columns.at(0), 0) * 1000);
    };
    const std::int64_t listed = millilitres("select sum(amount) from AccTrans where ProductCode <> 0");
    // The bounds are 0x20000000 and 0x3FFFFFFF, the range IsAccountPayment accepts, and must
    // change together with it.
    const std::int64_t sold =
        millilitres("select sum(amount) from output where PaymentType between 536870912 and 1073741823");
    if (listed != sold &&
        !core::WarnConfirm("ВНИМАНИЕ! Сумма отпуска по ведомости не соответствует реальному отпуску по ведомости. "
                           "Закрыть смену?",
                           "ПОДТВЕРДИТЕ"))
        return false;
    if (!core::WarnConfirm("ВНИМАНИЕ! ВЫ ЗАКРЫВАЕТЕ СМЕНУ!\nВЫ УВЕРЕНЫ?", "Подтвердите"))
        return false;
    saved_ = true;
    return true;
}

bool TEndRelayLogic::Correct()
{
    // Both sides in the smallest currency unit, as the pane compares them.
    if (!cash_.registerShown)
        return false;
    // The sign carries the direction: drawer 50000 and register 49000 give a correction of +1000
    // units, the reverse gives -1000. The check above keeps the -1 marker out of this subtraction.
    const rtl::Currency amount = core::utils::UnitsToCurr(cash_.drawerUnits - cash_.registerUnits);
    if (!data_.CheckEcrCorrection(1, amount))
        return false;
    RefreshCashPane();
    return true;
}

bool TEndRelayLogic::Collect()
{
    if (!data_.MakeCollection())
        return false;
    RefreshCashPane();
    return true;
}

bool TEndRelayLogic::CashIncomeAvailable() const
{
    // The table is queried only when cash payments are allowed, and a single row is enough to
    // answer.
    return core::CashPaymentsAllowed() &&
           !data_.Connection().Query("SELECT 1 FROM \"cashincom\" LIMIT 1").Rows.empty();
}

// A refused tank row ends the call with false and stays in lastError_. The station's own report
// form is tried first; the prepared report is built only when that one was not shown.
bool TEndRelayLogic::ViewReport()
{
    if (checking_ || saving_ || CheckAndCalculate())
        return false;
    if (data_.ShowOwnShiftReport())
        return true;
    const std::unique_ptr<report::TPreparedReport> prepared = data_.MakeShiftReport(nullptr);
    if (!prepared)
        return false;
    report::TPreviewRequest request;
    request.allowSave = false;
    report::ReportOutput()->Preview(*prepared, request);
    return true;
}

bool TEndRelayLogic::PrintReport()
{
    if (checking_ || saving_ || CheckAndCalculate())
        return false;
    if (data_.PrintOwnShiftReport())
        return true;
    const std::unique_ptr<report::TPreparedReport> prepared = data_.MakeShiftReport(nullptr);
    if (!prepared)
        return false;
    // A station with no printer set up, or one that refuses the job, is
    // the operator's to hear of in the window, not a fault of the program.
    try {
        return report::ReportOutput()->Print(*prepared, report::TPrintRequest{});
    } catch (const rtl::Exception& e) {
        // Kept in lastError_, where refused tank rows are also reported, so the window has one
        // place to look after a false result.
        lastError_ = Refuse(e.Message());
        return false;
    }
}

std::vector<TPumpCounterRow> TEndRelayLogic::PumpCounters() const
{
    std::vector<TPumpCounterRow> rows;
    const db::TDeskRows stat = data_.Connection().Query(
        "SELECT \"PumpNo\", \"InitialCounter\", \"FinalCounter\" FROM \"pumpstat\" ORDER BY \"PumpNo\"");
    for (std::size_t i = 0; i < stat.Rows.size(); ++i) {
        const station::TRowView r(stat, i);
        TPumpCounterRow row;
        row.pumpNo = r.IntOr("PumpNo", 0);
        if (!r.IsNull("InitialCounter"))
            row.initialCounter = r.FloatOr("InitialCounter", 0);
        if (!r.IsNull("FinalCounter"))
            row.finalCounter = r.FloatOr("FinalCounter", 0);
        // The side, product and the volume run come from the pump itself,
        // as the shift report takes them.
        if (pumps::TPump* pump = data_.Forecourt().pumps.Find(row.pumpNo)) {
            row.side = pump->FpID();
            row.productName = pump->GetProductName();
            row.output = pump->GetFullRealization();
            // A stored final counter wins; the pump's current counter fills in only when the row
            // has none. If the pump is not in the model either, the final counter stays empty.
            if (!row.finalCounter)
                row.finalCounter = pump->GetCounter();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::int32_t> TEndRelayLogic::RelayOrder() const
{
    // This workstation's own row: the shift table holds a row for every
    // workstation, and its cursor may stand on any of them.
    const db::TDeskRows rows = data_.Connection().Query("SELECT \"RelayOrder\" FROM \"Relay\" WHERE \"WSID\" = ?",
                                                        {rtl::Variant(data_.Wsid())});
    // No row for this workstation and a row without a number both mean that the order is unknown,
    // which is kept apart from an order of 0.
    if (rows.Rows.empty() || rows.Rows[0].empty() || rows.Rows[0][0].IsNull() || rows.Rows[0][0].IsEmpty())
        return std::nullopt;
    return rtl::VarToInt(rows.Rows[0][0]);
}

TShiftMoney TEndRelayLogic::Money() const
{
    const station::TCashState& cash = data_.OwnCash();
    TShiftMoney m;
    m.startRemainder = cash.startRemainder;
    m.takings = cash.income;
    m.deposits = cash.otherIncome;
    m.toBank = cash.toBank;
    // Worked out by the cash state rather than copied from a field, by the method of the same name
    // that the data module offers for the drawer sum.
    m.finalRemainder = cash.GetCashInDrawer();
    m.collections = cash.collections;
    return m;
}

bool TEndRelayLogic::MoneyShown() { return core::CashPaymentsAllowed(); }

}  // namespace pumppanel
