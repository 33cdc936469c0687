// The dispensers of the loading point as the wholesale loading sees them:
// the pump views' jobs, the free views that offer a product, the start of a
// section's loading on a chosen view, and the job notices that carry a
// started and a completed loading into the order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "station/depot/fws_loading.h"

namespace pumps {
class TPump;
}

namespace pumppanel {

class IPumpViewStation;
class TPumpViewLogic;

class TPumpViewLoading final : public depot::ILoadingPumps {
public:
    using TViews = std::function<std::vector<TPumpViewLogic*>()>;
    TPumpViewLoading(IPumpViewStation& station, TViews views);

    bool ShiftOpen() override;
    std::vector<depot::TLoadingJob> Jobs() override;
    std::vector<std::int32_t> PumpsFor(std::int32_t product) override;

    // The pump's job in the loading's terms; the dispenser is its fuelling
    // point's number.
    static depot::TLoadingJob JobOf(pumps::TPump& pump);
    // The view of the fuelling point, or null.
    TPumpViewLogic* ViewOf(std::int32_t pointNo) const;
    // The section's loading of volume litres on the point's view: "Неправильный
    // номер ТРК" without such a view; false with the view's own error when
    // the dispenser refused.
    bool Start(std::int32_t pointNo, const depot::TLoadingStart& start, std::int32_t volume);
    // The main window brings the point's view forward before the start, so
    // the operator sees the dispenser the section loads through; none: the
    // views stay as they are.
    std::function<void(std::int32_t pointNo)> showView;

    // Where the job notices go (the loading, or the orders it shows); none:
    // they are ignored.
    void SetLoading(depot::ILoadingNotices* loading) { loading_ = loading; }
    void FuelTransactionStarted(pumps::TPump& pump);
    // The dispensed millilitres and the tank's manual density and
    // temperature go to the job's section.
    void FuelTransactionComplete(pumps::TPump& pump);

private:
    IPumpViewStation& station_;
    TViews views_;
    depot::ILoadingNotices* loading_ = nullptr;
};

// Job notices that hand the started and completed fuellings to the loading
// and everything to the notices they stand before (none: nothing more).
class TLoadingJobNotices final : public pumps::IJobNotices {
public:
    TLoadingJobNotices(TPumpViewLoading& loading, pumps::IJobNotices* next) : loading_(loading), next_(next) {}
    pumps::IJobNotices* Next() const { return next_; }
    void FuelTransactionStarted(pumps::TPump& pump) override;
    void FuelTransactionComplete(pumps::TPump& pump) override;
    void PumpStatesChanged() override;
    void OperatorNotice(pumps::TPump& pump, const std::string& text) override;
    void CardTransactionNotice(std::int32_t reader, const pumps::TCashCardTranRecord& record,
                               pumps::TCardTranNotice notice) override;
    void ProcessMessages() override;
    void ShowWaitMessage(const std::string& text) override;

private:
    TPumpViewLoading& loading_;
    pumps::IJobNotices* next_;
};

}  // namespace pumppanel
