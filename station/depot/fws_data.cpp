/*
 * Builds display rows for the non-archived orders and for the sections of the current one, and
 * runs the actions that change an order. Refresh rebuilds everything from the database in a fixed
 * sequence: orders, sorting, choice of the current order, its sections, then the notification of
 * the followers. The current order and section are remembered by identifier, so they survive
 * reloading and re-sorting. An action loads its own copy of the order, changes and stores it, then
 * calls Refresh to bring the rows up to date.
 */
#include "station/depot/fws_data.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "data/db/db_adapter.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/fws_records.h"

namespace depot {

namespace {

using rtl::Variant;

// Null or no value becomes an empty string, so an order whose client, driver or truck has no name
// still gets its row.
std::string Text(std::string_view sql, std::int32_t key)
{
    Variant v;
    data::dbx::SelectValueFmt(sql, v, {key});
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
}

bool Positive(const Variant& v) { return !v.IsNull() && !v.IsEmpty() && rtl::VarToDouble(v) > 0; }

// A missing date counts as 0.0, which places it before every later date in an ascending
// comparison.
double Stamp(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v); }

}  // namespace

// Sort puts larger ranks first, so 4 is the top of the list and unlisted statuses sink to the
// bottom.
std::int32_t FwsSortIndex(std::uint8_t status)
{
    switch (status) {
        case fsSentToPSD:
            return 4;
        case fsFilling:
            return 3;
        case fsComplete:
            return 2;
        case 10:
            return 1;
        default:
            return 0;
    }
}

std::uint32_t FwsOrderColor(std::uint8_t status)
{
    switch (status) {
        case fsComplete:
            return 0x008000;
        case 10:
            return 0x808080;
        case fsFilling:
            return 0x800000;
        default:
            return 0x000000;
    }
}

std::uint32_t FwsSectionColor(std::uint8_t status)
{
    switch (status) {
        case ssLoading:
            return 0x800000;
        case ssDone:
            return 0x008000;
        default:
            return 0x000000;
    }
}

TFwsData::TFwsData(ILoadingPumps& pumps, std::int32_t minStartDose) : loading_(pumps, minStartDose) {}

TFwsData::~TFwsData() { DetachQueueCallback(); }

// Can be called repeatedly: once slot_ is null nothing is written. The slot is held by raw
// pointer, so it must still exist when this runs, from the destructor as well.
void TFwsData::DetachQueueCallback()
{
    if (slot_) *slot_ = saved_;
    slot_ = nullptr;
    saved_ = nullptr;
}

// Detaching first matters when the same slot is attached twice. Otherwise saved_ would receive
// this object's own lambda, and each call would end by calling itself again.
void TFwsData::AttachQueueCallback(std::function<void()>& slot)
{
    DetachQueueCallback();
    slot_ = &slot;
    saved_ = slot;
    slot = [this] {
        // The saved callback runs even when the reload fails.
        struct TThen {
            std::function<void()>& next;
            ~TThen()
            {
                if (next) next();
            }
        } then{saved_};
        // The guard above is destroyed after this call returns or raises, so the kept callback
        // sees the reloaded rows, and an exception from the reload still reaches the caller.
        Refresh();
    };
}

// Handles count up from 1 and are not reused, so a late Unlisten cannot remove a newer follower.
std::int32_t TFwsData::Listen(std::function<void()> follower)
{
    followers_.emplace_back(nextFollower_, std::move(follower));
    return nextFollower_++;
}

void TFwsData::Unlisten(std::int32_t handle)
{
    std::erase_if(followers_, [handle](const auto& f) { return f.first == handle; });
}

// Runs changed first, then the followers in the order they were added. The loop walks a copy, so a
// follower removed during the round still gets this one call.
void TFwsData::Notify()
{
    if (changed) changed();
    const auto followers = followers_;  // a follower may stop following
    for (const auto& [handle, follower] : followers)
        if (follower) follower();
}

// The fallback to the first order comes after Sort, so it picks the row shown on top. Sections
// come after that choice because they belong to the current order. Identifier 0 stands for no
// current row.
void TFwsData::Refresh()
{
    LoadOrders();
    Sort();
    if (!CurrentOrder()) currentOrder_ = orders_.empty() ? 0 : orders_.front().id;
    LoadSections();
    if (!CurrentSection()) currentSection_ = sections_.empty() ? 0 : sections_.front().sectionId;
    Notify();
}

void TFwsData::LoadOrders()
{
    orders_.clear();
    data::TDbAdapter* store = data::GlobalDbAdapter();
    if (!store) throw rtl::Exception("Адаптер базы данных не задан");
    Variant ids;
    store->SelectColumn("select ID from FuelWholesales where Archived is null or Archived = false", ids);
    // A result that is not an array leaves the list empty, and Refresh then sets the current order
    // to 0.
    if (!ids.IsArray()) return;
    for (std::int32_t i = 0; i <= rtl::VarArrayHighBound(ids); ++i) {
        auto order = TFws::Loaded(rtl::VarToInt(rtl::VarArrayGet(ids, i)));
        TFwsOrderRow row;
        row.id = order->ID();
        row.status = order->Status();
        row.statusName = FwsStatusName(Variant(static_cast<std::int32_t>(row.status)));
        row.sortIndex = FwsSortIndex(row.status);
        row.requestDate = order->RequestDate;
        row.completedAt = order->CompletedAt;
        row.clientName = Text("select ClientName from clients where ClientCode = %d", order->ClientCode);
        row.driverName = Text("select Name from FuelDrivers where Code = %d", order->FuelDriverID);
        row.truckNumber = Text("select CarNumber from TankTrucks where Code = %d", order->TruckID);
        if (!order->TrailerID.IsNull() && !order->TrailerID.IsEmpty())
            row.trailerNumber =
                Text("select CarNumber from TankTrucks where Code = %d", rtl::VarToInt(order->TrailerID));
        // Counts distinct products over the filled sections. Filled sections with products 5, 5
        // and 7 give filledSectionCount 3 and productCount 2; a filled section with product code 0
        // adds to the first count alone.
        std::set<std::int32_t> products;
        for (int s = 0; s < order->Details().Count(); ++s) {
            const TFwsDetail& d = *order->Details().Section(s);
            if (!Positive(d.Volume)) continue;
            ++row.filledSectionCount;
            if (d.ProductCode != 0) products.insert(d.ProductCode);
        }
        row.productCount = static_cast<std::int32_t>(products.size());
        orders_.push_back(std::move(row));
    }
}

// By default the higher rank goes first, then the earlier completion, then the newer request.
// Orders without a completion date share the value 0.0 and so fall through to the request date.
void TFwsData::Sort()
{
    const auto byDefault = [](const TFwsOrderRow& a, const TFwsOrderRow& b) {
        if (a.sortIndex != b.sortIndex) return a.sortIndex > b.sortIndex;
        if (Stamp(a.completedAt) != Stamp(b.completedAt)) return Stamp(a.completedAt) < Stamp(b.completedAt);
        return Stamp(a.requestDate) > Stamp(b.requestDate);
    };
    std::stable_sort(orders_.begin(), orders_.end(), [&](const TFwsOrderRow& a, const TFwsOrderRow& b) {
        if (sortField_ == "ID") return descending_ ? a.id > b.id : a.id < b.id;
        if (sortField_ == "RequestDate") {
            const double x = Stamp(a.requestDate), y = Stamp(b.requestDate);
            // Equal request dates are ordered by rising ID in both directions, which keeps the
            // list steady when the direction flips.
            if (x != y) return descending_ ? x > y : x < y;
            return a.id < b.id;
        }
        return byDefault(a, b);
    });
}

// Starting from the default order, "ID" gives ascending, "ID" again descending, and "RequestDate"
// then ascending. The current order is untouched, since it is held by identifier and not by
// position.
bool TFwsData::SortBy(const std::string& field)
{
    descending_ = sortField_ == field && !descending_;
    sortField_ = field;
    Sort();
    Notify();
    return descending_;
}

void TFwsData::LoadSections()
{
    sections_.clear();
    if (!CurrentOrder()) return;
    auto order = TFws::Loaded(currentOrder_);
    for (int s = 0; s < order->Details().Count(); ++s) {
        const TFwsDetail& d = *order->Details().Section(s);
        TFwsSectionRow row;
        row.sectionId = d.SectionID;
        row.sectionNumber = d.SectionNumber();
        row.trailer = d.IsTrailer();
        row.productCode = d.ProductCode;
        row.productName = Text("select ProductName from products where ProductCode = %d", d.ProductCode);
        row.maxVolume = d.MaxVolume;
        row.volume = d.Volume;
        row.completedAt = d.CompletedAt;
        // Filled by LiveSectionStatus and read only when the section is loading; otherwise the
        // number comes from the stored output below.
        std::int32_t pump = 0;
        row.status = loading_.LiveSectionStatus(d, &pump);
        if (row.status == ssLoading) {
            row.pumpNo = pump;
        } else if (Positive(d.Volume)) {
            // A section that is not loading but has a volume shows the dispenser recorded in
            // output for this order, trailer flag and section number. Without such a record it
            // shows 0.
            Variant v;
            data::dbx::SelectValueFmt(
                "select PumpNo from output where (WholesaleID = %d) and (IsTrailer = %s) and (SectionNumber = %d)", v,
                {order->ID(), row.trailer ? "true" : "false", row.sectionNumber});
            row.pumpNo = v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
        }
        sections_.push_back(std::move(row));
    }
}

const TFwsOrderRow* TFwsData::CurrentOrder() const
{
    for (const TFwsOrderRow& r : orders_)
        if (r.id == currentOrder_) return &r;
    return nullptr;
}

const TFwsSectionRow* TFwsData::CurrentSection() const
{
    for (const TFwsSectionRow& r : sections_)
        if (r.sectionId == currentSection_) return &r;
    return nullptr;
}

// Selecting the current order again does nothing while its sections are loaded, so the chosen
// section stays and nobody is notified. An identifier outside the list leaves no sections and
// current section 0.
void TFwsData::SelectOrder(std::int32_t id)
{
    if (id == currentOrder_ && !sections_.empty()) return;
    currentOrder_ = id;
    LoadSections();
    currentSection_ = sections_.empty() ? 0 : sections_.front().sectionId;
    Notify();
}

void TFwsData::SelectSection(std::int32_t sectionId) { currentSection_ = sectionId; }

// Each call gives the caller a separate object. Changes to it do not show in the rows until they
// are stored and Refresh has run.
std::unique_ptr<TFws> TFwsData::LoadCurrent() const
{
    if (!CurrentOrder()) throw rtl::Exception("Не выбран наряд");
    return TFws::Loaded(currentOrder_);
}

bool TFwsData::CanRejectOrder() const
{
    const TFwsOrderRow* o = CurrentOrder();
    return o && o->status == fsSentToPSD;
}

// The row's status is tested first, so the order is read from the database only when it is being
// filled.
bool TFwsData::CanCloseOrder()
{
    if (!CurrentOrder() || CurrentOrder()->status != fsFilling) return false;
    return loading_.CanCloseOrder(*LoadCurrent());
}

bool TFwsData::IsOrderClosed() const
{
    const TFwsOrderRow* o = CurrentOrder();
    return o && o->status == fsComplete;
}

bool TFwsData::CanStartLoading()
{
    const TFwsOrderRow* o = CurrentOrder();
    if (!o || !CurrentSection()) return false;
    auto order = LoadCurrent();
    const TFwsDetail* section = order->Details().FindSection(currentSection_);
    return section && loading_.CanStartLoading(*order, *section);
}

void TFwsData::RejectOrder()
{
    if (!CanRejectOrder()) throw rtl::Exception("В данный момент наряд отменить нельзя");
    auto order = LoadCurrent();
    order->SetStatus(10);
    // Stored before Refresh, because Refresh reads the status back from the database.
    TFwsLoading::SaveOrderLoadingResults(*order);
    Refresh();
}

void TFwsData::CloseOrder(const std::vector<TSectionMeasure>& measures)
{
    if (!CanCloseOrder()) throw rtl::Exception("В данный момент наряд закрыть нельзя");
    auto order = LoadCurrent();
    loading_.CloseOrder(*order, measures);
    Refresh();
}

// Looks at the rows of the last reload and does not query the database.
void TFwsData::CheckNoLoadingStarted() const
{
    for (const TFwsOrderRow& r : orders_)
        if (r.status == fsFilling) throw rtl::Exception("Сначала закройте наряды, по которым начат налив");
}

// The loading records the start first, so the reload shows its result. Jobs that are not wholesale
// or carry no order leave these lists alone.
void TFwsData::OnFillingStarted(const TLoadingJob& job)
{
    loading_.OnFillingStarted(job);
    if (job.wholesale && job.orderId != 0) Refresh();
}

void TFwsData::OnLoadingComplete(const TLoadingJob& job, std::int64_t outputMl, const Variant& density,
                                 const Variant& temperature)
{
    loading_.OnLoadingComplete(job, outputMl, density, temperature);
    if (job.wholesale && job.orderId != 0) Refresh();
}

}  // namespace depot
