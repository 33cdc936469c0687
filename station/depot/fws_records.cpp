/*
 * Stores wholesale fuel orders with their sections, the clients' fuel remainders and limits, and
 * fuel supplies, and keeps the remainders in step with what the orders plan and load. An order is
 * read by LoadOrder, edited in memory and written by SaveOrder, which needs a running transaction.
 * Its life runs through ChangeStatus: entering an active status allocates the planned quantity of
 * the sections, leaving it gives that quantity back, and completion also writes off the mass
 * really loaded. Supplies change the remainders from the other side whenever they are inserted,
 * updated or deleted. The class descriptions at the end give the property names by which fields
 * are picked for saving.
 */
#include "station/depot/fws_records.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/streams/text_serialization.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "data/db/sql_builder.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "station/depot/fws_rules.h"
#include "platform/rtl/variant_convert.h"

namespace depot {

using rtl::Variant;

// The position in the table must equal the status value, because captions are looked up by index;
// RegisterFwsClasses checks this. So fsDraft is 1, fsSentToPSD 4, fsComplete 8 and fsFilling 11,
// and a new status has to go into its own place.
const TFwsStatusVisual kFwsStatusVisuals[kFwsStatusCount] = {
    {fsUnknown, "!!! ОШИБОЧНОЕ, СООБЩИТЕ РАЗРАБОТЧИКАМ !!!"},
    {fsDraft, "Черновик"},
    {fsQueuedToSend, "В очереди на отправку"},
    {fsSending, "Отправляется"},
    {fsSentToPSD, "Отправлено"},
    {fsQueuedToWithdraw, "Запрошен отзыв"},
    {fsSendingWithdrawRequest, "Отсылка запроса на отзыв"},
    {fsWithdrawRequestSent, "Запрос на отзыв отослан"},
    {fsComplete, "Отпущено"},
    {fsWithdrawn, "Отозвано"},
    {fsRejected, "Отменено оператором налива"},
    {fsFilling, "Идет отпуск"},
    {fsExpired, "Просрочено"},
};

// A status outside the table gets the caption of entry 0, the error text, so a bad value from the
// database shows up as an error instead of reading past the array.
std::string FwsStatusCaption(std::uint8_t status)
{
    return status < kFwsStatusCount ? kFwsStatusVisuals[status].caption : kFwsStatusVisuals[0].caption;
}

// Active means that the order's quantities are held as allocated. That covers the run from
// fsQueuedToSend (2) to fsWithdrawRequestSent (7), and fsFilling, which is 11 and so has to be
// named apart. ChangeStatus allocates or releases when this answer changes, so altering the set
// alters the accounting.
bool IsActiveFwsStatus(std::uint8_t status) { return (status >= 2 && status <= 7) || status == fsFilling; }

// Rounds to a whole number in the current rounding mode, by default to the nearest with exact
// halves going to the even number: 1000 at 0.745 gives 745, while a product of exactly 2.5 gives
// 2.
std::int32_t CalcMass(double volume, double density)
{
    return static_cast<std::int32_t>(std::nearbyint(volume * density));
}

// Packs the section number and the trailer flag into one key: section 2 of the truck is 2, section
// 2 of the trailer is 102. The number must stay below 100, or SplitSectionNumber would take a
// truck section for one of the trailer.
std::int32_t MakeSectionID(std::int32_t number, bool trailer) { return number + (trailer ? 100 : 0); }

// The reverse of MakeSectionID: 102 gives number 2 with trailer true, and 2 gives number 2 with
// trailer false.
void SplitSectionNumber(std::int32_t sectionId, std::int32_t& number, bool& trailer)
{
    number = sectionId % 100;
    trailer = sectionId >= 100;
}

// Compares whole days, so a date stays valid to the end of its own day: 45000 is not expired at
// 45000.9 but is at 45001.0. A missing date counts as not expired; a caller for whom the date is
// mandatory must test for that first, as CheckTruckDate does.
bool DateExpired(const Variant& date, rtl::TDateTime now)
{
    if (date.IsNull() || date.IsEmpty()) return false;
    return std::floor(rtl::VarToDateTime(date).Value()) < std::floor(now.Value());
}

// Guards writes that take several statements and would leave an order half saved if one of them
// failed outside a transaction.
void RequireTransaction()
{
    if (!data::dbx::InTransaction()) throw rtl::Exception("NOT IN TRANSACTION");
}

namespace {

// Builds the inside of an SQL "in (...)": the set {5, 2} gives "2, 5". An empty set gives empty
// text, which makes no valid list, so the caller has to skip the statement then.
std::string IntList(const std::set<std::int32_t>& ids)
{
    std::string out;
    for (std::int32_t id : ids) out += (out.empty() ? "" : ", ") + std::to_string(id);
    return out;
}

// Copies the field list without the named ones, in the same order and ignoring letter case. A name
// in drop that matches no field is passed over silently, so a misspelt name leaves its field in
// the list.
std::vector<std::string> Without(const std::vector<std::string>& fields, std::initializer_list<const char*> drop)
{
    std::vector<std::string> out;
    for (const std::string& f : fields) {
        bool dropped = false;
        for (const char* d : drop) dropped = dropped || rtl::text::SameText(f, d);
        if (!dropped) out.push_back(f);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Orders

void TFwsIdAndStatus::Delete()
{
    // The section rows go before the header row they refer to. Quantities allocated for the order
    // are not touched here; giving them back is the work of ChangeStatus.
    BeforeInsertDelete();
    data::dbx::ExecSQL(data::FormatSQL("delete from FuelWholesaleDetails where FuelWholesaleID = %d", {ID()}));
    data::dbx::ExecSQL(data::FormatSQL("delete from FuelWholesales where ID = %d", {ID()}));
}

bool TFwsIdAndStatus::IsSent()
{
    // The flag is read from the database at each call and is not kept in the object; false is the
    // fallback handed to the query.
    return data::dbx::SelectBool(data::FormatSQL("select Sent from FuelWholesales where ID = %d", {ID()}), false);
}

void TFwsIdAndStatus::ClearSent()
{
    data::dbx::ExecSQL(data::FormatSQL("update FuelWholesales set Sent = false where ID = %d", {ID()}));
}

std::unique_ptr<TFwsHeadRec> TFwsHeadRec::Make(std::int32_t id, std::uint8_t status, const std::string& gid)
{
    auto head = data::TSimplePersistent::New<TFwsHeadRec>();
    head->SetID(id);
    head->SetStatus(status);
    head->SetGID(gid);
    return head;
}

std::int32_t TFwsDetail::SectionNumber() const
{
    std::int32_t number = 0;
    bool trailer = false;
    SplitSectionNumber(SectionID, number, trailer);
    return number;
}

bool TFwsDetail::IsTrailer() const { return SectionID >= 100; }

// Section number and trailer flag are derived from SectionID and are not among the declared
// properties, so they are added after the inherited fields. A data set without these columns is
// accepted and simply doesn't get them.
void TFwsDetail::SaveToDataSet(db::TDataSet& dataSet)
{
    TDetail::SaveToDataSet(dataSet);
    if (db::TField* f = dataSet.FindField("SectionNumber")) f->SetAsInteger(SectionNumber());
    if (db::TField* f = dataSet.FindField("IsTrailer")) f->SetAsBoolean(IsTrailer());
}

void TFwsDetail::SaveLoadingResult()
{
    // The mass is worked out from volume and density, so a loaded volume without a density is
    // refused before anything is written. A section that was not loaded has neither and passes.
    if (Density.IsNull() && !Volume.IsNull()) throw rtl::Exception("Не задана плотность отпуска");
    // Limited to the key and what the loading produces, so that saving a result can't overwrite
    // the planned product, price or quantities of the section.
    static const std::vector<std::string> kFields = {"FuelWholesaleID", "SectionID", "StartedAt", "CompletedAt",
                                                     "Density",         "Volume",    "Qty",       "Temperature"};
    NewFilledCommand(&kFields)->Update(KeyFieldNames(), {});
}

// Takes the packed SectionID, so trailer section 2 is looked up as 102. Returns null when there is
// no such section; the list keeps ownership of the result.
TFwsDetail* TFwsDetails::FindSection(std::int32_t sectionId) const
{
    for (int i = 0; i < Count(); ++i)
        if (Section(i)->SectionID == sectionId) return Section(i);
    return nullptr;
}

// Makes the stored section rows match the list in memory by update, insert and delete. With 1, 2
// and 101 stored and 1, 3 and 101 in memory, 1 and 101 are updated, 3 is inserted and 2 is
// deleted.
void TFwsDetails::Save(bool editableOnly)
{
    RequireTransaction();
    std::set<std::int32_t> stored;
    {
        // The inner block lets go of the record set before the same table is changed below.
        auto rs = data::dbx::OpenRecordSet(
            data::FormatSQL("select SectionID from FuelWholesaleDetails where FuelWholesaleID = %d", {MasterID()}));
        rs->Rewind();
        while (rs->FetchNext()) stored.insert(rtl::VarToInt(rs->GetFieldValue(Variant(0))));
    }
    for (int i = 0; i < Count(); ++i) {
        TFwsDetail* section = Section(i);
        // Set before either write, since the order's ID is part of what identifies the section
        // row.
        section->FuelWholesaleID = MasterID();
        // Erasing does two jobs: its result tells whether the row exists, and what remains in the
        // set after the loop are the rows to delete. Section IDs must be unique in the list, as a
        // second section with the same ID would find its entry gone and go to the insert.
        if (stored.erase(section->SectionID) != 0) {
            // The loading results are held back so that an edit of the order doesn't overwrite
            // what a loading has stored meanwhile. A section that is new to the database doesn't
            // use this list.
            const std::vector<std::string> editable =
                Without(section->FieldNames(), {"StartedAt", "CompletedAt", "Volume", "Qty", "Temperature", "Density"});
            section->NewFilledCommand(editableOnly ? &editable : nullptr)->Update(section->KeyFieldNames(), {});
        } else {
            section->Insert();
        }
    }
    // The test is needed because an empty set would give "in ()", which is not valid SQL.
    if (!stored.empty())
        data::dbx::ExecSQL("delete from FuelWholesaleDetails where " +
                           data::FormatSQL("%s = %d and %s in (%s)",
                                           {"FuelWholesaleID", MasterID(), "SectionID", IntList(stored)}));
}

// The sections need the order's ID as their master ID from the start; IDChanged keeps the two in
// step afterwards.
void TFws::AfterConstruction()
{
    TFwsIdAndStatus::AfterConstruction();
    details_->SetMasterID(ID());
}

void TFws::Clear()
{
    TFwsIdAndStatus::Clear();
    details_->Clear();
}

void TFws::IDChanged() { details_->SetMasterID(ID()); }

// FromHold is handed out as the number 1 or 0 instead of a boolean, so code that reads it by name
// must expect an integer; other properties take the inherited way.
void TFws::GetPropValue(std::string_view name, Variant& value) const
{
    if (rtl::text::SameText(name, "FromHold")) {
        value = Variant(FromHold ? 1 : 0);
        return;
    }
    TFwsIdAndStatus::GetPropValue(name, value);
}

// The order's fields that an edit may write, without the two times set by the loading. Status
// remains in the list, which is how ChangeStatus with fullSave gets it stored. The list is built
// once, from a throwaway order, and then shared.
const std::vector<std::string>& TFws::EditableFields()
{
    static const std::vector<std::string> fields = [] {
        auto probe = data::TSimplePersistent::New<TFws>();
        return Without(probe->FieldNames(), {"StartedAt", "CompletedAt"});
    }();
    return fields;
}

// Makes the order in memory with a fresh GID; nothing reaches the database before it is saved.
std::unique_ptr<TFws> TFws::CreateNew(std::int32_t id)
{
    auto order = data::TSimplePersistent::New<TFws>();
    order->SetID(id);
    order->SetGID(data::NewTxGuid(0));
    return order;
}

// Reads the header and then its sections. When the order is missing and mustExist is false, the
// method returns without a sign and leaves the object as it was, so the caller has to find out by
// other means.
void TFws::LoadOrder(std::int32_t id, bool mustExist)
{
    auto rs = TableRef().SelectFmt("ID = %d", {id});
    if (rs->IsEmpty()) {
        if (mustExist) throw rtl::Exception("Не найден наряд №" + std::to_string(id));
        return;
    }
    SetID(id);
    rs->Rewind();
    rs->FetchNext();
    LoadFromRecordSet(*rs);
    SetID(id);
    details_->LoadByMaster(id);
}

std::unique_ptr<TFws> TFws::Loaded(std::int32_t id)
{
    auto order = data::TSimplePersistent::New<TFws>();
    order->LoadOrder(id, true);
    return order;
}

void TFws::Reload()
{
    // Kept aside before Clear because the order is looked up by it afterwards. If the row has been
    // deleted meanwhile, LoadOrder throws and the object stays cleared.
    const std::int32_t id = ID();
    Clear();
    LoadOrder(id, true);
}

// The header is written first, then the sections under its ID. Call it inside a transaction:
// saving the sections throws without one, and by then the header is already written. With
// editableOnly the results of loading are left alone in existing rows.
void TFws::SaveOrder(bool editableOnly)
{
    NewFilledCommand(editableOnly ? &EditableFields() : nullptr)->InsertOrUpdate("ID");
    details_->SetMasterID(ID());
    details_->Save(editableOnly);
}

void TFws::SaveLoadingResults(bool withStatus)
{
    // ID is in the list because the update finds the row by it. A status written this way is
    // stored as it stands, with neither the comparison in WriteStatus nor the allocation changes
    // of ChangeStatus.
    std::vector<std::string> fields = {"ID", "StartedAt", "CompletedAt"};
    if (withStatus) fields.push_back("Status");
    NewFilledCommand(&fields)->Update("ID", {});
    for (int i = 0; i < details_->Count(); ++i) details_->Section(i)->SaveLoadingResult();
}

// Changes the status only if the row still holds the one this object has in memory. If memory says
// 4 but someone has stored 5, no row matches, the method throws and the status in memory stays 4.
// That keeps two users from moving the same order in different directions.
void TFws::WriteStatus(std::uint8_t status)
{
    const std::int32_t changed = data::dbx::ExecSQLCount(
        "update FuelWholesales set Status = " + std::to_string(status) + " where " +
        data::FormatSQL("%s = %d and %s = %d", {"ID", ID(), "Status", static_cast<int>(Status())}));
    if (changed != 1) throw rtl::Exception("Не удалось изменить статус накладной в наряде");
    SetStatus(status);
}

// The single place that ties a status change to the allocated quantities. Draft to sent (1 to 4)
// allocates, sent to withdrawal queued (4 to 5) moves no quantity as both are active, and filling
// to complete (11 to 8) releases. Setting the status it already has does nothing, so quantities
// are not counted twice.
void TFws::ChangeStatus(std::uint8_t status, bool fullSave)
{
    if (status == Status()) return;
    const bool wasActive = IsActiveFwsStatus(Status());
    const bool active = IsActiveFwsStatus(status);
    // Leaving the active set goes through Release whatever fullSave says, so other edits in memory
    // are not saved on this path.
    if (wasActive && !active) {
        Release(status);
        return;
    }
    if (!wasActive && active) Allocate(+1);
    // A full save stores the whole editable order with the new status and doesn't compare the
    // stored status first; the other way writes the status alone and does compare.
    if (fullSave) {
        SetStatus(status);
        SaveOrder(true);
    } else {
        WriteStatus(status);
    }
}

// Ends the hold on the quantities. The status goes first, since WriteStatus throws when the order
// was changed elsewhere, and then the allocation must not be given back a second time. On
// completion, a section planned at 5000 and loaded with 4980 lowers Allocated by 5000 and
// Remainder by 4980.
void TFws::Release(std::uint8_t status)
{
    WriteStatus(status);
    Allocate(-1);
    // These are the statuses in which an order may rest once it is out of the queue; any other
    // target, such as fsUnknown, ends in an exception.
    if (status != fsDraft && status != fsComplete && status != fsWithdrawn && status != fsRejected &&
        status != fsExpired)
        throw rtl::Exception("Invalid dest status on queue removal (" + FwsStatusCaption(status) + ")");
    if (status == fsComplete) WriteOffRemainders();
}

// Adds (+1) or takes back (-1) each section's planned RoughMaxQty on the provider's and the
// client's remainder. Both calls of a pair must see the same RoughMaxQty, codes and FromHold, as
// the amounts are worked out afresh from the order and not remembered.
void TFws::Allocate(int sign)
{
    for (int i = 0; i < details_->Count(); ++i) {
        const TFwsDetail& s = *details_->Section(i);
        TClientFuelRemainder::Load(ProviderCode, s.ProductCode, ProviderRemainderType())
            ->AddAllocated(sign * s.RoughMaxQty);
        // When provider and client are the same, one record carries the allocation and this second
        // booking is left out, so the quantity is not held twice.
        if (ProviderCode != ClientCode)
            TClientFuelRemainder::Load(ClientCode, s.ProductCode, ClientRemainderType())
                ->AddAllocated(sign * s.RoughMaxQty);
    }
}

// Takes the loaded mass, not the planned one, off the remainders, choosing the records by the same
// rule as Allocate. A transferred order writes nothing off.
void TFws::WriteOffRemainders()
{
    if (IsTransferred()) return;
    for (int i = 0; i < details_->Count(); ++i) {
        const TFwsDetail& s = *details_->Section(i);
        // A null Qty marks a section without a loaded mass, so there is nothing to take off for
        // it.
        if (s.Qty.IsNull()) continue;
        const std::int32_t qty = rtl::VarToInt(s.Qty);
        TClientFuelRemainder::Load(ProviderCode, s.ProductCode, ProviderRemainderType())->AddRemainder(-qty);
        if (ProviderCode != ClientCode)
            TClientFuelRemainder::Load(ClientCode, s.ProductCode, ClientRemainderType())->AddRemainder(-qty);
    }
}

// What removal means depends on how far the order has come. One not yet sent falls back to draft
// and frees its quantities; a sent one merely asks for withdrawal and keeps them held; one being
// filled is completed, which frees the plan and writes off what was loaded. Other statuses throw.
void TFws::RemoveFromQueue()
{
    switch (Status()) {
    case fsQueuedToSend: ChangeStatus(fsDraft, false); break;
    case fsSentToPSD: ChangeStatus(fsQueuedToWithdraw, false); break;
    case fsFilling: ChangeStatus(fsComplete, false); break;
    default:
        throw rtl::Exception("Неправильный статус наряд для удаления из очереди (" + FwsStatusCaption(Status()) + ")");
    }
}

void TFws::Submit()
{
    // Saved as a draft, so that the status write below finds the row in
    // the status it holds in memory.
    SetStatus(fsDraft);
    SaveOrder(true);
    // Draft is not active and sent is, so this step is what allocates the planned quantities.
    ChangeStatus(fsSentToPSD, false);
}

// Picks which of the provider's remainders the order draws on. It is rtAnothers when the fuel
// comes from hold and provider and client differ; in the other cases, also from hold with both the
// same, it is rtOnHold.
TFuelRemainderType TFws::ProviderRemainderType() const
{
    return FromHold && ProviderCode != ClientCode ? rtAnothers : rtOnHold;
}

TFuelRemainderType TFws::ClientRemainderType() const { return FromHold ? rtOnHold : rtPaid; }

// Totals the planned quantity by product, in the order in which products first appear. Sections
// with product 3 for 5000, product 5 for 4000 and product 3 for 3000 give (3, 8000) and (5, 4000).
// CheckRemainders needs the totals because sections that fit one by one may not fit together.
TFwsSummary TFws::BuildSummary() const
{
    TFwsSummary summary;
    for (int i = 0; i < details_->Count(); ++i) {
        const TFwsDetail& s = *details_->Section(i);
        auto it = std::find_if(summary.begin(), summary.end(), [&](const auto& p) { return p.first == s.ProductCode; });
        if (it == summary.end())
            summary.emplace_back(s.ProductCode, s.RoughMaxQty);
        else
            it->second += s.RoughMaxQty;
    }
    return summary;
}

namespace {

// Adds a message and clears ok when the date is missing or past; ok is never set to true here, so
// one flag can gather several checks. The column name goes into the statement as it is, so it must
// be the name of a real column.
void CheckTruckDate(std::int32_t code, const char* column, const std::string& text, rtl::TDateTime now,
                    std::vector<std::string>& messages, bool& ok)
{
    Variant date;
    data::dbx::SelectValue(data::FormatSQL("select %s from TankTrucks where Code = %d", {column, code}), date);
    if (date.IsNull() || date.IsEmpty()) {
        messages.push_back("Не укзан срок действия " + text);
        ok = false;
    } else if (DateExpired(date, now)) {
        messages.push_back("Срок действия " + text + " закончен");
        ok = false;
    }
}

// Adds five lines: the headline for depot or client, the product, and the planned, available and
// missing amounts. The credit note appears when a limit was counted in. As the caller raises a
// negative available amount to 0, a plan of 500 against -200 is shown as 0 available and 500
// missing.
void Shortage(std::vector<std::string>& messages, bool depot, bool credit, std::int32_t product, std::int32_t planned,
              std::int32_t available)
{
    Variant name;
    data::dbx::SelectValue(data::FormatSQL("select ProductName from Products where ProductCode = %d", {product}), name);
    messages.push_back(depot ? "Превышение остатка нефтепродукта на нефтебазе"
                             : "Превышение остатка нефтепродукта у клиента");
    messages.push_back("       Нефтепродукт: " + rtl::VarToStrDef(name, ""));
    messages.push_back("       Запланировано: " + std::to_string(planned));
    messages.push_back(std::string("       ") + "Доступно" + (credit ? " (включая кредит)" : "") + ": " +
                       std::to_string(available));
    messages.push_back("       Не хватает: " + std::to_string(planned - available));
}

}  // namespace

// Gathers all objections instead of stopping at the first, so the operator sees them together.
// Messages are appended to what the caller passes in, and nothing in the order or the database is
// changed.
bool TFws::CheckRemainders(std::vector<std::string>& messages, rtl::TDateTime now)
{
    bool ok = true;
    if (IsExpired(now)) {
        messages.push_back("Срок действия наряда закончен");
        ok = false;
    }
    CheckTruckDate(TruckID, "CbrCertExpireDate", "тарировки бензовоза", now, messages, ok);
    if (!TrailerID.IsNull())
        CheckTruckDate(rtl::VarToInt(TrailerID), "CbrCertExpireDate", "тарировки прицепа", now, messages, ok);
    CheckTruckDate(TruckID, "LicenseExpireDate", "лицензии бензовоза", now, messages, ok);
    // An order past draft is taken to have its own plan in Allocated already. Adding it back below
    // keeps the order from competing with itself: remainder 1000, allocated 600 of which 400 are
    // its own, gives 800 available for its plan of 400.
    const bool own = Status() != fsDraft;
    for (const auto& [product, planned] : BuildSummary()) {
        auto client = TClientFuelRemainder::Load(ClientCode, product, ClientRemainderType());
        std::int32_t limit = 0;
        // Credit counts only for an order that is not from hold, and a missing or expired limit is
        // worth 0.
        if (!FromHold) {
            auto l = data::TSimplePersistent::New<TClientFuelLimit>();
            if (l->LoadFor(ClientCode, product) && !l->IsExpired(now)) limit = l->Qty;
        }
        std::int32_t available = client->Remainder - client->Allocated + (own ? planned : 0) + (FromHold ? 0 : limit);
        available = std::max(available, 0);
        if (available < planned) {
            Shortage(messages, false, limit > 0, product, planned, available);
            ok = false;
        }
        // The provider's side is checked with the same sum but without credit, as fuel that isn't
        // at the depot can't be lent. Both sides may report a shortage for the same product.
        auto provider = TClientFuelRemainder::Load(ProviderCode, product, ProviderRemainderType());
        available = std::max(provider->Remainder - provider->Allocated + (own ? planned : 0), 0);
        if (available < planned) {
            Shortage(messages, true, false, product, planned, available);
            ok = false;
        }
    }
    return ok;
}

// Replaces the item and frees the old one. In a queue A, B, C, putting X at index 1 first gives A,
// C, X; then the items are taken out, X is moved to position 1 and they are added again as A, X,
// C.
void TFwsQueue::SetItem(int index, std::unique_ptr<TFwsIdAndStatus> item)
{
    TObject* old = Extract(index);
    delete old;
    Add(std::unique_ptr<rtl::TObject>(item.release()));
    // Add appends: move the new item back to the place of the old one.
    if (index != Count() - 1) {
        std::vector<TObject*> items;
        while (Count() > 0) items.push_back(Extract(0));
        TObject* last = items.back();
        items.pop_back();
        items.insert(items.begin() + index, last);
        for (TObject* o : items) Add(o);
    }
}

int TFwsQueue::IndexOfID(std::int32_t id) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ID() == id) return i;
    return -1;
}

TFwsIdAndStatus* TFwsQueue::FindByID(std::int32_t id) const
{
    const int i = IndexOfID(id);
    return i < 0 ? nullptr : GetItem(i);
}

// ---------------------------------------------------------------------------
// Remainders and limits

std::unique_ptr<TClientFuelRemainder> TClientFuelRemainder::Load(std::int32_t client, std::int32_t product,
                                                                  std::uint8_t type)
{
    auto r = data::TSimplePersistent::New<TClientFuelRemainder>();
    auto rs = r->TableRef().SelectFmt("ClientCode = %d and ProductCode = %d and RemainderType = %d",
                                      {client, product, static_cast<int>(type)});
    if (!rs->IsEmpty()) {
        rs->Rewind();
        rs->FetchNext();
        r->LoadFromRecordSet(*rs);
    }
    r->ClientCode = client;
    r->ProductCode = product;
    r->RemainderType = type;
    return r;
}

// The sum is done inside the update statement, so changes stored by others since this object was
// loaded are kept and not overwritten by an old value. The column name becomes part of the SQL and
// must be "Remainder" or "Allocated".
void TClientFuelRemainder::AddToColumn(const std::string& column, std::int32_t delta)
{
    const std::int32_t changed = data::dbx::ExecSQLCount(
        "update ClientFuelRemainders set " + column + " = " + column + " + " + std::to_string(delta) + " where " +
        data::FormatSQL("ClientCode = %d and ProductCode = %d and RemainderType = %d",
                        {ClientCode, ProductCode, static_cast<int>(RemainderType)}));
    // No row yet, so one is inserted with the change as its starting value and 0 in the other
    // column: adding 500 to Allocated stores Remainder 0 and Allocated 500.
    if (changed == 0) {
        Remainder = column == "Remainder" ? delta : 0;
        Allocated = column == "Allocated" ? delta : 0;
        Insert();
    }
    // Read back because the stored amounts may differ from those in memory plus delta.
    const auto stored = Load(ClientCode, ProductCode, RemainderType);
    Remainder = stored->Remainder;
    Allocated = stored->Allocated;
}

bool TClientFuelLimit::LoadFor(std::int32_t client, std::int32_t product)
{
    auto rs = TableRef().SelectFmt("ClientCode = %d and ProductCode = %d", {client, product});
    if (rs->IsEmpty()) {
        // Wipes what an earlier load left in the object, so that an old quantity can't be taken
        // for this client's limit. The codes go too, which is why CreateFor sets them again.
        Clear();
        return false;
    }
    rs->Rewind();
    rs->FetchNext();
    LoadFromRecordSet(*rs);
    return true;
}

// Returns a limit for the client and product in any case, with quantity 0 if none is stored.
std::unique_ptr<TClientFuelLimit> TClientFuelLimit::CreateFor(std::int32_t client, std::int32_t product,
                                                              bool ignoreExpired, rtl::TDateTime now)
{
    auto l = data::TSimplePersistent::New<TClientFuelLimit>();
    if (!l->LoadFor(client, product)) {
        l->ClientCode = client;
        l->ProductCode = product;
        l->Qty = 0;
    }
    // With ignoreExpired an expired limit is still returned, but its quantity reads 0 in memory;
    // the stored row is unchanged.
    if (ignoreExpired && l->IsExpired(now)) l->Qty = 0;
    return l;
}

// ---------------------------------------------------------------------------
// Supplies

TProductQtyDetail* TProductQtyList::FindProduct(std::int32_t product) const
{
    for (int i = 0; i < Count(); ++i)
        if (Line(i)->ProductCode == product) return Line(i);
    return nullptr;
}

void TFuelSupply::IDChanged() { details_->SetMasterID(ID()); }

void TFuelSupply::Load(std::int32_t id)
{
    TDbPersistentWithID::Load(id);
    details_->LoadByMaster(id);
}

void TFuelSupply::Insert()
{
    // The header is inserted first so that the lines can be given its ID. The remainders follow
    // last, with null as the old lines and -1 for the old codes, since there is no earlier state
    // to take back.
    TDbPersistentWithID::Insert();
    details_->SetMasterID(ID());
    details_->InsertAll();
    ApplySupplyToRemainders(FirmCode, ClientCode, nullptr, details_.get(), -1, -1);
}

void TFuelSupply::Update()
{
    // The stored supply must be read before the header and lines are overwritten, since its old
    // lines, client and firm tell what to take back from the remainders. If the client was
    // changed, the old one loses the quantity and the new one gets it.
    auto stored = data::TSimplePersistent::New<TFuelSupply>();
    stored->Load(ID());
    TDbPersistentWithID::Update();
    details_->SetMasterID(ID());
    details_->SaveAll();
    ApplySupplyToRemainders(FirmCode, ClientCode, &stored->Details(), details_.get(), stored->ClientCode,
                            stored->FirmCode);
}

void TFuelSupply::Delete()
{
    // The remainders are corrected while the lines are still in memory, and the lines are deleted
    // before their header. The amounts come from this object's lines, so the supply has to be
    // loaded with its details before it is deleted.
    BeforeInsertDelete();
    // The supply's own firm and owner give back what it brought.
    ApplySupplyToRemainders(FirmCode, ClientCode, details_.get(), nullptr, ClientCode, FirmCode);
    details_->DeleteAll();
    TDbPersistentWithID::Delete();
}

// ---------------------------------------------------------------------------
// Class descriptions

const rtl::ClassInfo& TFwsIdAndStatus::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFwsIdAndStatus>("TFwsIdAndStatus", &data::TDbPersistentWithID::StaticClassInfo())
            .Prop("Status", &TFwsIdAndStatus::status_)
            .Prop("GID", &TFwsIdAndStatus::gid_)
            .Build();
    return info;
}

const rtl::ClassInfo& TFwsHeadRec::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFwsHeadRec>("TFwsHeadRec", &TFwsIdAndStatus::StaticClassInfo()).Build();
    return info;
}

// SaveLoadingResult and TFwsDetails::Save pick fields by these names as text. Renaming a property
// without changing those lists is not noticed by the compiler.
const rtl::ClassInfo& TFwsDetail::StaticClassInfo()
{
    using D = TFwsDetail;
    static const rtl::ClassInfo info = rtl::ClassBuilder<D>("TFwsDetail", &data::TDetail::StaticClassInfo())
                                           .Prop("FuelWholesaleID", &D::FuelWholesaleID)
                                           .Prop("SectionID", &D::SectionID)
                                           .Prop("ProductCode", &D::ProductCode)
                                           .Prop("ProductPrice", &D::ProductPrice)
                                           .Prop("MaxVolume", &D::MaxVolume)
                                           .Prop("RoughMaxQty", &D::RoughMaxQty)
                                           .Prop("StartedAt", &D::StartedAt)
                                           .Prop("CompletedAt", &D::CompletedAt)
                                           .Prop("Density", &D::Density)
                                           .Prop("Temperature", &D::Temperature)
                                           .Prop("Qty", &D::Qty)
                                           .Prop("Volume", &D::Volume)
                                           .Build();
    return info;
}

const rtl::ClassInfo& TFwsDetails::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFwsDetails>("TFwsDetails", &data::TDetails::StaticClassInfo()).Build();
    return info;
}

// The sections hang on the order as the property Details, beside its plain fields. StartedAt and
// CompletedAt are named as text in EditableFields and SaveLoadingResults and must be spelt the
// same there.
const rtl::ClassInfo& TFws::StaticClassInfo()
{
    using F = TFws;
    static const rtl::ClassInfo info = rtl::ClassBuilder<F>("TFws", &TFwsIdAndStatus::StaticClassInfo())
                                           .Prop("AccountingOperatorID", &F::AccountingOperatorID)
                                           .Prop("OperatorID", &F::OperatorID)
                                           .Prop("ProviderCode", &F::ProviderCode)
                                           .Prop("ClientCode", &F::ClientCode)
                                           .Prop("ExpireDate", &F::ExpireDate)
                                           .Prop("TradeObj", &F::TradeObj)
                                           .Prop("RequestDate", &F::RequestDate)
                                           .Prop("FromHold", &F::FromHold)
                                           .Prop("CargoSenderCode", &F::CargoSenderCode)
                                           .Prop("CargoReceiverCode", &F::CargoReceiverCode)
                                           .Prop("TransporterCode", &F::TransporterCode)
                                           .Prop("Transporter", &F::Transporter)
                                           .Prop("LoadingPointID", &F::LoadingPointID)
                                           .Prop("UnloadingPointID", &F::UnloadingPointID)
                                           .Prop("FuelDriverID", &F::FuelDriverID)
                                           .Prop("Waybill", &F::Waybill)
                                           .Prop("PassNumber", &F::PassNumber)
                                           .Prop("TruckID", &F::TruckID)
                                           .Prop("TrailerID", &F::TrailerID)
                                           .Prop("WarrantyNumber", &F::WarrantyNumber)
                                           .Prop("WarrantyIssuer", &F::WarrantyIssuer)
                                           .Prop("WarrantyDate", &F::WarrantyDate)
                                           .Prop("Forwarder", &F::Forwarder)
                                           .Prop("StartedAt", &F::StartedAt)
                                           .Prop("QualityPassportNumber", &F::QualityPassportNumber)
                                           .Prop("QualityPassportDate", &F::QualityPassportDate)
                                           .Prop("TransferredFromCode", &F::TransferredFromCode)
                                           .Prop("CargoRequesterCode", &F::CargoRequesterCode)
                                           .Prop("CargoRequester", &F::CargoRequester)
                                           .Prop("DeliveryDate", &F::DeliveryDate)
                                           .Prop("CompletedAt", &F::CompletedAt)
                                           .Prop("Details", &F::DetailsPtr)
                                           .Build();
    return info;
}

const rtl::ClassInfo& TFwsQueue::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFwsQueue>("TFwsQueue", &core::TAutoFreeSerializableObjectList::StaticClassInfo()).Build();
    return info;
}

// ClientCode, ProductCode and RemainderType together select one record, as the conditions in Load
// and AddToColumn show.
const rtl::ClassInfo& TClientFuelRemainder::StaticClassInfo()
{
    using R = TClientFuelRemainder;
    static const rtl::ClassInfo info = rtl::ClassBuilder<R>("TClientFuelRemainder", &data::TDbPersistent::StaticClassInfo())
                                           .Prop("ClientCode", &R::ClientCode)
                                           .Prop("ProductCode", &R::ProductCode)
                                           .Prop("RemainderType", &R::RemainderType)
                                           .Prop("Remainder", &R::Remainder)
                                           .Prop("Allocated", &R::Allocated)
                                           .Build();
    return info;
}

const rtl::ClassInfo& TClientFuelRemainders::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TClientFuelRemainders>("TClientFuelRemainders",
                                                 &core::TAutoFreeSerializableObjectList::StaticClassInfo())
            .Build();
    return info;
}

const rtl::ClassInfo& TClientFuelLimit::StaticClassInfo()
{
    using L = TClientFuelLimit;
    static const rtl::ClassInfo info = rtl::ClassBuilder<L>("TClientFuelLimit", &data::TDbPersistent::StaticClassInfo())
                                           .Prop("GID", &L::GID)
                                           .Prop("ClientCode", &L::ClientCode)
                                           .Prop("ProductCode", &L::ProductCode)
                                           .Prop("Qty", &L::Qty)
                                           .Prop("ExpirationDate", &L::ExpirationDate)
                                           .Build();
    return info;
}

const rtl::ClassInfo& TClientFuelLimits::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TClientFuelLimits>("TClientFuelLimits",
                                             &core::TAutoFreeSerializableObjectList::StaticClassInfo())
            .Build();
    return info;
}

// Unlike the other lists here it carries a property of its own, the format version, besides its
// items.
const rtl::ClassInfo& TPsdExchangeData::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TPsdExchangeData>("TPsdExchangeData",
                                            &core::TAutoFreeSerializableObjectList::StaticClassInfo())
            .Prop("FormatVersion", &TPsdExchangeData::FormatVersion)
            .Build();
    return info;
}

// A base for lines with a product and a quantity: it has no factory and is not registered below,
// while TFuelSupplyDetail inherits the two properties and is.
const rtl::ClassInfo& TProductQtyDetail::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TProductQtyDetail>("TProductQtyDetail", &data::TDetail::StaticClassInfo())
            .NoFactory()
            .Prop("ProductCode", &TProductQtyDetail::ProductCode)
            .Prop("Qty", &TProductQtyDetail::Qty)
            .Build();
    return info;
}

// The names beginning with Doc stand beside properties of the same name without it, such as
// DocDensity and Density, so mixing up a pair compiles without complaint.
const rtl::ClassInfo& TFuelSupplyDetail::StaticClassInfo()
{
    using D = TFuelSupplyDetail;
    static const rtl::ClassInfo info = rtl::ClassBuilder<D>("TFuelSupplyDetail", &TProductQtyDetail::StaticClassInfo())
                                           .Prop("SupplyID", &D::SupplyID)
                                           .Prop("SourceInfoCode", &D::SourceInfoCode)
                                           .Prop("QualityPassportNumber", &D::QualityPassportNumber)
                                           .Prop("QualityPassportDate", &D::QualityPassportDate)
                                           .Prop("TruckOrTrailerCode", &D::TruckOrTrailerCode)
                                           .Prop("DocNumber", &D::DocNumber)
                                           .Prop("DocDate", &D::DocDate)
                                           .Prop("SendDate", &D::SendDate)
                                           .Prop("FirstLead", &D::FirstLead)
                                           .Prop("SecondLead", &D::SecondLead)
                                           .Prop("DocTcTypeID", &D::DocTcTypeID)
                                           .Prop("DocFillingLevel", &D::DocFillingLevel)
                                           .Prop("DocTemperature", &D::DocTemperature)
                                           .Prop("DocDensity", &D::DocDensity)
                                           .Prop("DocQty", &D::DocQty)
                                           .Prop("DocVolume", &D::DocVolume)
                                           .Prop("DocWaterQty", &D::DocWaterQty)
                                           .Prop("TcTypeID", &D::TcTypeID)
                                           .Prop("FillingLevel", &D::FillingLevel)
                                           .Prop("Temperature", &D::Temperature)
                                           .Prop("Density", &D::Density)
                                           .Prop("Volume", &D::Volume)
                                           .Prop("FactQty", &D::FactQty)
                                           .Prop("WaterQty", &D::WaterQty)
                                           .Prop("NaturalLossRate", &D::NaturalLossRate)
                                           .Build();
    return info;
}

const rtl::ClassInfo& TProductQtyList::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TProductQtyList>("TProductQtyList", &data::TDetails::StaticClassInfo()).NoFactory().Build();
    return info;
}

const rtl::ClassInfo& TFuelSupplyDetails::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TFuelSupplyDetails>("TFuelSupplyDetails", &TProductQtyList::StaticClassInfo()).Build();
    return info;
}

// The supply's lines are published as FuelSupplyDetails, not Details as in TFws, so code that
// looks them up by name must tell the two apart.
const rtl::ClassInfo& TFuelSupply::StaticClassInfo()
{
    using S = TFuelSupply;
    static const rtl::ClassInfo info = rtl::ClassBuilder<S>("TFuelSupply", &data::TDbPersistentWithID::StaticClassInfo())
                                           .Prop("GID", &S::GID)
                                           .Prop("SupplyType", &S::SupplyType)
                                           .Prop("CreationDate", &S::CreationDate)
                                           .Prop("SupplyDate", &S::SupplyDate)
                                           .Prop("ShipmentDate", &S::ShipmentDate)
                                           .Prop("ObjectID", &S::ObjectID)
                                           .Prop("AccountingOperatorID", &S::AccountingOperatorID)
                                           .Prop("OperatorID", &S::OperatorID)
                                           .Prop("FirmCode", &S::FirmCode)
                                           .Prop("ProviderClientCode", &S::ProviderClientCode)
                                           .Prop("CargoSenderCode", &S::CargoSenderCode)
                                           .Prop("LoadingPointID", &S::LoadingPointID)
                                           .Prop("CargoReceiverCode", &S::CargoReceiverCode)
                                           .Prop("UnloadingPointID", &S::UnloadingPointID)
                                           .Prop("ClientCode", &S::ClientCode)
                                           .Prop("MeasurementMethod", &S::MeasurementMethod)
                                           .Prop("DensityMeterNumber", &S::DensityMeterNumber)
                                           .Prop("LevelMeterNumber", &S::LevelMeterNumber)
                                           .Prop("OwnStaffID1", &S::OwnStaffID1)
                                           .Prop("OwnStaffID2", &S::OwnStaffID2)
                                           .Prop("OwnStaffID3", &S::OwnStaffID3)
                                           .Prop("CustomerRepresentative", &S::CustomerRepresentative)
                                           .Prop("CustRepLicenseNum", &S::CustRepLicenseNum)
                                           .Prop("CustRepLicenseDate", &S::CustRepLicenseDate)
                                           .Prop("PublicRepresentative", &S::PublicRepresentative)
                                           .Prop("PublicRepLicenseNum", &S::PublicRepLicenseNum)
                                           .Prop("PublicRepLicenseDate", &S::PublicRepLicenseDate)
                                           .Prop("PubRepCommiteeDocNum", &S::PubRepCommiteeDocNum)
                                           .Prop("PubRepCommiteeDocDate", &S::PubRepCommiteeDocDate)
                                           .Prop("StartTime", &S::StartTime)
                                           .Prop("EndTime", &S::EndTime)
                                           .Prop("FuelSupplyDetails", &S::DetailsPtr)
                                           .Build();
    return info;
}

// First checks that the caption table is in status order and throws before anything is registered
// if it is not, so a misplaced entry shows at once instead of as a wrong caption. A new class that
// is to be registered for serialization has to be added to the list.
void RegisterFwsClasses()
{
    for (int i = 0; i < kFwsStatusCount; ++i)
        if (kFwsStatusVisuals[i].status != i) throw rtl::Exception("ERROR: BAD FWS STATUS VISUALS ARRAY");
    core::RegisterSerializableClasses(
        {&TFwsHeadRec::StaticClassInfo(), &TFws::StaticClassInfo(), &TFwsDetail::StaticClassInfo(),
         &TFwsQueue::StaticClassInfo(), &TClientFuelRemainder::StaticClassInfo(),
         &TClientFuelRemainders::StaticClassInfo(), &TClientFuelLimit::StaticClassInfo(),
         &TClientFuelLimits::StaticClassInfo(), &TPsdExchangeData::StaticClassInfo(),
         &TFuelSupply::StaticClassInfo(), &TFuelSupplyDetail::StaticClassInfo()});
}

}  // namespace depot
