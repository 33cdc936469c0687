/*
 * Applies the office's orders to the local ones and builds the reply, purges or archives finished
 * records, turns supply edits into changes of fuel remainders, and finds or creates loading
 * points. Orders and remainders go through the record classes, while the clean-up and the loading
 * points use direct SQL. The steps depend on their order: the reply merges received orders before
 * it expires and purges, and sections or details are deleted before their parent row. A supply
 * edit is reduced to signed quantities per line, and AdjustSupplyRemainder books them on one or
 * two remainder rows.
 */
#include "station/depot/fws_rules.h"

#include <set>
#include <vector>

#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "data/db/sql_builder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/fws_records.h"

namespace depot {

using rtl::Variant;

namespace {

// For a received order the exact step does not matter: 2, 3 or 4 is stored locally as fsSentToPSD.
bool SentStatus(std::uint8_t s) { return s == 2 || s == 3 || s == 4; }
// In a received record any of these asks for a withdrawal, which is answered with an fsWithdrawn
// head.
bool WithdrawStatus(std::uint8_t s) { return s == 5 || s == 6 || s == 7; }

// Reads the whole result into memory, so the record set is gone before the caller starts deleting
// the rows it selected.
std::vector<std::int32_t> SelectIds(const std::string& sql)
{
    std::vector<std::int32_t> ids;
    auto rs = data::dbx::OpenRecordSet(sql);
    rs->Rewind();
    while (rs->FetchNext()) ids.push_back(rtl::VarToInt(rs->GetFieldValue(Variant(0))));
    return ids;
}

}  // namespace

// Works in four passes over one list: load the local orders, merge the received ones, expire,
// purge rejected. Later passes see the results of earlier ones, so an order just received with a
// past ExpireDate is stored, then deleted and reported as fsExpired in the same call.
TFwsSendQueue BuildFwsSendQueue(const TFwsQueue& received, rtl::TDateTime now)
{
    TFwsSendQueue out;
    out.queue = std::make_unique<TFwsQueue>();
    out.queue->AfterConstruction();
    TFwsQueue& q = *out.queue;
    {
        auto rs = data::dbx::OpenRecordSet("select ID, Status, GID from FuelWholesales");
        rs->Rewind();
        while (rs->FetchNext()) {
            const std::int32_t id = rtl::VarToInt(rs->GetFieldValue(Variant(0)));
            const auto status = static_cast<std::uint8_t>(rtl::VarToInt(rs->GetFieldValue(Variant(1))));
            // Full orders travel with their sections; the withdrawn and rejected group below needs
            // only ID, status and GID.
            if (SentStatus(status) || status == fsComplete || status == fsFilling)
                q.Add(std::unique_ptr<rtl::TObject>(TFws::Loaded(id).release()));
            else if (WithdrawStatus(status) || status == fsWithdrawn || status == fsRejected)
                q.Add(std::unique_ptr<rtl::TObject>(
                    TFwsHeadRec::Make(id, status, rtl::VarToStr(rs->GetFieldValue(Variant(2)))).release()));
        }
    }
    for (int k = 0; k < received.Count(); ++k) {
        TFwsIdAndStatus* r = received.GetItem(k);
        const std::int32_t id = r->ID();
        TFwsIdAndStatus* l = q.FindByID(id);
        // A received order may overwrite a local one only while that is still fsSentToPSD, or was
        // rejected and the rejection is marked sent. An order in fsFilling or fsComplete fails the
        // test, so the reply carries its local state instead.
        if (SentStatus(r->Status()) &&
            (l == nullptr || l->Status() == fsSentToPSD || (l->Status() == fsRejected && l->IsSent()))) {
            // Only a full order can be written; a head in a sending
            // status carries nothing to store.
            auto* order = dynamic_cast<TFws*>(r);
            if (order == nullptr) continue;
            order->SetStatus(fsSentToPSD);
            // Saving only the editable columns keeps the loading times and results out of reach of
            // the received data.
            order->SaveOrder(true);
            order->ClearSent();
            // The list owns its items, so l must not be used after this. The order is then loaded
            // again, so the reply holds what is stored, not what was received.
            if (l != nullptr) q.Delete(q.IndexOfID(id));
            q.Add(std::unique_ptr<rtl::TObject>(TFws::Loaded(id).release()));
            out.changed = true;
            continue;
        }
        // An order already filling or complete is not withdrawn; its local state stays in the
        // reply.
        if (WithdrawStatus(r->Status()) && (l == nullptr || l->Status() == fsSentToPSD)) {
            if (l != nullptr) {
                l->Delete();
                q.Delete(q.IndexOfID(id));
                out.changed = true;
            }
            // An order unknown here is confirmed as withdrawn too, but leaves changed as it was,
            // since nothing local was written.
            q.Add(std::unique_ptr<rtl::TObject>(TFwsHeadRec::Make(id, fsWithdrawn, r->GID()).release()));
        }
    }
    for (int i = 0; i < q.Count(); ++i) {
        auto* order = dynamic_cast<TFws*>(q.GetItem(i));
        if (order == nullptr || order->Status() != fsSentToPSD || !order->IsExpired(now)) continue;
        order->Delete();
        out.changed = true;
        // The head takes ID and GID from the order before SetItem puts it in the order's place.
        auto head = TFwsHeadRec::Make(order->ID(), fsExpired, order->GID());
        q.SetItem(i, std::move(head));
    }
    // Runs backwards so that a deletion does not shift items still to be visited. A rejected order
    // the office still lists stays in the reply.
    for (int i = q.Count() - 1; i >= 0; --i) {
        TFwsIdAndStatus* item = q.GetItem(i);
        if (item->Status() != fsRejected || received.FindByID(item->ID()) != nullptr) continue;
        item->Delete();
        q.Delete(i);
        out.changed = true;
    }
    return out;
}

void CleanupFuelWholesales(rtl::TDateTime now)
{
    std::set<std::int32_t> ids;
    for (std::int32_t id :
         SelectIds("select ID from FuelWholesales where " +
                   data::FormatSQL("Status in (%d, %d) and (Sent is not null) and (Sent = true)",
                                   {static_cast<int>(fsComplete), static_cast<int>(fsRejected)})))
        ids.insert(id);
    for (std::int32_t id : SelectIds("select ID from FuelWholesales where " +
                                     data::FormatSQL("Status = %d and ExpireDate is not null and ExpireDate < %s",
                                                     {static_cast<int>(fsSentToPSD), data::dbx::DateToSQL(now)})))
        ids.insert(id);
    for (std::int32_t id : ids) {
        data::dbx::ExecSQL(data::FormatSQL("delete from FuelWholesaleDetails where FuelWholesaleID = %d", {id}));
        data::dbx::ExecSQL(data::FormatSQL("delete from FuelWholesales where ID = %d", {id}));
    }
    // The null test is needed because in SQL a null Sent does not satisfy Sent = false.
    data::dbx::ExecSQL("update FuelWholesales set Archived = true where " +
                       data::FormatSQL("Status in (%d, %d) and ((Sent is null) or (Sent = false))",
                                       {static_cast<int>(fsComplete), static_cast<int>(fsRejected)}));
    for (std::int32_t id : SelectIds("select ID from FuelSupplies where Sent is not null and (Sent = true)")) {
        data::dbx::ExecSQL(data::FormatSQL("delete from FuelSupplyDetails where SupplyID = %d", {id}));
        data::dbx::ExecSQL(data::FormatSQL("delete from FuelSupplies where ID = %d", {id}));
    }
    data::dbx::ExecSQL("update FuelSupplies set Archived = true");
}

// Books the difference between two lines of the same product; either may be null. New 500 against
// old 300 gives +200, a new line alone its full quantity, and an old line of 300 alone -300.
void AdjustSupplyRemainder(std::int32_t firm, std::int32_t client, const TProductQtyDetail* n,
                           const TProductQtyDetail* o)
{
    if (n == nullptr && o == nullptr) return;
    const std::int32_t product = n != nullptr ? n->ProductCode : o->ProductCode;
    std::int32_t delta = 0;
    if (n != nullptr && o != nullptr) {
        if (n->Qty == o->Qty) return;
        delta = n->Qty - o->Qty;
    } else {
        delta = n != nullptr ? n->Qty : -o->Qty;
    }
    // Firm 5 with client 9 moves two rows: rtAnothers of 5 and rtOnHold of 9. When both are 5,
    // only its rtOnHold row moves; with firm -1, only the client's rtPaid row.
    if (firm != -1)
        TClientFuelRemainder::Load(firm, product, firm == client ? rtOnHold : rtAnothers)->AddRemainder(delta);
    if (client != firm)
        TClientFuelRemainder::Load(client, product, firm != -1 ? rtOnHold : rtPaid)->AddRemainder(delta);
    // Only a reduction or a removed line goes on to drop empty rows. The delete spans all products
    // and types of the codes involved, and a row with a nonzero Allocated survives it.
    if (n != nullptr && delta >= 0) return;
    if (firm == client || firm == -1)
        data::dbx::ExecSQL(data::FormatSQL(
            "delete from ClientFuelRemainders where ClientCode = %d and Remainder = 0 and Allocated = 0", {client}));
    else
        data::dbx::ExecSQL("delete from ClientFuelRemainders where " +
                           data::FormatSQL("%s in (%d, %d) and %s = 0 and %s = 0",
                                           {"ClientCode", firm, client, "Remainder", "Allocated"}));
}

void ApplySupplyToRemainders(std::int32_t firm, std::int32_t client, const TProductQtyList* oldDetails,
                             const TProductQtyList* newDetails, std::int32_t oldClient, std::int32_t oldFirm)
{
    RequireTransaction();
    if (oldDetails == nullptr) {
        if (newDetails != nullptr)
            for (int i = 0; i < newDetails->Count(); ++i)
                AdjustSupplyRemainder(firm, client, newDetails->Line(i), nullptr);
        return;
    }
    // With firm and owner unchanged, lines are matched by product and only differences are
    // written. The second loop takes back products that no longer appear.
    if (firm == oldFirm && client == oldClient) {
        if (newDetails == nullptr) {
            for (int i = 0; i < oldDetails->Count(); ++i)
                AdjustSupplyRemainder(firm, client, nullptr, oldDetails->Line(i));
            return;
        }
        for (int i = 0; i < newDetails->Count(); ++i) {
            const TProductQtyDetail* n = newDetails->Line(i);
            AdjustSupplyRemainder(firm, client, n, oldDetails->FindProduct(n->ProductCode));
        }
        for (int i = 0; i < oldDetails->Count(); ++i) {
            const TProductQtyDetail* o = oldDetails->Line(i);
            if (newDetails->FindProduct(o->ProductCode) == nullptr) AdjustSupplyRemainder(firm, client, nullptr, o);
        }
        return;
    }
    // A changed firm or owner cannot be netted: the old quantities are taken in full from the old
    // pair, then the new ones added to the new pair. For a deleted supply only the first half
    // runs.
    for (int i = 0; i < oldDetails->Count(); ++i)
        AdjustSupplyRemainder(oldFirm, oldClient, nullptr, oldDetails->Line(i));
    if (newDetails != nullptr)
        for (int i = 0; i < newDetails->Count(); ++i)
            AdjustSupplyRemainder(firm, client, newDetails->Line(i), nullptr);
}

// Columns are read by position, so the statement must select the code first and the name second;
// row order is kept.
std::vector<TDepotLookup> LookupRows(const std::string& sql)
{
    std::vector<TDepotLookup> out;
    auto rs = data::dbx::OpenRecordSet(sql);
    rs->Rewind();
    while (rs->FetchNext())
        out.push_back({rtl::VarToInt(rs->GetFieldValue(rtl::Variant(0))), rtl::VarToStr(rs->GetFieldValue(rtl::Variant(1)))});
    return out;
}

TLoadingPointFound FindOrAddLoadingPoint(const std::string& givenName, std::int32_t client, bool unloading,
                                         bool railway, std::int32_t rudId, const TAskName& ask)
{
    TLoadingPointFound found;
    std::string name = givenName;
    if (name.empty()) {
        const char* kind = railway ? (unloading ? "прибытия" : "отправления") : (unloading ? "разгрузки" : "погрузки");
        const std::string caption = std::string(railway ? "Добавление станции " : "Добавление пункта ") + kind;
        const std::string prompt = std::string(railway ? "Станция " : "Пункт ") + kind;
        // A missing ask counts as a cancel. Cancelling sets cancelled, while a blank answer
        // returns id -1 without it, so callers can tell them apart.
        if (!ask || !ask(caption, prompt, name)) {
            found.cancelled = true;
            return found;
        }
    }
    name = rtl::text::Trim(name);
    if (name.empty()) return found;
    // The match is per client, so the same name under another client does not count. 0 stands for
    // no row.
    const std::int32_t existing = data::dbx::SelectInt(
        "select id from LoadingPoints where " +
            data::FormatSQL("ClientCode = %d and upper(NameAndAddress) = '%s'", {client, rtl::text::Upper(name)}),
        0);
    if (existing > 0) {
        found.id = existing;
        found.existed = true;
        return found;
    }
    // Station 12 owns IDs from 12000000 up to, not including, 13000000. Its first point gets
    // 12000001, later ones the highest stored ID plus one.
    const std::int64_t low = static_cast<std::int64_t>(rudId) * 1000000;
    Variant top;
    data::dbx::SelectValue(data::FormatSQL("select max(id) from LoadingPoints where id >= %d and id < %d",
                                           {static_cast<std::int32_t>(low), static_cast<std::int32_t>(low + 1000000)}),
                           top);
    // max over no rows yields null, which marks a block still unused.
    const std::int32_t id =
        top.IsNull() || top.IsEmpty() ? static_cast<std::int32_t>(low + 1) : rtl::VarToInt(top) + 1;
    data::dbx::ExecSQL(data::FormatSQL(
        "insert into LoadingPoints(ID, GID, ClientCode, NameAndAddress, IsRrStation, ModifiedLocally) "
        "values (%d, '%s', %d, '%s', %d, true)",
        {id, data::NewTxGuid(0), client, name, railway ? 1 : 0}));
    found.id = id;
    return found;
}

}  // namespace depot
