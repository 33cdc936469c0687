/*
 * Supplies two fixed tables for choosing what a receipt prints: one describes each item by bit,
 * the other gives the display order as a list of bits. Using each number of the order as an index
 * into the first table yields the items with equal headings next to each other. Both tables are
 * built on the first call and returned by reference, so callers share one copy that lasts for the
 * whole run.
 */
#include "configurator/app/check_params_logic.h"

namespace configurator {

namespace {

constexpr const char* kVolume = "Объем заказа";
constexpr const char* kSum = "Сумма заказа";
constexpr const char* kCredit = "Сумма кредита";
constexpr const char* kCard = "Информация по карте";
constexpr const char* kWallet = "Информация по кошельку";
constexpr const char* kDailySales = "Суточное ограничение продаж, руб:";
constexpr const char* kBonuses = "Бонусы";
constexpr const char* kDailyLimit = "Суточный лимит";
constexpr const char* kMonthlyLimit = "Месячный лимит";
constexpr const char* kDebitWallet = "Дебетовый кошелек";

}  // namespace

const std::array<TReceiptItem, terminals::kTermOptionCount>& ReceiptItems()
{
    // The leading number of each row must equal its position, since items are looked up by index.
    // A row left out at the end would still compile and leave null pointers there.
    static const std::array<TReceiptItem, terminals::kTermOptionCount> items{{
        {0, kVolume, "", "Объем"},
        {1, kVolume, "", "Скидка"},
        {2, kVolume, "", "Итого"},
        {3, kSum, "", "Сумма"},
        {4, kSum, "", "Скидка"},
        {5, kSum, "", "Итого"},
        {6, kCredit, "", "Внесено в кассу"},
        {7, kCredit, "", "Начислено"},
        {8, kCredit, "", "Итого пополнено"},
        {9, kCard, kDailySales, "Величина"},
        {10, kCard, kDailySales, "Остаток"},
        {11, kCard, kBonuses, "Начислено"},
        {12, kCard, kBonuses, "Снято"},
        {13, kCard, kBonuses, "Прошл. месяц"},
        {14, kCard, kBonuses, "Этот месяц"},
        {15, kCard, kBonuses, "Остаток"},
        {16, kWallet, "", "Тип"},
        {17, kWallet, "", "Отпускается"},
        {18, kWallet, kDailyLimit, "Величина"},
        {19, kWallet, kDailyLimit, "Превышение"},
        {20, kWallet, kDailyLimit, "Остаток"},
        {21, kWallet, kMonthlyLimit, "Величина"},
        {22, kWallet, kMonthlyLimit, "Превышение"},
        {23, kWallet, kMonthlyLimit, "Остаток"},
        {24, kWallet, kDebitWallet, "Остаток"},
        {25, kCard, kBonuses, "К начислению/снятию"},
    }};
    return items;
}

const std::array<int, terminals::kTermOptionCount>& ReceiptItemOrder()
{
    // Each bit from 0 to 25 stands here exactly once. Bit 25 takes position 16, so bit 16 is shown
    // at position 17 and the card group stays in one piece.
    static const std::array<int, terminals::kTermOptionCount> order{
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 25, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    return order;
}

}  // namespace configurator
