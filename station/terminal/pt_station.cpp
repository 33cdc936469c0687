/*
 * Connects the self-service terminal to the running station: small ports forward the terminal's
 * calls to the fiscal register and the card manager, and TPtStationMoney assembles the cash path.
 * Its constructor opens the store, then the bill acceptor, then the money object, and last hooks
 * that object into the application, the pumps' notices and the register's events; the destructor
 * takes the hooks out before it frees what they point to. The adapters keep references or raw
 * pointers to objects they do not own, so the data module, the application and the services must
 * outlive them. A store, acceptor or configuration row that cannot be read is logged and leaves
 * the terminal running with less.
 */
#include "station/terminal/pt_station.h"

#include <cmath>
#include <cstdio>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "data/events/rud_event_log.h"
#include "data/modules/pt_store.h"
#include "data/modules/workstation_dbm.h"
#include "devices/pumps/forecourt.h"
#include "devices/station/cash/bill_acceptor.h"
#include "devices/station/cash/bill_acceptor_emulator.h"
#include "devices/station/fiscal/device_diagnostics.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/shared/card_transaction.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_reader_manager.h"
#include "core/base/time/monotime.h"
#include "station/app/exit_logic.h"
#include "station/app/power_events.h"
#include "station/app/power_monitor.h"
#include "station/app/station_services.h"
#include "station/data/station_data.h"

namespace station::terminal {

// The returned function holds references to data and app, so both must outlive it. CanExit
// receives callbacks instead of values, so the pumps and the inserted cash are read when an exit
// is asked for, not when the guard is made.
std::function<bool()> PtExitGuard(TData& data, const TPtApp& app, std::function<int()> connectedWorkstations)
{
    return [&data, &app, connected = std::move(connectedWorkstations)] {
        TExitChecks checks;
        // Copied, not moved: the guard can be asked again after a refusal and still needs its own
        // callback then.
        checks.connectedWorkstations = connected;
        checks.anyPumpBusy = [&data] { return data.AnyPumpBusy(); };
        checks.billAcceptorAmount = [&app] { return app.InsertedCash().Raw(); };
        std::string message;
        if (CanExit(checks, message))
            return true;
        core::Log("APP", message);
        core::ShowWarning(message, "Предупреждение");
        return false;
    };
}


// ---- register ----

bool TPtEcrPort::IsPresent() { return ecr_ && ecr_->IsPresent(); }
bool TPtEcrPort::IsReady() { return ecr_ && ecr_->IsReady(); }
// Tests bit 20 of the capability mask alone, so other bits set beside it do not change the answer.
// Without a register the answer is false, as in the two checks above.
bool TPtEcrPort::HasZReportBuffer() { return ecr_ && (ecr_->GetCapabilities() & 0x100000) != 0; }
void TPtEcrPort::PrintZReportsFromBuffer()
{
    if (ecr_) ecr_->PrintZReportsFromBuffer();
}

// -1 stands for "no register"; otherwise the register's own result is passed on unchanged.
std::int32_t TPtEcrPort::RegisterFuelSaleRec(const pumps::TFuelReceipt& receipt)
{
    return ecr_ ? ecr_->RegisterFuelSale(receipt) : -1;
}

// ---- cards ----

TPtCardsPort::~TPtCardsPort() = default;

bool TPtCardsPort::InitPending() { return !cards_.AllTermsInitialised(); }

std::int32_t TPtCardsPort::LoyaltyTerminal() { return cards_.FirstTermWithDriverFlags(0x1000, 0x20); }

std::vector<TPtCardPayment> TPtCardsPort::PaymentsAll()
{
    TCardPayments list;
    cards_.GetCardPayments(83, -1, list, false);
    std::vector<TPtCardPayment> out;
    for (const TCardPayment& p : list) out.push_back({p.Kind, p.TermId, p.PaymentId});
    return out;
}

bool TPtCardsPort::TermSupportsBonusCards(std::int32_t terminal) { return cards_.TermSupportsBonusCards(terminal); }

// Starts a query whose answer is picked up later by MaxBonusDoseOf with the returned id. The card
// manager gets the record by reference, which is why the record is kept here and not on the stack.
std::int32_t TPtCardsPort::QueryMaxBonusDose(std::int32_t terminal, std::int32_t productCode, double price)
{
    auto record = std::make_unique<terminals::TOpData>();
    record->ProductCode = productCode;
    record->Price = price;
    const std::int32_t id = cards_.QueryMaxDebitFuelLnr(terminal, *record);
    // Moving the unique_ptr into the map leaves the record at the same heap address, so the
    // reference given to the card manager stays valid.
    queries_[id] = std::move(record);
    return id;
}

// Reading consumes the query: the record is erased, so a second call with the same id gives 0, as
// does an id that was not queried here. Call it once the answer has arrived, since nothing here
// waits for it.
std::int32_t TPtCardsPort::MaxBonusDoseOf(std::int32_t tranId)
{
    auto it = queries_.find(tranId);
    if (it == queries_.end()) return 0;
    const std::int32_t ml = it->second->MaxDebitQty;
    queries_.erase(it);
    return ml;
}

void TPtCardsPort::ProductDiscount(std::int32_t terminal, std::int32_t productCode, std::uint8_t& kind, double& value)
{
    kind = 0;
    value = 0;
    // The outputs are zeroed again on failure because the query takes them by reference and may
    // have changed one before giving up. The caller thus sees either a full discount or kind 0
    // with value 0.
    if (!cards_.QueryProductDiscount(terminal, productCode, kind, value)) {
        kind = 0;
        value = 0;
    }
}

// ---- station ----

TPtStation ReadPtStation(TData& data, std::int32_t advanceCouponCode)
{
    TPtStation s;
    TData* d = &data;
    s.relayState = [d] { return d->GetRelayState(); };
    s.doseRoundType = static_cast<std::uint8_t>(data.GetDozeRoundType());
    s.bonusParams = data.Forecourt().config.bonusParams;
    // The two reads have separate try blocks, so a failed dose limit does not keep the coupon from
    // being looked up. A missing row, a null or an exception leaves the field as TPtStation
    // initialised it.
    try {
        const db::TDeskRows cfg = data.Connection().Query("SELECT \"MaxDozeDigits\" FROM \"afscfg\" LIMIT 1");
        // The column is in litres and the field in millilitres: a stored 999 becomes 999000.
        if (!cfg.Rows.empty() && !cfg.Rows[0].empty() && !cfg.Rows[0][0].IsNull())
            s.maxDoseMl = static_cast<std::int32_t>(rtl::VarToDouble(cfg.Rows[0][0]) * 1000);
    } catch (const std::exception& e) {
        core::Log("PT", std::string("Не прочитан MaxDozeDigits: ") + e.what());
    }
    try {
        s.advanceCouponExists =
            !data.Connection()
                 .Query("SELECT 1 FROM \"Coupons\" WHERE \"ID\" = ? LIMIT 1", {rtl::Variant(advanceCouponCode)})
                 .Rows.empty();
    } catch (const std::exception& e) {
        core::Log("PT", std::string("Талоны не прочитаны: ") + e.what());
    }
    return s;
}

// The flag is raised when the terminal handled the result and otherwise left as it came, so a
// message shown earlier is not forgotten.
void TPtCardResults::SelfService(const TTranResult& r, bool& messageShown)
{
    bool handled = false;
    app_.HandleBonusTranResult(r.id, r.result, r.errorText, handled);
    if (handled) messageShown = true;
}

// ---- the money path ----

bool TPtMoneyEcrPort::RegisterAdvance(rtl::Currency amount)
{
    if (!ecr_) return false;
    advanceTid_ = ecr_->RegisterAdvance(1, "Аванс терминала", 0, std::nullopt, amount, nullptr);
    return advanceTid_ != 0;
}

void TPtMoneyEcrPort::PrintNonFiscalDoc(const std::string& title, const std::vector<std::string>& lines)
{
    if (ecr_) ecr_->PrintNonFiscalDoc(title, 1, lines, false);
}

// Splits register events in two. Advance events are matched by id and reported whether they
// succeeded or failed; other events matter only when they carry a successfully printed receipt
// with lines, whose identity then goes to the job at that fuelling point.
void TPtMoneyEcrPort::OnEcrEvent(const devices::TEcrEvent& event, TPtMoney& money)
{
    const auto* printed = dynamic_cast<const devices::TEtnCheckPrinted*>(event.Data.get());
    if (event.Op == core::TEcrOperation::EcrOpRegAdvance) {
        if (advanceTid_ == 0 || event.Tid != advanceTid_) return;
        // Cleared before the money object is told, so that an advance registered from within that
        // call keeps its new id.
        advanceTid_ = 0;
        TReceiptIdentity id;
        // Success needs both a good event and the print data. The identity is filled from the data
        // even when the event failed, and stays default when there is no data.
        const bool success = devices::IsEcrEventSuccess(event) && printed;
        if (printed) id = {static_cast<std::uint64_t>(printed->FnNumber), printed->FiscalSign,
                           static_cast<std::uint32_t>(printed->FiscalDocNumber)};
        money.OnAdvanceRegistered(success, id);
        return;
    }
    if (!printed || !devices::IsEcrEventSuccess(event) || printed->Lines.empty()) return;
    // The first line decides the fuelling point for the whole receipt. Zero or a negative number
    // means the receipt belongs to no pump, and it is ignored.
    const std::int32_t fp = printed->Lines.front().PumpNumber;
    if (fp > 0)
        money.ReceiptPrinted(fp, {static_cast<std::uint64_t>(printed->FnNumber), printed->FiscalSign,
                                  static_cast<std::uint32_t>(printed->FiscalDocNumber)});
}

std::optional<std::uint64_t> PtReceiptKey() { return PtParams().ReceiptCodeKey; }

namespace {

// Reports failure as null instead of throwing, and the constructor then builds nothing further.
// Preparing the tables lies inside the same try, so a file that opens but cannot be prepared also
// counts as not opened.
data::TFrontDbPtr OpenStore(TData& data, const std::string& dbDir)
{
    try {
        if (data.IsMainComputer()) {
            data::TFrontDbPtr db = data::OpenLocalFrontDb(dbDir + data::kFrontDbFileName);
            data::InitLocalStoreDb(*db);
            return db;
        }
        // The port the main computer's server listens on, configured or not.
        return data::OpenRemoteFrontDb(core::MainComputerConnectHost(core::GetMainComputerName()),
                                       data::SqliteServerPortOf(data::DefaultDbmEnvironment()), data::kFrontDbFileName);
    } catch (const std::exception& e) {
        core::Log("PT", std::string("База данных терминала front.db3 не открыта, прием денег невозможен: ") + e.what());
        return nullptr;
    }
}

// Builds and starts the acceptor described by this workstation's row. Null covers no row, type 0
// or null, and a driver that threw while being made or started; the terminal then runs without
// banknotes.
std::unique_ptr<devices::TBillAcceptor> MakeAcceptor(TData& data)
{
    try {
        const db::TDeskRows row = data.Connection().Query(
            "SELECT \"BillAcceptorType\", \"BillAcceptorPort\", \"BillAcceptorChannel\", \"BillAcceptorParams\" "
            "FROM \"Devices\" WHERE \"WSID\" = ? LIMIT 1",
            {rtl::Variant(data.Wsid())});
        if (row.Rows.empty() || row.Rows[0].size() < 4) return nullptr;
        const auto& r = row.Rows[0];
        auto num = [](const rtl::Variant& v) { return v.IsNull() ? 0 : rtl::VarToInt(v); };
        const std::uint8_t kind = static_cast<std::uint8_t>(num(r[0]));
        if (kind == 0) return nullptr;
        // Must come before the acceptor is constructed, since the constructor is given just the
        // type number of its driver.
        devices::RegisterStationBillAcceptorDrivers();
        std::unique_ptr<devices::TBillAcceptor> acceptor;
        // Type 2 is the emulator and takes none of the port settings; other non-zero types get
        // port, channel and parameter string, with null read as 0 or as an empty string.
        if (kind == 2) acceptor = std::make_unique<devices::TBillAcceptorEmulator>();
        else
            acceptor = std::make_unique<devices::TBillAcceptor>(kind, 1, num(r[1]), num(r[2]),
                                                                r[3].IsNull() ? std::string() : rtl::VarToStr(r[3]));
        acceptor->Start();
        return acceptor;
    } catch (const std::exception& e) {
        core::Log("PT", std::string("Купюроприемник не запущен: ") + e.what());
        return nullptr;
    }
}

// Falls back to 0 when the row is missing, null or unreadable, so the money path still starts.
std::int32_t StationNumber(TData& data)
{
    try {
        const db::TDeskRows cfg = data.Connection().Query("SELECT \"RudID\" FROM \"afscfg\" LIMIT 1");
        if (!cfg.Rows.empty() && !cfg.Rows[0].empty() && !cfg.Rows[0][0].IsNull())
            return rtl::VarToInt(cfg.Rows[0][0]);
    } catch (const std::exception& e) {
        core::Log("PT", std::string("Не прочитан номер станции: ") + e.what());
    }
    return 0;
}

}  // namespace

TPtStationMoney::TPtStationMoney(TData& data, TStationServices& services, TPtApp& app, TPtAcceptorWaits waits,
                                 std::string dbDir)
    : data_(data), app_(app), ecrPort_(services.Ecr())
{
    // The file name is appended directly, so "/var/db" has to become "/var/db/". An empty folder
    // stays empty; adding a slash would point at the file system root.
    if (!dbDir.empty() && dbDir.back() != '/') dbDir += '/';
    store_ = OpenStore(data, dbDir);
    // From here on the pointers stay null and nothing has been hooked in. Recover, Poll and the
    // destructor check for this state.
    if (!store_) return;
    acceptor_ = MakeAcceptor(data);
    // The acceptor port and the money object need each other: the port is made first so that it
    // can go into the parts, and is bound to the money object once that exists.
    if (acceptor_) acceptorPort_ = std::make_unique<TPtAcceptorPort>(*acceptor_, std::move(waits));
    TPtMoneyParts m;
    m.app = &app;
    m.store = store_.get();
    m.wsid = data.Wsid();
    m.stationNumber = StationNumber(data);
    // The workstation number tells the terminals of one station apart; the
    // station number the stations of the network.
    m.installation = static_cast<std::uint32_t>(data.Wsid());
    m.minReturnDoseMl = data.Forecourt().config.minRetCheckDoze;
    m.receiptKey = PtReceiptKey();
    m.ecr = &ecrPort_;
    m.acceptor = acceptorPort_.get();
    data::TRudEventLog* log = &services.EventLog();
    m.logAdvance = [log](const data::TFuelAdvanceOperationRec& r) { log->LogFuelAdvanceOperation(r); };
    m.auditLog = [log](const std::string& text) { log->LogAuditInfo(text); };
    TData* d = &data;
    // Registers the drawer's content rounded to whole currency units, halves away from zero:
    // 1250.40 is registered as 1250 and 1250.50 as 1251.
    m.collectCash = [d] {
        const double cash = d->GetCashInDrawer().ToDouble();
        d->RegisterCashOperation(0, "", rtl::Currency::FromDouble(std::round(cash)));
    };
    m.ringBell = [] { std::fputc('\a', stderr); };
    money_ = std::make_unique<TPtMoney>(std::move(m));
    if (acceptorPort_) {
        acceptorPort_->Bind(*money_, app);
        app.SetBillAcceptor(acceptorPort_.get());
    }
    app.SetJobs(money_.get());
    // No operator closes a stopped job at a self-service terminal.
    data.Forecourt().site.unattendedMode = true;
    notices_ = std::make_unique<TPtJobNotices>(app, *money_);
    // The previous receiver is kept so that the destructor can put it back.
    previousNotices_ = data.Forecourt().services.notices;
    data.Forecourt().services.notices = notices_.get();
    TPtMoney* money = money_.get();
    TPtMoneyEcrPort* port = &ecrPort_;
    // Subscribed last, when everything the handler uses exists. It holds raw pointers to money_
    // and ecrPort_, and "this" is the key by which the destructor removes it.
    devices::SubscribeEcrEvents(this, [money, port](const devices::TEcrEvent& e) { port->OnEcrEvent(e, *money); });
}

TPtStationMoney::~TPtStationMoney()
{
    // Comes first because an event delivered after money_ is freed would reach a dangling pointer.
    if (devices::TEcrEvents* events = devices::EcrEvents()) events->Unsubscribe(this);
    // Each hook is withdrawn only if it is still ours; if someone has replaced it since, theirs
    // stays in place.
    if (notices_ && data_.Forecourt().services.notices == notices_.get())
        data_.Forecourt().services.notices = previousNotices_;
    if (acceptorPort_) acceptorPort_->Unbind();
    if (money_ && app_.Jobs() == money_.get()) app_.SetJobs(nullptr);
    if (acceptorPort_ && app_.BillAcceptor() == acceptorPort_.get()) app_.SetBillAcceptor(nullptr);
    // The port goes before the acceptor it was built on. The store is freed as a member after this
    // body, so the money object still has it while being destroyed.
    acceptorPort_.reset();
    acceptor_.reset();
    money_.reset();
}

// An exception is logged and stops here, so jobs that cannot be restored do not keep the terminal
// from starting.
void TPtStationMoney::Recover()
{
    if (!money_) return;
    try {
        money_->Recover();
    } catch (const std::exception& e) {
        core::Log("PT", std::string("Задания терминала не восстановлены: ") + e.what());
    }
}

void TPtStationMoney::Poll()
{
    if (money_) money_->Flush();
}

// ---- service ----

TPtStationService::TPtStationService(TData& data, devices::TEcr* ecr,
                                     std::function<devices::TBillAcceptor*()> acceptor, std::string waybillFolder)
    : data_(data), ecr_(ecr), acceptor_(std::move(acceptor)),
      deliveries_(logistics::TDeliveryServices{&data, nullptr, std::move(waybillFolder)})
{
}

void TPtStationService::SetProductPrice(std::int32_t productCode, double price)
{
    // The price goes as a bound value; rounded to the ten-thousandths the
    // station keeps.
    const double rounded = std::round(price * 10000.0) / 10000.0;
    data_.Connection().Exec("UPDATE \"ProdStat\" SET \"Price\" = ? WHERE \"ProductCode\" = ?",
                            {rtl::Variant(rounded), rtl::Variant(productCode)});
    // Has to follow the update, because it is the reload that brings the new price from the table
    // into the data module.
    data_.LoadProductPrices();
}

std::vector<std::string> TPtStationService::DiagnosticsLines()
{
    devices::TDeviceDiagnosticsList list;
    if (ecr_) ecr_->GetDiagnostics(list);
    // The acceptor is asked for on each call instead of being stored, and both an empty callback
    // and a null answer are allowed; the register's lines come first.
    if (devices::TBillAcceptor* a = acceptor_ ? acceptor_() : nullptr) a->AddDiagnostics(list);
    std::vector<std::string> lines;
    list.ToStrings(lines);
    return lines;
}

void TPtStationService::Tick()
{
    for (std::int32_t tank : deliveries_.Tanks())
        if (logistics::TFuelDeliveryData* d = deliveries_.Find(tank))
            if (d->TickerEnabled()) d->Tick();
}

// ---- power monitor ----

TPtPowerMonitor::TPtPowerMonitor(TPtApp& app, TStationServices& services, std::unique_ptr<TPowerMonitorBlock> block)
    : app_(app), services_(services), block_(std::move(block))
{
    TPowerEventHooks hooks;
    // The hook is built before power_ is assigned, but reads it through "this" when it fires. That
    // works because the object can be neither copied nor moved.
    hooks.temperatureUpdated = [this] {
        app_.CriticalTemperature(power_->TemperatureState(), core::monotime::Millis());
    };
    power_ = std::make_unique<TPowerEvents>(std::move(hooks));
    app_.SetPowerEvents(power_.get());
    services_.SetPowerEvents(power_.get());
}

// Both users drop their raw pointer before power_ is freed with the members.
TPtPowerMonitor::~TPtPowerMonitor()
{
    services_.SetPowerEvents(nullptr);
    app_.SetPowerEvents(nullptr);
}

void TPtPowerMonitor::Poll()
{
    if (!block_) return;
    for (const TMonitorNotice& n : block_->Poll()) {
        switch (n.message) {
        case TMonitorMessage::Power: power_->PowerStateMessage(n.first, static_cast<std::int32_t>(n.second)); break;
        case TMonitorMessage::Temperature:
            power_->TemperatureStateMessage(n.first, static_cast<std::int32_t>(n.second));
            break;
        case TMonitorMessage::Key: break;  // no employee keys at the terminal
        }
    }
}

}  // namespace station::terminal
