// Error texts, operation names and the version rule every card module
// shares, checked against the texts operators know.
#include "devices/terminals/shared/card_terminal.h"
#include "devices/terminals/shared/order_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/abi/card_terminal_abi.h"

namespace terminals {
namespace {

TEST(CardTerminal, ErrorTexts)
{
    struct Case {
        const char* name;
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"success", 0, "Нет ошибки"},
        {"link error", -1, "Ошибка связи с терминалом"},
        {"cancelled", -8, "Операция отменена"},
        {"stolen card", -11, "Предъявлена украденная/утерянная карта, которая должна быть изъята"},
        {"operator interrupted", -25, "Операция прервана оператором"},
        {"last before the hole", -32, "Запрашиваемая информация не найдена"},
        {"first after the hole", -34, "Передан направильный аргумент"},
        {"removed from queue", -37, "Транзакция удалена из очереди ожидания"},
        {"driver init", -44, "При инициалзиации драйвера произошла ошибка"},
        {"last of the table", -50, "Истек срок ожидания ответа от терминала"},
        {"hole -24", -24, "ДЛЯ КОДА -24 НЕТ РАСШИФРОВКИ ОШИБКИ"},
        {"hole -33", -33, "ДЛЯ КОДА -33 НЕТ РАСШИФРОВКИ ОШИБКИ"},
        {"positive", 1, "Неизвестный код 1"},
        {"below the table", -51, "Неизвестный код -51"},
        {"far below", INT32_MIN, "Неизвестный код -2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(CrTermStrError(c.code), c.text) << c.name;
}

TEST(CardTerminal, OperationNames)
{
    struct Case {
        const char* name;
        std::int32_t op;
        const char* text;
    };
    const Case cases[] = {
        {"pre-authorisation", 0, "Предавторизация"}, {"completion", 1, "Завершение расчета"},
        {"cancel pre-auth", 2, "Отмена предавторизации"}, {"payment", 3, "Оплата"},
        {"refund", 4, "Возврат"}, {"cancel payment", 5, "Отмена оплаты"},
        {"numbered", 9, "Операция №9"}, {"negative", -1, "Операция №-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(CrOperationName(c.op), c.text) << c.name;
}

TEST(CardTerminal, Versions)
{
    struct Case {
        const char* name;
        std::int32_t major, minor, value;
        const char* text;
    };
    const Case cases[] = {
        {"host version", 1, 48, 304, "1.048"},
        {"older host", 1, 34, 290, "1.034"},
        {"driver 2.5", 2, 5, 517, "2.005"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeCrInterfaceVersion(c.major, c.minor), c.value) << c.name;
        EXPECT_EQ(CrVersionText(c.value), c.text) << c.name;
    }
    EXPECT_EQ(MakeCrInterfaceVersion(1, 48), static_cast<std::int32_t>(NR_CARD_INTERFACE_VERSION));
}

TEST(CardTerminal, RecordInitialisers)
{
    NrCardTranResult r;
    std::memset(&r, 0x5A, sizeof r);
    NrInitCardTranResult(&r);
    EXPECT_EQ(r.header.size, sizeof r);
    EXPECT_EQ(r.header.level, NR_CARD_INTERFACE_VERSION);
    EXPECT_EQ(r.resultValue1, -1);
    EXPECT_EQ(r.resultValue2, -1);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.cardNumber, nullptr);
    EXPECT_EQ(r.purseValue, 0);
    EXPECT_EQ(r.resultValue3, 0);
    EXPECT_EQ(r.resultFlag2, 0);

    NrBonusCardRequest b;
    std::memset(&b, 0x5A, sizeof b);
    NrInitBonusCardRequest(&b);
    EXPECT_EQ(b.resultValue1, -1);
    EXPECT_EQ(b.resultValue2, -1);
    EXPECT_EQ(b.operation, 0);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.cardNumber, nullptr);
}

TEST(CardTerminal, OrderRecordInitialisers)
{
    NrOrderState state;
    std::memset(&state, 0x5A, sizeof state);
    InitOrderStateRecord(state);
    EXPECT_EQ(state.header.size, sizeof state);
    EXPECT_EQ(state.header.level, 2u);
    EXPECT_EQ(state.state, 0);
    EXPECT_EQ(state.amount, 0.0);
    EXPECT_EQ(state.jobNumber, 0);

    NrCardTranParams params;
    std::memset(&params, 0x5A, sizeof params);
    InitCardTransactionParams(params);
    EXPECT_EQ(params.header.size, sizeof params);
    EXPECT_EQ(params.header.level, 3u);
    EXPECT_EQ(params.receiptText, nullptr);
    EXPECT_EQ(params.receiptData, nullptr);
    EXPECT_EQ(params.paidByMoney, 0);
    EXPECT_EQ(params.paymentType, 0);

    NrOrderCard card;
    std::memset(&card, 0x5A, sizeof card);
    InitCardParams(card);
    EXPECT_EQ(card.header.size, sizeof card);
    EXPECT_EQ(card.header.level, 4u);
    EXPECT_EQ(card.cardNumber, nullptr);
    EXPECT_EQ(card.paymentFlags, 0);
    EXPECT_EQ(card.value2, 0);
}

}  // namespace
}  // namespace terminals
