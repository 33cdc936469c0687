/*
 * Answers the program's questions about wares, sections and sale locks by passing them to the one
 * shop storage, and brings that storage up at start. The disabled mark and the hot key exist for
 * the Firebird database only and get a neutral answer on the desktop tables; the sections and
 * locks first check that the storage is initialised.
 */
#include "station/shop/shop_ports.h"

#include "platform/rtl/variant_convert.h"

namespace station {

std::vector<std::int32_t> TShopPorts::FindWaresByBarcode(const std::string& barcode)
{
    std::vector<std::int32_t> wares;
    // The barcode is bound as a value, so a quote in it cannot alter the query. One barcode may
    // bring several wares.
    const db::TDeskRows rows =
        storage_.OpenRecordSet("SELECT WareCode FROM barCodes WHERE BarCode = ?", {rtl::Variant(barcode)});
    for (const auto& r : rows.Rows)
        if (!r[0].IsNull())
            wares.push_back(rtl::VarToInt(r[0]));
    return wares;
}

bool TShopPorts::WareDisabled(std::int32_t ware)
{
    if (!storage_.UsesFB())
        return false;
    const rtl::Variant v = storage_.SelectValue("SELECT is_disabled FROM Wares WHERE Code = ?", {rtl::Variant(ware)});
    return !v.IsNull() && !v.IsEmpty() && rtl::VarToInt(v) != 0;
}

std::int32_t TShopPorts::WareByHotKey(std::int32_t key)
{
    if (!storage_.UsesFB())
        return -1;
    // At most one row is read; a key without a ware gives -1, the same answer as on the desktop
    // tables.
    const rtl::Variant v = storage_.SelectValue(storage_.Adapter().FirstRows("SELECT Code FROM Wares WHERE HotKey = ?", 1),
                                                {rtl::Variant(key)});
    return v.IsNull() || v.IsEmpty() ? -1 : rtl::VarToInt(v);
}

std::vector<std::int32_t> TShopPorts::EcrSections()
{
    if (!storage_.IsInitialized())
        return {};
    // The two lists are joined as they come, so a section found in both appears twice.
    std::vector<std::int32_t> sections = storage_.GetGroupEcrSections();
    for (std::int32_t n : storage_.GetSoldEcrSections())
        sections.push_back(n);
    return sections;
}

bool TShopPorts::LockWareSells(std::int32_t wsid, std::uint8_t kind, std::string& holder, const std::string& reason)
{
    if (!storage_.IsInitialized()) {
        // Here holder carries the reason of the refusal, not the one who holds the lock.
        holder = "Модуль работы с товарами не проинициализирован";
        return false;
    }
    return storage_.LockWareSells(wsid, static_cast<std::int8_t>(kind), holder, reason);
}

bool TShopPorts::UnlockWareSells(std::int32_t wsid)
{
    return storage_.IsInitialized() && storage_.UnlockWareSells(wsid);
}

std::vector<data::TDataRow> TShopPorts::Query(std::string_view sql)
{
    const db::TDeskRows rows = storage_.OpenRecordSet(std::string(sql));
    std::vector<data::TDataRow> out;
    for (const auto& r : rows.Rows) {
        data::TDataRow row;
        // Stops at the shorter of the row and the column list, so neither index runs over.
        for (std::size_t i = 0; i < r.size() && i < rows.Columns.size(); ++i)
            row.Set(rows.Columns[i], r[i]);
        out.push_back(std::move(row));
    }
    return out;
}

bool StartShopStorage(data::TShopStorage& storage, std::uint8_t appMode, bool firebirdSettings,
                      const std::function<void(const std::string&, const std::string&)>& warn)
{
    // These modes answer false without a warning, since nothing has failed.
    if (appMode == 3 || appMode == 4)
        return false;
    std::string error;
    // Init takes the opposite flag: true asks for the desktop tables.
    if (storage.Init(!firebirdSettings, error))
        return true;
    if (warn)
        warn("Не удалось проинициализировать модуль работы с товарами\r\n" + error + "\r\nПоддержка магазина отключена",
             "Предупреждение");
    return false;
}

}  // namespace station
