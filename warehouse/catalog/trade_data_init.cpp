/*
 * Clears a shop's trade history and starts its counters afresh, carrying the present quantities
 * and retail prices over as new documents if asked. RunTradeDataInit gets a confirmation and a
 * typed word first, then runs all the statements in one transaction, so a failure leaves the data
 * as it was. Inside it the order matters: counters are reset while the quantities still stand, the
 * old movements are deleted, and only then are the inventory count and the revaluation saved and
 * activated, since documents written earlier would be deleted with the rest.
 */
#include "warehouse/catalog/trade_data_init.h"

#include <cmath>

#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "platform/rtl/currency.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/documents/para_ops.h"

namespace warehouse {
namespace {

using catalog_values::Int;
using catalog_values::Number;

// A TDateTime counts in days, so two seconds are 2/86400 of one.
constexpr double kTwoSeconds = 2.0 / 86400.0;

// The busy cursor for the scope, whatever way it is left.
class TInitBusy {
public:
    explicit TInitBusy(const std::function<void(bool)>& busy) : busy_(busy)
    {
        if (busy_)
            busy_(true);
    }
    ~TInitBusy()
    {
        if (busy_)
            busy_(false);
    }
    // A copy would call busy(false) a second time when it is destroyed.
    TInitBusy(const TInitBusy&) = delete;
    TInitBusy& operator=(const TInitBusy&) = delete;

private:
    // Only a reference is kept, so the function must outlive this object; a temporary passed to
    // the constructor would leave it dangling.
    const std::function<void(bool)>& busy_;
};

// Expects an open transaction and leaves commit and rollback to the caller. qty is a column name
// put straight into the SQL text, so it must be one of the ware quantity columns.
void RunInitStatements(data::TShopStorage& s, const TTradeDataInitOptions& o, const std::string& qty,
                       rtl::TDateTime start)
{
    s.ExecSQL(WareCountersResetSql(o.keepRetailPrices, o.keepQuantities, qty));
    for (const std::string& table : TradeInitTables())
        if (s.Adapter().HasTable(table))
            s.ExecSQL("delete from " + table);
    s.ExecSQL("update TradeConfig set LastComingCode=0, LastMovingCode=0, LastOpCode=0, LastMovingDocCode=0, "
              "LastProviderRetDocCode=0, Close_Period_Slice_Code=null, is_data_invalid=0");

    rtl::TDateTime t = start;
    if (o.keepQuantities) {
        // The quantities have to be read before they are set to zero below; these rows are then
        // their only source for the count.
        const db::TDeskRows rows =
            s.OpenRecordSet("SELECT code, avgSelfPrice, " + qty + " FROM wares WHERE " + qty + " > 0");
        if (!rows.Rows.empty()) {
            TInventoryParaDoc count;
            count.docNo = kTradeInitCountName;
            count.createdAt = t;
            for (const auto& r : rows.Rows) {
                auto& line = count.GetDetails().AddDetail();
                line.wareCode = Int(r[0]);
                line.quantity = Number(r[2]);
                // Matches the zeroing below: a ware with 12 in stock is set to 0, and its line
                // records a count from 0 to 12.
                line.oldQuantity = 0;
                line.selfPrice = Number(r[1]);
                line.retailPrice = 0;
                line.newSelfPrice = Number(r[1]);
            }
            // Dates the revaluation after the count: with a count at 10:00:00 it gets 10:00:02. If
            // no count is written, it keeps the start time.
            t = rtl::TDateTime(t.Value() + kTwoSeconds);
            s.ExecSQL("UPDATE wares SET " + qty + " = 0");
            count.SaveToDB();
            count.Activate(false);
        }
    }
    if (o.keepRetailPrices) {
        const db::TDeskRows rows = s.OpenRecordSet("SELECT code, price, " + qty + " FROM wares WHERE price > 0");
        if (!rows.Rows.empty()) {
            data::TRevaluationParaDoc reval;
            reval.docNo = kTradeInitRevaluationName;
            reval.createdAt = t;
            for (const auto& r : rows.Rows) {
                auto& line = reval.GetDetails().AddDetail();
                line.wareCode = Int(r[0]);
                line.quantity = Number(r[2]);
                // The old price is zero, so the document carries the whole price: a ware at 50
                // gets a line from 0 to 50.
                line.oldPrice = rtl::Currency();
                line.newPrice = rtl::Currency::FromDouble(Number(r[1]));
            }
            reval.SaveToDB();
            reval.Activate(false);
        }
    }
}

}  // namespace

// The deletes run in this order, with detail tables such as wslice_items before wslices. The list
// is built on the first call and shared afterwards.
const std::vector<std::string>& TradeInitTables()
{
    static const std::vector<std::string> tables{
        "waresell",        "warechecks",          "waresincomings",       "waresinmovings", "waresinops",
        "warecomings",     "waremovings",         "warecashlessexpenditure", "wareops",    "warestatbyrelay",
        "relay_sell_details", "relay_sell_intervals", "relays",           "deletedwares",   "wslice_prices",
        "wslice_items",    "wslices"};
    return tables;
}

// There is no where clause, so every ware is reset. With quantities kept, the present quantity
// becomes the initial remainder and the quantity columns are left alone; otherwise both amount and
// mainqty become 0.
std::string WareCountersResetSql(bool keepRetailPrices, bool keepQuantities, const std::string& quantityField)
{
    std::string sql = "update wares set income=0, discard=0, InternalIncome = 0, internalOutcome = 0, posting = 0, "
                      "newprice=null";
    if (!keepRetailPrices)
        sql += ",price=0";
    if (keepQuantities)
        sql += " ,initialremainder=" + quantityField;
    else
        sql += " ,initialremainder=0, amount=0, mainqty=0";
    return sql;
}

// c.storage must be set, while the callbacks may be empty. A missing confirm counts as consent,
// but a missing input counts as declining, so nothing is cleared without the typed word.
TTradeDataInitResult RunTradeDataInit(const TTradeDataInitContext& c, const TTradeDataInitOptions& o)
{
    if (c.confirm && !c.confirm(kTradeInitQuestion))
        return TTradeDataInitResult::Declined;
    const std::optional<std::string> typed =
        c.input ? c.input(kTradeInitPrompt, kTradeInitPromptCaption, kTradeInitPreset) : std::nullopt;
    if (!typed)
        return TTradeDataInitResult::Declined;
    // The comparison is exact: "да" in small letters or with a space is refused, and the data
    // stays untouched.
    if (*typed != "ДА") {
        if (c.error)
            c.error(kTradeInitNotDone);
        return TTradeDataInitResult::Refused;
    }
    data::TShopStorage& s = *c.storage;
    const std::string qty = c.mainStore ? "mainQty" : "amount";
    const rtl::TDateTime start = c.now ? c.now() : rtl::Now();
    {
        // The inner block ends the busy state before the final message is shown.
        TInitBusy busy(c.busy);
        try {
            s.StartTransaction();
            try {
                RunInitStatements(s, o, qty, start);
                s.CommitTransaction();
            } catch (...) {
                // Undoes the partial work and passes the exception on. A failure of
                // StartTransaction itself doesn't come through here, as there is nothing to roll
                // back.
                s.RollbackTransaction();
                throw;
            }
        } catch (const std::exception& e) {
            core::Log("Skladar.Config", std::string("Инициализация товародвижений отменена: ") + e.what());
            if (c.error)
                c.error(kTradeInitNotDone + std::string("\n") + e.what());
            return TTradeDataInitResult::Failed;
        }
    }
    if (c.info)
        c.info(kTradeInitDone);
    return TTradeDataInitResult::Done;
}

}  // namespace warehouse
