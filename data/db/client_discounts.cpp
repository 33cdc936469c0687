// Client discounts by period (see client_discounts.h).
#include "data/db/client_discounts.h"

#include <memory>
#include <vector>

#include "core/base/runtime/main_thread_calls.h"
#include "data/db/bound_query.h"
#include "data/db/desk_query.h"
#include "platform/db/desk_connection.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

// The common form of a candidate row, filled from the SQL search and from the loaded list alike,
// so that both choose through Prefers.
struct TFoundRow {
    rtl::TDateTime start;
    rtl::TDateTime end;  // 0 when open-ended
    std::int32_t type = 1;
    double value = 0;
};

// Of two periods that both apply, a closed one beats an open one, then the
// later start, then (of one start) the earlier end.
bool Prefers(const TFoundRow& chosen, const TFoundRow& row)
{
    const bool chosenOpen = chosen.end.Value() == 0;
    const bool rowOpen = row.end.Value() == 0;
    if (chosenOpen && !rowOpen) return true;
    if (!chosenOpen && rowOpen) return false;
    // Here both periods are closed or both are open. Against a chosen 1 to 31 March, a row of 10
    // to 20 March wins by its later start, and a row of 1 to 15 March by its earlier end. Two open
    // periods with one start leave the chosen row in place.
    return row.start > chosen.start || (!chosenOpen && !rowOpen && row.start == chosen.start && row.end < chosen.end);
}

// Looks for exactly this product code; falling back to code 0 is the caller's business. When no
// row applies, chosen is left as it was.
bool SearchProduct(data::TDbAdapter& station, std::int32_t client, std::int32_t product, rtl::TDateTime date,
                   TFoundRow& chosen)
{
    TBoundQuery q(station,
                  "select RecNo, StartDate, EndDate, DiscountType, Discount from Discounts where (StartDate <= :Day)"
                  "   and ((EndDate is null) or (EndDate  >= :Day))"
                  "   and (ClientCode = :Client)"
                  "   and (ProductCode = :Product)");
    // BindDay drops the time of day, so at 15:30 on its last day a discount still applies, as both
    // bounds are inclusive.
    q.BindDay("Day", date);
    q.Bind("Client", rtl::Variant(client));
    q.Bind("Product", rtl::Variant(product));
    db::TDataSet& rows = q.Open();
    bool found = false;
    for (; !rows.Eof(); rows.Next()) {
        TFoundRow row;
        row.start = rows.FieldByName("StartDate").AsDateTime();
        const db::TField& end = rows.FieldByName("EndDate");
        // A null end becomes a zero date, the form that Prefers takes for an open period.
        row.end = end.IsNull() ? rtl::TDateTime() : end.AsDateTime();
        row.type = rows.FieldByName("DiscountType").AsInteger();
        row.value = rows.FieldByName("Discount").AsFloat();
        if (!found || Prefers(chosen, row)) chosen = row;
        found = true;
    }
    return found;
}

// Does not return, so the checks that call it may rely on the refused condition being false
// further down. The user has already seen the reason when EAbort is thrown.
[[noreturn]] void Refuse(IClientDiscountUi& ui, const char* text)
{
    ui.ShowError(text, "Ошибка");
    throw rtl::EAbort();
}

}  // namespace

bool FindClientDiscount(data::TDbAdapter& station, std::int32_t clientCode, std::int32_t productCode,
                        rtl::TDateTime date, std::int32_t& discountType, double& discount)
{
    // Card terminal workers ask too; the store's queries belong to the main
    // thread, which runs the search while the worker waits.
    TFoundRow chosen;
    const bool found = core::DoInUI([&] {
        // A row with product 0 serves products that have no applicable row of their own. Code 7
        // tries rows for 7, then rows for 0, so its own row wins even over a larger general
        // discount. A request for code 0 itself is turned into -1 and skips the second search, so
        // it does not pick up the general rows.
        const std::int32_t product = productCode == 0 ? -1 : productCode;
        return SearchProduct(station, clientCode, product, date, chosen) ||
               (productCode != 0 && SearchProduct(station, clientCode, 0, date, chosen));
    });
    // Both outputs are set even when nothing is found, to type 1 and a discount of 0.
    discountType = found ? chosen.type : 1;
    discount = found ? chosen.value : 0;
    return found;
}

// Returns true when the record may be stored and false when the same period is already there; a
// refused period or a declined question ends in EAbort. It may fill in newRec.StartDate, so the
// caller must store newRec as it is after the call.
bool ConfirmClientDiscountPeriod(data::TDbAdapter& station, IClientDiscountUi& ui, int mode,
                                 const TClientDiscountRec& oldRec, TClientDiscountRec& newRec, rtl::TDateTime today)
{
    // An edited record whose period and product stay is not checked again.
    // A new record has no period yet to keep: it is always checked, or a
    // row without any period would pass because it equals the blank one.
    if (mode != 1 && newRec.StartDate == oldRec.StartDate && newRec.EndDate == oldRec.EndDate &&
        newRec.ProductCode == oldRec.ProductCode)
        return true;
    // An end without a start is refused in either mode. With both dates blank, an edited record is
    // refused, while a new one is offered today as its start.
    if (newRec.StartDate.Value() == 0) {
        if (newRec.EndDate.Value() != 0) Refuse(ui, kEndWithoutStartError);
        if (mode != 1) Refuse(ui, kNoPeriodError);
        const rtl::TDateTime day = rtl::DateOf(today);
        if (!ui.Confirm("Начать период действия скидки с " + rtl::FormatDateTime("d mmm yyyy", day) + "?",
                        "Подтвердите"))
            throw rtl::EAbort();
        newRec.StartDate = day;
    }
    // Equal dates pass, which allows a discount of a single day.
    if (newRec.EndDate.Value() != 0 && newRec.StartDate > newRec.EndDate) Refuse(ui, kEndBeforeStartError);

    const bool open = newRec.EndDate.Value() == 0;
    // Only an identical period counts as a duplicate; overlapping ones are allowed, and Prefers
    // chooses between them later. An open end needs "is null", because in SQL an equality with
    // null is never true. An edited record leaves itself out by RecNo, or it would be its own
    // duplicate.
    TBoundQuery q(station, std::string("select count(*) from Discounts where (ClientCode = :Client)"
                                       " and (ProductCode = :Product) and (StartDate = :StartDay)") +
                               (open ? " and (EndDate is null)" : " and (EndDate = :EndDay)") +
                               (mode == 1 ? "" : " and (RecNo <> :RecNo)"));
    q.Bind("Client", rtl::Variant(newRec.ClientCode));
    q.Bind("Product", rtl::Variant(newRec.ProductCode));
    q.BindDay("StartDay", newRec.StartDate);
    // These two conditions must match those that built the SQL text, since each parameter exists
    // only in its own variant.
    if (!open) q.BindDay("EndDay", newRec.EndDate);
    if (mode != 1) q.Bind("RecNo", rtl::Variant(newRec.RecNo));
    db::TDataSet& rows = q.Open();
    return rtl::VarToInt(rows.Fields(0).AsVariant()) == 0;
}

void TClientDiscountList::Load(db::IDeskConnection& station, std::int32_t clientCode)
{
    // Cleared before the query, so if the query throws the list is empty and does not keep another
    // client's rows.
    rows_.clear();
    const auto rows = station.Query(
        "SELECT ProductCode, StartDate, EndDate, DiscountType, Discount FROM Discounts WHERE ClientCode = ?",
        {rtl::Variant(clientCode)});
    for (const auto& r : rows.Rows) {
        TClientDiscountRec rec;
        rec.ClientCode = clientCode;
        rec.ProductCode = rtl::VarToInt(r[0]);
        rtl::TDateTime day;
        if (!r[1].IsNull() && db::ParseStoredDateTime(rtl::VarToStr(r[1]), day)) rec.StartDate = rtl::DateOf(day);
        if (!r[2].IsNull() && db::ParseStoredDateTime(rtl::VarToStr(r[2]), day)) rec.EndDate = rtl::DateOf(day);
        rec.DiscountType = r[3].IsNull() ? 0 : rtl::VarToInt(r[3]);
        rec.Discount = r[4].IsNull() ? 0.0 : rtl::VarToDouble(r[4]);
        if (rec.StartDate.Value() != 0) rows_.push_back(rec);  // a row without a start never applies
    }
}

// Applies the same inclusive bounds as the SQL search, but to the loaded rows. day must come
// without a time of day, and out is written only when a row is found.
bool TClientDiscountList::Search(std::int32_t product, rtl::TDateTime day, TFoundRowRef& out) const
{
    bool found = false;
    TFoundRow chosen;
    for (const auto& rec : rows_) {
        if (rec.ProductCode != product || rec.StartDate > day) continue;
        if (rec.EndDate.Value() != 0 && rec.EndDate < day) continue;
        TFoundRow row{rec.StartDate, rec.EndDate, rec.DiscountType, rec.Discount};
        if (!found || Prefers(chosen, row)) chosen = row;
        found = true;
    }
    if (found) {
        out.type = chosen.type;
        out.value = chosen.value;
    }
    return found;
}

// Follows the same order of products and gives the same defaults as FindClientDiscount, so the two
// must change together. It reads only the loaded rows, so later changes in the table show up after
// another Load.
bool TClientDiscountList::Find(std::int32_t productCode, rtl::TDateTime date, std::int32_t& discountType,
                               double& discount) const
{
    // Without this, 10 March 15:30 would be later than an end date of 10 March, and the discount
    // would be lost on its last day.
    const rtl::TDateTime day = rtl::DateOf(date);
    TFoundRowRef chosen;
    const std::int32_t product = productCode == 0 ? -1 : productCode;
    const bool found = Search(product, day, chosen) || (productCode != 0 && Search(0, day, chosen));
    discountType = found ? chosen.type : 1;
    discount = found ? chosen.value : 0;
    return found;
}

}  // namespace station
