// The trade data initialisation of the settings window's hidden page
// "Инициализация": every goods document, sale, shift and stock slice of the
// trade database is deleted and the ware counters reset, optionally keeping
// the current quantities (entered again as a stock count) and the retail
// prices (entered again as a revaluation).
//
// Before changing this, know:
//  1. The whole operation is one transaction with its two documents: the
//     quantities are zeroed only inside it, and any failure (a statement, a
//     table, a document's save or posting) rolls everything back and is
//     shown. Success is reported only when all of it went through. The
//     original ran statement by statement and swallowed the failures of
//     the counters, the configuration row and both documents, so a failed
//     stock count left every ware at 0 behind a success message.
//  2. The documents go through the goods documents' storage, which must run
//     on the same shop storage (data::SetShopStorage): their saves and
//     postings nest in this transaction.
//  3. A table the database lacks holds nothing to delete and is passed
//     over.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace data {
class TShopStorage;
}

namespace warehouse {

inline constexpr const char* kTradeInitQuestion =
    "ВНИМАНИЕ! БУДУТ УДАЛЕНЫ ВСЕ ДОКУМЕНТЫ ПО ТОВАРАМ\nЭТО НЕОБРАТИМАЯ ОПЕРАЦИЯ!\n"
    "ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ПРОИЗВЕСТИ ИНИЦИАЛИЗАЦИЮ БД?";
inline constexpr const char* kTradeInitPrompt = "Введите ДА для подтверждения";
inline constexpr const char* kTradeInitPromptCaption = "ПОДТВЕРЖДЕНИЕ";
inline constexpr const char* kTradeInitPreset = "НЕТ";
inline constexpr const char* kTradeInitNotDone = "ИНИЦИАЛИЗАЦИЯ ТОВАРОДВИЖЕНИЙ НЕ ПРОВЕДЕНА";
inline constexpr const char* kTradeInitDone = "Инициализация товародвижений проведена успешно.";
inline constexpr const char* kTradeInitCountName = "Инвентаризация";
inline constexpr const char* kTradeInitRevaluationName = "Назначение розн. цен";

// The tables emptied, in their order.
const std::vector<std::string>& TradeInitTables();

// The statement that resets the ware counters.
std::string WareCountersResetSql(bool keepRetailPrices, bool keepQuantities, const std::string& quantityField);

struct TTradeDataInitContext {
    data::TShopStorage* storage = nullptr;  // required; the documents' storage too
    bool mainStore = false;                 // the quantity column: mainQty, else amount
    std::function<rtl::TDateTime()> now;    // absent: the computer's clock
    // The warning question (caption "Подтвердите", Да/Нет).
    std::function<bool(const std::string& question)> confirm;
    // The text asked (prompt, caption, preset); none when cancelled.
    std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)> input;
    std::function<void(const std::string&)> error;  // caption "Ошибка"
    std::function<void(const std::string&)> info;   // caption "Информация"
    std::function<void(bool busy)> busy;            // the hourglass
};

struct TTradeDataInitOptions {
    bool keepRetailPrices = true;  // "Сохранить розничные цены"
    bool keepQuantities = false;   // "Сохранить текущие остатки товаров"
};

enum class TTradeDataInitResult { Declined, Refused, Failed, Done };

// btnKillClick: the questions, then the whole operation.
TTradeDataInitResult RunTradeDataInit(const TTradeDataInitContext& context, const TTradeDataInitOptions& options);

}  // namespace warehouse
