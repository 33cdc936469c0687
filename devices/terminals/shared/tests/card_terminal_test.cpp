// Error texts, operation names and the version rule every card module
// shares, checked against the texts operators know.
#include "devices/terminals/shared/card_terminal.h"
#include "devices/terminals/shared/order_records.h"
#include "devices/terminals/shared/product_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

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

TEST(CardTerminal, OrderRecordWithAndWithoutItsType)
{
    NrOrder order;
    NrOrderType type;
    std::memset(&order, 0x5A, sizeof order);
    std::memset(&type, 0x5A, sizeof type);
    InitOrderParams(order, &type);
    EXPECT_EQ(order.header.size, sizeof order);
    EXPECT_EQ(order.header.level, 1u);
    EXPECT_EQ(order.type, &type);
    EXPECT_EQ(order.price, 0.0);
    EXPECT_EQ(order.doseMl, 0);
    EXPECT_EQ(type.header.level, 1u);
    EXPECT_EQ(type.bySum, 0);
    EXPECT_EQ(type.byOutput, 0);

    std::memset(&order, 0x5A, sizeof order);
    InitOrderParams(order, nullptr);
    EXPECT_EQ(order.type, nullptr);
    EXPECT_EQ(order.fuelingPointId, 0);
}

TEST(CardTerminal, RejectReasonTexts)
{
    struct Case {
        std::int32_t code;
        bool withCode;
        const char* text;
    };
    static constexpr Case kCases[] = {
        {0, false, "Заказ принят"},
        {4, false, "Количество или сумма слишком велика"},
        {5, false, "Отказ #5"},
        {5, true, "Отказ #5"},
        {22, false, "Исчерпано допустимое количество операций по карте"},
        {34, true, "34 (ТРК занята)"},
        {39, false, "Ошибка запуска ТРК"},
        {53, false, "Цена заказа не соответствует цене на АЗС"},
        {54, true, "54 (ККТ не работает)"},
        {55, false, "Отказ #55"},
        {-1, true, "Отказ #-1"},
    };
    for (const Case& c : kCases) EXPECT_EQ(RejectOrderReasonNameRu(c.code, c.withCode), c.text) << c.code;
    // Every code of the five groups has its own text.
    for (std::int32_t code : {0, 1, 2, 3, 4, 16, 17, 18, 19, 20, 21, 22, 32, 33, 34, 35, 36, 37, 38, 39, 48, 49, 50,
                              51, 52, 53, 54})
        EXPECT_NE(RejectOrderReasonNameRu(code, false).rfind("Отказ #", 0), 0u) << code;
}

NrCardProductEntry ProductEntry(std::int32_t code, const std::string& name1251)
{
    NrCardProductEntry e;
    std::memset(&e, 0, sizeof e);
    e.header.size = sizeof e;
    e.code = code;
    std::memcpy(e.name, name1251.data(), std::min(name1251.size(), sizeof e.name));
    return e;
}

TEST(CardTerminal, ProductListFromTheHostsEntries)
{
    const std::string full(32, 'X');
    const NrCardProductEntry entries[] = {ProductEntry(92, "\xC0\xC8-92"), ProductEntry(95, "old"),
                                          ProductEntry(95, "\xC0\xC8-95"), ProductEntry(7, full)};
    TProductList list(4, entries);
    ASSERT_EQ(list.GetCount(), 3);
    ASSERT_NE(list.GetByCode(92), nullptr);
    EXPECT_EQ(list.GetByCode(92)->Name, "АИ-92");
    EXPECT_EQ(list.GetByCode(92)->Price, 0.0);
    EXPECT_EQ(list.GetByCode(95)->Name, "АИ-95");  // the later entry of the code
    EXPECT_EQ(list.GetByCode(7)->Name, full);       // a name without its zero keeps all 32
    EXPECT_EQ(list.GetByCode(8), nullptr);
    EXPECT_EQ(list.GetByIndex(0)->Code, 7);
    EXPECT_EQ(list.GetByIndex(2)->Code, 95);
    EXPECT_EQ(list.GetByIndex(3), nullptr);
    EXPECT_EQ(list.GetByIndex(-1), nullptr);

    list.Add(95, "АИ-95 премиум", 123450);
    list.Add(98, "АИ-98", 600000);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_DOUBLE_EQ(list.GetByCode(95)->Price, 12.345);
    EXPECT_EQ(list.GetByCode(95)->Name, "АИ-95 премиум");
    EXPECT_DOUBLE_EQ(list.GetByCode(98)->Price, 60.0);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(TProductList(0, nullptr).GetCount(), 0);

    EXPECT_EQ(StrToPtr(""), nullptr);
    const std::string text = "abc";
    EXPECT_EQ(StrToPtr(text), text.c_str());
}

}  // namespace
}  // namespace terminals
