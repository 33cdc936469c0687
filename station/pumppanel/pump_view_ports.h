// What a pump view's logic needs of the rest of the workstation besides the
// pump model: the operator's boxes and bell, and the station's settings and
// state. Each has an answer that works with nothing behind it, so the logic
// runs in tests without a display or a data module.
#pragma once

#include <cstdint>
#include <string>

namespace pumps {
struct TBuyer;
}

namespace pumppanel {

// The operator's side: error boxes are captioned "Ошибка", questions
// "Подтвердите"; a question answered No ends the command silently.
class IPumpViewUi {
public:
    virtual ~IPumpViewUi() = default;
    virtual void Error(const std::string& text) {}
    virtual bool Confirm(const std::string& text) { return false; }
    // A tone (660 Hz for a lifted nozzle) and the error bell of a refused
    // entry.
    virtual void Beep(int hz, int ms) {}
    virtual void ErrorBell() {}
};

// The station as the views see it. What the station must answer is pure;
// the lottery and the buyer's data have answers of their own (no ticket,
// no buyer asked) for a station without them.
class IPumpViewStation {
public:
    virtual ~IPumpViewStation() = default;
    virtual std::int32_t DefaultPaymentType() = 0;
    virtual std::int32_t DefaultPaymentSubId() = 0;
    // MaxDozeDigits as ml (0: no limit) and MinStartDoze as ml.
    virtual std::int32_t MaxDoseMl() = 0;
    virtual std::int32_t MinStartDoseMl() = 0;
    virtual std::uint8_t DoseRoundType() = 0;
    virtual bool ShiftOpen() = 0;
    // The workstation's fiscal register answers.
    virtual bool RegisterPresent() = 0;
    // Fuel output is blocked; force asks afresh rather than from a recent
    // answer (a pump start forces it, the state display does not).
    virtual bool OutputBlocked(bool force) = 0;
    // The payment type's sales are printed on the fiscal register.
    virtual bool PrintedOnRegister(std::int32_t paymentType) = 0;
    virtual bool LoadingPoint() = 0;
    virtual bool AdminMode() = 0;
    virtual std::int32_t CurrencyDecimals() = 0;
    // The ticket a sale of the cost (1/10000) and volume earns; below 1:
    // none (no lottery, no shift, a sale too small).
    virtual std::int32_t IssueLotteryTicket(std::int32_t productCode, std::int32_t paymentType, std::int64_t cost,
                                            std::int32_t ml)
    {
        return -1;
    }
    // The buyer data of the sale: the application's current record, and
    // the operator's "Вводить данные покупателя" setting with its dialog
    // (false: the operator cancelled it).
    virtual void CurrentBuyer(pumps::TBuyer& buyer) {}
    virtual bool AsksBuyerData() { return false; }
    virtual bool EnterBuyerData(pumps::TBuyer& buyer) { return true; }
};

// Modifier keys held when a command runs; "exactly" means no other one.
struct TKeys {
    bool shift = false, ctrl = false, alt = false;
    bool decimalKey = false;  // the keypad's decimal key
    bool OnlyAlt() const { return alt && !ctrl && !shift; }
    bool OnlyCtrl() const { return ctrl && !alt && !shift; }
    bool OnlyShift() const { return shift && !ctrl && !alt; }
    bool OnlyCtrlAlt() const { return ctrl && alt && !shift; }
};

}  // namespace pumppanel
