/*
 * Connects the reservation and cashless expenditure windows to the main program and builds the
 * environments they work with. Registration stores callbacks, not finished environments, so
 * options, client lists and the main store flag are read afresh whenever a callback is invoked.
 * Both environment builders share the client reader and the barcode picker, and they leave the
 * service callbacks unset when the context has no data services. Each stored callback keeps its
 * own copy of the context, so the objects the context points to must live until unregistration
 * replaces those callbacks with empty ones.
 */
#include "warehouse/editors/ui/reserve_cashless_entries.h"

#include "core/base/runtime/log.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/db/sqlite_desk_connection.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/editors/ui/cashless_form.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/editors/ui/reservation_forms.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/menu_entries.h"

namespace warehouse::editors {

namespace {

// One number serves three registries: the document viewer, the journal deleter and the barcode
// picker. Registration and unregistration must use the same value, or an entry would stay behind.
constexpr int kCashlessJournalKind = 11;
constexpr int kReservingBarcodeKind = 15;

// The column name becomes part of the SQL text, so pass a literal, as both callers do. A missing
// storage and a failed query both give an empty variant, without a log line.
rtl::Variant ReserveConfigValue(const char* column)
{
    data::TShopStorage* s = data::ShopStorageOrNull();
    if (!s) return {};
    try {
        return s->SelectValue(std::string("select ") + column + " from TradeConfig");
    } catch (const std::exception&) {
        return {};
    }
}

// The station database's clients (buyers or the own firm); none without
// the data module or when the table cannot be read (logged).
std::vector<TClientRow> ProgramClients(const TProgramMenuContext& context, bool ourFirm, bool positiveOnly)
{
    if (!context.data) return {};
    try {
        return ReadClients(context.data->Dbm().AFSDB(), ourFirm, positiveOnly);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Не удалось прочитать клиентов: ") + e.what());
        return {};
    }
}

std::function<std::int32_t(const std::string&)> BarcodePicker(int kind)
{
    return [kind](const std::string& barcode) {
        std::int32_t ware = -1;
        // The picker call needs a place for the multiplier, but only the ware code is handed on; a
        // refused pick gives -1.
        double multiplier = 1;
        return PickMultBarcodeWare(barcode, ware, multiplier, kind, false) ? ware : -1;
    };
}

}  // namespace

TReservationEnv ProgramReservationEnv(const TProgramMenuContext& context)
{
    TReservationEnv env;
    env.allowNegativeReserving = AllowNegativeReserving();
    // Without the data module the station counts as not being the main store.
    env.mainStore = context.data && context.data->IsMainStore();
    env.clients = ProgramClients(context, false, true);
    env.pickMultiBarcodeWare = BarcodePicker(kReservingBarcodeKind);
    if (TDataServices* services = context.services) {
        // The service pointer is captured and asked at the moment of the call, so a shift opened
        // or closed while the window is up is noticed.
        env.relayInProgress = [services] { return services->RelayInProgress(); };
        env.inClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
        env.findWareByBarcode = [services](const std::string& barcode) {
            const TBarcodeWare w = services->FindWareByBarCodeCheckMulti(barcode);
            return std::make_pair(w.Code, w.Several);
        };
    }
    return env;
}

TCashlessEnv ProgramCashlessEnv(const TProgramMenuContext& context)
{
    // The options are re-read before the getters below run, so keep this block first. A failed
    // reading is only logged, and the window still gets its environment.
    if (data::TShopStorage* s = data::ShopStorageOrNull()) {
        try {
            LoadSkladarOptions(s->Adapter());
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Не удалось перечитать настройки склада: ") + e.what());
        }
    }
    TCashlessEnv env;
    env.vatUsage = VatUsage();
    env.perWareVat = EnableWareWithDiffVATInOneDoc();
    env.allowZeroPrice = AllowCashlessExpenditureByZeroPrice();
    env.useNDS = data::BoolOf(ReserveConfigValue("useNDS"));
    env.defNDS = data::DoubleOf(ReserveConfigValue("defNDS"));
    env.mainStore = context.data && context.data->IsMainStore();
    env.buyers = ProgramClients(context, false, false);
    env.ownFirm = ProgramClients(context, true, false);
    // The callback only makes the offer: the question decides on re-posting, and without the
    // documents room the main window's banner is told instead.
    env.reorganizeOnConfirm = [] { OfferReposting(); };
    env.pickMultiBarcodeWare = BarcodePicker(kCashlessJournalKind);
    if (TDataServices* services = context.services) {
        env.relayInProgress = [services] { return services->RelayInProgress(); };
        env.inClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
        env.shiftStart = [services] {
            const TStationRelay relay = ReadStationRelay(services->Dbm());
            // A zero time means that no shift record exists.
            return relay.Exists ? relay.StartTime : rtl::TDateTime(0.0);
        };
        env.findWareByBarcode = [services](const std::string& barcode) {
            const TBarcodeWare w = services->FindWareByBarCodeCheckMulti(barcode);
            return std::make_pair(w.Code, w.Several);
        };
    }
    return env;
}

void RegisterReserveCashlessEntries(const TProgramMenuContext& context)
{
    SetReservationEnvSource([context] { return ProgramReservationEnv(context); });
    SetReservationClientsSource([context] {
        std::vector<TClientRow> all = ProgramClients(context, false, false);
        // The own firm's rows follow the buyers', so the journal's list holds both.
        for (TClientRow& c : ProgramClients(context, true, false)) all.push_back(std::move(c));
        return all;
    });
    SetCashlessEnvSource([context] { return ProgramCashlessEnv(context); });
    RegisterMenuEntry(TMenuItemId::Reserving, [] { ShowReservingWaresForm(-1, false); });
    RegisterMenuEntry(TMenuItemId::JournalReserving, [] { ShowReservingWaresJournalDocs(); });
    RegisterMenuEntry(TMenuItemId::CashlessExpenditure, [] { ShowCashlessExpenditureForm(-1, false); });
    // The first callback opens the document read-only and always answers true; the second passes
    // on the editor's own answer.
    RegisterDocumentViewer(kCashlessJournalKind,
                           {[](std::int32_t code) {
                                ShowCashlessExpenditureForm(code, true);
                                return true;
                            },
                            [](std::int32_t code) { return EditCashlessExpenditure(code); }});
    RegisterJournalDeleter(kCashlessJournalKind, [](std::int32_t code) { return DeleteCashlessExpenditureAsked(code); });
}

// Mirrors the registration key by key; an entry added there needs its empty counterpart here, or
// its callback would keep using the context.
void UnregisterReserveCashlessEntries()
{
    SetReservationEnvSource({});
    SetReservationClientsSource({});
    SetCashlessEnvSource({});
    RegisterMenuEntry(TMenuItemId::Reserving, {});
    RegisterMenuEntry(TMenuItemId::JournalReserving, {});
    RegisterMenuEntry(TMenuItemId::CashlessExpenditure, {});
    RegisterDocumentViewer(kCashlessJournalKind, {});
    RegisterJournalDeleter(kCashlessJournalKind, {});
}

}  // namespace warehouse::editors
