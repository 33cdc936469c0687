// The credit command: the operator (or the account manager in management
// mode) puts money or fuel on an account. The entry dialogs come through
// ICreditEntryDialogs, the questions and errors through the message boxes;
// each error ends the command before anything was written.
#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "station/data/accounts.h"
#include "station/data/station_data.h"

namespace station {

namespace {

constexpr const char* kError = "Ошибка";

std::string MoneyText(double value) { return rtl::FormatFloat("0.00", value) + " р."; }

// Ends the command with an error box.
[[noreturn]] void Refuse(const std::string& text)
{
    // Showing the box does not stop the command by itself. The throw does that, unwinding to
    // CreditAccount's EAbort handler, so code after a Refuse call can rely on the tested condition
    // being false.
    core::ShowError(text, kError);
    throw rtl::EAbort();
}

}  // namespace

// Gathers price and quantity by account type, confirms them, decides whether the cash register
// takes part, and only then calls Credit. A cancelled dialog, a refusal and a caught exception
// each answer a zero Currency, so the caller cannot tell them apart by the result.
Currency TData::CreditAccount(std::int32_t number, bool managementMode)
{
    const std::string caption = "Кредитование счета №" + std::to_string(number);
    try {
        std::shared_ptr<TAccount> account = accounts_.GetAccount(number);
        if (!account)
            Refuse("Не найден счет №" + std::to_string(number));
        if (!creditDialogs)
            return Currency();
        Currency price;
        double quantity = 1;
        std::string question;
        // A type 0 account holds money: the sum travels as the price with quantity left at 1, so
        // 500.00 is credited as 500.00 × 1. Other types are credited in product, with a real
        // quantity and price.
        if (account->GetAccountType() == 0) {
            Currency sum;
            if (!creditDialogs->AskMoney(caption, "Введите сумму к кредитованию", sum))
                return Currency();
            if (sum.Raw() == 0)
                Refuse("Неправильная сумма кредитования");
            // A negative sum is a withdrawal, and it passes only in management mode.
            if (sum.Raw() < 0 && !managementMode)
                Refuse("Списывать со счета можно только в режиме управления счетами");
            price = sum;
            question = sum.Raw() > 0 ? "Кредитовать счет №" + std::to_string(number) + " на " + MoneyText(sum.ToDouble())
                                     : "Списать со счета №" + std::to_string(number) + " сумму " +
                                           MoneyText(std::fabs(sum.ToDouble()));
        } else {
            pumps::TProductState* product = Forecourt().products.Find(account->GetProductCode());
            if (!product)
                Refuse("Не найден нефтепродукт для счета");
            quantity = 0;
            if (!creditDialogs->AskNumber(caption, "Введите количество к кредитованию", 2, quantity))
                return Currency();
            // Compared in hundredths, the precision the dialog asks for: 0.004 gives 0.4, rounds
            // to 0 and is refused.
            if (std::llround(quantity * 100) == 0)
                Refuse("Неправильное количество к кредитованию");
            if (quantity < 0)
                Refuse("Списывать со счета может только администратор");
            // The product's current price is only the dialog's starting value; what the operator
            // leaves there is used and must be above zero.
            price = product->GetPrice();
            if (!creditDialogs->AskMoney(caption, "Введите цену кредитования", price))
                return Currency();
            if (price.Raw() <= 0)
                Refuse("Неправильная цена кредитования");
            // For 40.5 at 50.00 the question shows the volume 40.5 and the amount 2025.00.
            question = "Кредитовать счет №" + std::to_string(number) + " на объем " +
                       rtl::FormatFloat("0.##", quantity) + " (" + MoneyText(price.ToDouble() * quantity) + ")";
        }
        if (!core::Confirm(question + "?", "Подтвердите", true))
            return Currency();
        // With cash payments disabled nothing is registered, whatever the shift's state. In an
        // open shift the operator's credit is registered without asking, while management mode
        // asks, and not for a withdrawal. In a closed shift only management mode may go on,
        // unregistered.
        bool registerSale = false;
        if (core::DisableCashPayments()) {
            registerSale = false;
        } else if (IsRelayInProgress()) {
            registerSale = !managementMode ||
                           (price.Raw() >= 0 && core::Confirm("Зарегистрировать кредитование в кассе?", caption));
        } else if (!managementMode) {
            Refuse("Смена должна быть открыта");
        } else if (!core::Confirm("Смена закрыта. Возможно проведение кредитование только по безналичному расчету. "
                                  "Провести кредитование?",
                                  caption)) {
            return Currency();
        }
        const double amount = account->Credit(registerSale, price, quantity);
        if (IsMainComputer())
            RefreshAccountViews(number);
        return Currency::FromDouble(amount);
    } catch (const rtl::EAbort&) {
        // The user has already seen the reason or cancelled, so no second box is shown.
        return Currency();
    } catch (const std::exception& e) {
        core::ShowError(e.what(), kError);
        return Currency();
    }
}

}  // namespace station
