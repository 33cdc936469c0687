// The logic of the cash report window ("Отчет по кассе"): what this
// workstation should have taken in the current shift, fiscal register
// section by section, against what the register has registered; the cash
// that should be in the drawer against the register's own cash value; and
// which way the operator may settle a difference (a correction receipt, or
// paying money in or out). The widget only shows this state.
//
// Everything the window reads of the station comes through TCashReportSources,
// so that tests script the shift's sales, the payment rules and the
// register. Without a register, or with one whose cash value is unknown,
// only the expected sums are listed and the caption says why.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace station::reports {

struct TCashFuelRow {
    std::int32_t section = 0;  // 0 counts as 1
    std::int32_t paymentType = 0;
    rtl::Currency cost;
};

struct TCashWareRow {
    std::int32_t section = 0;
    rtl::Currency cost;
    bool isReturn = false;
    std::int32_t paymentId = 0;
};

struct TCashCreditRow {
    std::int32_t section = 0;
    rtl::Currency sum;
    bool accountCredit = false;  // an account credit counts only in a section above 0
};

struct TCashReportSources {
    // This workstation's cash in the drawer and cash income of the shift.
    std::function<rtl::Currency()> cashInDrawer;
    std::function<rtl::Currency()> cashIncome;
    // This workstation's shift is the station's current one; it is open.
    std::function<bool()> shiftIsCurrent;
    std::function<bool()> shiftOpen;
    std::function<bool()> adminMode;
    // The shift's fuel sales, shop sales (empty without an initialised shop
    // storage) and card and account credits of this workstation.
    std::function<std::vector<TCashFuelRow>()> fuelSales;
    std::function<std::vector<TCashWareRow>()> wareSales;
    std::function<std::vector<TCashCreditRow>()> credits;
    // Payment rules: the cash domain; goes on a fiscal receipt and is not
    // kept off the register (a smart-card payment whose terminal keeps it
    // off counts as kept off); a cash kind of the shop.
    std::function<bool(std::int32_t)> isCashDomain;
    std::function<bool(std::int32_t)> countsOnRegister;
    std::function<bool(std::int32_t)> isShopCashKind;
    // The fiscal register: present; asks it for its registers; its cash
    // value (-1 unknown); the sum of a section 1..64 (nullopt: none).
    std::function<bool()> registerPresent;
    std::function<void()> requestRegisters;
    std::function<double()> registerCash;
    std::function<std::optional<rtl::Currency>(std::int32_t)> registerSection;
    // The station's register correction (amount in the section); true when
    // it was made.
    std::function<bool(std::int32_t section, rtl::Currency amount)> correctRegister;
    // The sum entry form: caption, prompt, proposal in and out; true when
    // confirmed.
    std::function<bool(const std::string& caption, const std::string& prompt, rtl::Currency& sum)> askSum;
    // Pays money in (true) or out of the register.
    std::function<bool(bool payIn, rtl::Currency sum)> cashInOut;
};

struct TCashReportRow {
    std::int32_t sectionNo = 0;
    std::optional<rtl::Currency> registeredSum;
    rtl::Currency totalSum;
    std::optional<rtl::Currency> sumDiff;  // registered minus expected; empty when equal or unknown
};

enum class TDiffKind { None, Shortage, Surplus };

struct TCashReportState {
    std::string caption;
    std::vector<TCashReportRow> rows;
    std::string totalSumText;  // lbTotalSum
    bool registeredVisible = false;
    std::string registeredSumText;
    bool diffPaneVisible = false;
    TDiffKind diffKind = TDiffKind::None;
    std::string diffLabel = "Расхождение:";
    std::string diffText;
    std::uint32_t diffColor = 0;  // TColor
    bool correctVisible = false;
    bool cashInOutVisible = false;
    std::string cashInOutCaption = "Выплата / Внесение";
    bool registeredColumnVisible = false;
    bool diffColumnVisible = false;
};

class TCashReportLogic {
public:
    explicit TCashReportLogic(TCashReportSources sources) : s_(std::move(sources)) {}

    // Set by the caller before every showing.
    void SetCorrectionAllowed(bool allowed) { correctionAllowed_ = allowed; }
    // Rebuilds the state; asks the register first when told to.
    void Refresh(bool requestRegisterValues);
    const TCashReportState& State() const { return state_; }

    // "Корректировать": the first differing section is corrected, else the
    // cash difference in section 1; refreshed with register values when made.
    void Correct();
    // "Внесение" / "Выплата".
    void CashInOut();

    rtl::Currency ExpectedCash() const { return expected_; }
    rtl::Currency RegisteredCash() const { return registered_; }

private:
    TCashReportSources s_;
    bool correctionAllowed_ = false;
    TCashReportState state_;
    rtl::Currency expected_;
    rtl::Currency registered_;
    rtl::Currency difference_;  // absolute
};

}  // namespace station::reports
