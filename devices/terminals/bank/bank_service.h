// What the bank terminal's service form ("Сервис") decides: fetching the
// terminal's report of card operations into the memo, printing the memo on
// the register's slip printer, and, in administrator mode, a manual card
// payment or refund of a typed amount. The Qt window (ui/bank_service_form.h)
// forwards its buttons here and shows the state.
//
// The form runs in the main thread while the terminal's worker may be in
// a card operation on the same library. Every action here first tries the
// wrapper's lock and, when a debit or refund holds it, reports the busy
// terminal instead of calling the library alongside it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace terminals {

class TTermRecord;

class TBankServiceLogic {
public:
    static constexpr const char* kCaption = "Сервис";
    static constexpr const char* kBusy = "Банковский терминал занят операцией по карте. Повторите позже";

    struct Services {
        // The operator switched to administrator mode.
        std::function<bool()> isAdministratorMode;
        // The common number input ("Сумма"); none when cancelled.
        std::function<std::optional<double>(const std::string& caption, const std::string& prompt, double value)>
            inputAmount;
        // The error box of an aborted action.
        std::function<void(const std::string& text, const std::string& caption)> showError;
    };

    TBankServiceLogic(TTermRecord& driver, Services services);

    // The form is shown: buttons by mode, memo cleared.
    void Show();

    bool PurchaseVisible() const { return purchaseVisible_; }
    bool ReturnVisible() const { return purchaseVisible_; }
    bool ButtonsEnabled() const { return enabled_; }
    bool ShortReport = false;
    const std::string& Memo() const { return memo_; }

    // "Получить чеки": failures are logged, the form stays as it was.
    void GetStatistics();
    // "Печать на ККМ".
    void PrintMemo();
    // "Оплата" / "Возврат": raises with the library's text when refused.
    void RunPayment(bool refund);

    void AppendText(const std::string& text);

    std::function<void()> OnChanged;

private:
    void Changed();
    std::string RunCardOperation(std::int32_t type, std::uint32_t amount);

    TTermRecord& driver_;
    Services services_;
    bool purchaseVisible_ = false;
    bool enabled_ = true;
    std::string memo_;
};

}  // namespace terminals
