/*
 * Hands the store's settings to the data layer's global state and logs the result, either directly
 * or through a start-up hook.
 */
#include "warehouse/documents/para_docs_setup.h"

#include "core/base/runtime/log.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"

namespace warehouse {

void SetupParaDocs(const TParaDocsSetup& setup, data::TShopStorage* storage)
{
    data::SetShopStorage(storage);
    data::SetMainStore(setup.MainStore);
    data::SetTradeObjectID(setup.TradeObjectId);
    data::SetEventLog(setup.EventLog);
    data::SetNumPrefix(setup.NumPrefix);
    data::SetNumSeparator(setup.NumSeparator);
    // Logged after the setters because the text renders its sample number through the data layer,
    // not from the prefix and separator in setup.
    core::Log("ParaDocs", ParaDocsSetupText(setup));
}

std::string ParaDocsSetupText(const TParaDocsSetup& setup)
{
    return std::string("Хранилище документов: ") + (setup.MainStore ? "главный склад" : "локальный склад") +
           ", объект " + std::to_string(setup.TradeObjectId) + ", номер первого документа «" + data::RenderDocNo(1) +
           "», события для офиса " + (setup.EventLog ? "пишутся" : "не пишутся");
}

void RegisterParaDocsSetup(TDataStartHooks& hooks)
{
    hooks.SetupParaDocs = [](const TParaDocsSetup& setup) {
        // The module is looked up when the hook runs, not when it is registered; without one the
        // storage set is null.
        TData* module = TData::Instance();
        SetupParaDocs(setup, module ? module->ShopStorage() : nullptr);
    };
}

}  // namespace warehouse
