/*
 * Presents the pump views to wholesale loading and carries job notices back to it. Each query
 * calls views_ anew and skips null entries, so no list of dispensers is cached here. A start looks
 * up the view by fuelling point number, checks the volume and hands the view a filled order. In
 * the other direction TLoadingJobNotices receives the pump's notices, gives started and completed
 * fuellings to TPumpViewLoading, and then forwards every notice to next_ if there is one.
 */
#include "station/pumppanel/pump_view_loading.h"

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/exceptions.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_ports.h"
#include "station/pumppanel/pump_view_state.h"

namespace pumppanel {

TPumpViewLoading::TPumpViewLoading(IPumpViewStation& station, TViews views)
    : station_(station), views_(std::move(views))
{
}

bool TPumpViewLoading::ShiftOpen() { return station_.ShiftOpen(); }

// Without a fuelling point, pumpId keeps the default of TLoadingJob. The wholesale fields are
// copied whether or not the pump has a job; hasJob travels with them so that the receiver can
// tell.
depot::TLoadingJob TPumpViewLoading::JobOf(pumps::TPump& pump)
{
    depot::TLoadingJob job;
    if (pumps::TFuelingPoint* point = pump.FuelingPoint()) job.pumpId = point->ID();
    job.hasJob = pump.HasJob();
    job.wholesale = pump.Job.PaymentKind == kPayWholesale;
    job.orderId = pump.Job.WholesaleOrderId;
    job.truckCode = pump.Job.WholesaleData;
    job.trailer = pump.Job.WholesaleIsTrailer != 0;
    job.section = pump.Job.WholesaleSection;
    return job;
}

std::vector<depot::TLoadingJob> TPumpViewLoading::Jobs()
{
    std::vector<depot::TLoadingJob> jobs;
    for (TPumpViewLogic* view : views_())
        if (view && view->Pump()) jobs.push_back(JobOf(*view->Pump()));
    return jobs;
}

std::vector<std::int32_t> TPumpViewLoading::PumpsFor(std::int32_t product)
{
    std::vector<std::int32_t> free;
    // The product is looked up on the whole fuelling point, so a free view qualifies even if the
    // pump it shows now sells something else.
    for (TPumpViewLogic* view : views_())
        if (view && view->IsFree() && view->Point().FindByProduct(product)) free.push_back(view->PointNo());
    return free;
}

TPumpViewLogic* TPumpViewLoading::ViewOf(std::int32_t pointNo) const
{
    for (TPumpViewLogic* view : views_())
        if (view && view->PointNo() == pointNo) return view;
    return nullptr;
}

bool TPumpViewLoading::Start(std::int32_t pointNo, const depot::TLoadingStart& start, std::int32_t volume)
{
    TPumpViewLogic* view = ViewOf(pointNo);
    if (!view) throw rtl::Exception("Неправильный номер ТРК");
    // The check can stop the start only by throwing, and it does so before the view is brought
    // forward or an order is built.
    depot::TFwsLoading::CheckStartVolume(start, volume);
    if (showView) showView(pointNo);
    TLoadingOrder order;
    order.orderId = start.orderId;
    order.data = start.truckCode;
    order.trailer = start.trailer ? 1 : 0;
    order.section = start.section;
    // The volume arrives in litres and the view takes millilitres: 500 becomes 500000.
    return view->StartOrder(start.product, volume * 1000, order, start.price);
}

void TPumpViewLoading::FuelTransactionStarted(pumps::TPump& pump)
{
    if (loading_) loading_->OnFillingStarted(JobOf(pump));
}

void TPumpViewLoading::FuelTransactionComplete(pumps::TPump& pump)
{
    if (!loading_) return;
    const depot::TLoadingJob job = JobOf(pump);
    // Other jobs end here. FuelTransactionStarted has no such filter and reports each started job.
    if (!job.wholesale) return;
    rtl::Variant density, temperature;
    if (pumps::TTank* tank = pump.Tank()) {
        density = rtl::Variant(tank->ManualDensity);
        temperature = rtl::Variant(tank->ManualTemperature);
    }
    loading_->OnLoadingComplete(job, pump.GetJobOutput(), density, temperature);
}

void TLoadingJobNotices::FuelTransactionStarted(pumps::TPump& pump)
{
    loading_.FuelTransactionStarted(pump);
    if (next_) next_->FuelTransactionStarted(pump);
}

void TLoadingJobNotices::FuelTransactionComplete(pumps::TPump& pump)
{
    // The loading comes first, so an exception thrown there also keeps the notice from next_.
    loading_.FuelTransactionComplete(pump);
    if (next_) next_->FuelTransactionComplete(pump);
}

void TLoadingJobNotices::PumpStatesChanged()
{
    if (next_) next_->PumpStatesChanged();
}

void TLoadingJobNotices::OperatorNotice(pumps::TPump& pump, const std::string& text)
{
    if (next_) next_->OperatorNotice(pump, text);
}

void TLoadingJobNotices::CardTransactionNotice(std::int32_t reader, const pumps::TCashCardTranRecord& record,
                                               pumps::TCardTranNotice notice)
{
    if (next_) next_->CardTransactionNotice(reader, record, notice);
}

void TLoadingJobNotices::ProcessMessages()
{
    if (next_) next_->ProcessMessages();
}

void TLoadingJobNotices::ShowWaitMessage(const std::string& text)
{
    if (next_) next_->ShowWaitMessage(text);
}

}  // namespace pumppanel
