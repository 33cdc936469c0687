/*
 * Reads and changes the station database's maintenance data through the dbx adapter, and keeps the
 * link schedule file in step with the schedule in memory. No state is held between calls: the name
 * tables are constants built on first use, and each function that needs the database runs its own
 * query or statement. Results go back as rows, texts or failed table names and nothing is shown
 * here. The caller therefore has to put the question from ClassifyPrefixKey to the user before it
 * calls StoreBarcodePrefix.
 */
#include "configurator/app/maintenance_logic.h"

#include <cstdio>

#include "core/base/convert/utils_text.h"
#include "core/base/runtime/log.h"
#include "core/base/time/time_schedule.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

// The field strings are looked up as column names of "versions", so they must match the database
// exactly, while the names are display text only.
const std::vector<TDictionaryDef>& DictionaryDefs()
{
    static const std::vector<TDictionaryDef> defs = {
        {"Операторы", "OperatorsVer"},
        {"Талоны", "CouponsVer"},
        {"Ведомости", "AccountsVer"},
        {"Поставщики", "ProvidersVer"},
        {"Стоп-лист", "CardBlackListVer"},
        {"Калибровочные таблицы", "CalTablesVer"},
        {"Товары", "WareTableVer"},
        {"Водители бензовозов", "FDrvVer"},
        {"Бензовозы", "TankTrucksVer"},
        {"Скидки", "ProdDscVer"},
        {"Торговые объекты", "TrobjsVer"},
        {"Выданные талоны", "GivenCouponsVer"},
        {"Параметры резервуаров", "TankParamsVer"},
        {"График инвентаризации НП", "FuelInvSchedVer"},
        {"Лимиты счетов", "ActLimitsVer"},
        {"Отложенные пополнения карт", "DelayedCardAddVer"},
        {"Отложенные пополнения бонусов", "DelayedBonusAddVer"},
        {"Нефтепродукты", "ProdTableVer"},
        {"Возвраты по ТСА", "SSTRepaidVer"},
    };
    return defs;
}

std::vector<TDictionaryVersion> ReadDictionaryVersions()
{
    std::vector<TDictionaryVersion> rows;
    auto rs = dbx::OpenRecordSet("select * from versions");
    // Without a row there is nothing to show, so the result is empty rather than a list of zeros.
    if (rs->GetRowCount() == 0)
        return rows;
    for (const TDictionaryDef& d : DictionaryDefs()) {
        TDictionaryVersion v{d.name, d.field, 0};
        // A column an older database lacks reads as a list never received.
        if (rs->FieldIndex(d.field, false) >= 0) {
            const rtl::Variant value = rs->GetRowFieldByIndexOrName(0, rtl::Variant(std::string(d.field)));
            // Null and empty are tested before the conversion, so the 0 set at construction stays.
            if (!value.IsNull() && !value.IsEmpty())
                v.value = rtl::VarToInt(value);
        }
        rows.push_back(std::move(v));
    }
    return rows;
}

// An empty result means the version may be zeroed. The field name is compared exactly, including
// case.
std::string ZeroVersionRefusal(const std::string& field)
{
    return field == "DeletedItemsVer" ? "Версию этого справочника обнулять нельзя" : std::string();
}

// The names are pasted unquoted into the delete statement, so each one must be a plain table
// identifier.
const std::vector<const char*>& DesktopShopTables()
{
    static const std::vector<const char*> tables = {
        "ALT_GROUPS",         "ALT_GROUPS_MAPPING", "BARCODES",           "BILLSHISTORY",
        "BILLSHISTORYITEMS",  "CAFECLIENTS",        "CAFEWAITERS",        "CAFEWAREPROPS",
        "CARDPAYEDWARECHECKS", "DELETEDWARES",      "DISHES",             "CAFE_MODIFIERS",
        "HALLTABLES",         "INGREDIENTS",        "PROPSFORWARES",      "SHOPCONFIG",
        "SHOPPTYPES",         "TRADECONFIG",        "TRADEOBJS",          "WAREATTRS",
        "WARECHECKS",         "WARECOMINGS",        "WAREDISCOUNTGROUPS", "WAREDISCOUNTS",
        "WAREGROUPS",         "WAREMOVINGS",        "WAREOPS",            "WAREPROPS",
        "WARES",              "WARESELL",           "WARESINCOMINGS",     "WARESINMOVINGS",
        "WARESINOPS",         "WARESTAT",           "WARESTATBYRELAY",    "RELAY_SELL_DETAILS",
        "RELAY_SELL_INTERVALS", "WSLICE_ITEMS",     "WSLICE_PRICES",      "WSLICES",
    };
    return tables;
}

std::vector<std::string> DeleteUnusedWareData()
{
    std::vector<std::string> failed;
    for (const char* table : DesktopShopTables()) {
        // The try sits inside the loop and covers the existence test, the delete and the pack. A
        // table that was emptied but could not be packed therefore counts as failed too.
        try {
            if (!dbx::TableExists(table))
                continue;
            dbx::ExecSQL(std::string("delete from ") + table);
            // Deleting rows from a Paradox table leaves their space in the file; packing gives it
            // back.
            dbx::PackTable(table);
        } catch (const std::exception&) {
            core::Log(std::string("Ошибка при очистке товарной таблицы ") + table);
            failed.emplace_back(table);
        }
    }
    return failed;
}

// The code is validated before the list is searched, so a malformed number gets the barcode
// message even if the list holds it. Duplicates are found by exact text, and an empty result
// accepts the number.
std::string ServiceCardRefusal(const std::vector<std::string>& cards, const std::string& number)
{
    if (!core::utils::IsValidEAN8or13Code(number))
        return "Неправильный штрих-код";
    for (const std::string& c : cards)
        if (c == number)
            return "Такая карта уже есть в списке";
    return {};
}

// Code 36 gives "24h ($)", code 13 gives "0Dh", and -1, the value for no stored prefix, gives an
// empty text.
std::string BarcodePrefixText(std::int32_t code)
{
    if (code < 0 || code >= 256)
        return {};
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned>(code));
    std::string text = hex;
    // Control characters, DEL (127) and codes from 128 up have no printable ASCII form and stay as
    // bare hexadecimal.
    if (code >= 32 && code < 127)
        text += std::string(" (") + static_cast<char>(code) + ")";
    return text;
}

// Digits are tested first because they also satisfy the test for 32 and above. "7" yields an
// error, "$" yields a question showing "(24)", and Enter (13) leaves both texts empty.
TPrefixKey ClassifyPrefixKey(std::uint32_t code, const std::string& character)
{
    TPrefixKey key;
    if (code >= '0' && code <= '9') {
        key.error = "Получена цифра " + character + "\r\nЦифры нельзя использовать в качестве префикса";
    } else if (code >= 32) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
        key.question = "Действительно использовать символ " + character + " (" + hex + ") в качестве префикса?";
    }
    return key;
}

// There is no WHERE clause, so the code goes into every row of ShopConfig.
void StoreBarcodePrefix(std::int32_t code)
{
    dbx::ExecSQL("UPDATE ShopConfig SET barcode_prefix_char = " + std::to_string(code));
}

std::int32_t StoredBarcodePrefix()
{
    // The table is tested first so that a database without shop tables reads as having no prefix
    // instead of raising an SQL error.
    if (!dbx::TableExists("ShopConfig"))
        return -1;
    return dbx::SelectInt("select barcode_prefix_char from ShopConfig", -1);
}

std::string LinkSchedulePath(const std::string& dataFolder) { return os::JoinPath(dataFolder, kLinkScheduleFile); }

// An empty schedule is represented by the absence of the file. A missing file is already the
// wanted state, but a failed delete raises, since the old schedule would otherwise stay on disk.
void SaveLinkSchedule(const core::TTimeSchedule& schedule, const std::string& path)
{
    if (schedule.IsEmpty()) {
        if (os::FileExists(path) && !os::DeleteFile(path))
            throw rtl::Exception("Не удалось удалить файл " + path);
        return;
    }
    schedule.SaveToFile(path);
}

}  // namespace configurator
