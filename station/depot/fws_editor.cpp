/*
 * Keeps one wholesale order in memory while it is created or viewed, together with its lookup
 * lists, its section rows and a summary per product. Create or View must come first, as they load
 * the lists that the other methods search. Setters change the order or a section, mark the editor
 * modified and rebuild what depends on the change: sections first, then the summary computed from
 * them. Save checks the whole order, turns the section rows into order details and stores
 * everything in one transaction. On refusal or failure the order gets its former number and status
 * back, so the user can correct it and save again.
 */
#include "station/depot/fws_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_counters.h"

namespace depot {

namespace {

using rtl::Variant;

bool Empty(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
// A code field of the order: Null and 0 are both "not chosen".
bool NoCode(const Variant& v) { return Empty(v) || rtl::VarToInt(v) == 0; }

std::optional<std::int32_t> IntOf(const Variant& v)
{
    if (Empty(v)) return std::nullopt;
    return rtl::VarToInt(v);
}
std::optional<double> FloatOf(const Variant& v)
{
    if (Empty(v)) return std::nullopt;
    return rtl::VarToDouble(v);
}
template <class T>
Variant VarOf(const std::optional<T>& v)
{
    return v ? Variant(*v) : Variant::Null();
}

// nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5 gives
// 4.
std::int32_t Rounded(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

std::string PointsSql(std::int32_t client)
{
    return data::FormatSQL("select ID, NameAndAddress from LoadingPoints where IsRrStation = 0 and ClientCode = %d "
                           "order by NameAndAddress",
                           {client});
}

bool Holds(const std::vector<TFwsLookup>& list, std::int32_t code)
{
    return std::any_of(list.begin(), list.end(), [&](const TFwsLookup& r) { return r.code == code; });
}

// The free-text row (code 0) of a carriers or customers list.
TFwsLookup* FreeRow(std::vector<TFwsLookup>& list)
{
    for (TFwsLookup& r : list)
        if (r.code == 0) return &r;
    return nullptr;
}

// Renames the existing row instead of adding another, so these calls keep at most one row with
// code 0. Carriers and customers are read with codes above 0, so the free row cannot clash with a
// stored client.
void SetFreeRow(std::vector<TFwsLookup>& list, const std::string& name)
{
    if (TFwsLookup* row = FreeRow(list))
        row->name = name;
    else
        list.insert(list.begin(), {0, name});
}

constexpr double kTransferLoadingDays = (60.0 + 32.0) / 1440.0;  // 1 h 32 min

}  // namespace

// The tolerance is the mass that a density difference of 0.0009 makes over the same volume, about
// 9 for a volume of 10000. It therefore grows with the volume, and a difference equal to it still
// fits.
bool TransferMassFits(std::int32_t volume, double density, std::int32_t qty)
{
    return std::abs(CalcMass(volume, density) - qty) <= CalcMass(volume, 0.0009);
}

// Starts with an empty order, so order_ can be dereferenced before Create or View has run.
TFwsEditor::TFwsEditor(db::IDeskConnection& db, std::int32_t stationNo)
    : db_(db), stationNo_(stationNo), order_(TFws::CreateNew(0))
{
}

// Replaces the lists completely, including any free-text row, so such rows have to be put in after
// this call.
void TFwsEditor::LoadLists()
{
    ownFirms_ = LookupRows("select ClientCode, ClientName from Clients where IsOurFirm = true order by ClientName");
    purchasers_ = LookupRows("select ClientCode, ClientName from Clients order by ClientName");
    consumers_ = LookupRows("select ClientCode, ClientName from Clients where ClientCode > 0 order by ClientName");
    drivers_ = LookupRows("select Code, Name from FuelDrivers where Code > 0 order by Name");
    // A truck whose trailer flag was never set is a truck, as the chooser
    // has it.
    trucks_ = LookupRows("select Code, CarNumber from TankTrucks where (IsTrailer is null or IsTrailer = false) and "
                         "Code > 0 order by CarNumber");
    trailers_ = LookupRows("select Code, CarNumber from TankTrucks where IsTrailer = true and Code > 0 order by CarNumber");
    carriers_ = LookupRows(
        "select ClientCode as Code, ClientName as Name from Clients where ClientCode > 0 order by ClientName");
    // A separate copy: a free-text carrier does not appear among the customers, nor the other way
    // round.
    customers_ = carriers_;
    products_.clear();
    auto rs = data::dbx::OpenRecordSet("select ProductCode, ProductName, AvgDensity from Products order by ProductName");
    rs->Rewind();
    while (rs->FetchNext()) {
        TFwsProduct p;
        p.code = rtl::VarToInt(rs->GetFieldValue(Variant(0)));
        p.name = rtl::text::Trim(rtl::VarToStr(rs->GetFieldValue(Variant(1))));
        p.avgDensity = FloatOf(rs->GetFieldValue(Variant(2)));
        // An average density of zero or less is treated as not set, so later code needs to test
        // only whether a value is present.
        if (p.avgDensity && *p.avgDensity <= 0) p.avgDensity.reset();
        products_.push_back(std::move(p));
    }
}

// The points belong to the cargo sender and receiver; where one is not chosen, the provider or the
// client takes its place. Call it again after any of these codes changes.
void TFwsEditor::LoadPoints()
{
    const TFws& o = *order_;
    const std::int32_t sender = NoCode(o.CargoSenderCode) ? o.ProviderCode : rtl::VarToInt(o.CargoSenderCode);
    const std::int32_t receiver = NoCode(o.CargoReceiverCode) ? o.ClientCode : rtl::VarToInt(o.CargoReceiverCode);
    loadingPoints_ = LookupRows(PointsSql(sender));
    unloadingPoints_ = LookupRows(PointsSql(receiver));
}

// The pointer leads into products_ and is invalid once LoadLists has run again.
const TFwsProduct* TFwsEditor::Product(std::int32_t code) const
{
    for (const TFwsProduct& p : products_)
        if (p.code == code) return &p;
    return nullptr;
}

// The sequence matters: the lists supply the default provider, and the provider decides which
// loading points are read. The defaults do not set modified_, so an untouched new order closes
// without a question.
void TFwsEditor::Create(bool fromHold, bool transfer, rtl::TDateTime now)
{
    now_ = now;
    create_ = true;
    transfer_ = transfer;
    modified_ = false;
    savedId_ = 0;
    order_ = TFws::CreateNew(0);
    TFws& o = *order_;
    o.SetStatus(fsDraft);
    o.FromHold = fromHold;
    o.RequestDate = Variant(now);
    LoadLists();
    // The first own firm by name becomes the provider. With none the code stays 0, which PostOrder
    // refuses.
    o.ProviderCode = ownFirms_.empty() ? 0 : ownFirms_.front().code;
    o.AccountingOperatorID = data::dbx::SelectInt("select FirstOpID from Relay where WSID = 0", 0);
    o.TradeObj = stationNo_;
    if (transfer) o.CompletedAt = Variant(now);
    LoadPoints();
    // A single loading point leaves nothing to choose, so it is set at once.
    if (loadingPoints_.size() == 1) o.LoadingPointID = Variant(loadingPoints_.front().code);
    sections_.clear();
    RebuildSummary();
}

// Lists are loaded before the sections are computed, because ComputeSection takes the product name
// and average density from products_.
void TFwsEditor::View(std::int32_t id, rtl::TDateTime now)
{
    now_ = now;
    create_ = false;
    modified_ = false;
    savedId_ = 0;
    order_ = TFws::Loaded(id);
    TFws& o = *order_;
    transfer_ = o.IsTransferred();
    LoadLists();
    LoadPoints();
    // A carrier stored as a name without a code is shown through the free-text row: the code
    // becomes 0 and the row gets the name. PostOrder does the reverse when saving. The customer
    // below is handled the same way.
    if (NoCode(o.TransporterCode) && !Empty(o.Transporter) && !rtl::VarToStr(o.Transporter).empty()) {
        o.TransporterCode = Variant(0);
        SetFreeRow(carriers_, rtl::VarToStr(o.Transporter));
    }
    if (NoCode(o.CargoRequesterCode) && !Empty(o.CargoRequester) && !rtl::VarToStr(o.CargoRequester).empty()) {
        o.CargoRequesterCode = Variant(0);
        SetFreeRow(customers_, rtl::VarToStr(o.CargoRequester));
    }
    sections_.clear();
    for (int i = 0; i < o.Details().Count(); ++i) {
        const TFwsDetail& d = *o.Details().Section(i);
        TFwsEditSection s;
        s.SectionID = d.SectionID;
        s.ProductCode = d.ProductCode;
        s.MaxVolume = d.MaxVolume;
        s.RoughMaxQty = d.RoughMaxQty;
        s.Volume = IntOf(d.Volume);
        s.Qty = IntOf(d.Qty);
        s.Density = FloatOf(d.Density);
        s.Temperature = FloatOf(d.Temperature);
        ComputeSection(s);
        // The stored plan stands as it was saved.
        s.RoughMaxQty = d.RoughMaxQty;
        sections_.push_back(std::move(s));
    }
    // Details may be stored in any order; the rows are shown by rising SectionID.
    std::sort(sections_.begin(), sections_.end(),
              [](const TFwsEditSection& a, const TFwsEditSection& b) { return a.SectionID < b.SectionID; });
    RebuildSummary();
}

// A transfer is named before the other kinds, since a transfer may also be from hold. A viewed
// transfer with ID 5000012 reads "Просмотр наряда на перекладку №5000012".
std::string TFwsEditor::Title() const
{
    std::string t = create_ ? "Создание наряда на " : "Просмотр наряда на ";
    t += transfer_ ? "перекладку" : order_->FromHold ? "отгрузку с хранения" : "реализацию";
    if (!create_) t += " №" + std::to_string(order_->ID());
    return t;
}

std::string TFwsEditor::BuyerLabel() const { return order_->FromHold ? "Владелец" : "Покупатель"; }

std::string TFwsEditor::OperatorLabel() const
{
    Variant name;
    data::dbx::SelectValueFmt("select OperatorName from Operators where OperatorID = %d", name,
                              {order_->AccountingOperatorID});
    return "Оператор по учету: " + (Empty(name) ? std::string() : rtl::text::Trim(rtl::VarToStr(name)));
}

// The same condition under which RebuildSummary loads the remainders; change both together, or the
// columns would show without values.
bool TFwsEditor::ShowRemainders() const { return order_->Status() == fsDraft && !transfer_; }

// A transfer shows the actual figures even as a draft, because they are typed in here and required
// by CheckTransferSections.
bool TFwsEditor::ShowFacts() const { return order_->Status() == fsComplete || transfer_; }

// ---------------------------------------------------------------------------
// Sections

void TFwsEditor::ComputeSection(TFwsEditSection& s) const
{
    // Number and trailer flag are derived from SectionID, which must be set before this is called.
    SplitSectionNumber(s.SectionID, s.SectionNumber, s.IsTrailer);
    s.SectionName = "№ " + std::to_string(s.SectionNumber) + (s.IsTrailer ? " (ПРИЦЕП)" : "");
    const TFwsProduct* p = s.ProductCode ? Product(*s.ProductCode) : nullptr;
    s.ProductName = p ? p->name : std::string();
    if (p && s.MaxVolume && p->avgDensity) {
        s.AvgDensity = p->avgDensity;
        s.RoughMaxQty = CalcMass(*s.MaxVolume, *p->avgDensity);
    } else if (!s.ProductCode) {
        // Without a product there is no density to plan with, so the planned mass goes too.
        s.AvgDensity.reset();
        s.RoughMaxQty.reset();
    }
}

// Lays out the sections anew from the chosen truck and trailer, then carries over what was entered
// for sections that still exist. Going from a truck with four sections to one with three keeps the
// entries of 1 to 3 and drops those of 4.
void TFwsEditor::RebuildSections()
{
    std::vector<TFwsEditSection> kept;
    for (const TFwsEditSection& s : sections_)
        if (s.ProductCode) kept.push_back(s);
    sections_.clear();
    // A code that is not positive or has no truck row adds no sections.
    const auto add = [this](std::int32_t code, bool trailer) {
        if (code <= 0) return;
        auto rs = data::dbx::OpenRecordSet(data::FormatSQL(
            "select SectionCount, Section1Vol, Section2Vol, Section3Vol, Section4Vol, Section5Vol, Section6Vol "
            "from TankTrucks where Code = %d",
            {code}));
        rs->Rewind();
        if (!rs->FetchNext()) return;
        const Variant count = rs->GetFieldValue(Variant(0));
        // Six volume columns exist: a larger count is a damaged row.
        const std::int32_t n = std::clamp(Empty(count) ? 0 : rtl::VarToInt(count), 0, 6);
        for (std::int32_t k = 1; k <= n; ++k) {
            TFwsEditSection s;
            s.SectionID = MakeSectionID(k, trailer);
            // Column 0 holds the count, so the section number k is also the index of its volume
            // column.
            const Variant vol = rs->GetFieldValue(Variant(k));
            if (!Empty(vol)) s.SectionVolume = s.MaxVolume = rtl::VarToInt(vol);
            sections_.push_back(std::move(s));
        }
    };
    add(order_->TruckID, false);
    if (!NoCode(order_->TrailerID)) add(rtl::VarToInt(order_->TrailerID), true);
    for (TFwsEditSection& s : sections_) {
        for (const TFwsEditSection& k : kept) {
            // SectionID also encodes the trailer flag, so section 1 of the truck never takes the
            // entries of section 1 of the trailer.
            if (k.SectionID != s.SectionID) continue;
            s.ProductCode = k.ProductCode;
            s.MaxVolume = k.MaxVolume;
            s.RoughMaxQty = k.RoughMaxQty;
            s.Volume = k.Volume;
            s.Qty = k.Qty;
            s.Density = k.Density;
            s.Temperature = k.Temperature;
        }
        ComputeSection(s);
    }
    RebuildSummary();
}

void TFwsEditor::SetTruck(std::int32_t code)
{
    if (ReadOnly()) return;
    order_->TruckID = code;
    modified_ = true;
    RebuildSections();
}

// No code, 0 and negative codes are all stored as Null, which RebuildSections reads as no trailer.
void TFwsEditor::SetTrailer(std::optional<std::int32_t> code)
{
    if (ReadOnly()) return;
    order_->TrailerID = code && *code > 0 ? Variant(*code) : Variant::Null();
    modified_ = true;
    RebuildSections();
}

void TFwsEditor::CheckCanAddSection() const
{
    if (order_->TruckID <= 0) throw TFwsEditError("Сначала нужно выбрать бензовоз", "TruckID");
}

// Code 0 means no product, as an empty value does. ComputeSection runs before RebuildSummary
// because the summary copies the product name from the section.
void TFwsEditor::SetSectionProduct(std::size_t row, std::optional<std::int32_t> product)
{
    if (ReadOnly()) return;
    TFwsEditSection& s = sections_.at(row);
    s.ProductCode = product && *product != 0 ? product : std::nullopt;
    modified_ = true;
    ComputeSection(s);
    RebuildSummary();
}

void TFwsEditor::SetSectionMaxVolume(std::size_t row, std::optional<std::int32_t> volume)
{
    if (ReadOnly()) return;
    TFwsEditSection& s = sections_.at(row);
    s.MaxVolume = volume;
    modified_ = true;
    ComputeSection(s);
    RebuildSummary();
}

// Volume, density and mass are kept in step: a new volume or density recomputes the mass, a new
// mass recomputes the volume. Typing mass 600 at density 0.75 gives volume 800. If the other value
// needed is absent, the dependent one is cleared rather than left from earlier input.
void TFwsEditor::SetSectionFact(std::size_t row, TFwsFactField field, std::optional<double> value)
{
    if (ReadOnly()) return;
    TFwsEditSection& s = sections_.at(row);
    modified_ = true;
    const auto massFollows = [&s] {
        if (s.Volume && s.Density)
            s.Qty = CalcMass(*s.Volume, *s.Density);
        else
            s.Qty.reset();
    };
    switch (field) {
    case TFwsFactField::Volume:
        s.Volume = value ? std::optional<std::int32_t>(Rounded(*value)) : std::nullopt;
        massFollows();
        break;
    case TFwsFactField::Density:
        s.Density = value;
        massFollows();
        break;
    case TFwsFactField::Qty:
        s.Qty = value ? std::optional<std::int32_t>(Rounded(*value)) : std::nullopt;
        // The test for a positive density also keeps the division below from dividing by zero.
        if (s.Qty && s.Density && *s.Density > 0)
            s.Volume = Rounded(*s.Qty / *s.Density);
        else
            s.Volume.reset();
        break;
    // Temperature takes no part in the mass, so nothing else is recomputed.
    case TFwsFactField::Temperature: s.Temperature = value; break;
    }
    RebuildSummary();
}

// Completes a row when the user leaves it, and again from Save for each row with a product. The
// error carries the field and the row it belongs to.
void TFwsEditor::PostSection(std::size_t row)
{
    TFwsEditSection& s = sections_.at(row);
    if (s.ProductCode) {
        const TFwsProduct* p = Product(*s.ProductCode);
        if (!p || !p->avgDensity)
            throw TFwsEditError("Для нефтепродукта не задана средняя плотность", "ProductCode", static_cast<int>(row));
    }
    // An empty planned volume takes the section's own capacity. This precedes ComputeSection,
    // which needs the volume to work out the planned mass.
    if (!s.MaxVolume) s.MaxVolume = s.SectionVolume;
    ComputeSection(s);
    RebuildSummary();
}

// Rebuilt from nothing each time, one row per product in the order of the first section that holds
// it. Sections without a product are left out, so an empty summary means nothing is to be shipped,
// and PostOrder relies on that.
void TFwsEditor::RebuildSummary()
{
    summary_.clear();
    for (const TFwsEditSection& s : sections_) {
        if (!s.ProductCode) continue;
        auto it = std::find_if(summary_.begin(), summary_.end(),
                               [&](const TFwsSummaryRow& r) { return r.ProductCode == *s.ProductCode; });
        if (it == summary_.end()) {
            TFwsSummaryRow r;
            r.ProductCode = *s.ProductCode;
            r.ProductName = s.ProductName;
            summary_.push_back(r);
            // push_back may move the elements and invalidate it, so the iterator is taken anew.
            it = summary_.end() - 1;
        }
        const TFwsProduct* p = Product(*s.ProductCode);
        it->MaxVolume += s.MaxVolume.value_or(0);
        if (p && p->avgDensity) it->RoughMaxQty += CalcMass(s.MaxVolume.value_or(0), *p->avgDensity);
        // The actual volume stays empty until some section has one, which keeps "not entered"
        // apart from 0.
        if (s.Volume) {
            it->Volume = it->Volume.value_or(0) + *s.Volume;
            it->Qty = it->Qty.value_or(0) + s.Qty.value_or(0);
        }
    }
    const TFws& o = *order_;
    for (TFwsSummaryRow& r : summary_) {
        if (o.Status() == fsDraft && !transfer_) {
            if (o.ClientCode != 0) {
                // What the client can still take is the remainder less what is allocated, plus the
                // limit: 10000 - 3000 + 2000 = 9000. A result of zero or less is left empty and
                // counts as 0 in the comparison below.
                const auto rem = TClientFuelRemainder::Load(o.ClientCode, r.ProductCode, o.ClientRemainderType());
                const auto limit = TClientFuelLimit::CreateFor(o.ClientCode, r.ProductCode, true, now_);
                const std::int32_t v = rem->Remainder - rem->Allocated + limit->Qty;
                if (v > 0) r.ClientRemainder = v;
            }
            if (o.ProviderCode != 0) {
                // The provider's figure is formed the same way but without a limit.
                const auto rem = TClientFuelRemainder::Load(o.ProviderCode, r.ProductCode, o.ProviderRemainderType());
                const std::int32_t v = rem->Remainder - rem->Allocated;
                if (v > 0) r.OurRemainder = v;
            }
            // With 7500 planned, 9000 for the client and 5000 of the provider, clientShort is
            // false and shortOfRemainder is true. A party not yet chosen counts as having 0, so
            // any positive plan is short.
            r.clientShort = r.ClientRemainder.value_or(0) < r.RoughMaxQty;
            r.shortOfRemainder = r.clientShort || r.OurRemainder.value_or(0) < r.RoughMaxQty;
        }
        // Total mass over total volume gives an average weighted by section volume; the test also
        // rules out division by zero.
        if (r.RoughMaxQty >= 1 && r.MaxVolume >= 1)
            r.AvgDensity = static_cast<double>(r.RoughMaxQty) / static_cast<double>(r.MaxVolume);
    }
}

// ---------------------------------------------------------------------------
// Points and free texts

void TFwsEditor::ProviderChanged()
{
    // The caller puts the new code into the order beforehand; this only refreshes what depends on
    // it.
    if (ReadOnly()) return;
    modified_ = true;
    LoadPoints();
    RebuildSummary();
}

void TFwsEditor::ClientChanged()
{
    if (ReadOnly()) return;
    modified_ = true;
    LoadPoints();
    TFws& o = *order_;
    // A point that is not in the reloaded list belongs to someone else and is dropped. The list
    // follows the cargo receiver when one is set, so the point can outlast a change of client.
    if (!NoCode(o.UnloadingPointID) && !Holds(unloadingPoints_, rtl::VarToInt(o.UnloadingPointID)))
        o.UnloadingPointID = Variant::Null();
    // Comes after the drop above, so a point just cleared can be replaced by the only one
    // available.
    if (NoCode(o.UnloadingPointID) && unloadingPoints_.size() == 1)
        o.UnloadingPointID = Variant(unloadingPoints_.front().code);
    RebuildSummary();
}

bool TFwsEditor::AddLoadingPoint(const TAskName& ask)
{
    if (ReadOnly()) return false;
    TFws& o = *order_;
    const std::int32_t client = NoCode(o.CargoSenderCode) ? o.ProviderCode : rtl::VarToInt(o.CargoSenderCode);
    if (client == 0) throw TFwsEditError("Не выбран поставщик", "ProviderCode");
    // An id of -1 means no point was found or added, and the order stays as it was. Otherwise the
    // list is reloaded before the point is set, so that it contains the new entry.
    const TLoadingPointFound found = FindOrAddLoadingPoint({}, client, false, false, stationNo_, ask);
    if (found.id == -1) return false;
    LoadPoints();
    o.LoadingPointID = Variant(found.id);
    modified_ = true;
    return true;
}

bool TFwsEditor::AddUnloadingPoint(const TAskName& ask)
{
    if (ReadOnly()) return false;
    TFws& o = *order_;
    // Mirrors AddLoadingPoint for the receiving side: the cargo receiver, or the client when none
    // is chosen.
    const std::int32_t client = NoCode(o.CargoReceiverCode) ? o.ClientCode : rtl::VarToInt(o.CargoReceiverCode);
    if (client == 0) throw TFwsEditError("Не выбран владелец НП", "ClientCode");
    const TLoadingPointFound found = FindOrAddLoadingPoint({}, client, true, false, stationNo_, ask);
    if (found.id == -1) return false;
    LoadPoints();
    o.UnloadingPointID = Variant(found.id);
    modified_ = true;
    return true;
}

// Offers the present free-text name for editing. A cancelled question or a name of blanks alone
// changes nothing.
bool TFwsEditor::AddFreeCarrier(const TAskName& ask)
{
    if (ReadOnly()) return false;
    const TFwsLookup* row = FreeRow(carriers_);
    std::string name = row ? row->name : std::string();
    if (!ask || !ask("Перевозчик", "Наименование перевозчика", name)) return false;
    name = rtl::text::Trim(name);
    if (name.empty()) return false;
    SetFreeRow(carriers_, name);
    // Code 0 selects the free-text row, whereas Null would mean no carrier at all; PostOrder
    // depends on the difference.
    order_->TransporterCode = Variant(0);
    modified_ = true;
    return true;
}

bool TFwsEditor::AddFreeCustomer(const TAskName& ask)
{
    if (ReadOnly()) return false;
    const TFwsLookup* row = FreeRow(customers_);
    std::string name = row ? row->name : std::string();
    if (!ask || !ask("Заказчик", "Наименование заказчика", name)) return false;
    name = rtl::text::Trim(name);
    if (name.empty()) return false;
    SetFreeRow(customers_, name);
    order_->CargoRequesterCode = Variant(0);
    modified_ = true;
    return true;
}

// ---------------------------------------------------------------------------
// Checks and save

void TFwsEditor::PostOrder()
{
    // Checks the fields one by one, and the first failure raises with the name of its field. It
    // also writes defaults and times into the order, so Save calls it before the details copy
    // those times.
    TFws& o = *order_;
    if (transfer_ && NoCode(o.TransferredFromCode))
        throw TFwsEditError("Не задана организация, от которой поступило топливо", "TransferredFromCode");
    if (o.AccountingOperatorID == 0) throw TFwsEditError("Не задан оператор по учету", "AccountingOperatorID");
    if (o.TradeObj == 0) throw TFwsEditError("Не задан пункт налива", "TradeObj");
    if (o.ProviderCode == 0) throw TFwsEditError("Не задан поставщик", "ProviderCode");
    if (o.ClientCode == 0)
        throw TFwsEditError(std::string("Не задан ") + (o.FromHold ? "владелец" : "покупатель"), "ClientCode");
    if (transfer_ && rtl::VarToInt(o.TransferredFromCode) == o.ClientCode)
        throw TFwsEditError("Старый и новый владелец топлива должны различаться", "TransferredFromCode");
    if (o.FuelDriverID == 0) throw TFwsEditError("Не задан водитель бензовоза", "FuelDriverID");
    if (o.TruckID == 0) throw TFwsEditError("Не задан бензовоз", "TruckID");
    if (summary_.empty()) throw TFwsEditError("Не задан нефтепродукт для отгрузки");
    // Receiver and sender default to client and provider. This stands after the checks above, so a
    // code of 0 is never copied.
    if (NoCode(o.CargoReceiverCode)) o.CargoReceiverCode = Variant(o.ClientCode);
    if (NoCode(o.CargoSenderCode)) o.CargoSenderCode = Variant(o.ProviderCode);
    if (transfer_ && Empty(o.CompletedAt)) throw TFwsEditError("Не заданы дата и время", "CompletedAt");
    const TFwsLookup* carrier = FreeRow(carriers_);
    // The typed name is stored only when the code is present and 0. NoCode would not do here,
    // because it treats Null and 0 alike.
    o.Transporter = !Empty(o.TransporterCode) && rtl::VarToInt(o.TransporterCode) == 0 && carrier
                        ? Variant(carrier->name)
                        : Variant::Null();
    const TFwsLookup* customer = FreeRow(customers_);
    o.CargoRequester = !Empty(o.CargoRequesterCode) && rtl::VarToInt(o.CargoRequesterCode) == 0 && customer
                           ? Variant(customer->name)
                           : Variant::Null();
    if (transfer_ && Empty(o.StartedAt)) {
        // A transfer without a start gets one 92 minutes before its completion: completed at
        // 12:00, started at 10:28.
        o.StartedAt = Variant(rtl::TDateTime(rtl::VarToDateTime(o.CompletedAt).Value() - kTransferLoadingDays));
    } else if (Empty(o.CompletedAt)) {
        o.StartedAt = Variant::Null();
    } else if (!Empty(o.StartedAt)) {
        // The start is typed as a time of day on the completion's day.
        const double completed = rtl::VarToDateTime(o.CompletedAt).Value();
        const double start = rtl::VarToDateTime(o.StartedAt).Value();
        double at = std::floor(completed) + (start - std::floor(start));
        // A start later than the completion must belong to the day before. Completed at day 100.25
        // (06:00) with the time 0.9 (21:36), the start is first 100.9 and then becomes 99.9.
        if (at > completed) at -= 1;
        o.StartedAt = Variant(rtl::TDateTime(at));
    }
}

// Missing or impossible values raise; false is returned only when a mass that does not fit is not
// confirmed. Each such row asks its own question, and without a confirm callback the answer is no.
bool TFwsEditor::CheckTransferSections(const TFwsConfirm& confirm)
{
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const TFwsEditSection& s = sections_[i];
        const int row = static_cast<int>(i);
        if (!s.ProductCode) {
            // A row without a product is skipped, unless both volume and density were entered,
            // which shows that the product was forgotten.
            if (s.Volume && s.Density) throw TFwsEditError("Не задан нефтепродукт", "ProductCode", row);
            continue;
        }
        if (!s.Volume) throw TFwsEditError("Не задан объем отпуска", "Volume", row);
        if (!s.Density) throw TFwsEditError("Не задана плотность отпуска", "Density", row);
        // Catches a density typed in the wrong unit, such as 750 instead of 0.75.
        if (*s.Density > 2) throw TFwsEditError("Неправильное значение плотности", "Density", row);
        if (*s.Density <= 0) throw TFwsEditError("Неправильная плотность", "Density", row);
        if (!s.Qty) throw TFwsEditError("Не задан объем отпуска", "Qty", row);
        if (!TransferMassFits(*s.Volume, *s.Density, *s.Qty) &&
            !(confirm && confirm("Масса отпуска не соответсвует объему и плотности. Сохранить?")))
            return false;
    }
    return true;
}

bool TFwsEditor::Save(const TFwsConfirm& confirm)
{
    // A repeated call after a successful save returns true and writes nothing, so an order cannot
    // be stored twice. A read-only order that was not saved here returns false.
    if (ReadOnly() || savedId_ != 0) return savedId_ != 0;
    // Fills default volumes and planned masses before the transaction opens; a product without an
    // average density raises here, with nothing to roll back.
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].ProductCode) PostSection(i);
    TFws& o = *order_;
    if (!o.FromHold && o.ProviderCode != 0 && o.ProviderCode == o.ClientCode)
        throw TFwsEditError("Нельзя создавать наряд на реализацию собственной организации", "ClientCode");

    // Rolling back the database does not change the object in memory, so these two values are kept
    // to restore it by hand.
    const std::int32_t idBefore = o.ID();
    const std::uint8_t statusBefore = o.Status();
    data::dbx::StartTransaction();
    try {
        // The station number takes the millions: station 5 with counter value 12 gives 5000012.
        // Numbers of different stations stay apart while the counter is below 1000000.
        const std::int32_t id =
            static_cast<std::int32_t>(station::NextAutoincrement(db_, "NextFwsID")) + stationNo_ * 1000000;
        PostOrder();
        // Asked before the new number is set, so a refusal needs only the rollback.
        if (transfer_ && !CheckTransferSections(confirm)) {
            data::dbx::Rollback();
            return false;
        }
        o.SetID(id);
        // Details left by an earlier attempt that was declined or failed are removed, or the
        // sections would be added twice.
        o.Details().Clear();
        for (const TFwsEditSection& s : sections_) {
            if (!s.ProductCode) continue;
            auto d = data::TSimplePersistent::New<TFwsDetail>();
            d->FuelWholesaleID = id;
            d->SectionID = s.SectionID;
            d->ProductCode = *s.ProductCode;
            d->MaxVolume = s.MaxVolume.value_or(0);
            d->RoughMaxQty = s.RoughMaxQty.value_or(0);
            // Only a transfer stores actual figures here, since its fuel changes owner without
            // being loaded. Its sections share the order's times, which PostOrder has already
            // settled.
            if (transfer_) {
                d->Volume = VarOf(s.Volume);
                d->Density = VarOf(s.Density);
                d->Qty = VarOf(s.Qty);
                d->Temperature = VarOf(s.Temperature);
                d->StartedAt = o.StartedAt;
                d->CompletedAt = o.CompletedAt;
            }
            o.Details().AddItem(std::move(d));
        }
        if (transfer_) {
            // A transfer is complete as soon as it is saved; it skips both the remainder check and
            // Submit.
            o.SetStatus(fsComplete);
            o.SaveOrder(false);
        } else {
            std::vector<std::string> problems;
            // Problems with the remainders do not forbid saving: the user sees them all in one
            // question and may go on. Without a confirm callback the order is not saved.
            if (!o.CheckRemainders(problems, now_)) {
                std::string text = "Обнаружены проблемы:";
                for (const std::string& p : problems) text += "\r\n" + p;
                text += "\r\nСохранить наряд?";
                if (!(confirm && confirm(text))) {
                    data::dbx::Rollback();
                    o.SetID(idBefore);
                    o.SetStatus(statusBefore);
                    return false;
                }
            }
            o.SaveOrder(false);
            // Submitted within the same transaction, so a failure here also undoes the stored
            // order.
            o.Submit();
        }
        data::dbx::Commit();
        // Set only after the commit, so a failed commit leaves the order unsaved and open to
        // another attempt.
        savedId_ = id;
        modified_ = false;
        return true;
    } catch (...) {
        // The transaction may already be closed when the exception arrives, hence the test before
        // rolling back.
        if (data::dbx::InTransaction()) data::dbx::Rollback();
        o.SetID(idBefore);
        o.SetStatus(statusBefore);
        throw;
    }
}

// An empty text means the editor may close without asking: nothing was changed, the order is
// saved, or it is read-only.
std::string TFwsEditor::CloseQuestion() const
{
    if (!modified_ || savedId_ != 0 || ReadOnly()) return {};
    return create_ ? "Наряд не сохранен. Отменить создание наряда?"
                   : "Изменения не сохранены. Закрыть без сохранения изменений?";
}

}  // namespace depot
