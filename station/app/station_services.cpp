#include "station/app/station_services.h"

#include <any>

#include "core/base/money/fiscal_defs.h"
#include "core/base/runtime/log.h"
#include "core/base/system/install_folders.h"
#include "core/expr/table_expression.h"
#include "data/db/relay_state.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/pump.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_operations.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/payment.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/exceptions.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/client_finance.h"
#include "station/data/station_data.h"
#include "station/data/station_log_view.h"

namespace station {

namespace {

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

// The shift unit's calls that belong to the services: the card manager
// hears of every shift opened and closed on this workstation.
class TStationServices::THooks final : public IShiftHooks {
public:
    explicit THooks(TStationServices& owner) : owner_(owner) {}
    void CardReadersShiftStarted(bool mainComputer, std::int32_t, rtl::TDateTime) override
    {
        if (!owner_.cards_)
            return;
        const db::TRelay shift = db::TRelay::Load(owner_.connection_, owner_.data_.Wsid());
        owner_.cards_->ShiftOpened(mainComputer, db::StationRelayId(owner_.connection_), shift);
    }
    void CardReadersShiftEnded(std::int32_t, rtl::TDateTime, rtl::TDateTime) override
    {
        if (owner_.cards_)
            owner_.cards_->ShiftClosed(db::TRelay::Load(owner_.connection_, owner_.data_.Wsid()));
    }

private:
    TStationServices& owner_;
};

TStationServices::TStationServices(TData& data, db::IDeskConnection& connection, TStationServicesOptions options)
    : data_(data), connection_(connection), options_(std::move(options))
{
    options_.dataDir = WithSlash(options_.dataDir.empty() ? core::RudDataDir() : options_.dataDir);
    options_.dbDir = WithSlash(options_.dbDir.empty() ? core::RudDbDir() : options_.dbDir);
}

TStationServices::~TStationServices() { End(); }

void TStationServices::Start()
{
    if (started_)
        return;
    started_ = true;
    devices::RegisterEcrDrivers();
    terminals::RegisterPaymentLoaders();
    RegisterClientFinanceClasses();
    core::InstallTableExpressions();
    try {
        StartEventLog();
        StartRegister();
        StartCards();
        hooks_ = std::make_unique<THooks>(*this);
        data_.ShiftServices().hooks = hooks_.get();
    } catch (...) {
        End();
        throw;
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
    data::TEventLogServices services;
    services.stationData = logView_.get();
    services.forecourt = &data_.Forecourt();
    eventLog_ = std::make_unique<data::TRudEventLog>(settings, services);
    if (!eventLog_->Open())
        core::Log("APP", "Журнал событий станции не открыт");
    data_.Forecourt().services.eventLog = eventLog_.get();
}

void TStationServices::StartRegister()
{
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
    services.onError = [](const std::string& text) { core::Log("ECR", text); };
    ecr_ = std::make_unique<devices::TEcr>(std::move(services));
    ecr_->Start(1, settings.kind, settings.params, settings.channel, settings.port);
    if (!ecr_->IsPresent())
        core::Logf("APP", "Кассовый аппарат не подключен: %s", {ecr_->LastError()});
    data_.Forecourt().services.fiscal = ecr_.get();
    eventLog_->Services().ecr = ecr_.get();
    devices::EcrOperations().Ecr = ecr_.get();
    // A receipt printed (or given up) for a job lets that job go on.
    ecr_->Events()->Subscribe(this, [this](const devices::TEcrEvent& event) {
        std::int32_t tid = 0;
        bool printed = false;
        std::int32_t numbers[4] = {};
        if (!devices::ReceiptEventForPumps(event, tid, printed, numbers))
            return;
        for (pumps::TPump* pump : data_.Forecourt().pumps.Items())
            pump->OnReceiptEvent(tid, printed, numbers);
    });
}

void TStationServices::StartCards()
{
    drivers_ = std::make_unique<terminals::TCardReaderDriverManager>();
    db::TDeskTable terms(connection_);
    terms.TableName = "CardTerms";
    terms.Open();
    const std::string problems = drivers_->Load(terminals::ReadCardTerms(terms), options_.dataDir);
    terms.Close();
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
    cards_->Init(eventLog_.get(), start);
    eventLog_->Services().cardReaders = cards_.get();
    data_.Forecourt().services.cards = cards_.get();
    // The outcome of a card transaction settles the job that waits for it.
    cardResults_ = dispatcher.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
        const auto* result = std::any_cast<TCardTranResultEvent>(&m.data);
        if (!result)
            return;
        for (pumps::TPump* pump : data_.Forecourt().pumps.Items()) {
            bool cardNotPresented = false;
            if (pump->OnTransactionResult(result->TranID, result->ResultCode, cardNotPresented))
                break;
        }
    });
}

TDataTimerServices TStationServices::TimerServices()
{
    TDataTimerServices services;
    services.pollTerminals = [this] {
        if (cards_)
            cards_->PollTerminals();
    };
    return services;
}

void TStationServices::End()
{
    if (!started_)
        return;
    started_ = false;
    pumps::TForecourtServices& fc = data_.Forecourt().services;
    if (data_.ShiftServices().hooks == hooks_.get())
        data_.ShiftServices().hooks = nullptr;
    hooks_.reset();

    if (cards_) {
        if (cardResults_ != 0)
            rtl::CurrentUiDispatcher().Publisher().Unsubscribe(cardResults_);
        cardResults_ = 0;
        if (fc.cards == cards_.get())
            fc.cards = nullptr;
        if (eventLog_)
            eventLog_->Services().cardReaders = nullptr;
        cards_->Shutdown();
        cards_.reset();
    }
    if (drivers_) {
        if (terminals::CardDriverManager() == drivers_.get())
            terminals::SetCardDriverManager(nullptr);
        drivers_.reset();
    }

    if (ecr_) {
        ecr_->Events()->Unsubscribe(this);
        if (fc.fiscal == ecr_.get())
            fc.fiscal = nullptr;
        if (devices::EcrOperations().Ecr == ecr_.get())
            devices::EcrOperations().Ecr = nullptr;
        if (eventLog_)
            eventLog_->Services().ecr = nullptr;
        ecr_->Stop();
        if (!ecr_->WaitForThread(10000))
            core::Log("APP", "Поток кассового аппарата не завершился");
        ecr_.reset();
    }

    if (eventLog_) {
        if (fc.eventLog == eventLog_.get())
            fc.eventLog = nullptr;
        eventLog_->Close();
        eventLog_.reset();
    }
    logView_.reset();
}

}  // namespace station
