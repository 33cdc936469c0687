// The shift closing window's logic ("Закрытие смены", or "Промежуточный
// сменный отчет" while the shift goes on): the final tank figures checked
// and written into tankstat, the cash comparison with the register and the
// order of the save questions. A second save while the first still asks is
// ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "station/pumppanel/entry_error.h"
#include "station/pumppanel/final_tanks.h"

namespace station {
class TData;
}

namespace pumppanel {

// The cash pane: the register's cash sum against the calculated drawer.
struct TCashComparison {
    std::int64_t drawerUnits = 0;    // smallest currency units
    std::int64_t registerUnits = -1; // -1: unknown (no register, hidden)
    bool registerShown = false;
    bool differenceShown = false;
    std::string differenceCaption;   // "Излишек" or "Недостача"
    std::int64_t differenceUnits = 0;
    bool correctionButton = false;   // "Коррекция"
    bool collectButton = false;      // "Инкассировать"
    bool remainderYellow = false;
};

TCashComparison CompareCash(std::int64_t drawerUnits, std::int64_t registerUnits, bool registerPresent,
                            bool hideCash, bool correctionAllowed, bool disableMoneyTransfer);

// The information record written when the window opens: its mode, the
// calculated cash, the register's cash and their difference when shown.
std::string OpenedRecordText(bool closing, const TCashComparison& cash);

// A row of the pump counter grid: the pump's side, product and counters at
// the shift's start and now, and the volume its counter ran in the shift.
struct TPumpCounterRow {
    std::int32_t pumpNo = 0;
    std::int32_t side = 0;
    std::string productName;
    std::optional<double> initialCounter, finalCounter, output;
};

// The " Движение денег " group: this workstation's cash of the shift.
struct TShiftMoney {
    rtl::Currency startRemainder;  // "Начальный остаток в кассе"
    rtl::Currency takings;         // "Выручка"
    rtl::Currency deposits;        // "Внесения"
    rtl::Currency toBank;          // "Инкассация в банк"
    rtl::Currency finalRemainder;  // "Остаток в кассе"
    rtl::Currency collections;     // "Инкассация фирмы"
};

class TEndRelayLogic {
public:
    explicit TEndRelayLogic(station::TData& data) : data_(data) {}
    station::TData& Data() const { return data_; }
    // The shift's order number ("№ смены:"); absent while none is set.
    std::optional<std::int32_t> RelayOrder() const;

    // On show: the mode, the cash pane, the information record of the
    // opened window and the tank rows (auto-filled).
    void Show();
    bool ClosingMode() const { return closing_; }
    std::string Caption() const { return closing_ ? "Закрытие смены" : "Промежуточный сменный отчет"; }
    const TCashComparison& Cash() const { return cash_; }
    void RefreshCashPane();

    std::vector<TFinalTank>& Tanks() { return tanks_; }
    // The pump counter grid's rows (read only), in pump order.
    std::vector<TPumpCounterRow> PumpCounters() const;
    // The cash figures of the shift; the group is shown only while cash
    // payments are allowed.
    TShiftMoney Money() const;
    static bool MoneyShown();
    // The operator's post of one row: the calculation in manual mode.
    TEntryCheck PostTank(std::size_t row);
    // "&Проверка и расчет данных": the first bad figure names its row and
    // column; on success the figures are written into tankstat.
    TEntryCheck CheckAndCalculate();
    // "Со&хранить": true when the window ends with OK. Ignored (false)
    // while a check or another save runs, and outside the closing mode.
    bool Save();
    bool Saved() const { return saved_; }

    // The cash buttons; each true when it did something, the pane then
    // refreshed. "Коррекция": the register's cash corrected by the
    // difference to the calculation; "Инкассировать": the collection.
    bool Correct();
    bool Collect();
    // "Внести" is offered: cash payments allowed and deposit kinds set up.
    bool CashIncomeAvailable() const;
    // "П&росмотр" and "П&ечать": the shift report after a check that
    // passed, previewed without saving or printed without a preview (the
    // client library shows or prints its own); false when the check refused
    // or the printer did (LastError) or nothing was printed.
    bool ViewReport();
    bool PrintReport();
    bool Saving() const { return saving_; }
    // The last refusal of a check (for the focus).
    const TEntryCheck& LastError() const { return lastError_; }

private:
    void FillTanks();
    void WriteTanks();
    const ITankScale& ScaleOf(std::int32_t tankNo);
    TDensityCheck DensityCheckOf(std::int32_t tankNo);

    station::TData& data_;
    bool closing_ = false;
    bool checking_ = false;
    bool saving_ = false;
    bool saved_ = false;
    TCashComparison cash_;
    std::vector<TFinalTank> tanks_;
    std::vector<std::unique_ptr<ITankScale>> scales_;
    TEntryCheck lastError_;
};

}  // namespace pumppanel
