// The bank terminal's service form logic; see bank_service.h.
#include "devices/terminals/bank/bank_service.h"

#include <cmath>

#include "core/base/runtime/log.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/base/term.h"

namespace terminals {

namespace {

constexpr int kFullLog = core::kLogLevelLog;

// Disables the buttons for the action's length.
class TBusyButtons {
public:
    TBusyButtons(bool& enabled, const std::function<void()>& changed) : enabled_(enabled), changed_(changed)
    {
        enabled_ = false;
        changed_();
    }
    ~TBusyButtons()
    {
        enabled_ = true;
        changed_();
    }

private:
    bool& enabled_;
    const std::function<void()>& changed_;
};

bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

TBankServiceLogic::TBankServiceLogic(TTermRecord& driver, Services services)
    : driver_(driver), services_(std::move(services))
{
}

void TBankServiceLogic::Changed()
{
    if (OnChanged) OnChanged();
}

void TBankServiceLogic::Show()
{
    purchaseVisible_ = services_.isAdministratorMode && services_.isAdministratorMode();
    memo_.clear();
    Changed();
}

void TBankServiceLogic::AppendText(const std::string& text)
{
    if (!memo_.empty()) memo_ += "\r\n" + std::string(48, '-') + "\r\n\r\n";
    memo_ += text;
    Changed();
}

void TBankServiceLogic::GetStatistics()
{
    const std::function<void()> changed = [this] { Changed(); };
    TBusyButtons busy(enabled_, changed);
    driver_.Log(kFullLog, "<<< GET_STATISTICS...");
    try {
        if (!driver_.wrapper) throw ETermError(-16, "Библиотека pilot_nt.dll не загружена");
        auto lock = driver_.wrapper->TryLock();
        if (!lock.owns_lock()) throw ETermError(-16, kBusy);
        NrPilotAuthRecord r;
        InitPilotAuthRecord(r, ShortReport ? 1 : 0, 0);
        try {
            const std::int32_t result = driver_.wrapper->GetStatistics(r);
            if (result != 0) throw ETermError(-6, PilotErrorText(result));
            if (r.Check) AppendText(GetPilotCheckText(r));
        } catch (...) {
            FreePilotCheck(r);
            throw;
        }
        FreePilotCheck(r);
        driver_.Log(kFullLog, ">>> GET_STATISTICS OK");
    } catch (const std::exception& e) {
        driver_.lastError = e.what();
        driver_.Log(kFullLog, driver_.lastError);
    }
}

void TBankServiceLogic::PrintMemo()
{
    const std::string text = memo_;
    if (Blank(text)) return;
    driver_.client->PrintTermReceipt(text);
    AppendText(text);
}

std::string TBankServiceLogic::RunCardOperation(std::int32_t type, std::uint32_t amount)
{
    std::string hash;
    std::string receipt;
    std::int32_t result = 0;
    for (int pass = 0; pass < 2; ++pass) {
        NrPilotAuthRecord12 r;
        InitPilotAuthRecord12(r, type, amount);
        const std::optional<std::string> track =
            pass == 0 ? std::nullopt : std::optional<std::string>("H" + hash);
        try {
            result = driver_.wrapper->CardAuthorize(track, r);
        } catch (...) {
            FreePilotCheck(r.base);
            throw;
        }
        hash = PilotField(r.Hash, sizeof r.Hash);
        receipt = GetPilotCheckText(r.base);
        FreePilotCheck(r.base);
        if (result != 4353) break;
    }
    if (result != 0) throw ETermError(-6, PilotErrorText(result));
    return receipt;
}

void TBankServiceLogic::RunPayment(bool refund)
{
    const std::optional<double> amount = services_.inputAmount ? services_.inputAmount("Сумма", "Сумма", 0) : std::nullopt;
    if (!amount) return;
    if (!(*amount * 100 > 0.001)) {
        if (services_.showError) services_.showError("Сумма должна быть положительной", "Ошибка");
        return;
    }
    const std::uint32_t kopecks = static_cast<std::uint32_t>(std::llround(*amount * 100));
    const std::function<void()> changed = [this] { Changed(); };
    TBusyButtons busy(enabled_, changed);
    if (!driver_.wrapper) throw ETermError(-16, "Библиотека pilot_nt.dll не загружена");
    auto lock = driver_.wrapper->TryLock();
    if (!lock.owns_lock()) throw ETermError(-16, kBusy);
    TCurrentPilotOperation current(driver_);
    ClearGuiText();
    std::string receipt;
    try {
        receipt = RunCardOperation(refund ? NR_PILOT_REFUND : NR_PILOT_PAYMENT, kopecks);
    } catch (...) {
        ClearGuiText();
        throw;
    }
    ClearGuiText();
    AppendText(receipt);
    if (!receipt.empty()) {
        // The slip names the card and the RRN: only its size reaches the log.
        driver_.Log(kFullLog, "Check: " + std::to_string(receipt.size()) + " bytes");
        driver_.PrintBankSlip(receipt);
    }
}

}  // namespace terminals
