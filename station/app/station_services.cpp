#include "station/app/station_services.h"

#include "station/app/station_level_meters.h"
#include "station/app/station_valves.h"
#include "station/app/plugin_discounts.h"
#include "data/modules/rud_db_adapter.h"
#include "data/modules/workstation_dbm.h"
#include "data/modules/workstation_globals.h"
#include "core/office/key_settings.h"
#include "station/cards/client_key_settings.h"
#include "station/app/sale_recovery.h"
#include "data/archive/backup_log.h"
#include "data/archive/db_backup_maker.h"
#include "data/db/station_db.h"
#include "data/firebird/fb_archive.h"
#include "platform/db/sqlite_desk_connection.h"
#include "core/base/runtime/program_options.h"
#include "station/cards/card_reader_notices.h"
#include "station/app/power_events.h"

#include <any>
#include <atomic>
#include <cmath>
#include <optional>

#include "core/base/money/fiscal_defs.h"
#include "core/channels/barcode_input.h"
#include "core/channels/com_port.h"
#include "platform/rtl/variant_convert.h"
#include "devices/serial/port_address.h"
#include "station/data/barcode_input.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "core/expr/table_expression.h"
#include "data/db/db_adapter.h"
#include "data/db/desk_db_adapter.h"
#include "data/db/desk_table_utils.h"
#include "data/db/relay_state.h"
#include "data/events/rud_event_log.h"
#include "data/tradedb/slice_rows.h"
#include "data/tradedb/trade_statements.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "devices/station/front/front_devices.h"
#include "devices/station/tanks/pa_core.h"
#include "devices/station/tanks/pa_settings.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_operations.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/card_host_services.h"
#include "devices/terminals/shared/payment.h"
#include <filesystem>
#include <fstream>
#include <iterator>
#include "platform/db/desk_table.h"
#include "data/events/application_records.h"
#include "data/report/page_model.h"
#include "data/report/prepared_report.h"
#include "data/report/report_output_service.h"
#include "core/base/system/install_folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "station/app/card_host_station.h"
#include "station/app/card_manager_menu.h"
#include "station/app/external_order_forecourt.h"
#include "platform/abi/card_terminal_abi.h"
#include "station/app/plugin_station.h"
#include "station/app/station_notice_sink.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_requests.h"
#include "station/cards/external_orders.h"
#include "station/cards/host_callbacks.h"
#include "station/cards/client_finance.h"
#include "station/data/app_mode.h"
#include "station/data/device_results.h"
#include "station/data/evts.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "station/depot/fws_loading.h"
#include "station/depot/fws_records.h"
#include "station/depot/fws_rules.h"
#include "station/data/station_log_view.h"
#include "station/plugins/plugin_host.h"
#include "station/plugins/plugin_manager.h"
#include "station/app/trace_to_event_log.h"
#include "station/shop/shop_ports.h"
#include "data/shop/fb_ware_stat.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ware_operations_port.h"

namespace station {

namespace {

// Any workstation listed in "Wkst".
bool WorkstationsListed(db::IDeskConnection& c)
{
    return data::DeskTableExists(c, "Wkst") && !c.Query("SELECT 1 FROM \"Wkst\" LIMIT 1").Rows.empty();
}

// The report as PDF bytes through the installed report output; empty when
// the output cannot write PDF (it raises then).
std::string PdfOf(const report::TPreparedReport& prepared)
{
    const std::string file = os::JoinPath(core::RudTempDir(), "shift-report-image.pdf");
    report::ReportOutput()->Export(prepared, file);
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return bytes;
}

// What the card workers ask of the workstation besides the host table: the
// shift a terminal starts on (an outdoor terminal starts on a closed shift
// without one, and would keep its customers away all day), whether anyone
// stands there to read an error box, the forecourt's products for the
// drivers and the operator's administrator mode.
class TStationCardHostServices : public terminals::ICardHostServices {
public:
    TStationCardHostServices(TData& data, const std::atomic<bool>& adminMode) : data_(data), adminMode_(adminMode) {}
    // A self-service or automatic workstation has nobody to close a box: a
    // card worker showing one would hang the terminal.
    bool IsAttendedMode() override { return station::IsAttendedMode(); }
    std::vector<std::int32_t> ProductCodes() override
    {
        std::vector<std::int32_t> codes;
        for (const pumps::TProductState* product : data_.Forecourt().products.Items())
            codes.push_back(product->Code32());
        return codes;
    }
    bool IsAdministratorMode() override { return adminMode_.load(); }
    terminals::TCardShiftInfo CurrentShift() override
    {
        terminals::TCardShiftInfo info;
        const TShiftFields& shift = data_.Shift();
        if (!shift.stationInProgress) return info;
        info.ShiftID = shift.relayId.value_or(0);
        if (shift.startTime) info.Start = *shift.startTime;
        return info;
    }

private:
    TData& data_;
    const std::atomic<bool>& adminMode_;
};

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string Text(const data::TDataRow& row, std::string_view name)
{
    return row.IsEmpty(name) ? std::string() : rtl::VarToStr(row.Field(name));
}

}  // namespace

TEcrSettings ReadEcrSettings(data::IStationData& station, std::int32_t wsId)
{
    TEcrSettings s;
    const auto rows = station.Query(
        "SELECT \"EcrType\", \"EcrParams\", \"EcrChannel\", \"EcrPort\" FROM \"Devices\" WHERE \"WSID\" = " +
        std::to_string(wsId));
    if (rows.empty())
        return s;
    const data::TDataRow& row = rows.front();
    const std::int32_t kind = row.AsInt("EcrType");
    // A kind outside the stored codes is no register the program knows.
    s.kind = kind > 0 && kind <= core::kMaxEcrTypeCode ? static_cast<std::uint8_t>(kind) : 0;
    s.params = Text(row, "EcrParams");
    s.channel = row.AsInt("EcrChannel");
    s.port = row.AsInt("EcrPort");
    return s;
}

// The longest the shift's close waits for the card transactions it runs
// again: a terminal that never answers must not hold the close for good.
constexpr std::int32_t kPendingCardOperationsMs = 5 * 60 * 1000;

// The shift unit's calls that belong to the services: the card manager
// hears of every shift opened and closed on this workstation, the plug-ins
// of every step of a shift and add their lines to the register's report.
class TStationServices::THooks final : public IShiftHooks {
public:
    explicit THooks(TStationServices& owner) : owner_(owner) {}
    void ShopShiftOpening() override
    {
        try {
            owner_.FinishInterruptedTradeClose();
        } catch (const rtl::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            core::ErrAbort(std::string("Продажи товаров закрытой смены не переданы в торговую базу: ") + e.what() +
                               "\nСмена не открыта: повторите открытие, когда торговая база будет доступна",
                           "Ошибка");
        }
    }
    void ClearShopSales() override
    {
        data::TShopStorage* shop = owner_.shop_.get();
        if (shop && shop->IsInitialized())
            shop->ClearSales();
    }
    void ShopShiftClosed(rtl::TDateTime shiftStart) override
    {
        data::TShopStorage* shop = owner_.shop_.get();
        if (!shop)
            return;
        // Every step runs; those that failed are logged as they fail and
        // reach the close together, which tells the operator.
        std::string failed;
        data::tradedb::CloseShiftInTradeDb(*shop, shiftStart, [&failed](const std::string& text) {
            core::Log("APP", text);
            failed += (failed.empty() ? "" : "; ") + text;
        });
        if (!failed.empty())
            throw rtl::Exception(failed);
    }
    std::vector<TShopPaymentLine> ShopPayments(bool own) override
    {
        std::vector<TShopPaymentLine> lines;
        data::TShopStorage* shop = owner_.shop_.get();
        // A shop without ware sales (a shift just opened) has nothing to
        // read.
        if (!shop || !shop->IsInitialized() || !shop->HasWareSell())
            return lines;
        const std::int32_t wsid = owner_.data_.Wsid();
        const db::TDeskRows rows = own ? shop->OpenOwnWareSales(wsid) : shop->OpenOtherWareSales(wsid);
        for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
            const TRowView row(rows, i);
            lines.push_back({row.IntOr("PaymentID", 0), MoneyOf(row, "Cost"), row.Bool("IsReturn")});
        }
        return lines;
    }
    // The windows and the menu follow the shift through the event hub.
    void RelayStateChanged() override
    {
        if (TEvts* evts = Evts())
            evts->RelayStateChanged.Notify();
    }
    void PluginNotice(TShiftNotice notice) override
    {
        if (owner_.PluginsLoaded())
            PluginManager().ShiftNotice(notice);
    }
    bool RelayCloseCancelled() override { return owner_.PluginsLoaded() && PluginManager().RelayCloseCancelled(); }
    bool OperationAllowed(std::string& why) override
    {
        try {
            CheckPowerFailure(owner_.power_);
            CheckCriticalTemperature(owner_.power_);
        } catch (const rtl::EAbort& e) {
            why = e.what();
            return false;
        }
        return true;
    }
    void EcrReportLines(const std::string& reportName, std::int32_t lineWidth,
                        std::vector<std::string>& lines) override
    {
        if (owner_.PluginsLoaded())
            PluginManager().GetEcrReport2(reportName, lineWidth, lines);
    }
    void CardReadersShiftStarted(bool mainComputer, std::int32_t, rtl::TDateTime) override
    {
        if (!owner_.cards_)
            return;
        const db::TRelay shift = db::TRelay::Load(owner_.connection_, owner_.data_.Wsid());
        owner_.cards_->ShiftOpened(mainComputer, db::StationRelayId(owner_.connection_), shift);
    }
    void DepotShiftOpening() override
    {
        data::dbx::StartTransaction();
        try {
            depot::CleanupFuelWholesales(rtl::Now());
            data::dbx::Commit();
        } catch (...) {
            data::dbx::Rollback();
            throw;
        }
    }
    void DepotShiftClosing() override
    {
        try {
            depot::TFwsLoading::CheckNoLoadingStarted();
        } catch (const rtl::EAbort&) {
            throw;
        } catch (const rtl::Exception& e) {
            core::ErrAbort(e.what(), "Ошибка");
        }
    }
    // The closed shift's report into the event log: as PDF through the
    // report output when it can make one, else as a prepared report.
    void ShiftReportMade(const std::string& pageModel) override
    {
        if (!owner_.eventLog_)
            return;
        const report::TPreparedReport prepared = report::DecodePageModel(pageModel);
        std::string bytes;
        std::uint8_t format = data::kReportImagePdf;
        try {
            bytes = PdfOf(prepared);
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Образ сменного отчета не в PDF: ") + e.what());
        }
        if (bytes.empty()) {
            rtl::TMemoryStream stream;
            report::SavePrepared(prepared, stream);
            bytes.assign(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
            format = data::kReportImagePrepared;
        }
        owner_.eventLog_->LogReportImage(data::kReportImageShift, format, bytes.data(),
                                         static_cast<std::uint32_t>(bytes.size()));
    }
    void CardReadersShiftEnded(std::int32_t, rtl::TDateTime, rtl::TDateTime) override
    {
        if (owner_.cards_)
            owner_.cards_->ShiftClosed(db::TRelay::Load(owner_.connection_, owner_.data_.Wsid()));
    }
    bool ShopBusy() override { return owner_.shopSaleBusy && owner_.shopSaleBusy(); }
    void ShopVatRate18To20() override
    {
        data::TShopStorage* shop = owner_.shop_.get();
        if (shop && shop->IsInitialized())
            shop->UpdateVatRate();
    }
    void LoadClientBalances() override { owner_.data_.LoadClientBalances(); }
    void RefreshPriceSign() override
    {
        if (owner_.notices_)
            owner_.notices_->RefreshPriceSign();
    }
    // The card transactions left open on the readers are run again before
    // the shift ends; the close waits for their results, the workstation's
    // calls flowing meanwhile.
    void RunPendingCardOperations() override
    {
        pumps::TForecourt& fc = owner_.data_.Forecourt();
        if (!owner_.cards_)
            return;
        if (fc.CountCardTransactions(true) > 0) {
            const std::int32_t registered = fc.RegisterPendingCardTransactions();
            core::Logf("APP", "Выполнение отложенных операций по платежным картам: %d", {registered});
            if (!rtl::CurrentUiDispatcher().WaitUntil([&fc] { return fc.RegisteredCardTransactionCount() == 0; },
                                                      kPendingCardOperationsMs))
                core::Log("APP", "Отложенные операции по платежным картам не завершены");
        }
        // What the shift's payment-card operations still owe the cards goes
        // into the event log before the shift's end records, as the shift's.
        owner_.cards_->LogCashCardTransOfShift();
    }
    // A refund that cannot run now stays registered for the next shift:
    // its failure is logged and never stops the close.
    void RunPendingCardRefunds() override
    {
        TCardReaderManager* cards = owner_.cards_.get();
        if (!cards)
            return;
        try {
            cards->SavePendingRefunds();
            if (cards->CountAllPendingDebits(0) <= 0)
                return;
            TStationCardResults none(owner_.data_);
            ICardResultTakers& takers = owner_.data_.cardResultTakers ? *owner_.data_.cardResultTakers : none;
            takers.RunPendingRefunds();
        } catch (const rtl::EAbort&) {
            core::Log("APP", "Возврат на смарт-карту прерван");
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Возврат на смарт-карту: ") + e.what());
        }
    }
    void ShiftStartLogged() override
    {
        data::TRudEventLog* log = owner_.eventLog_.get();
        if (!log)
            return;
        data::TShopStorage* shop = owner_.shop_.get();
        if (owner_.data_.IsMainComputer() && core::ShopSupport() && shop && shop->IsInitialized())
            log->LogWareRemainders();
        LogLoadedTermDrivers(log, owner_.data_.Wsid());
        if (owner_.PluginsLoaded())
            PluginManager().LogLoadedPlugins();
    }
    void RunDatabaseBackup() override { owner_.RunShiftBackup(); }

private:
    TStationServices& owner_;
};

bool TStationServices::FinishInterruptedTradeClose()
{
    data::TShopStorage* shop = shop_.get();
    if (!data_.IsMainComputer() || !shop || !shop->IsInitialized() || !shop->UsesFB() || !DmFbWareStat() ||
        !shop->Adapter().HasTable("relays"))
        return false;
    const db::TDeskRows rows = connection_.Query(
        "SELECT \"RelayID\", \"StartTime\", \"EndTime\", \"InProgress\", \"Closing\" FROM \"Relay\" WHERE \"WSID\" = 0");
    if (rows.Rows.empty())
        return false;
    const TRowView row(rows, 0);
    const std::optional<rtl::TDateTime> start = StampOf(row, "StartTime");
    const std::optional<rtl::TDateTime> end = StampOf(row, "EndTime");
    if (row.Bool("InProgress") || row.Bool("Closing") || !start || !end)
        return false;
    // The statistics keep each shift once, in one transaction with its
    // row: a row of this shift says the trade step was done.
    const std::int32_t relayId = row.IntOr("RelayID", 0);
    for (const auto& stored : shop->OpenRecordSet("SELECT start_dt FROM relays WHERE relay_id = ?",
                                                  {rtl::Variant(relayId)})
                                  .Rows)
        if (!stored.empty() && !stored[0].IsNull() &&
            std::fabs(rtl::VarToDouble(stored[0]) - start->Value()) * rtl::kMsecsPerDay < 1)
            return false;
    core::Logf("APP", "Смена %d закрыта, но не передана в торговую базу: передача завершается", {relayId});
    const auto step = [](const char* what, const std::function<void()>& run) {
        try {
            run();
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Закрытие смены: ") + what + ": " + e.what());
        }
    };
    // Only the slices of the shift itself: the warehouse may have made
    // others since.
    step("Срезы остатков за смену не удалены", [&] {
        data::tradedb::TShopStorageStatements statements(*shop);
        data::tradedb::TWareSliceUtils slices(statements);
        for (const auto& slice : shop->OpenRecordSet("SELECT code FROM wslices WHERE created_at > ? AND created_at <= ?",
                                                     {shop->Adapter().DateTimeValue(*start),
                                                      shop->Adapter().DateTimeValue(*end)})
                                     .Rows)
            slices.DeleteSlice(rtl::VarToInt(slice[0]));
    });
    // Only the statistics hold the opening up: the slices and the event
    // are logged when they fail, as at the close.
    try {
        AppendFbWareStatByRelay();
    } catch (const std::exception& e) {
        throw rtl::Exception(std::string("Статистика продаж товаров за смену не добавлена: ") + e.what());
    }
    step("Событие закрытия смены не передано складу", [shop] { shop->PostRelayClosedEvent(); });
    core::Logf("APP", "Смена %d передана в торговую базу", {relayId});
    return true;
}

void TStationServices::RunShiftBackup()
{
    const std::int32_t relayOrder = data_.Shift().relayOrder;
    try {
        // Never beside the background backup: both work in one folder.
        if (waitBackgroundBackup)
            waitBackgroundBackup();
        if (shiftBackupWindow && !IsUnattendedMode())
            shiftBackupWindow(relayOrder);
        else
            RunShiftBackupWithoutWindow(relayOrder);
    } catch (const std::exception& e) {
        const std::string text = std::string("Архивирование базы данных не выполнено: ") + e.what();
        core::Log("BACKUP", text);
        core::ShowError(text, "Ошибка");
    }
}

int TStationServices::RunShiftBackupWithoutWindow(std::int32_t relayOrder)
{
    TBackupLog log;
    log.programLog = [](const std::string& text) { core::Log("BACKUP", text); };
    int result = -1;
    try {
        data::TBackupSources sources;
        std::unique_ptr<db::TSqliteDeskConnection> own;
        sources.station = dynamic_cast<db::TSqliteDeskConnection*>(&connection_);
        if (!sources.station) {
            own = std::make_unique<db::TSqliteDeskConnection>(data::stationdb::StationDbPath(options_.dbDir), false);
            sources.station = own.get();
        }
        sources.dbFolder = options_.dbDir;
        sources.stationFolder = options_.installFolder;
        if (sources.stationFolder.empty())
            sources.stationFolder = core::RudPath();
        try {
            sources.tempFolder = core::RudTempDir();
        } catch (const std::exception&) {
            // No station folders resolved: the working folder goes into the
            // data folder rather than a temporary folder others share.
            sources.tempFolder = options_.dataDir;
        }
        sources.firebirdBackup = data::InstallationFirebirdBackup();
        if (data_.IsMainComputer())
            sources.frontBackup = data::FrontDbFileBackup(options_.dbDir);
        data::TDBBackupMaker maker(
            relayOrder, [&log](const std::string& table) { log.TableStarted(table); },
            [&log](const std::string& table, bool ok, const std::string& error, int) {
                log.TableEnded(table, ok, error);
            },
            [&log](const std::string& text, int kind) { log.Told(text, kind); }, false, sources);
        maker.Execute();
        result = maker.Result();
        log.Result(result);
    } catch (const std::exception& e) {
        log.Failed(e.what());
        if (eventLog_)
            eventLog_->LogInfo(log.Record());
        throw;
    }
    if (eventLog_)
        eventLog_->LogInfo(log.Record());
    return result;
}

TStationServices::TStationServices(TData& data, db::IDeskConnection& connection, TStationServicesOptions options)
    : data_(data), connection_(connection), options_(std::move(options)), adminMode_(options_.adminMode)
{
    options_.dataDir = WithSlash(options_.dataDir.empty() ? core::RudDataDir() : options_.dataDir);
    options_.dbDir = WithSlash(options_.dbDir.empty() ? core::RudDbDir() : options_.dbDir);
}

TStationServices::~TStationServices()
{
    End();
    // A start that failed after the log began never reached End's part.
    if (eventLog_)
        DropTraceEventLog(eventLog_.get());
}

void TStationServices::Start()
{
    if (started_)
        return;
    started_ = true;
    globals_ = std::make_unique<data::TWorkstationGlobals>(connection_, static_cast<std::uint8_t>(data_.Wsid()));
    // The program options are read by now.
    data::SetTableSyncEnabled(
        data::TableSyncNeeded(options_.dbDir, core::EnableNetworkMonitors(), WorkstationsListed(connection_)));
    devices::RegisterEcrDrivers();
    terminals::RegisterPaymentLoaders();
    RegisterClientFinanceClasses();
    ApplyClientKeySettings();
    core::ApplyTopUpKeySetting();
    core::InstallTableExpressions();
    // A loading point's records travel in the office exchange.
    if (data_.Forecourt().site.workplaceType == 8)
        depot::RegisterFwsClasses();
    try {
        StartShop();
        StartEventLog();
        StartWareStatistics();
        StartRegister();
        // A card terminal's driver reads the station database through the
        // plug-in host from its own thread as soon as the cards start: the
        // host is there before them, or the terminal's start may find none
        // and refuse with "Несовместимая версия АЗС".
        if (options_.loadPlugins)
            StartPluginHost();
        StartCards();
        if (options_.loadPlugins)
            StartPlugins();
        if (options_.frontDevices)
            StartFrontDevices();
        hooks_ = std::make_unique<THooks>(*this);
        data_.ShiftServices().hooks = hooks_.get();
        StartNotices();
        // The shift's state was loaded before the services ran: the client
        // balances follow now that the event log holds their debits.
        if (data_.clientFinanceFile.empty())
            data_.clientFinanceFile = options_.dbDir + kClientFinanceFileName;
        data_.LoadClientBalances();
        AdoptUnsettledJobs();
        // A close cut short after its shift was closed finishes its trade
        // step now, before an opening could empty the shift's sales.
        try {
            FinishInterruptedTradeClose();
        } catch (const std::exception& e) {
            const std::string text = std::string("Продажи товаров закрытой смены не переданы в торговую базу: ") +
                                     e.what();
            core::Log("APP", text);
            if (options_.warn)
                options_.warn(text, "Предупреждение");
            else
                core::ShowWarning(text, "Предупреждение");
        }
    } catch (...) {
        End();
        throw;
    }
}

void TStationServices::AdoptUnsettledJobs()
{
    // Only at the start of work: a pump already running a job keeps it.
    for (pumps::TPump* pump : data_.Forecourt().pumps.Items())
        if (pump->Job.JobId != 0 || pump->StartStage != 0 || pump->FinishStage != 0)
            return;
    try {
        if (auto records = eventLog_->Enumeration())
            station::AdoptUnsettledJobs(data_.Forecourt(), *records, static_cast<std::uint8_t>(data_.Wsid()),
                                        data_.IsMainComputer());
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Журнал событий не прочитан, незавершенные отпуски не восстановлены: ") + e.what());
    }
}

void TStationServices::StartEventLog()
{
    logView_ = std::make_unique<TStationLogView>(data_);
    data::TRudEventLogSettings settings;
    settings.wsid = static_cast<std::uint8_t>(data_.Wsid());
    settings.isMainComputer = data_.IsMainComputer();
    settings.dataDir = options_.dataDir;
    settings.dbDir = options_.dbDir;
    // Earlier warehouse versions wrote their records into the installation
    // folder; what they left there is still taken.
    settings.installDir = options_.installFolder;
    if (settings.installDir.empty()) {
        try {
            settings.installDir = core::RudPath();
        } catch (const std::exception&) {
            // The folders not resolved (a tool's run): the data folder only.
        }
    }
    data::TEventLogServices services;
    services.stationData = logView_.get();
    services.forecourt = &data_.Forecourt();
    if (shop_ && shop_->IsInitialized())
        services.shopStorage = shopPorts_.get();
    eventLog_ = std::make_unique<data::TRudEventLog>(settings, services);
    // A secondary workstation's records go to the main workstation, which
    // keeps the station's files; opening them here would only find them
    // held by the main workstation.
    if (settings.isMainComputer && !eventLog_->Open())
        core::Log("APP", "Журнал событий станции не открыт");
    // Every run of the main workstation begins in its files with what the
    // office reads a station's state from.
    if (settings.isMainComputer) {
        try {
            eventLog_->LogProgramInfo();
            eventLog_->LogLoadedProcesses();
            eventLog_->LogRudState();
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Сведения о запуске не записаны в журнал событий: ") + e.what());
        }
    }
    data_.Forecourt().services.eventLog = eventLog_.get();
    // The traces of this run's exceptions go into it too.
    SetTraceEventLog(eventLog_.get());
}

void TStationServices::BindOfficeStream()
{
    if (!eventLog_ || !data_.IsMainComputer())
        return;
    try {
        eventLog_->BindOfficeStreamToShift();
    } catch (const std::exception& e) {
        // The stream keeps its records; the next shift's opening or close
        // packs them.
        core::Log("APP", std::string("Поток событий для офиса не привязан к смене: ") + e.what());
    }
}

void TStationServices::StartShop()
{
    data::TShopServices shopServices;
    shopServices.couponEcrSection = [this](std::int32_t id) {
        const auto rows = connection_.Query("SELECT \"EcrSection\" FROM \"Coupons\" WHERE \"ID\" = ?", {rtl::Variant(id)});
        return rows.Rows.empty() ? rtl::Variant::Null() : rows.Rows[0][0];
    };
    shopServices.showError = [](const std::string& text, const std::string& caption) {
        core::ShowError(text, caption);
    };
    // A non-cash sale's receipt carries its prices unless its payment type
    // is registered at zero price.
    shopServices.nonCashSaleGoesToEcr = [this](std::int32_t paymentType) {
        return !data_.PaymentRules().IsNonFiscalPaymentType(paymentType, -1);
    };
    // The station's version of a dictionary, for the line an office package
    // installing it writes; the column is one of the storage's own names.
    shopServices.stationVersion = [this](const std::string& column) {
        try {
            const auto rows = connection_.Query("SELECT \"" + column + "\" FROM \"versions\"");
            return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
        } catch (const std::exception& e) {
            // Only a log line reads it: a column this database lacks is 0.
            core::Log("CI", std::string("Версия справочника не прочитана: ") + e.what());
            return 0;
        }
    };
    shop_ = std::make_unique<data::TShopStorage>(
        [this] { return std::make_unique<data::TDeskShopStorageAdapter>(connection_); }, options_.firebirdShop,
        shopServices);
    shopPorts_ = std::make_unique<TShopPorts>(*shop_, data_.Wsid());
    wareOperationsPort_ = std::make_unique<data::TWareOperationsPort>(*shop_);
    auto warn = options_.warn ? options_.warn : [](const std::string& text, const std::string& caption) {
        core::ShowWarning(text, caption);
    };
    // Without an installation folder there are no Firebird settings.
    bool firebird = false;
    try {
        firebird = core::FirebirdParamsIniExists();
    } catch (const std::exception&) {
    }
    if (!StartShopStorage(*shop_, GetAppMode(), firebird, warn))
        return;
    // The other workstations, the local store among them, hear of every
    // change of the main workstation's wares.
    if (data_.IsMainComputer())
        shop_->AddChangeListener([&data = data_](data::TShopStorage&) { data.NotifyWaresUpdated(); });
    data_.Notices().wareLocks = shopPorts_.get();
    CardRequests().Context().shop = shopPorts_.get();
    wareOperations_ = wareOperationsPort_.get();
}

// The shop's sales of each closed shift go into the trade database's
// statistics (shifts, sale intervals, their details): the warehouse's best
// sellers, group sales and closed shifts' sales read them from there. Only a
// shop on the trade database has them; the main workstation writes them.
void TStationServices::StartWareStatistics()
{
    if (!shop_ || !shop_->IsInitialized() || !shop_->UsesFB())
        return;
    TFbWareStatServices services;
    // Called as the shift closes: its row holds the end already, the module's
    // fields only once the close is through.
    services.shift = [this] {
        TWareStatShift shift;
        const db::TDeskRows rows = connection_.Query(
            "SELECT \"StartTime\", \"EndTime\", \"RelayID\", \"RelayOrder\", \"FirstOpID\", \"SecondOpID\", "
            "\"ThirdOpID\" FROM \"Relay\" WHERE \"WSID\" = ?",
            {rtl::Variant(data_.Wsid())});
        if (rows.Rows.empty())
            return shift;
        const TRowView r(rows, 0);
        shift.start = StampOf(r, "StartTime").value_or(rtl::TDateTime());
        shift.end = StampOf(r, "EndTime").value_or(data_.ShiftServices().Clock().Now());
        shift.relayId = r.IntOr("RelayID", 0);
        shift.relayOrder = r.IntOr("RelayOrder", 0);
        shift.operatorIds[0] = r.IntOr("FirstOpID", 0);
        shift.operatorIds[1] = r.IntOr("SecondOpID", 0);
        shift.operatorIds[2] = r.IntOr("ThirdOpID", 0);
        return shift;
    };
    services.events = [this]() -> std::unique_ptr<data::TEventStreamEnumeration> {
        return eventLog_ ? eventLog_->Enumeration() : nullptr;
    };
    services.showError = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    services.paymentTypeName = [this](std::int32_t code) {
        std::string text;
        if (!data_.GetPaymentTypeName(code, false, text))
            text = std::to_string(code);
        return text;
    };
    services.showWaresByNds = [] { return core::ShowWaresByNDSInReport(); };
    services.isMainComputer = [this] { return data_.IsMainComputer(); };
    wareStat_ = &InstallDmFbWareStat(*shop_, std::move(services));
}

void TStationServices::StopWareStatistics()
{
    if (wareStat_ && DmFbWareStat() == wareStat_)
        ReleaseDmFbWareStat();
    wareStat_ = nullptr;
}

void TStationServices::StopShop()
{
    wareOperations_ = nullptr;
    if (!shopPorts_)
        return;
    if (data_.Notices().wareLocks == shopPorts_.get())
        data_.Notices().wareLocks = nullptr;
    if (CardRequests().Context().shop == shopPorts_.get())
        CardRequests().Context().shop = nullptr;
}

namespace {

// The register's question on its own thread: the terminals are read once at
// the cards' start and not changed while the register runs.
class TEcrCardPayments final : public devices::ITermPaymentTypes {
public:
    explicit TEcrCardPayments(TData& data) : data_(data) {}
    bool IsTermPaymentType(std::int32_t terminal, std::int32_t paymentId) override
    {
        return data_.PaymentRules().IsTermPaymentType(paymentId, terminal);
    }

private:
    TData& data_;
};

}  // namespace

void TStationServices::StartRegister()
{
    ecrStopped_ = false;
    const TEcrSettings settings = ReadEcrSettings(*logView_, data_.Wsid());
    if (settings.kind == 0)
        return;
    const auto config = logView_->Query("SELECT \"OrganizationName\", \"Name\" FROM \"afscfg\"");
    devices::TEcrServices services;
    services.database = &connection_;
    services.eventLog = eventLog_.get();
    services.wsid = data_.Wsid();
    services.dataDir = options_.dataDir;
    if (!config.empty()) {
        services.organizationName = Text(config.front(), "OrganizationName");
        services.stationName = Text(config.front(), "Name");
    }
    // The register's failures are exceptions of the station's journal, its
    // start's included.
    services.onError = [this](const std::string& text) {
        core::Log("ECR", text);
        devices::LogEcrMessage(FrontContext(), text);
    };
    // The self-service terminal is the register's cashier there; the
    // terminal's own settings name it once they are read.
    services.appMode = GetAppMode();
    services.isUnattended = [] { return IsUnattendedMode(); };
    services.defaultCreditSection = data_.Settings().defaultCreditEcrSection;
    services.initDemoEcr = core::HasParamStr("InitDemoEcr");
    if (!ecrCards_)
        ecrCards_ = std::make_unique<TEcrCardPayments>(data_);
    services.cards = ecrCards_.get();
    // The demo register's totals rebuilt from the shift's sales count a kind
    // the station registers at zero price as nothing, as its receipts did.
    services.isNonFiscalPaymentType = [this](std::int32_t paymentType) {
        return data_.PaymentRules().IsNonFiscalPaymentType(paymentType, -1);
    };
    if (shop_ && shop_->IsInitialized())
        services.shop = shopPorts_.get();
    // A long wait for the register shows on the shared wait message of the
    // forecourt's notices (the main window's while it exists).
    services.showWaitMessage = [this](const std::string& text) {
        pumps::NoticesOf(data_.Forecourt().services).ShowWaitMessage(text);
    };
    ecr_ = std::make_unique<devices::TEcr>(std::move(services));
    ecr_->Start(1, settings.kind, settings.params, settings.channel, settings.port);
    if (!ecr_->IsPresent())
        core::Logf("APP", "Кассовый аппарат не подключен: %s", {ecr_->LastError()});
    data_.Forecourt().services.fiscal = ecr_.get();
    eventLog_->Services().ecr = ecr_.get();
    devices::EcrOperations().Ecr = ecr_.get();
    // The register's events go to the data module: return receipts stored,
    // the OFD queue status asked, a receipt printed (or given up) lets its
    // job go on and answers the card terminal that waits for it.
    ecr_->Events()->Subscribe(this, [this](const devices::TEcrEvent& event) { data_.HandleEcrEvent(event); });
}

void TStationServices::StartCards()
{
    // Driver libraries open the host's serial lines and multiplexer channels
    // through the plug-in host's port services, reached from their terminal
    // record; without it a terminal on a channel above COM3 cannot open.
    SetRudTermPluginHost(GetPluginCallbackTable());
    cardHostServices_ = std::make_unique<TStationCardHostServices>(data_, adminMode_);
    terminals::SetCardHostServices(cardHostServices_.get());
    drivers_ = std::make_unique<terminals::TCardReaderDriverManager>();
    // The driver libraries lie in "drivers" of the station folder, where
    // the start's administrator card check and the configurator find them
    // too; the terminals come from CardTerms.
    drivers_->SetConnection(&connection_);
    std::string stationFolder = options_.installFolder;
    if (stationFolder.empty()) {
        try {
            stationFolder = core::RudPath();
        } catch (const std::exception&) {
            // No station folders resolved (a tool's run): the built-in
            // drivers only.
        }
    }
    const std::string problems =
        drivers_->LoadDrivers(stationFolder.empty() ? std::string() : terminals::CardDriversFolder(stationFolder));
    drivers_->SetConnection(nullptr);
    if (!problems.empty())
        core::Log("APP", problems);
    terminals::SetCardDriverManager(drivers_.get());

    rtl::UiDispatcher& dispatcher = rtl::CurrentUiDispatcher();
    cards_ = std::make_unique<TCardReaderManager>(dispatcher);
    // Refunds without card queued before a start are completed (summary,
    // slips, return receipt) by the forecourt.
    cards_->SetForecourt(&data_.Forecourt());
    TCardManagerStart start;
    const auto config = logView_->Query("SELECT * FROM \"afscfg\"");
    if (!config.empty())
        start.settings = CardManagerSettingsFrom(config.front());
    start.wsId = data_.Wsid();
    ReadCardManagerTables(start, connection_);
    start.dbFolder = options_.dbDir;
    start.dataFolder = options_.dataDir;
    start.hostFolder = options_.dataDir;
    start.relayId = db::StationRelayId(connection_);
    start.eventFiles = {eventLog_->PrevEventsName(), eventLog_->EventsName()};
    // The host table the drivers call back through, bound before the
    // workers start; the built-in drivers' schema port and the sale bonus
    // settlement are the card requests.
    stationDb_ = std::make_unique<data::TDeskDbAdapter>(connection_);
    TCardHostStationParts parts;
    parts.ecr = [this]() -> devices::TEcr* { return ecrStopped_ ? nullptr : ecr_.get(); };
    parts.shop = [] { return CardRequests().Context().shop; };
    parts.shopStorage = [this]() -> data::TShopStorage* { return shop_.get(); };
    cardHost_ = std::make_unique<TDataCardHostStation>(data_, std::move(parts));
    externalOrders_ = std::make_unique<TForecourtExternalOrders>(data_);
    SetExternalOrderForecourt(externalOrders_.get());
    TCardHostBinding host;
    host.manager = cards_.get();
    host.dispatcher = &dispatcher;
    host.stationDb = stationDb_.get();
    host.eventLog = eventLog_.get();
    host.station = cardHost_.get();
    BindCardHost(host);
    CardRequests().Context().settings.disallowPartialBonusSale = start.settings.DisallowPartialBonusSale;
    CardRequests().Context().settings.askBonusesPaidAmount = start.settings.AskBonusesPaidAmount;
    // Bonuses on fuel for a card holder (always on the payment terminal).
    CardRequests().Context().fuelBonusOption = [this] {
        return (data_.Forecourt().config.bonusParams & 1) != 0 || GetAppMode() == kAppModePaymentTerminal;
    };
    // Bonuses stay pending until the sale is done when they are charged
    // before the fuelling, on the card-operations terminal, or while a pump
    // of the point has lost its link (the fuelling's end is not known yet).
    CardRequests().Context().enableBonusBeforeOutput = core::EnableBonusBeforeOutput();
    CardRequests().Context().cardTerminalWorkplace = GetAppMode() == kAppModeCardTerminal;
    CardRequests().Context().pumpWaitsForCard = [this](std::int32_t fuelingPoint) {
        pumps::TFuelingPoint* point = data_.Forecourt().fuelingPoints.Find(fuelingPoint);
        if (!point) return false;
        for (const pumps::TPump* pump : point->AllPumps())
            if (pump->GetCtlState() == pumps::psLinkLoss) return true;
        return false;
    };
    // The bonus record names the tank only when one tank alone holds the
    // product.
    CardRequests().Context().tankOfProduct = [this](std::int32_t productCode) {
        std::int32_t tankNo = -1;
        for (pumps::TTank* tank : data_.Forecourt().tanks.Items()) {
            if (tank->GetProductCode() != productCode) continue;
            if (tankNo != -1) return -1;
            tankNo = tank->TankNo;
        }
        return tankNo;
    };
    InstallCardRequestPorts();
    cards_->Init(eventLog_.get(), start);
    eventLog_->Services().cardReaders = cards_.get();
    data_.Forecourt().services.cards = cards_.get();
    TCardMenuHooks menuHooks;
    menuHooks.confirm = [](const std::string& q) { return core::WarnConfirm(q, "Подтвердите"); };
    menuHooks.error = [](const std::string& t) { core::ShowError(t, "Ошибка"); };
    menuHooks.shiftOpen = [this] { return data_.IsRelayInProgress(); };
    cardMenu_ = std::make_unique<TCardManagerMenu>(*cards_, connection_, data_.Wsid(), dispatcher, std::move(menuHooks));
    SetCardTerminalMenu(cardMenu_.get());
    SubscribeCardEvents(dispatcher);
}

void TStationServices::SubscribeCardEvents(rtl::UiDispatcher& dispatcher)
{
    // The outcome of a card transaction settles whoever waits for it (the
    // data module offers it to the pumps); terminals that come and go
    // change the list and get the prices.
    rtl::UiPublisher& publisher = dispatcher.Publisher();
    cardEvents_.push_back(publisher.Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
        const auto* result = std::any_cast<TCardTranResultEvent>(&m.data);
        if (!result)
            return;
        TCrmEvent event;
        event.kind = TCrmEvent::Kind::TranResult;
        event.result.id = result->TranID;
        event.result.result = result->ResultCode;
        event.result.success = result->ResultCode == NR_CT_OK;
        event.result.errorText = result->ErrorText;
        event.result.terminalName = cards_ ? cards_->GetTermName(result->TermID) : std::string();
        data_.HandleCrmEvent(event);
    }));
    for (const auto& [code, kind] : {std::pair{kMsgCardTerminalAdded, TCrmEvent::Kind::TermAdded},
                                     std::pair{kMsgCardTerminalRemoved, TCrmEvent::Kind::TermRemoved}})
        cardEvents_.push_back(publisher.Subscribe(code, [this, kind = kind](const rtl::UiMessage& m) {
            const auto* terminal = std::any_cast<std::int32_t>(&m.data);
            if (!terminal)
                return;
            TCrmEvent event;
            event.kind = kind;
            event.terminal = *terminal;
            data_.HandleCrmEvent(event);
        }));
}

void TStationServices::StartPluginHost()
{
    pluginStation_ = std::make_unique<TPluginStation>(data_, eventLog_.get());
    pluginStation_->activePumpId = options_.activePumpId;
    if (data_.IsMainComputer())
        pluginStation_->SetFrontDbFile(options_.dbDir + data::kFrontDbFileName);
    SetPluginHostStation(pluginStation_.get());
}

void TStationServices::StartPlugins()
{
    TRudPluginManager& plugins = PluginManager();
    TPluginSinks sinks;
    sinks.log = [](const std::string& text) { core::Log("PLUGMAN", text); };
    sinks.eventInfo = [this](const std::string& text) {
        if (eventLog_)
            eventLog_->LogInfo(text);
    };
    sinks.errorBox = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    plugins.SetSinks(std::move(sinks));
    TPluginLoadContext context;
    context.installFolder = options_.installFolder.empty() ? core::RudPath() : options_.installFolder;
    context.shiftOpen = data_.IsRelayInProgress();
    context.workstation = data_.Wsid();
    context.adminMode = options_.adminMode;
    context.databaseFolder = options_.dbDir;
    context.host = GetPluginCallbackTable();
    plugins.LoadPlugins(context);
    plugins.LogLoadedPlugins();
    eventLog_->Services().plugins = &plugins;
    pluginDiscounts_ = std::make_unique<TPluginDiscounts>(plugins);
    data_.Forecourt().services.plugins = pluginDiscounts_.get();
}

void TStationServices::StartFrontDevices()
{
    pumps::TForecourt& fc = data_.Forecourt();
    fc.services.priceDisplays = &devices::FrontDevices().priceDisplays;
    frontStarted_ = true;
    devices::StartFrontDevices(FrontContext());
    if (std::shared_ptr<devices::TCCD> controller = devices::FrontDevices().forecourtController) {
        valves_ = std::make_unique<TStationValves>(std::move(controller));
        fc.services.valves = valves_.get();
    }
}

devices::TFrontDeviceContext TStationServices::FrontContext()
{
    devices::TFrontDeviceContext c;
    c.db = &connection_;
    c.wsid = data_.Wsid();
    c.mainComputer = data_.IsMainComputer();
    c.appMode = GetAppMode();
    c.activity = [](const std::string& text) {
        if (!text.empty())
            core::Log("APP", text);
    };
    c.showError = [](const std::string& message, const std::string& caption) { core::ShowError(message, caption); };
    data::TRudEventLog* log = eventLog_.get();
    c.exceptionRecord = [log](const std::string& text) {
        if (log)
            log->LogException(text, "");
    };
    c.infoRecord = [log](const std::string& text) {
        if (log)
            log->LogInfo(text);
    };
    c.products = [this] {
        std::vector<devices::TProductPrice> list;
        for (pumps::TProductState* p : data_.Forecourt().products.Items())
            list.push_back({p->Code32(), p->ProductName, p->GetPrice()});
        return list;
    };
    c.syncPumpPrices = [this] { data_.Forecourt().RefreshPriceDisplays(); };
    c.startBarcodeReader = [this] { StartBarcodeReader(); };
    c.stopBarcodeReader = [this](devices::IStopWaitForm&) { StopBarcodeReader(); };
    c.startTankAutomation = [this] { StartTankAutomation(); };
    c.startLevelMeters = [this] { StartLevelMeters(); };
    c.stopLevelMeters = [this](devices::IStopWaitForm&) { StopLevelMeters(); };
    c.stopTankAutomation = [this](devices::IStopWaitForm&) { StopTankAutomation(); };
    c.tankChannels = [this] {
        std::vector<std::int32_t> channels;
        // The tank's own channel and the one that switches its inlet valve.
        for (pumps::TTank* tank : data_.Forecourt().tanks.Items()) {
            channels.push_back(tank->CCDChannelNo);
            channels.push_back(tank->SwitchChannelNumber);
        }
        return channels;
    };
    return c;
}

void TStationServices::StartBarcodeReader()
{
    const std::int32_t wsid = data_.IsMainComputer() ? 0 : data_.Wsid();
    const db::TDeskRows rows = connection_.Query(
        "SELECT \"SBCRPort\", \"SBCRChannel\", \"SBCRParams\" FROM \"Devices\" WHERE \"WSID\" = " +
        std::to_string(wsid));
    if (rows.Rows.empty() || rows.Rows[0][0].IsNull())
        return;
    const auto& row = rows.Rows[0];
    const std::int32_t port = rtl::VarToInt(row[0]);
    const std::int32_t channel = row[1].IsNull() ? 0 : rtl::VarToInt(row[1]);
    const std::string params = row[2].IsNull() ? std::string() : rtl::VarToStr(row[2]);
    StopBarcodeReader();
    auto reader = std::make_unique<core::TSerialBarCodeReader>();
    // The reader's driver owns the port from here, also when it fails to open.
    reader->Init(serial::CreateDriverComPort(port, channel).release(), port, true, params);
    reader->SetOnBarCode([this](const std::string& code) { BarcodeRead(code); });
    // The barcode input queues the code onto the main thread itself, so the
    // reader never waits for a busy window.
    reader->SetHandOver([](const std::function<void()>& call) { call(); });
    reader->Start();
    barcodeReader_ = std::move(reader);
    core::Log("APP", "Считыватель штрих-кода запущен на порту " + std::to_string(port));
}

void TStationServices::StopBarcodeReader()
{
    if (!barcodeReader_)
        return;
    barcodeReader_->Stop();
    barcodeReader_.reset();
}

void TStationServices::SetBarcodeInput(TBarcodeInput* input)
{
    std::lock_guard<std::mutex> guard(barcodeLock_);
    barcodeInput_ = input;
}

void TStationServices::BarcodeRead(const std::string& code)
{
    std::lock_guard<std::mutex> guard(barcodeLock_);
    if (barcodeInput_)
        barcodeInput_->QueueBarcode(code);
    else
        core::Log("APP", "Штрих-код со считывателя пропущен: окно программы ещё не открыто");
}

void TStationServices::StartTankAutomation()
{
    auto settings = std::make_unique<devices::TPAData>();
    const std::string file = devices::GetPASettingsFileName();
    if (!settings->Load(file))
        core::Log("APP", "Нет настроек автоматики резервуаров: " + file);
    auto automation = std::make_unique<devices::TPACore>();
    automation->Build(*settings);
    // Alerts acknowledged and valves moved are the station's events.
    if (eventLog_)
        automation->SetApplicationHandler(devices::EventLogApplicationHandler(*eventLog_));
    automation->Start();
    paData_ = std::move(settings);
    paCore_ = std::move(automation);
}

void TStationServices::StartLevelMeters()
{
    if (!levelMeters_)
        levelMeters_ = std::make_unique<TStationLevelMeters>();
    TStationLevelMeters::TContext c;
    c.db = &connection_;
    c.forecourt = &data_.Forecourt();
    c.mainComputer = data_.IsMainComputer();
    c.reportError = [this](const std::string& text, const std::exception& e) {
        devices::ReportDeviceInitError(FrontContext(), text, e);
    };
    levelMeters_->Start(c);
    levelMetersRunning_ = true;
}

void TStationServices::StopLevelMeters()
{
    if (!LevelMetersRunning())
        return;
    levelMetersRunning_ = false;
    levelMeters_->Stop();
}

void TStationServices::StopTankAutomation()
{
    if (!paCore_)
        return;
    if (tankAutomationStopping)
        tankAutomationStopping();
    paCore_.reset();
    paData_.reset();
}

void TStationServices::StartNotices()
{
    TNoticeSinkParts parts;
    parts.cards = [this] { return cards_.get(); };
    parts.priceSign = [this]() -> devices::TStellaThread* {
        return frontStarted_ ? devices::FrontDevices().stella.get() : nullptr;
    };
    parts.shop = [this] { return shop_.get(); };
    parts.eventLog = [this]() -> data::TShopEventLog* { return eventLog_.get(); };
    notices_ = std::make_unique<TStationNoticeSink>(data_, std::move(parts));
    notices_->Install();
}

void TStationServices::StopNotices() { notices_.reset(); }

void TStationServices::UnloadPlugins()
{
    if (!pluginStation_)
        return;
    if (eventLog_ && eventLog_->Services().plugins == &PluginManager())
        eventLog_->Services().plugins = nullptr;
    pumps::TForecourtServices& fc = data_.Forecourt().services;
    if (pluginDiscounts_ && fc.plugins == pluginDiscounts_.get())
        fc.plugins = nullptr;
    pluginDiscounts_.reset();
    PluginManager().UnloadPlugins();
    SetPluginHostStation(nullptr);
    pluginStation_.reset();
}

void TStationServices::StopRegister()
{
    if (!ecr_ || ecrStopped_)
        return;
    ecrStopped_ = true;
    ecr_->Events()->Unsubscribe(this);
    pumps::TForecourtServices& fc = data_.Forecourt().services;
    if (fc.fiscal == ecr_.get())
        fc.fiscal = nullptr;
    if (devices::EcrOperations().Ecr == ecr_.get())
        devices::EcrOperations().Ecr = nullptr;
    if (eventLog_)
        eventLog_->Services().ecr = nullptr;
    ecr_->Stop();
}

bool TStationServices::WaitRegister(std::int32_t ms)
{
    if (!ecr_)
        return true;
    StopRegister();
    if (!ecr_->WaitForThread(ms))
        return false;
    ecr_.reset();
    return true;
}

void TStationServices::ShutdownCards()
{
    if (!cards_)
        return;
    if (&CardTerminalMenu() == cardMenu_.get())
        SetCardTerminalMenu(nullptr);
    cardMenu_.reset();
    for (rtl::UiPublisher::SubscriptionId id : cardEvents_)
        rtl::CurrentUiDispatcher().Publisher().Unsubscribe(id);
    cardEvents_.clear();
    pumps::TForecourtServices& fc = data_.Forecourt().services;
    if (fc.cards == cards_.get())
        fc.cards = nullptr;
    if (eventLog_)
        eventLog_->Services().cardReaders = nullptr;
    cards_->Shutdown();
    // The workers are gone: nothing calls the host table any more.
    UnbindCardHost();
    if (&ExternalOrderForecourt() == externalOrders_.get())
        SetExternalOrderForecourt(nullptr);
    CardRequests().Context().fuelBonusOption = nullptr;
    CardRequests().Context().pumpWaitsForCard = nullptr;
    CardRequests().Context().tankOfProduct = nullptr;
    cards_.reset();
    if (&terminals::CardHostServices() == cardHostServices_.get())
        terminals::SetCardHostServices(nullptr);
    cardHostServices_.reset();
    externalOrders_.reset();
    cardHost_.reset();
    stationDb_.reset();
    if (drivers_) {
        if (terminals::CardDriverManager() == drivers_.get())
            terminals::SetCardDriverManager(nullptr);
        drivers_.reset();
    }
}

void TStationServices::StopFrontDevices()
{
    if (!frontStarted_)
        return;
    frontStarted_ = false;
    pumps::TForecourtServices& fc = data_.Forecourt().services;
    if (valves_ && fc.valves == valves_.get())
        fc.valves = nullptr;
    valves_.reset();
    devices::StopFrontDevices(FrontContext(), nullptr);
    if (fc.priceDisplays == &devices::FrontDevices().priceDisplays)
        fc.priceDisplays = nullptr;
}

TDataTimerServices TStationServices::TimerServices()
{
    TDataTimerServices services;
    // A configuration package that changed the measurement times.
    services.reload = [this](TReloadItem item) {
        if (item == TReloadItem::MeasureSchedule && notices_)
            notices_->LoadMeasureSchedule();
    };
    // An installed package's mask reaches the plug-ins, the card terminals'
    // delayed additions and the register, whatever the tables reloaded.
    services.configInstalled = [this](std::uint64_t mask) {
        if (PluginsLoaded())
            PluginManager().OnConfigInstalled(static_cast<std::int32_t>(mask));
        if (cards_)
            cards_->ReloadDelayedAdds(static_cast<std::int32_t>(mask));
        if (ecr_)
            ecr_->ConfigChanged(static_cast<std::uint32_t>(mask));
    };
    services.pollTerminals = [this] {
        if (cards_)
            cards_->PollTerminals();
        // The plug-ins' periodic function shares the one-second tick.
        if (PluginsLoaded())
            PluginManager().PeriodicFunction();
    };
    return services;
}

void TStationServices::End()
{
    if (!started_)
        return;
    started_ = false;
    StopNotices();
    if (data_.ShiftServices().hooks == hooks_.get())
        data_.ShiftServices().hooks = nullptr;
    hooks_.reset();
    StopWareStatistics();
    UnloadPlugins();
    ShutdownCards();
    if (ecr_ && !WaitRegister(10000)) {
        core::Log("APP", "Поток кассового аппарата не завершился");
        // Still running: it keeps the object and all it reaches.
        (void)ecr_.release();
        (void)ecrCards_.release();
    }
    StopFrontDevices();
    if (eventLog_) {
        pumps::TForecourtServices& fc = data_.Forecourt().services;
        if (fc.eventLog == eventLog_.get())
            fc.eventLog = nullptr;
        DropTraceEventLog(eventLog_.get());
        eventLog_->Close();
        eventLog_.reset();
    }
    // The storage itself lives as long as this object: a register thread
    // that did not end still reaches its ports.
    StopShop();
    logView_.reset();
    globals_.reset();
}

}  // namespace station
