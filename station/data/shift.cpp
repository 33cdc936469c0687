// Opening and closing a shift, the shift state and the data lock.
//
// The opening rolls the previous shift's closing values forward in memory
// (cached updates of relay, pumpstat and tankstat), asks the operator, and
// then commits: the cached changes, the emptied journals, the new relay row
// and the reset statistics are written in one transaction, so an error
// leaves the previous shift exactly as it was, never half a new one. No
// dialog or device call runs inside that transaction.
//
// Fuel sold while no shift was open (rows stamped after the last shift's
// end) is kept at the opening as sales of the new shift: those rows are
// stamped with the new shift's start and stay in "output", so the replay
// counts them once; the counter alignment at the start sets the initial
// counters below them, so they never come back as a counter correction.
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/desk_table_utils.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/pump_controller_local.h"
#include "data/report/page_model.h"
#include "data/report/prepared_report.h"
#include "data/report/report_output_service.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/app_mode.h"
#include "station/data/shift_report_maker.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// The journals of a shift, emptied at the opening ("output" apart).
const char* const kShiftJournals[] = {"input",   "RetChecks", "AccTransWares", "AccTrans",
                                      "WorkTime", "ShopOrders", "ShopOrderItems"};

bool IsSet(const rtl::Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

void OpenTable(db::TDeskTable& table)
{
    if (!table.Active())
        table.Open();
}

// Open and showing what other connections wrote since it was last read.
void FreshTable(db::TDeskTable& table)
{
    if (table.Active())
        table.Refresh();
    else
        table.Open();
}

}  // namespace

std::uint8_t TData::GetRelayState() const
{
    if (shift_.opening)
        return kRelayOpening;
    if (shift_.closing)
        return kRelayClosing;
    return shiftInProgress_ ? kRelayOpen : kRelayClosed;
}

void TData::SetRelayFlags(bool opening, bool closing)
{
    shift_.opening = opening;
    shift_.closing = closing;
    shift_.operation = opening || closing;
}

// ---- the data lock ----

bool TData::LockData(const std::string& reason)
{
    if (shift_.dataLock == 0) {
        if (!IsMainComputer())
            core::ErrAbort("Эта операция не поддерживается на дополнительном рабочем месте", "Ошибка");
        if (!LockAllPumps(reason))
            return false;
        pumps::SetCustomerStartSuppressed(true);
    }
    ++shift_.dataLock;
    return true;
}

void TData::UnlockData()
{
    if (shift_.dataLock == 0)
        throw rtl::Exception("ERROR: DATA NOT LOCKED");
    if (--shift_.dataLock == 0)
        for (pumps::TPump* pump : forecourt_->pumps.Items())
            pump->ReleaseCapture();
}

// A pump is busy while it runs a job, whichever workstation's. A secondary
// workstation captures no pump of its own to close its shift (the main one
// owns them), so a pump counts against it only when another workstation
// holds it: every pump the secondary had not captured once counted, and
// its shift could be closed only by stopping it.
bool TData::AnyPumpBusy()
{
    for (pumps::TPump* pump : forecourt_->pumps.Items())
        if (pump->HasJob() || (!IsMainComputer() && pump->IsCapturedByOther()))
            return true;
    return false;
}

bool TData::CheckAllPumpsIdle(const std::string& caption)
{
    if (!AnyPumpBusy())
        return true;
    core::ShowError("Для проведения операции все ТРК должны быть в свободном состоянии", caption);
    return false;
}

bool TData::LockAllPumps(const std::string& caption)
{
    const std::vector<pumps::TPump*> list = forecourt_->pumps.Items();
    for (pumps::TPump* pump : list)
        if (!pump->IsFree()) {
            core::ShowWarning("Для проведения операции все ТРК должны быть в свободном состоянии.", caption);
            return false;
        }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i]->Capture(false)) {
            for (std::size_t j = 0; j < i; ++j)
                list[j]->ReleaseCapture();
            core::ShowError("Не удалось заблокировать все ТРК", "Ошибка");
            return false;
        }
    return true;
}

// ---- opening ----

double TData::KeptSalesVolume(std::int32_t pumpNo)
{
    if (!shift_.endTime)
        return 0;
    const db::TDeskRows r = connection_.Query(
        "SELECT sum(\"Amount\") AS v FROM \"output\" WHERE \"PumpNo\" = ? AND \"TimeStamp\" > ?",
        {rtl::Variant(pumpNo), StampValue(*shift_.endTime)});
    return TRowView(r, 0).FloatOr("v", 0);
}

void TData::RollStatisticsForward()
{
    const bool keepSheet = core::KeepTankAccumulationSheet();
    for (tblTankStat.First(); !tblTankStat.Eof(); tblTankStat.Next()) {
        db::TDeskTable& t = tblTankStat;
        t.Edit();
        auto copy = [&t](const char* to, const char* from) { t.FieldByName(to).SetValue(t.FieldByName(from).Value()); };
        copy("InitialLevel", "FinalLevel");
        copy("InitialRemainder", "FinalRemainder");
        copy("InitialDensity", "Density");
        copy("InitialBookDensity", "Density");
        copy("InitialWaterLevel", "FinalWaterLevel");
        copy("InitialTemperature", "FinalTemperature");
        if (keepSheet) {
            const rtl::Variant book = t.FieldByName("FinalBookRemainder").Value();
            t.FieldByName("InitialBookRemainder").SetValue(IsSet(book) ? book : t.FieldByName("InitialRemainder").Value());
            copy("InitialBookWeight", "FinalBookWeight");
        }
        t.FieldByName("InventarizedVolume").SetAsFloat(0);
        t.FieldByName("InventarizedWeight").SetAsFloat(0);
        t.Post();
    }
    for (tblPumpStat.First(); !tblPumpStat.Eof(); tblPumpStat.Next()) {
        const rtl::Variant final = tblPumpStat.FieldByName("FinalCounter").Value();
        if (!IsSet(final))
            continue;
        tblPumpStat.Edit();
        tblPumpStat.FieldByName("InitialCounter").SetValue(final);
        tblPumpStat.Post();
    }
    if (!tblRelay.Locate("WSID", rtl::Variant(Wsid()), {}))
        return;
    const std::int32_t relayCount =
        TRowView(connection_.Query("SELECT \"RelayCount\" FROM \"afscfg\" LIMIT 1"), 0).IntOr("RelayCount", 0);
    db::TDeskTable& r = tblRelay;
    r.Edit();
    const double final = IsSet(r.FieldByName("FinalCashRemainder").Value()) ? r.FieldByName("FinalCashRemainder").AsFloat() : 0;
    r.FieldByName("InitialCashRemainder")
        .SetAsCurrency(core::utils::RoundCurr(Currency::FromDouble(final)));
    std::int32_t number = (IsSet(r.FieldByName("RelayNumber").Value()) ? r.FieldByName("RelayNumber").AsInteger() : 0) + 1;
    if (number > relayCount)
        number = 1;
    r.FieldByName("RelayNumber").SetAsInteger(number);
    r.FieldByName("NextInputOrder").SetAsInteger(0);
    r.FieldByName("RelayOrder").SetAsInteger(
        (IsSet(r.FieldByName("RelayOrder").Value()) ? r.FieldByName("RelayOrder").AsInteger() : 0) + 1);
    r.FieldByName("FirstLotteryTicketNumber").SetValue(r.FieldByName("NextLotteryTicketNumber").Value());
    r.FieldByName("BlockedSides").SetAsString("");
    blockedSides_.clear();
    r.Post();
}

void TData::ReadPumpHwCounters(bool initial)
{
    OpenTable(tblPumpStat);
    const char* field = initial ? "InitialHwCounter" : "HwCounter";
    for (tblPumpStat.First(); !tblPumpStat.Eof(); tblPumpStat.Next()) {
        pumps::TPump* pump = forecourt_->pumps.Find(tblPumpStat.FieldByName("PumpNo").AsInteger());
        if (!pump)
            continue;
        std::int64_t ml = 0;
        tblPumpStat.Edit();
        if (pump->GetPendingCounter(ml, true))
            tblPumpStat.FieldByName(field).SetAsFloat(ml / 1000.0);
        else
            tblPumpStat.FieldByName(field).Clear();
        tblPumpStat.Post();
    }
}

void TData::DiscardOpening()
{
    for (db::TDeskTable* t : {&tblRelay, &tblPumpStat, &tblTankStat})
        t->SetCachedUpdates(false);
    // The pumps' counters follow the rows again.
    for (pumps::TPump* pump : forecourt_->pumps.Items())
        if (const auto row = PumpStatRow(pump->ID()))
            pump->InitialCounter = row->AsFloat("InitialCounter");
}

void TData::WriteOpeningMeasurements(const db::TDeskRows& previous)
{
    connection_.Exec("DELETE FROM \"TankMeasurements\"");
    const db::TDeskRows rows = connection_.Query("SELECT * FROM \"tankstat\" ORDER BY \"TankNo\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        const std::int32_t tankNo = r.IntOr("TankNo", 0);
        pumps::TTank* tank = forecourt_->tanks.Find(tankNo);
        const double water = r.FloatOr("InitialWaterLevel", 0);
        rtl::Variant oldRemainder = r.Field("InitialRemainder"), oldDensity = r.Field("InitialDensity"),
                     oldTemperature = r.Field("InitialTemperature");
        for (std::size_t j = 0; j < previous.Rows.size(); ++j) {
            const TRowView p(previous, j);
            if (p.IntOr("TankNo", -1) != tankNo)
                continue;
            oldRemainder = p.Field("FinalRemainder");
            oldDensity = p.Field("Density");
            oldTemperature = p.Field("FinalTemperature");
            break;
        }
        InsertFields(connection_, "TankMeasurements",
                     {{"MsrID", rtl::Variant(1)},
                      {"MsrRecID", rtl::Variant(static_cast<std::int32_t>(i + 1))},
                      {"TankNo", rtl::Variant(tankNo)},
                      {"MsrTime", StampValue(shift_.startTime.value_or(rtl::TDateTime()))},
                      {"IsForced", rtl::Variant(1)},
                      {"FillingLevel", r.Field("InitialLevel")},
                      {"Remainder", r.Field("InitialRemainder")},
                      {"Density", r.Field("InitialDensity")},
                      {"Temperature", r.Field("InitialTemperature")},
                      {"WaterLevel", r.Field("InitialWaterLevel")},
                      {"WaterVolume", rtl::Variant(tank && tank->HasGradTable() ? tank->LevelToVolume(water) : 0.0)},
                      {"OldRemainder", oldRemainder},
                      {"OldDensity", oldDensity},
                      {"OldTemperature", oldTemperature}});
    }
}

void TData::PurgeOrphanRelayRows()
{
    // Without the workstation table every other workstation would count as
    // unknown: nothing is deleted then.
    if (!data::DeskTableExists(connection_, "Wkst"))
        return;
    connection_.Exec("DELETE FROM \"Relay\" WHERE \"WSID\" IS NULL");
    connection_.Exec("DELETE FROM \"Relay\" WHERE \"WSID\" <> 0 AND \"WSID\" NOT IN (SELECT \"WSID\" FROM \"Wkst\" "
                     "WHERE \"WSID\" IS NOT NULL)");
}

void TData::ReopenShiftTables()
{
    for (db::TDeskTable* t : {&tblRelay, &tblPumpStat, &tblTankStat, &tblProdStat, &tblFuelSell, &tblRealization})
        if (t->Active())
            t->Refresh();
}

void TData::CommitOpening(const db::TDeskRows& previousTankStat)
{
    const bool main = IsMainComputer();
    const rtl::TDateTime now = shiftServices_.Clock().Now();
    const rtl::Variant ws(Wsid());
    db::TDeskTransaction transaction(connection_);
    if (main) {
        for (db::TDeskTable* t : {&tblRelay, &tblPumpStat, &tblTankStat})
            data::ApplyTable(*t);
        // The journals of the shift; the sales made since the last shift
        // ended stay, as sales of the new one.
        if (shift_.endTime) {
            connection_.Exec("DELETE FROM \"output\" WHERE \"TimeStamp\" IS NULL OR \"TimeStamp\" <= ?",
                             {StampValue(*shift_.endTime)});
            connection_.Exec("UPDATE \"output\" SET \"TimeStamp\" = ?", {StampValue(now)});
        } else {
            connection_.Exec("DELETE FROM \"output\"");
        }
        for (const char* journal : kShiftJournals)
            if (data::DeskTableExists(connection_, journal))
                connection_.Exec("DELETE FROM " + db::QuoteIdent(journal));
    }
    // This workstation's relay row.
    const db::TDeskRows rows = connection_.Query("SELECT * FROM \"Relay\" WHERE \"WSID\" = ?", {ws});
    if (rows.Rows.empty())
        throw rtl::Exception("Нет записи смены рабочего места " + std::to_string(Wsid()));
    const TRowView r(rows, 0);
    TFieldValues v;
    Currency initial = MoneyOf(r, "InitialCashRemainder");
    if (main) {
        v.push_back({"RelayID", rtl::Variant(r.IntOr("RelayID", 0) + 1)});
    } else {
        initial = core::utils::RoundCurr(MoneyOf(r, "FinalCashRemainder"));
        if (initial < Currency())
            initial = Currency();
        v.push_back({"InitialCashRemainder", MoneyValue(initial)});
        const db::TDeskRows station = connection_.Query(
            "SELECT RelayID, RelayNumber, RelayOrder, FirstOpID, SecondOpID, ThirdOpID FROM relay WHERE wsid=0");
        if (!station.Rows.empty())
            for (std::size_t i = 0; i < station.Columns.size(); ++i)
                v.push_back({station.Columns[i], station.Rows[0][i]});
    }
    Currency safe = core::utils::RoundCurr(MoneyOf(r, "MoneyInSafe"));
    if (initial < safe)
        safe = initial;
    v.push_back({"MoneyInSafe", MoneyValue(safe)});
    v.push_back({"InProgress", rtl::Variant(1)});
    v.push_back({"Closing", rtl::Variant(0)});
    v.push_back({"EndTime", rtl::Variant::Null()});
    v.push_back({"StartTime", StampValue(now)});
    for (const char* f : {"CashIncoming", "OtherIncoming", "InternalCollection", "CashToBank", "FinalCashRemainder",
                          "CardCreditSum", "EcrCorrection", "EcrShiftTotal", "EcrNonNullableTotal"})
        v.push_back({f, rtl::Variant::Null()});
    UpdateFields(connection_, "Relay", v, "\"WSID\" = ?", {ws});
    shift_.startTime = now;

    if (main) {
        if (core::KeepTankAccumulationSheet())
            connection_.Exec("UPDATE tankstat SET InitialBookRemainder = FinalBookRemainder + InventarizedVolume, "
                             "InitialBookWeight = FinalBookWeight + InventarizedWeight");
        else
            connection_.Exec("UPDATE tankstat SET InitialBookRemainder = InitialRemainder, "
                             "InitialBookWeight = Density * InitialRemainder");
        connection_.Exec("UPDATE tankstat SET Incoming = NULL, Outcoming = NULL, DocIncoming = NULL, "
                         "DocOutcoming = NULL, Realization = NULL, FinalLevel = NULL, FinalCleanLevel = NULL, "
                         "FinalRemainder = NULL, FinalRemainderWeight = NULL, ExpectedFinalRemainder = NULL, "
                         "RemainderDiffirence = NULL, FinalBookRemainder = NULL, RemainderCorrection = NULL, "
                         "ReserveRemainder = coalesce(ReserveRemainder, 0), FinalWaterLevel = InitialWaterLevel");
        connection_.Exec("UPDATE pumpstat SET FinalCounter = NULL, CumulativeCounterChange = NULL");
        connection_.Exec("UPDATE prodstat SET IncomingAmount = 0, OutcomingAmount = 0, RealizationAmount = 0, "
                         "RealizationCost = 0");
        connection_.Exec("UPDATE CashIncom SET totalsum=null");
        connection_.Exec("UPDATE TankStat SET FinalTemperature=InitialTemperature, Density=InitialDensity");
        WriteOpeningMeasurements(previousTankStat);
        PurgeOrphanRelayRows();
    }
    transaction.Commit();
}

void TData::OpenRelay()
{
    IShiftHooks& hooks = shiftServices_.Hooks();
    IShiftDialogs& dialogs = shiftServices_.Dialogs();
    // The guards come before anything else: with the mains failed or the
    // temperature critical the opening stops quietly, its reason logged.
    std::string why;
    if (!hooks.OperationAllowed(why)) {
        core::Log("APP", why);
        return;
    }
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    const bool main = IsMainComputer();
    const bool attended = IsAttendedMode();
    ecr.ClearEvents();
    if (main)
        hooks.ShopShiftOpening();
    if (main && attended && !CheckFuelInventorySchedule())
        return;
    hooks.PluginNotice(TShiftNotice::OpeningRelay);
    const db::TDeskRows previousTankStat = connection_.Query("select * from tankstat");
    // The last shift's end and the station shift, before the relay row changes.
    {
        const db::TDeskRows own = connection_.Query("SELECT \"EndTime\" FROM \"Relay\" WHERE \"WSID\" = ?",
                                                    {rtl::Variant(Wsid())});
        shift_.endTime = own.Rows.empty() ? std::nullopt : StampOf(TRowView(own, 0), "EndTime");
        const db::TDeskRows station = connection_.Query("SELECT \"InProgress\" FROM \"Relay\" WHERE \"WSID\" = 0");
        shift_.stationInProgress = !station.Rows.empty() && TRowView(station, 0).Bool("InProgress");
    }
    SetRelayFlags(true, false);
    hooks.RelayStateChanged();
    if (!attended)
        if (data::TRudEventLog* log = forecourt_->services.eventLog)
            log->LogInfo("Автоматическое открытие смены");
    auto endOpening = [&] {
        SetRelayFlags(false, false);
        hooks.RelayStateChanged();
    };
    shift_.writeEcrClock = false;
    shift_.clockChangeAllowed = true;
    try {
        if (main) {
            for (db::TDeskTable* t : {&tblRelay, &tblPumpStat, &tblTankStat}) {
                FreshTable(*t);
                t->SetCachedUpdates(true);
            }
            RollStatisticsForward();
            if (GetAppMode() != kAppModeCardTerminal) {
                forecourt_->RequestPumpCounters(false);
                ReadPumpHwCounters(true);
                AlignPumpCounters(true);
            }
            if (attended) {
                if (!dialogs.NewShift()) {
                    hooks.PluginNotice(TShiftNotice::RelayOpenCancelled);
                    DiscardOpening();
                    endOpening();
                    return;
                }
                if (shift_.clockChangeAllowed && (!core::DisableOperatorClockChange()) && dialogs.CheckDateTime() == 1)
                    dialogs.EditComputerClock();
            }
        }
        if (ecr.Present() && ecr.Capability(3))
            CheckEcrClock();
        if (attended && !core::WarnConfirm("Вы действительно хотите открыть новую смену?", "Подтвердите", true)) {
            DiscardOpening();
            endOpening();
            return;
        }
        if (!main && !shift_.stationInProgress)
            core::ErrAbort("Смена была закрыта на главном компьютере", "Ошибка");
        if (main && forecourt_->site.workplaceType == 8)
            hooks.DepotShiftOpening();
        // The commitment: one transaction; an error in it leaves every table
        // as it was before the opening.
        CommitOpening(previousTankStat);
    } catch (...) {
        DiscardOpening();
        endOpening();
        throw;
    }
    try {
        for (db::TDeskTable* t : {&tblRelay, &tblPumpStat, &tblTankStat})
            t->SetCachedUpdates(false);
        std::string folder;
        try {
            folder = shiftServices_.DataFolder();
        } catch (const std::exception&) {
            // No station folders: no transfer log either.
        }
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove(folder + "ltrans.csv", ec);
        ReopenShiftTables();
        if (main)
            UpgradeVat18To20();
        // The shop's sales belong to the shift that ended: left in place they
        // would be the new shift's cash and journal too. The shop storage
        // keeps its own transaction, so this follows the opening's commit.
        if (main) {
            try {
                hooks.ClearShopSales();
            } catch (const std::exception& e) {
                const std::string text = std::string("Не удалось очистить продажи магазина прошлой смены: ") + e.what();
                core::Log("APP", text);
                core::ShowError(text, "Ошибка");
            }
        }
        LoadRelayState();
        // After the commit: a failed opening must not leave the trade
        // database pointing at a shift that never started.
        if (main)
            UpdateTradeConfigRelayId();
        LogShiftStart();
        hooks.ShiftStartLogged();
        if (main)
            ApplyNewPrices();
        hooks.CardReadersShiftStarted(main, shift_.relayOrder, shift_.startTime.value_or(rtl::TDateTime()));
        AlignEcrCash();
        hooks.PluginNotice(TShiftNotice::RelayOpened);
        if (main)
            hooks.RefreshPriceSign();
    } catch (...) {
        endOpening();
        throw;
    }
    endOpening();
}

void TData::LogShiftStart()
{
    data::TRudEventLog* log = forecourt_->services.eventLog;
    if (!log)
        return;
    if (IsMainComputer()) {
        // A stream still bound to an earlier shift (a close the program did
        // not live through) goes to the office before this shift's records.
        if (log->CanPackForOffice()) {
            try {
                log->CheckEventFile();
            } catch (const std::exception& e) {
                core::Log("APP", std::string("Поток событий для офиса не упакован: ") + e.what());
                log->LogException(e.what(), "OpenRelay");
            }
        }
        log->LogRelayStart();
    }
    log->LogAuxRelayStart();
    log->LogProgramInfo();
    log->LogLoadedProcesses();
    if (!IsMainComputer())
        return;
    const db::TDeskRows rows = connection_.Query("SELECT * FROM \"TankMeasurements\" ORDER BY \"MsrRecID\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        data::TDataRow row;
        for (std::size_t c = 0; c < rows.Columns.size(); ++c)
            row.Set(rows.Columns[c], rows.Rows[i][c]);
        try {
            log->LogTankMeasuringEntryFrom(row);
        } catch (const std::exception& e) {
            log->LogException(e.what(), "OpenRelay");
        }
    }
}

// ---- closing ----

// The shift's records, the warehouse's taken in with its end, go to the
// office as one package and the stream starts anew. Without the office link
// there is nothing to pack for: the records stay in the stream until there
// is. A failure keeps them there too.
void TData::PackOfficeStream(data::TRudEventLog& log)
{
    if (!log.CanPackForOffice()) {
        core::Log("APP", "Поток событий для офиса не упакован: связь с офисом не запущена");
        return;
    }
    try {
        log.ResetEventFile();
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Поток событий для офиса не упакован: ") + e.what());
        log.LogException(e.what(), "CloseRelay");
    }
}

void TData::CloseRelay()
{
    IShiftHooks& hooks = shiftServices_.Hooks();
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    const bool main = IsMainComputer();
    const bool attended = IsAttendedMode();
    const std::string caption = "Закрытие смены";
    IFuelLogistics& logistics = notices_.Logistics();
    std::string refusal;
    if (!logistics.CheckNoFuelDeliveries(caption, refusal, attended))
        return;
    if (hooks.ShopBusy()) {
        if (!attended)
            return;
        core::ErrAbort("Перед закрытием смены необходимо закончить работу с магазином", "Ошибка");
    }
    if (main && forecourt_->site.workplaceType == 8)
        hooks.DepotShiftClosing();
    // The station shift ends with the main workstation's: a secondary one
    // still working in its own shift would go on selling in a shift that
    // no longer exists. One that is away has its row closed with it.
    if (IStationLinkNotices& link = notices_.Link(); main && link.ServerRunning())
        for (const auto& row :
             connection_.Query("SELECT \"WSID\" FROM \"Relay\" WHERE \"InProgress\" <> 0 AND \"WSID\" <> 0").Rows)
            if (!row.empty() && link.WorkstationConnected(rtl::VarToInt(row[0])))
                core::ErrAbort("Смены должны быть закрыты на всех дополнительных местах", "Ошибка");
    // The close records the shift's report: with another report being made
    // it would record none, so it does not start.
    if (AnyShiftReportRunning())
        core::ErrAbort("Дождитесь окончания формирования сменного отчета", caption);
    // Nor does it start when the station's own report library is missing:
    // the shift would end without its report.
    if (IShiftReportMaker* maker = main ? OwnShiftReportMaker() : nullptr)
        maker->CheckOwnShiftReport(*this);
    if (main && attended && logistics.HasWaybillFiles() &&
        !core::Confirm("ВНИМАНИЕ! НЕ ВСЕ НАКЛАДНЫЕ НА ПРИЕМ НЕФТЕПРОДУКТА ОБРАБОТАНЫ! ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ЗАКРЫТЬ "
                       "СМЕНУ?",
                       "Подтвердите"))
        return;
    if (main ? !LockData(caption) : !CheckAllPumpsIdle(caption))
        return;
    SetRelayFlags(false, true);
    hooks.RelayStateChanged();
    const rtl::Variant ws(Wsid());
    std::unique_ptr<report::TPreparedReport> shown;
    std::vector<std::string> failures;
    auto endSteps = [&] {
        SetRelayFlags(false, false);
        if (main)
            UnlockData();
        hooks.RelayStateChanged();
    };
    try {
        shiftServices_.Dialogs().WithWaitMessage("Подготовка к закрытию смены", [this] { PrepareRelayClose(); });
        bool goOn = true;
        if (!main && attended) {
            if (core::DisableRelayMoneyTransfer() && core::utils::CurrToUnits(GetCashInDrawer()) != 0)
                core::ErrAbort("Произведите инкассацию на всю сумму остатка в кассе", "Ошибка");
            goOn = core::WarnConfirm("ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ЗАКРЫТЬ СМЕНУ?", "Подтвердите", true);
        }
        if (goOn) {
            const rtl::TDateTime end = shiftServices_.Clock().Now();
            UpdateFields(connection_, "Relay",
                         {{"EndTime", StampValue(end)}, {"InProgress", rtl::Variant(0)}, {"Closing", rtl::Variant(1)}},
                         "\"WSID\" = ?", {ws});
            pumps::SetCustomerStartSuppressed(true);
            if (!main || !attended || shiftServices_.Dialogs().CloseShift()) {
                hooks.RunPendingCardOperations();
                hooks.RunPendingCardRefunds();
                if (main) {
                    shift_.stationInProgress = false;
                    CloseOpenWorkstationRelays();
                }
                shiftInProgress_ = false;
                forecourt_->site.shiftOpen = false;
                ReopenShiftTables();
                ecr.ResetZReportSum();
                if (ecr.Present() && ecr.Capability(0))
                    PrintZReport();
                auto figure = [&ecr](std::int64_t units) {
                    return ecr.Present() && units >= 0 ? MoneyValue(core::utils::UnitsToCurr(units))
                                                       : rtl::Variant::Null();
                };
                const std::int64_t z = ecr.ZReportSum();
                UpdateFields(connection_, "Relay",
                             {{"ZReportSum", z >= 0 ? MoneyValue(core::utils::UnitsToCurr(z)) : rtl::Variant::Null()},
                              {"EcrShiftTotal", figure(ecr.ShiftTotal())},
                              {"EcrNonNullableTotal", figure(ecr.NonNullableTotal())}},
                             "\"WSID\" = ?", {ws});
                // The shift row reads closed before the shift's end records go
                // out: the local store, hearing of the end, reads the row then,
                // and a row still closing would keep it at "Смена открыта" until
                // it was restarted.
                UpdateFields(connection_, "Relay", {{"Closing", rtl::Variant(0)}}, "\"WSID\" = ?", {ws});
                if (data::TRudEventLog* log = forecourt_->services.eventLog) {
                    log->LogAuxRelayEnd();
                    if (main) {
                        log->LogWorkTable();
                        log->LogRelayEnd();
                        PackOfficeStream(*log);
                    }
                }
                // The shift is closed from here: a step that fails is logged
                // and told, and the steps after it still run, so that no
                // report, statistics or notice of the shift is left undone
                // by another one failing.
                const auto step = [&failures](const char* what, const std::function<void()>& run) {
                    try {
                        run();
                    } catch (const rtl::EAbort&) {
                        // Told already (or meant silent): only noted here.
                        core::Log("APP", std::string("Закрытие смены: ") + what + ": операция прервана");
                    } catch (const std::exception& e) {
                        const std::string text = std::string(what) + ": " + e.what();
                        core::Log("APP", "Закрытие смены: " + text);
                        failures.push_back(text);
                    }
                };
                if (main && core::ExportAccountOutputs())
                    step("Журнал передачи данных не перенесен в архив", [&] { ArchiveTransferLog(); });
                step("Картридеры не получили конец смены", [&] {
                    hooks.CardReadersShiftEnded(shift_.relayOrder, end, shift_.startTime.value_or(rtl::TDateTime()));
                });
                hooks.PluginNotice(TShiftNotice::ShowingRelayReport);
                if (main)
                    step("Сменный отчет не сформирован", [&] {
                        IShiftReportMaker* maker = ShiftReportMaker();
                        if (maker && GetAppMode() != kAppModeCardTerminal && maker->MakesOwnShiftReport(*this)) {
                            hooks.ShiftReportMade(MakeOwnShiftReport(*maker));
                        } else {
                            rtl::TMemoryStream image;
                            std::unique_ptr<report::TPreparedReport> prepared = MakeShiftReport(&image);
                            SaveShiftReport(*prepared);
                            if (GetAppMode() != kAppModeCardTerminal) {
                                hooks.ShiftReportMade(report::EncodePageModel(*prepared));
                                if (attended && !core::DontShowRelayReportAtEnd()) shown = std::move(prepared);
                            }
                        }
                    });
                shift_.closing = false;
                if (main)
                    step("Магазин не получил закрытие смены",
                         [&] { hooks.ShopShiftClosed(shift_.startTime.value_or(rtl::TDateTime())); });
                if (main && core::ExportRelayDataLite())
                    step("Файл выгрузки смены не записан", [&] { ExportRelayData(); });
                hooks.PluginNotice(TShiftNotice::RelayClosed);
                if (GetDispenseLock() == kDispenseLockMeasurement)
                    SetDispenseLock(kDispenseLockNone);
                shift_.endTime = end;
            } else {
                UpdateFields(connection_, "Relay", {{"InProgress", rtl::Variant(1)}, {"Closing", rtl::Variant(0)}},
                             "\"WSID\" = ?", {ws});
                if (hooks.RelayCloseCancelled()) {
                    ReopenShiftTables();
                    LoadRelayState();
                }
            }
        }
    } catch (...) {
        endSteps();
        throw;
    }
    endSteps();
    pumps::SetCustomerStartSuppressed(shift_.dataLock > 0);
    if (main) {
        hooks.RefreshPriceSign();
        hooks.RunDatabaseBackup();
    }
    if (!failures.empty()) {
        std::string text = "Смена закрыта, но не все шаги закрытия выполнены:";
        for (const std::string& f : failures)
            text += "\n" + f;
        core::ShowError(text, "Ошибка");
    }
    // The report is shown once the close is done, so that a preview left
    // open holds up none of its steps.
    if (shown)
        report::ReportOutput()->Preview(*shown, {});
}

}  // namespace station
