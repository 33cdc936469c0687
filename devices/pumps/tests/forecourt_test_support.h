// Fakes of the services the forecourt model reaches (the station data
// module's rows, a level gauge, valve channels, the return amount dialog),
// a dialog service that records every box and answers as scripted, and a
// small station: products, tanks and pumps wired the way the data module
// wires them.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "platform/rtl/exceptions.h"

namespace pumps::testing {

class FakeForecourtData : public IForecourtData {
public:
    std::map<std::int32_t, TDataRow> pumpStat, tankStat, products;
    std::map<std::int32_t, std::vector<TDataRow>> input;
    std::vector<TDataRow> measurements;
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, double>>> grad;
    std::map<std::int32_t, TCouponKindRules> coupons;
    Currency ownCash, stationCash, shiftCash;
    std::vector<std::string> writes;

    std::optional<TDataRow> PumpStatRow(std::int32_t n) override { return Get(pumpStat, n); }
    std::optional<TDataRow> TankStatRow(std::int32_t n) override { return Get(tankStat, n); }
    std::optional<TDataRow> ProductRow(std::int32_t n) override { return Get(products, n); }
    std::optional<TDataRow> ProdStatRow(std::int32_t) override { return std::nullopt; }
    void SetTankField(std::int32_t, const std::string&, const std::string&) override {}
    void NotifyTankSwitched(std::int32_t, std::int32_t) override {}
    // What the main computer told the other workstations: "tank flag".
    void NotifyTankCalibrationDue(std::int32_t tankNo, std::uint8_t flag) override
    {
        calibrationDue.push_back(std::to_string(tankNo) + " " + std::to_string(flag));
    }
    std::vector<std::string> calibrationDue;
    std::int32_t CardEcrSection(std::int32_t, std::int32_t) override { return -1; }
    std::int32_t RoundingPaymentType() override { return 0; }
    std::string ReceiptAdvertisingText() override { return {}; }
    std::string CouponReceiptText(std::int32_t) override { return {}; }
    bool IsFiscalPaymentType(std::int32_t kind) override { return kind >= -3 && kind <= 0; }
    bool IsNonFiscalPaymentType(std::int32_t) override { return false; }
    std::vector<TDataRow> InputRows(std::int32_t n) override { return input[n]; }
    std::vector<TDataRow> Measurements() override { return measurements; }
    std::vector<std::pair<std::int32_t, double>> GradPoints(std::int32_t n) override { return grad[n]; }
    const TCouponKindRules* FindCouponKind(std::int32_t kind) override
    {
        auto it = coupons.find(kind);
        return it == coupons.end() ? nullptr : &it->second;
    }
    void SetPumpStatField(std::int32_t pumpNo, const std::string& field, double value) override
    {
        pumpStat[pumpNo].Set(field, value);
        writes.push_back("PumpStat " + std::to_string(pumpNo) + " " + field);
    }
    void SetTankStatField(std::int32_t tankNo, const std::string& field, const rtl::Variant& value) override
    {
        tankStat[tankNo].Set(field, value);
        writes.push_back("TankStat " + std::to_string(tankNo) + " " + field);
    }
    void AddOwnCash(Currency amount) override { ownCash += amount; }
    void AddStationCash(Currency amount) override { stationCash += amount; }
    Currency ShiftCash() override { return shiftCash; }
    std::int32_t cardPaymentTypes = 0;
    std::vector<std::int32_t> blockedSides;
    std::int32_t CountCardPaymentTypes() override { return cardPaymentTypes; }
    void BlockSide(std::int32_t fpNo) override { blockedSides.push_back(fpNo); }
    std::map<std::int32_t, TListAccountInfo> accounts;
    std::map<std::int32_t, std::string> paymentNames;
    TListAccountInfo ListAccount(std::int32_t n) override
    {
        auto it = accounts.find(n);
        return it == accounts.end() ? TListAccountInfo{} : it->second;
    }
    std::string PaymentName(std::int32_t kind) override { return paymentNames[kind]; }
    // Clients of bonus cards by id.
    std::map<std::int32_t, TBuyer> clients;
    std::optional<TBuyer> Client(std::int32_t id) override
    {
        auto it = clients.find(id);
        return it == clients.end() ? std::nullopt : std::optional<TBuyer>(it->second);
    }
    std::string CouponNominalName(std::int32_t, std::uint32_t tag) override { return "Н" + std::to_string(tag); }
    // Receipts waiting for their registration on a terminal: ecr:terminal:card.
    std::vector<std::string> pendingCardReceipts;
    void AddPendingCardReceipt(std::int32_t ecr, std::int32_t terminal, std::int32_t card) override
    {
        pendingCardReceipts.push_back(std::to_string(ecr) + ":" + std::to_string(terminal) + ":" +
                                      std::to_string(card));
    }
    // Account outputs debited (ml), in order; a set text makes the debit fail.
    std::vector<std::int32_t> accountDebits;
    std::string failDebit;
    void DebitAccountFuel(const TAccountFuelling& f) override
    {
        if (!failDebit.empty()) throw rtl::Exception(failDebit);
        accountDebits.push_back(f.ml);
    }
    int measurementRefreshes = 0;
    void RefreshMeasurements() override { ++measurementRefreshes; }
    std::vector<std::int32_t> usedCoupons;  // numbers registered as spent
    void RegisterUsedCoupons(std::int32_t, const terminals::TCouponNumbersRecord& numbers) override
    {
        for (std::int32_t i = 0; i < numbers.Count; ++i) usedCoupons.push_back(numbers.GetNumber(i));
    }
    void SaveTankMeasurement(std::int32_t tankNo, double level, double volume, double, double, double, double) override
    {
        savedMeasurements.push_back({tankNo, level, volume});
    }
    struct Saved {
        std::int32_t tankNo;
        double level, volume;
        bool operator==(const Saved&) const = default;
    };
    std::vector<Saved> savedMeasurements;

private:
    static std::optional<TDataRow> Get(const std::map<std::int32_t, TDataRow>& m, std::int32_t n)
    {
        auto it = m.find(n);
        if (it == m.end()) return std::nullopt;
        return it->second;
    }
};

class FakeGauge : public ILevelGauge, public ILevelGauges {
public:
    std::uint8_t state = 1;
    std::optional<double> level, volume, water, density, temperature;
    std::int32_t tankNo = 1;
    int refreshes = 0;

    std::uint8_t State() override { return state; }
    bool Level(double& v) override { return Read(level, v); }
    bool Volume(double& v) override { return Read(volume, v); }
    bool WaterLevel(double& v) override { return Read(water, v); }
    bool Density(double& v) override { return Read(density, v); }
    bool Temperature(double& v) override { return Read(temperature, v); }
    void Refresh() override { ++refreshes; }
    ILevelGauge* ChannelForTank(std::int32_t n) override { return n == tankNo ? this : nullptr; }

private:
    static bool Read(const std::optional<double>& from, double& v)
    {
        if (!from) return false;
        v = *from;
        return true;
    }
};

// Records every box; confirmations answer from the script (yes when empty).
class DialogRecorder : public core::IDialogService {
public:
    DialogRecorder() : previous_(core::SetDialogService(this)) {}
    ~DialogRecorder() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message + "|" + r.caption);
        if (answers.empty()) return 1;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;
    std::deque<int> answers;

private:
    core::IDialogService* previous_;
};

// Sets a program option for a scope.
class OptionGuard {
public:
    OptionGuard(std::uint32_t id, bool on) : id_(id), was_(core::IsOpt(id))
    {
        on ? core::EnableProgOpt(id) : core::DisableProgOpt(id);
    }
    ~OptionGuard() { was_ ? core::EnableProgOpt(id_) : core::DisableProgOpt(id_); }

private:
    std::uint32_t id_;
    bool was_;
};

inline constexpr std::uint32_t kOptLockPumpOnDeadTankRest = 0x10000010;
inline constexpr std::uint32_t kOptCollectCalibrationData = 0x00001000;

// A station of one product per code, one tank per product (tank n holds
// product n) and pumps added on demand.
struct Station {
    FakeForecourtData data;
    TForecourt fc;

    Station()
    {
        fc.services.data = &data;
        fc.site.wsid = 1;
    }
    TProductState* Product(std::int32_t code, double price = 50, std::int32_t sortOrder = 0)
    {
        auto* p = fc.products.Add(std::make_unique<TProductState>(fc, code));
        p->ProductName = "АИ-" + std::to_string(code);
        p->SetPrice(Currency::FromDouble(price));
        p->SortOrder = sortOrder;
        return p;
    }
    TTank* Tank(std::int32_t tankNo, std::int32_t productCode)
    {
        auto* t = fc.tanks.Add(std::make_unique<TTank>(fc, tankNo));
        t->SetProductCode(productCode);
        return t;
    }
    TPump* Pump(std::int32_t id, std::int32_t tankNo, std::int32_t fp = 1, std::int32_t nozzle = 1)
    {
        TFuelingPoint* point = fc.fuelingPoints.FindOrCreate(fp);
        auto* p = fc.pumps.Add(std::make_unique<TPump>(fc, point, fp, id, id, nozzle));
        p->SetTankNo(tankNo);
        p->SetIsEnabled(true);
        point->RefreshPumps();
        return p;
    }
    // Product 1 at 50.00, tank 1, pump 1.
    TPump* Simple()
    {
        Product(1);
        Tank(1, 1);
        return Pump(1, 1);
    }
};

// A controller without a line: the test sets its status; every request is
// recorded and served at once (a price request takes the new price, an
// activation makes it idle, a deactivation inactive).
class FakeController : public TPumpController {
public:
    PumpStatus status;
    std::vector<std::uint8_t> requests;
    std::int32_t lifted = 0, minDose = 10, quantum = 10;

    FakeController() { status.state = psIdle; }
    void SetRequest(std::uint8_t code) override
    {
        requests.push_back(code);
        if (code == prActivate) status.state = psIdle;
        if (code == prDeactivate) status.state = psInactive;
    }
    // Served when the poster waits: its parameters are all set by then.
    void WaitRequest() override
    {
        if (requests.empty() || requests.back() != prSetPrice) return;
        auto shared = Shared();
        shared->Price = shared->NewPrice;
    }
    std::string GetErrorText() override { return {}; }
    void Poll() override {}
    void Disable() override {}
    std::uint8_t GetStatus(PumpStatus& s) override
    {
        s = status;
        return s.state;
    }
    std::int32_t GetLiftedNozzle() override { return lifted; }
    Millilitres GetMaxDose() override { return Millilitres(999990); }
    Millilitres GetMinDose() override { return Millilitres(minDose); }
    Millilitres GetDoseQuantum() override { return Millilitres(quantum); }
    bool IsFueling() override
    {
        return status.state >= psOutput && status.state <= psOverflow && status.state != psError;
    }
    bool Capture(std::int32_t wsid) override
    {
        if (status.owner != -1 && status.owner != wsid) return false;
        status.owner = wsid;
        return true;
    }
    void Release(std::int32_t wsid) override
    {
        if (status.owner == wsid) status.owner = -1;
    }
};

// A discount of the product's schema: value (1/10000 per litre) off from
// threshold litres on, every day.
inline void AddLitreDiscount(TProductState& product, std::int32_t threshold, std::int64_t value)
{
    TPropDiscount d;
    d.threshold = threshold;
    d.discountType = 1;
    d.discountValue = value;
    d.firstDay = 0;
    d.lastDay = 1000000;
    product.AddPropDiscount(d);
}

inline TSaleRecord Sale(double litres, double amount, std::int32_t kind, double density = 0)
{
    TSaleRecord s;
    s.volume = litres;
    s.amount = amount;
    s.fullPrice = litres ? amount / litres : 0;
    s.paymentKind = kind;
    s.density = density;
    return s;
}

}  // namespace pumps::testing
