// The stock room's ware motion window and current shift's sales journal as
// the rooms beside it open them, over the program's data module.
#include <memory>

#include "core/base/runtime/message_dialogs.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/trade_statements.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/stock/motion_remainder.h"
#include "warehouse/stock/report_trade_sources.h"
#include "warehouse/stock/ui/sell_journal_form.h"
#include "warehouse/stock/ui/stock_windows.h"
#include "warehouse/stock/ui/ware_motion_form.h"

namespace warehouse {

namespace {

// The motion's services over one set of trade statements, which outlive
// the window.
TWareMotionServices MotionServicesOf(const TProgramMenuContext& context, data::tradedb::ITradeStatements& statements,
                                     IWareMotionData& data, IStockWindows& windows)
{
    TTradeSourceHooks hooks;
    // The hook keeps the services pointer and asks it on each call, with null counting as no shift
    // in progress. The main store flag below is read just once, when the services are built.
    TDataServices* services = context.services;
    hooks.relayInProgress = [services] { return services && services->RelayInProgress(); };
    const bool mainStore = context.data && context.data->IsMainStore();
    TWareMotionServices s;
    s.data = &data;
    // Each call makes its own source and sequence. The statements are captured by reference, so
    // they must outlive every sequence handed out.
    s.sequenceClass = [&statements, hooks, mainStore](const TMotionWare& ware, std::int32_t, rtl::TDateTime start,
                                                      rtl::TDateTime end, data::TCustomMemTable* table) {
        auto source = std::make_shared<TTradeMotionSource>(statements, hooks);
        auto sequence = std::make_shared<TMotionSequence>(*source, StockMotionRemainders(ware), ware, mainStore,
                                                          start, end, table);
        // The result is a second shared_ptr to the same object whose deleter frees nothing through
        // its argument; it holds the owning pointers and drops them in order. Once the locals here
        // are gone, those are the last owners. Leaving it to the lambda's destruction would not
        // guarantee the order, and reset needs the lambda to be mutable.
        TMotionSequence* raw = sequence.get();
        // The sequence goes before the source it reads through.
        return std::shared_ptr<TMotionSequence>(raw, [sequence, source](TMotionSequence*) mutable {
            sequence.reset();
            source.reset();
        });
    };
    // Opens the journal through the same windows object that started the motion, held by
    // reference.
    s.openers.showCurrentRelaySell = [&windows](std::int32_t checkId) { windows.ShowCurrentRelaySell(checkId); };
    s.openers.message = [](const std::string& text) { core::ShowInfo(text, ""); };
    s.showError = [](const std::string& text) { core::ShowError(text, ""); };
    return s;
}

}  // namespace

bool TQtStockWindows::ShowWareMotion(std::int32_t wareCode)
{
    if (!context_.data || !context_.data->ShopStorage()) return false;
    // The statements and data live on this stack frame and the services only refer to them, so
    // RunWareMotion must not return while its window still uses them. The data is declared second
    // and so is destroyed first.
    data::tradedb::TShopStorageStatements statements(*context_.data->ShopStorage());
    TTradeWareMotionData data(statements);
    RunWareMotion(MotionServicesOf(context_, statements, data, *this), wareCode,
                  context_.owner ? context_.owner() : nullptr);
    return true;
}

bool TQtStockWindows::ShowWareMotionWithoutPeriodSelect(std::int32_t wareCode, rtl::TDateTime analysisBegin,
                                                        rtl::TDateTime analysisEnd)
{
    // Code 0 is refused along with missing data, before any statement object is made. The caller
    // supplies the period, which goes straight to the analysis.
    if (wareCode == 0 || !context_.data || !context_.data->ShopStorage()) return false;
    data::tradedb::TShopStorageStatements statements(*context_.data->ShopStorage());
    TTradeWareMotionData data(statements);
    RunWareMotionAnalysis(MotionServicesOf(context_, statements, data, *this), wareCode, analysisBegin, analysisEnd,
                          context_.owner ? context_.owner() : nullptr);
    return true;
}

bool TQtStockWindows::ShowCurrentRelaySell(std::int32_t checkId)
{
    if (!context_.data || !context_.data->ShopStorage()) return false;
    data::tradedb::TShopStorageStatements statements(*context_.data->ShopStorage());
    TTradeSellJournalSource source(statements);
    TDataServices* services = context_.services;
    // Payment names are looked up by id as the journal asks for them; without services each name
    // is an empty string.
    RunCurrentRelaySell(
        source, [services](std::int32_t id) { return services ? services->GetPaymentName(id) : std::string(); },
        checkId, context_.owner ? context_.owner() : nullptr);
    return true;
}

}  // namespace warehouse
