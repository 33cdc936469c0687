/*
 * Runs the filling of wholesale orders section by section: decides whether a pump may start, turns
 * pump events into stored volumes and masses, and closes the order. A start is checked against the
 * pumps' current jobs and the volume already in the section. The started and completed events then
 * load the order afresh by the job's order id, change it and save it. The first event to find the
 * order still waiting moves it to fsFilling, and only from that status can it be closed. Nothing
 * is cached about running jobs except the pump whose completion is being handled.
 */
#include "station/depot/fws_loading.h"

#include <cmath>

#include "data/db/db_adapter.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/fws_records.h"

namespace depot {

using rtl::Variant;

namespace {

std::int32_t IntOr(const Variant& v, std::int32_t fallback)
{
    return v.IsNull() || v.IsEmpty() ? fallback : rtl::VarToInt(v);
}

// The transaction of one step: committed on success, undone on error.
template <class Body>
void InTransaction(Body body)
{
    // Starting stays outside the try, so a failed start attempts no rollback, while a failed
    // commit does.
    data::dbx::StartTransaction();
    try {
        body();
        data::dbx::Commit();
    } catch (...) {
        data::dbx::Rollback();
        throw;
    }
}

}  // namespace

const char* SectionStatusText(std::uint8_t status)
{
    switch (status) {
    case ssLoading: return "НАЛИВ";
    case ssShort: return "НЕДОЛИВ";
    case ssDone: return "ГОТОВО";
    default: return "";
    }
}

// What counts is the room left, not an exact fill. With a minimum dose of 50 and a MaxVolume of
// 5000, 4949 leaves 51 and is short, while 4950 leaves 50 and is done.
std::uint8_t SectionStatusOf(const TFwsDetail& section, std::int32_t minStartDose)
{
    const std::int32_t volume = IntOr(section.Volume, 0);
    if (volume <= 0) return ssEmpty;
    return section.MaxVolume - volume > minStartDose ? ssShort : ssDone;
}

std::string FwsStatusName(const Variant& status)
{
    if (status.IsNull() || status.IsEmpty()) return {};
    switch (rtl::VarToInt(status)) {
    case fsSentToPSD: return "Ожидание";
    case fsComplete: return "Закрыт";
    case fsRejected: return "Отменен";
    case fsFilling: return "Налив";
    default: return FwsStatusCaption(static_cast<std::uint8_t>(rtl::VarToInt(status)));
    }
}

TFwsLoading::TFwsLoading(ILoadingPumps& pumps, std::int32_t minStartDose)
    : pumps_(pumps), minStartDose_(minStartDose)
{
}

rtl::TDateTime TFwsLoading::Now() const { return now ? now() : rtl::Now(); }

// The trailer flag must match too, because a truck and its trailer can both have a section with
// the same number.
bool TFwsLoading::IsPumpLoadingSection(const TLoadingJob& job, const TFwsDetail& section) const
{
    return job.wholesale && job.orderId == section.FuelWholesaleID && job.trailer == section.IsTrailer() &&
           job.section == section.SectionNumber();
}

// A running job outranks the stored volume. pumpId is written only when a job is found, so the
// caller has to preset it.
std::uint8_t TFwsLoading::LiveSectionStatus(const TFwsDetail& section, std::int32_t* pumpId) const
{
    for (const TLoadingJob& job : pumps_.Jobs())
        if (job.hasJob && job.pumpId != completingPump_ && IsPumpLoadingSection(job, section)) {
            if (pumpId) *pumpId = job.pumpId;
            return ssLoading;
        }
    return SectionStatusOf(section, minStartDose_);
}

// Compares the vehicle rather than the order, so a job of another order on the same truck section
// also blocks the start.
bool TFwsLoading::IsTruckSectionBusy(const TFws& order, const TFwsDetail& section) const
{
    const std::int32_t truck = section.IsTrailer() ? IntOr(order.TrailerID, 0) : order.TruckID;
    for (const TLoadingJob& job : pumps_.Jobs())
        if (job.hasJob && job.wholesale && job.truckCode == truck && job.section == section.SectionNumber())
            return true;
    return false;
}

bool TFwsLoading::CanStartLoading(const TFws& order, const TFwsDetail& section) const
{
    if (!pumps_.ShiftOpen()) return false;
    if (order.Status() != fsSentToPSD && order.Status() != fsFilling) return false;
    const std::uint8_t status = LiveSectionStatus(section);
    if (status == ssLoading || status == ssDone) return false;
    // The status test above doesn't cover an empty section smaller than the minimum dose: with a
    // minimum of 50, a MaxVolume of 40 is still ssEmpty but no permitted dose fits.
    if (section.MaxVolume - IntOr(section.Volume, 0) < minStartDose_) return false;
    if (IsTruckSectionBusy(order, section)) return false;
    return !pumps_.PumpsFor(section.ProductCode).empty();
}

TLoadingStart TFwsLoading::StartFor(const TFws& order, const TFwsDetail& section) const
{
    if (!CanStartLoading(order, section)) throw rtl::Exception("Пуск ТРК невозможен");
    TLoadingStart s;
    s.product = section.ProductCode;
    s.minVolume = minStartDose_;
    // Only the remaining room is offered: 5000 with 1200 already loaded gives 3800.
    s.maxVolume = section.MaxVolume - IntOr(section.Volume, 0);
    // -1 marks a section without a price, keeping it distinct from a price of zero.
    s.price = section.ProductPrice.IsNull() || section.ProductPrice.IsEmpty() ? -1.0
                                                                              : rtl::VarToDouble(section.ProductPrice);
    s.orderId = order.ID();
    s.trailer = section.IsTrailer();
    s.truckCode = s.trailer ? IntOr(order.TrailerID, 0) : order.TruckID;
    s.section = section.SectionNumber();
    return s;
}

// An empty result means there is nothing to ask. An order already filling is not checked again, so
// topping it up raises no question.
std::vector<std::string> TFwsLoading::StartProblems(TFws& order) const
{
    std::vector<std::string> lines;
    if (order.Status() != fsSentToPSD || order.CheckRemainders(lines, Now())) return {};
    lines.insert(lines.begin(), "При проверке наряда обнаружены следующие проблемы:");
    lines.push_back("Вы действительно хотите начать налив?");
    return lines;
}

void TFwsLoading::CheckStartVolume(const TLoadingStart& start, std::int32_t volume)
{
    if (volume < start.minVolume) throw rtl::Exception("Введнный объем меньше допустимого");
    if (volume > start.maxVolume) throw rtl::Exception("Введенный объем больше допустимого");
}

// Joins a transaction that is already open and leaves its commit or rollback to whoever opened it.
void TFwsLoading::SaveOrderLoadingResults(TFws& order)
{
    if (data::dbx::InTransaction())
        order.SaveLoadingResults(true);
    else
        InTransaction([&] { order.SaveLoadingResults(true); });
}

void TFwsLoading::OnFillingStarted(const TLoadingJob& job)
{
    if (!job.wholesale || job.orderId == 0) return;
    auto order = TFws::Loaded(job.orderId);
    if (order->Status() == fsSentToPSD) {
        // Loading starts: the order keeps its allocation, its status says
        // that it cannot be withdrawn any more.
        order->SetStatus(fsFilling);
        order->StartedAt = Variant(Now());
    }
    SaveOrderLoadingResults(*order);
}

void TFwsLoading::OnLoadingComplete(const TLoadingJob& job, std::int64_t outputMl, const Variant& density,
                                    const Variant& temperature)
{
    if (!job.wholesale || job.orderId == 0) return;
    // While this guard lives, LiveSectionStatus skips the finishing pump and judges the section by
    // its volume. The destructor frees the slot even when loading or saving throws.
    struct TCompleting {
        std::int32_t& slot;
        TCompleting(std::int32_t& s, std::int32_t pump) : slot(s) { slot = pump; }
        ~TCompleting() { slot = -1; }
    } completing(completingPump_, job.pumpId);
    auto order = TFws::Loaded(job.orderId);
    if (order->Status() == fsSentToPSD) {
        order->SetStatus(fsFilling);
        order->StartedAt = Variant(Now());
    }
    if (TFwsDetail* s = order->Details().FindSection(MakeSectionID(job.section, job.trailer))) {
        const auto litres = static_cast<std::int32_t>(std::round(static_cast<double>(outputMl) / 1000.0));
        // Doses add up: 1200 stored plus an output of 1234500 ml, rounded to 1235, gives 2435. The
        // mass below is therefore taken from the whole volume, not from this dose.
        s->Volume = Variant(IntOr(s->Volume, 0) + litres);
        s->Density = density;
        s->Temperature = temperature;
        if (!s->Density.IsNull() && !s->Density.IsEmpty())
            s->Qty = Variant(CalcMass(rtl::VarToDouble(s->Volume), rtl::VarToDouble(s->Density)));
        // A later dose keeps the section's first start time, while its completion time moves on
        // with each dose.
        if (s->StartedAt.IsNull()) s->StartedAt = order->StartedAt;
        s->CompletedAt = Variant(Now());
    }
    SaveOrderLoadingResults(*order);
}

bool TFwsLoading::CanCloseOrder(const TFws& order) const
{
    if (order.Status() != fsFilling) return false;
    for (const TLoadingJob& job : pumps_.Jobs())
        if (job.hasJob && job.wholesale && job.orderId == order.ID()) return false;
    return true;
}

// Sections with nothing loaded need no measure. Density is required, temperature is not, and the
// last of several measures for one section counts.
void TFwsLoading::CheckMeasures(const TFws& order, const std::vector<TSectionMeasure>& measures)
{
    for (int i = 0; i < order.Details().Count(); ++i) {
        const TFwsDetail& s = *order.Details().Section(i);
        if (IntOr(s.Volume, 0) <= 0) continue;
        const TSectionMeasure* m = nullptr;
        for (const TSectionMeasure& x : measures)
            if (x.sectionId == s.SectionID) m = &x;
        if (m == nullptr || m->density.IsNull() || m->density.IsEmpty())
            throw rtl::Exception(std::string("Не введена плотность секции ") + (s.IsTrailer() ? "прицепа" : "бензовоза") +
                                 "№" + std::to_string(s.SectionNumber()));
    }
}

void TFwsLoading::CloseOrder(TFws& order, const std::vector<TSectionMeasure>& measures)
{
    if (!CanCloseOrder(order)) throw rtl::Exception("В данный момент наряд закрыть нельзя");
    // Runs before the first assignment, so a missing density leaves the order object untouched.
    CheckMeasures(order, measures);
    for (const TSectionMeasure& m : measures) {
        TFwsDetail* s = order.Details().FindSection(m.sectionId);
        if (s == nullptr || IntOr(s->Volume, 0) <= 0) continue;
        s->Density = m.density;
        s->Temperature = m.temperature;
        // Mass is recalculated only where one was already recorded.
        if (!s->Qty.IsNull() && !s->Qty.IsEmpty())
            s->Qty = Variant(CalcMass(rtl::VarToDouble(s->Volume), rtl::VarToDouble(m.density)));
    }
    order.CompletedAt = Variant(Now());
    // Results and queue removal succeed or fail together. A rollback restores the database only;
    // the order object keeps the new measures and completion time.
    InTransaction([&] {
        order.SaveLoadingResults(true);
        order.RemoveFromQueue();
    });
}

void TFwsLoading::CheckNoLoadingStarted()
{
    // An order whose Archived is null counts as not archived, so it blocks as well.
    if (data::dbx::SelectInt("select count(*) from FuelWholesales where (Archived is null or Archived = false) and " +
                                 data::FormatSQL("Status = %d", {static_cast<int>(fsFilling)}),
                             0) > 0)
        throw rtl::Exception("Сначала закройте наряды, по которым начат налив");
}

}  // namespace depot
