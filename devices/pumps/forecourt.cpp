/*
 * Lets the forecourt model run with some or all of its surrounding services absent. The accessors
 * turn each pointer in TForecourtServices into a reference, falling back to a do-nothing object,
 * so callers need no null check. The rest belongs to TForecourt: it opens the grad file on first
 * use and hands out its pumps, tanks and products through the event log's interfaces.
 */
#include "devices/pumps/forecourt.h"

namespace pumps {

namespace {

// A station without a data module: no rows, no cash, no coupon kinds, no
// terminals; only cash goes on a fiscal receipt.
class TNoForecourtData final : public IForecourtData {
public:
    std::optional<TDataRow> PumpStatRow(std::int32_t) override { return std::nullopt; }
    std::optional<TDataRow> TankStatRow(std::int32_t) override { return std::nullopt; }
    std::optional<TDataRow> ProductRow(std::int32_t) override { return std::nullopt; }
    std::optional<TDataRow> ProdStatRow(std::int32_t) override { return std::nullopt; }
    std::vector<TDataRow> InputRows(std::int32_t) override { return {}; }
    std::vector<TDataRow> Measurements() override { return {}; }
    std::vector<std::pair<std::int32_t, double>> GradPoints(std::int32_t) override { return {}; }
    // Null is a regular answer here, so callers have to test for it.
    const TCouponKindRules* FindCouponKind(std::int32_t) override { return nullptr; }
    void SetPumpStatField(std::int32_t, const std::string&, double) override {}
    void SetTankStatField(std::int32_t, const std::string&, const rtl::Variant&) override {}
    void SetTankField(std::int32_t, const std::string&, const std::string&) override {}
    void AddOwnCash(Currency) override {}
    void AddStationCash(Currency) override {}
    Currency ShiftCash() override { return Currency(); }
    void SaveTankMeasurement(std::int32_t, double, double, double, double, double, double) override {}
    void NotifyTankSwitched(std::int32_t, std::int32_t) override {}
    void NotifyTankCalibrationDue(std::int32_t, std::uint8_t) override {}
    std::int32_t CardEcrSection(std::int32_t, std::int32_t) override { return -1; }
    std::int32_t RoundingPaymentType() override { return 0; }
    std::int32_t CountCardPaymentTypes() override { return 0; }
    void BlockSide(std::int32_t) override {}
    TListAccountInfo ListAccount(std::int32_t) override { return {}; }
    std::string PaymentName(std::int32_t) override { return {}; }
    std::optional<TBuyer> Client(std::int32_t) override { return std::nullopt; }
    std::string ReceiptAdvertisingText() override { return {}; }
    std::string CouponReceiptText(std::int32_t) override { return {}; }
    std::string CouponNominalName(std::int32_t, std::uint32_t) override { return {}; }
    void RegisterUsedCoupons(std::int32_t, const terminals::TCouponNumbersRecord&) override {}
    void RefreshMeasurements() override {}
    // Both ends count: -3 and 0 are fiscal, -4 and 1 are not. The kind -2 that
    // CompleteDeferredRefund uses for an LNR refund falls inside.
    bool IsFiscalPaymentType(std::int32_t paymentKind) override { return paymentKind >= -3 && paymentKind <= 0; }
    void AddPendingCardReceipt(std::int32_t, std::int32_t, std::int32_t) override {}
    // Not the opposite of IsFiscalPaymentType: kind 1 gets false from both.
    bool IsNonFiscalPaymentType(std::int32_t) override { return false; }
    void DebitAccountFuel(const TAccountFuelling&) override {}
};
// An empty body is enough because the interface itself supplies a default for its functions; a
// pure virtual one added there would have to be implemented here.
class TNoCardTransactions final : public ICardTransactions {};
class TNoFiscalRegister final : public IFiscalRegister {};
class TNoJobNotices final : public IJobNotices {};

}  // namespace

// The pointer is looked up on each call, so a service attached later is used from the next call
// on. A reference kept from before would still lead to the old object.
IForecourtData& DataOf(const TForecourtServices& services)
{
    static TNoForecourtData none;
    return services.data ? *services.data : none;
}

ICardTransactions& CardsOf(const TForecourtServices& services)
{
    // Created on the first call and shared by all forecourts of the process, so it should hold
    // nothing that belongs to one station.
    static TNoCardTransactions none;
    return services.cards ? *services.cards : none;
}

IFiscalRegister& FiscalOf(const TForecourtServices& services)
{
    static TNoFiscalRegister none;
    return services.fiscal ? *services.fiscal : none;
}

IJobNotices& NoticesOf(const TForecourtServices& services)
{
    static TNoJobNotices none;
    return services.notices ? *services.notices : none;
}

// On false, for an absent row or an absent field, value keeps what the caller put there, so a
// default can be set beforehand.
bool RowFieldAsFloat(const std::optional<TDataRow>& row, std::string_view name, rtl::Variant& value)
{
    if (!row || !row->Has(name)) return false;
    value = row->AsFloat(name);
    return true;
}

// Members go in reverse order of declaration: the fuelling points first, then pumps, tanks and
// products, while config and services outlive them all.
TForecourt::~TForecourt() = default;

TGradDataFile& TForecourt::GradFile()
{
    // The path is read once, so a change of config.gradFilePath after the first call has no
    // effect.
    if (!gradFile_) gradFile_ = std::make_unique<TGradDataFile>(config.gradFilePath);
    return *gradFile_;
}

// A vector of TPump* does not convert to one of interface pointers, so each is copied over in list
// order. The pointers stay owned by the forecourt.
std::vector<data::IEventPump*> TForecourt::Pumps()
{
    std::vector<data::IEventPump*> out;
    for (TPump* p : pumps.Items()) out.push_back(p);
    return out;
}

// The vector is a snapshot: a tank added afterwards appears only in the next call's result.
std::vector<data::IEventTank*> TForecourt::Tanks()
{
    std::vector<data::IEventTank*> out;
    for (TTank* t : tanks.Items()) out.push_back(t);
    return out;
}

std::vector<data::IEventProduct*> TForecourt::Products()
{
    std::vector<data::IEventProduct*> out;
    for (TProductState* p : products.Items()) out.push_back(p);
    return out;
}

}  // namespace pumps
