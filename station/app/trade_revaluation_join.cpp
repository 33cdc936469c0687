#include "station/app/trade_revaluation_store.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/search_paths.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_database.h"
#include "data/modules/workstation_dbm.h"
#include "platform/rtl/text.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// The document kind of a revaluation in the received-document record.
constexpr std::int32_t kRevaluationDocType = 2;

}  // namespace

std::string TTradeRevaluationStore::ReadDocument(const std::string& path)
{
    read_.reset();
    read_ = data::LoadRevaluationDoc(path);
    return read_->docId;
}

void TTradeRevaluationStore::StoreDocument(const std::string& docId)
{
    if (!read_ || read_->docId != docId)
        throw rtl::Exception("Документ переоценки " + docId + " не был прочитан");
    data::TRevaluationDoc doc = std::move(*read_);
    read_.reset();
    trade_.Store(std::move(doc), shiftStart_ ? shiftStart_() : rtl::Now());
}

data::TRevaluationEvents RevaluationEventsOf(data::TShopEventLog* log)
{
    if (!log)
        return {};
    data::TRevaluationEvents events;
    events.received = [log](std::int64_t number) { log->LogDocReceived(number, kRevaluationDocType); };
    events.priceChange = [log](const data::TRevaluationDoc& doc) {
        const std::int64_t number = data::RevaluationDocNumber(doc.docId);
        data::TBeginWarePriceChangeRec begin;
        begin.did = number;
        begin.dt = doc.createdAt;
        begin.dno = doc.docNo;
        log->LogBeginWarePriceChange(begin);
        for (const data::TRevaluationLine& line : doc.lines) {
            data::TWarePriceChangeRec rec;
            rec.wc = line.wareCode;
            rec.oprc = line.oldPrice;
            rec.nprc = line.newPrice;
            rec.qty = line.quantity;
            log->LogWarePriceChange(rec);
        }
        log->LogEndWarePriceChange(number);
    };
    return events;
}

std::unique_ptr<data::TibcDatabase> OpenTradeDatabase(const std::string& path)
{
    const std::string file = rtl::text::Trim(path);
    if (data::IsNetworkDatabasePath(file))
        throw rtl::Exception("Сетевые пути к БД не поддерживаются. Укажите локальный для сервера БД путь к файлу. "
                             "Неправильный путь: " + file);
    auto db = std::make_unique<data::TibcDatabase>();
    db->ConnectParams().SetPath(data::SharedDatabasePath(file));
    db->ConnectParams().SetCharacterSet("WIN1251");
    data::ApplyFirebirdLogin(*db, data::ReadInstallationFirebirdSettings());
    db->Open();
    return db;
}

TJoinedRevaluations::~TJoinedRevaluations()
{
    // The join and the store use the trade part, which uses the database.
    join.reset();
    store.reset();
    trade.reset();
    db.reset();
}

std::unique_ptr<TJoinedRevaluations> JoinTradeRevaluations(TData& data, data::TShopEventLog* log,
                                                           TRevaluationJoinHooks hooks)
{
    if (!data.IsMainComputer() || !core::ShopSupport())
        return nullptr;
    std::string path;
    try {
        path = core::GetFirebirdDBParams(false);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Переоценки не подключены: ") + e.what());
        return nullptr;
    }
    if (path.empty())
        return nullptr;
    auto joined = std::make_unique<TJoinedRevaluations>();
    try {
        joined->db = OpenTradeDatabase(path);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Переоценки не подключены: база данных магазина не открыта: ") + e.what());
        return nullptr;
    }
    joined->trade = std::make_unique<data::TTradeRevaluations>(*joined->db, RevaluationEventsOf(log));
    TData* station = &data;
    joined->store = std::make_unique<TTradeRevaluationStore>(
        *joined->trade, [station] { return station->Shift().startTime.value_or(rtl::Now()); });
    TRevaluationPorts ports;
    ports.store = joined->store.get();
    ports.shiftOpen = [station] { return station->IsRelayInProgress(); };
    data::TTradeRevaluations* trade = joined->trade.get();
    ports.install = [trade] { return trade->InstallDue(); };
    ports.checkTimer = std::move(hooks.checkTimer);
    ports.pricesChanged = std::move(hooks.pricesChanged);
    ports.queue = std::move(hooks.queue);
    ports.atShiftStartOnly = [] { return core::RevaluateAtRelayStartOnly(); };
    std::string inbound;
    if (core::AutoAcceptRevaluations()) {
        inbound = core::UserInboundDirName();
        if (inbound.empty())
            inbound = core::RudPath() + "inbox/usr";
    }
    joined->join = std::make_unique<TRevaluationJoin>(std::move(ports), inbound);
    return joined;
}

}  // namespace station
