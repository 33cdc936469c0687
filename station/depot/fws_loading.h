// The loading of wholesale orders through the dispensers, as the orders
// and sections windows drive it: which section may start, what a start
// hands to the dispenser, what a started and a completed fuelling change
// in the order, and the close of an order after the truck was measured.
// The dispensers are reached through a narrow port so that the rules run
// without a forecourt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace depot {

class TFws;
class TFwsDetail;

// A dispenser's current job, as far as the loading cares.
struct TLoadingJob {
    std::int32_t pumpId = 0;
    bool hasJob = false;
    bool wholesale = false;  // the job is a wholesale loading (owner 0xFFFF)
    std::int32_t orderId = 0;
    std::int32_t truckCode = 0;
    bool trailer = false;
    std::int32_t section = 0;
};

class ILoadingPumps {
public:
    virtual ~ILoadingPumps() = default;
    virtual bool ShiftOpen() = 0;
    virtual std::vector<TLoadingJob> Jobs() = 0;
    // The numbers of the dispensers whose fuelling point is free and has
    // a nozzle for the product.
    virtual std::vector<std::int32_t> PumpsFor(std::int32_t product) = 0;
};

// Section status in the sections window (not stored).
enum TSectionStatus : std::uint8_t { ssEmpty = 0, ssLoading = 1, ssShort = 2, ssDone = 3 };
const char* SectionStatusText(std::uint8_t status);
// Loaded to within the minimum start dose: done; less: short.
std::uint8_t SectionStatusOf(const TFwsDetail& section, std::int32_t minStartDose);
// The orders window's name of a status.
std::string FwsStatusName(const rtl::Variant& status);

// What a start hands to the dispenser's wholesale job.
struct TLoadingStart {
    std::int32_t product = 0;
    std::int32_t minVolume = 0, maxVolume = 0;  // litres
    double price = -1;                          // -1: none fixed
    std::int32_t orderId = 0;
    std::int32_t truckCode = 0;  // the trailer's code for a trailer section
    bool trailer = false;
    std::int32_t section = 0;
};

// One section's measurement in the truck.
struct TSectionMeasure {
    std::int32_t sectionId = 0;
    rtl::Variant density, temperature;
};

// Where the dispensers' started and completed wholesale jobs go.
class ILoadingNotices {
public:
    virtual ~ILoadingNotices() = default;
    virtual void OnFillingStarted(const TLoadingJob& job) = 0;
    virtual void OnLoadingComplete(const TLoadingJob& job, std::int64_t outputMl, const rtl::Variant& density,
                                   const rtl::Variant& temperature) = 0;
};

class TFwsLoading final : public ILoadingNotices {
public:
    // minStartDose: MinStartDoze of the configuration row (50 when empty).
    TFwsLoading(ILoadingPumps& pumps, std::int32_t minStartDose);
    std::function<rtl::TDateTime()> now;

    // The section is being loaded by some dispenser's job now; the pump
    // being completed is left out.
    bool IsPumpLoadingSection(const TLoadingJob& job, const TFwsDetail& section) const;
    std::uint8_t LiveSectionStatus(const TFwsDetail& section, std::int32_t* pumpId = nullptr) const;
    bool IsTruckSectionBusy(const TFws& order, const TFwsDetail& section) const;

    bool CanStartLoading(const TFws& order, const TFwsDetail& section) const;
    // "Пуск ТРК невозможен" when it may not start.
    TLoadingStart StartFor(const TFws& order, const TFwsDetail& section) const;
    // The lines the operator confirms before an order in status 4 starts;
    // empty: nothing to confirm.
    std::vector<std::string> StartProblems(TFws& order) const;
    // The volume the operator typed: "Введнный объем меньше допустимого" /
    // "Введенный объем больше допустимого".
    static void CheckStartVolume(const TLoadingStart& start, std::int32_t volume);

    // A wholesale job started: an order waiting for loading is loading now.
    void OnFillingStarted(const TLoadingJob& job) override;
    // A wholesale job completed with output millilitres, the tank's
    // manual density and temperature: the section's volume grows, its mass
    // follows.
    void OnLoadingComplete(const TLoadingJob& job, std::int64_t outputMl, const rtl::Variant& density,
                           const rtl::Variant& temperature) override;

    bool CanCloseOrder(const TFws& order) const;
    // "Не введена плотность секции бензовоза№2" for a loaded section
    // without a density.
    static void CheckMeasures(const TFws& order, const std::vector<TSectionMeasure>& measures);
    // Measured densities to the loaded sections, the mass again, the
    // completion time; then in one transaction the results and the end of
    // loading (status 8: allocation released, remainders written off).
    void CloseOrder(TFws& order, const std::vector<TSectionMeasure>& measures);

    // "Сначала закройте наряды, по которым начат налив".
    static void CheckNoLoadingStarted();
    // The order's results and status, in a transaction of their own unless
    // one is running.
    static void SaveOrderLoadingResults(TFws& order);

private:
    rtl::TDateTime Now() const;
    ILoadingPumps& pumps_;
    std::int32_t minStartDose_;
    std::int32_t completingPump_ = -1;
};

}  // namespace depot
