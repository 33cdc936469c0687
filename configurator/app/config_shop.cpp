/*
 * Opens the shop storage and empties its operational data when the database is initialised. Both
 * public operations work on a TShopStorage that the caller owns, and clearing does nothing until
 * opening has succeeded. The clearing resets counters and stock first, then deletes table by
 * table, and clears the prices last. Errors of the counter reset are dropped and those of a single
 * table are logged, while errors of the two updates of wares reach the caller.
 */
#include "configurator/app/config_shop.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace configurator {
namespace {

constexpr const char* kShopClearTag = "APP";

// The exception's class without its namespace ("ESqliteError"), for the
// log line of a table that could not be emptied.
std::string ClassNameOf(const std::exception& e)
{
    int status = 0;
    // The demangled text is allocated with malloc, so it is copied into name before being freed.
    // If demangling fails, the raw type name is used.
    char* full = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && full ? full : typeid(e).name();
    std::free(full);
    const std::size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

void OpenConfigShopStorage(data::TShopStorage& shop, bool firebirdSettings)
{
    std::string error;
    // Init takes the flag in the opposite sense, so firebirdSettings is inverted here.
    if (!shop.Init(!firebirdSettings, error))
        throw rtl::Exception(error);
}

std::vector<std::string> ShopTablesToClear(bool firebird)
{
    std::vector<std::string> tables{"ShopBillPositions", "ShopBills",      "relay_sell_details", "relay_sell_intervals",
                                    "relays",            "WareSell",       "WareChecks",         "WaresInComings",
                                    "WaresInMovings",    "WaresInOps",     "WareComings",        "WareMovings",
                                    "WareOps",           "WareStatByRelay", "DeletedWares",      "WareStat"};
    // The Firebird tables come after the common sixteen, so these are emptied first.
    if (firebird)
        tables.insert(tables.end(), {"WSLICE_ITEMS", "WSLICE_PRICES", "WSlices", "BILLSHISTORYITEMS", "BILLSHISTORY",
                                     "CARDPAYEDWARECHECKS", "DSC_WARE_SELL", "WARECHECK_STAT"});
    return tables;
}

void ClearShopStorageTables(data::TShopStorage& shop, const std::function<void()>& processMessages)
{
    if (!shop.IsInitialized())
        return;
    // Counters of a store that keeps none (the station's tables) are no loss.
    try {
        shop.ExecSQL("update TradeConfig set LastComingCode=0, LastMovingCode=0, LastOpCode=0");
    } catch (const std::exception&) {
    }
    shop.ExecSQL("update wares set amount=0, initialremainder=0, income=0, discard=0, mainqty=0, newprice=null");
    for (const std::string& table : ShopTablesToClear(shop.UsesFB())) {
        // The try block stands inside the loop, so a failed table costs one log line and the next
        // one is still emptied.
        try {
            shop.ExecSQL("DELETE FROM " + table);
        } catch (const std::exception& e) {
            core::Log(kShopClearTag, rtl::Format("Исключительная ситуация при очистке таблицы %s: (%s) %s",
                                        {table, ClassNameOf(e), std::string(e.what())}));
        }
        if (processMessages)
            processMessages();
    }
    shop.ExecSQL("UPDATE wares SET price = NULL");
}

}  // namespace configurator
