// The loading point's orders as the orders and sections windows show
// them: the open orders with their display values, the sections of the
// current order with their live loading status, the current row kept
// across reloads, and the operations the windows' actions run. Qt-free;
// the windows are station/depot/ui.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"
#include "station/depot/fws_loading.h"

namespace depot {

class TFws;

struct TFwsOrderRow {
    std::int32_t id = 0;
    std::uint8_t status = 0;
    std::string statusName;
    std::int32_t sortIndex = 0;
    rtl::Variant requestDate, completedAt;
    std::string clientName, driverName, truckNumber, trailerNumber;
    std::int32_t productCount = 0, filledSectionCount = 0;
};

struct TFwsSectionRow {
    std::int32_t sectionId = 0, sectionNumber = 0;
    bool trailer = false;
    std::int32_t productCode = 0;
    std::string productName;
    std::int32_t maxVolume = 0;
    rtl::Variant volume, completedAt;
    std::uint8_t status = ssEmpty;
    std::int32_t pumpNo = 0;  // the dispenser loading it now, else the one that loaded it; 0: none
};

// The rank of a status in the orders list: waiting first, then loading,
// closed, rejected, the rest.
std::int32_t FwsSortIndex(std::uint8_t status);
// The row colours (0xRRGGBB) of the windows.
std::uint32_t FwsOrderColor(std::uint8_t status);
std::uint32_t FwsSectionColor(std::uint8_t status);

class TFwsData final : public ILoadingNotices {
public:
    // minStartDose: MinStartDoze of the configuration (50 when empty).
    TFwsData(ILoadingPumps& pumps, std::int32_t minStartDose);
    ~TFwsData();
    TFwsData(const TFwsData&) = delete;
    TFwsData& operator=(const TFwsData&) = delete;

    // The office link's queue callback: the one set is kept and runs after
    // the reload; the destructor puts it back.
    void AttachQueueCallback(std::function<void()>& slot);
    // Puts the kept callback back before its owner goes.
    void DetachQueueCallback();
    // Runs after every reload (the windows repaint).
    std::function<void()> changed;
    // Further followers (the open windows); a handle to stop with.
    std::int32_t Listen(std::function<void()> follower);
    void Unlisten(std::int32_t handle);
    TFwsLoading& Loading() { return loading_; }

    // Reloads the open orders and the sections' live status; the current
    // order and section stay when they still exist.
    void Refresh();
    const std::vector<TFwsOrderRow>& Orders() const { return orders_; }
    const std::vector<TFwsSectionRow>& Sections() const { return sections_; }
    const TFwsOrderRow* CurrentOrder() const;
    const TFwsSectionRow* CurrentSection() const;
    void SelectOrder(std::int32_t id);
    void SelectSection(std::int32_t sectionId);

    // The list's own order, or by "ID" / "RequestDate": a title marked
    // ascending turns descending, any other ascending. Returns descending.
    bool SortBy(const std::string& field);
    const std::string& SortField() const { return sortField_; }

    bool CanRejectOrder() const;
    bool CanCloseOrder();
    bool IsOrderClosed() const;
    bool CanStartLoading();
    // The current order, loaded afresh.
    std::unique_ptr<TFws> LoadCurrent() const;
    // Status 10 stored for a waiting order ("В данный момент наряд отменить
    // нельзя" otherwise).
    void RejectOrder();
    void CloseOrder(const std::vector<TSectionMeasure>& measures);
    // "Сначала закройте наряды, по которым начат налив" while an order row
    // is loading.
    void CheckNoLoadingStarted() const;

    // The job notices: the order changes, the lists follow.
    void OnFillingStarted(const TLoadingJob& job) override;
    void OnLoadingComplete(const TLoadingJob& job, std::int64_t outputMl, const rtl::Variant& density,
                           const rtl::Variant& temperature) override;

private:
    void LoadOrders();
    void LoadSections();
    void Sort();
    void Notify();

    TFwsLoading loading_;
    std::vector<TFwsOrderRow> orders_;
    std::vector<TFwsSectionRow> sections_;
    std::int32_t currentOrder_ = 0, currentSection_ = 0;
    std::string sortField_;
    bool descending_ = false;
    std::function<void()>* slot_ = nullptr;
    std::function<void()> saved_;
    std::vector<std::pair<std::int32_t, std::function<void()>>> followers_;
    std::int32_t nextFollower_ = 1;
};

}  // namespace depot
