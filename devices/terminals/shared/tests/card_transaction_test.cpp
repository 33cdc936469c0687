// Kind names, payment id texts and the card transaction object.
#include "devices/terminals/shared/card_transaction.h"

#include <gtest/gtest.h>

namespace terminals {
namespace {

TEST(CardTransaction, KindNames)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        const char* ru;
        const char* en;
        TTranRun run;
    };
    const Case cases[] = {
        {"no transaction", 0, "нет транзакции", "no transaction", TTranRun::No},
        {"initialisation", 1, "инициализация", "initialization", TTranRun::Init},
        {"start", 2, "запуск терминала", "start terminal", TTranRun::Init},
        {"shutdown is not run", 3, "остановка терминала", "shutdown terminal", TTranRun::No},
        {"doze quantum", 6, "запрос кванта дозы", "query doze quantum", TTranRun::Init},
        {"debit fuel by money", 13, "дебетование топливной карты по сумме", "debit fuel by money", TTranRun::Yes},
        {"refund without card", 21, "невостребованный возврат на топливную карту", "refund fuel without card",
         TTranRun::Yes},
        {"money refund without card is not run", 25, "невостребованный возврат на товарную карту",
         "refund money card without card", TTranRun::No},
        {"poll interval typo kept", 34, "запрос интревала опроса терминала", "query poll interval of terminal",
         TTranRun::No},
        {"47 has no names", 47, "неизвестный тип транзакции 47", "unknown transaction type: 47", TTranRun::Yes},
        {"48 has no English name", 48, "операция ручного возврата", "unknown transaction type: 48", TTranRun::Yes},
        {"49 is not run", 49, "неизвестный тип транзакции 49", "unknown transaction type: 49", TTranRun::No},
        {"fiscal receipts", 51, "регистрация фискального чека(ов)", "register fiscal receipt(s)", TTranRun::Yes},
        {"53 runs without a name", 53, "неизвестный тип транзакции 53", "unknown transaction type: 53",
         TTranRun::Yes},
        {"past the table", 54, "неизвестный тип транзакции 54", "unknown transaction type: 54", TTranRun::No},
        {"255", 255, "неизвестный тип транзакции 255", "unknown transaction type: 255", TTranRun::No},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CardTranTypeName(c.kind), c.ru) << c.name;
        EXPECT_EQ(CardTranTypeNameEn(c.kind), c.en) << c.name;
        EXPECT_EQ(CardTranRun(c.kind), c.run) << c.name;
    }
}

TEST(CardTransaction, PaymentIdTexts)
{
    struct Case {
        const char* name;
        const char* text;
        std::int32_t prefix, suffix;
    };
    const Case cases[] = {
        {"both parts", "12-345", 12, 345},
        {"no dash", "7", -1, 7},
        {"leading dash", "-5", -1, 5},
        {"trailing dash", "5-", 5, -1},
        {"letters", "a-b", -1, -1},
        {"only the first dash splits", "1-2-3", 1, -1},
        {"empty", "", -1, -1},
        {"beyond int32", "99999999999-1", -1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTermPaymentPrefix(c.text), c.prefix) << c.name;
        EXPECT_EQ(ParseTermPaymentSuffix(c.text), c.suffix) << c.name;
    }
}

TEST(CardTransaction, OpDataDefaults)
{
    TOpData op;
    op.Quantity = 5;
    op.CardNumber = "123";
    op.TermID = 4;
    op.ByQuantity = false;
    op.ResultValue1 = 9;
    op.OrderValue = 0;
    op.OperationID = 77;
    op.InputPaymentList = NewPaymentList();
    InitCardTranParams(op);
    EXPECT_EQ(op.Quantity, 0);
    EXPECT_TRUE(op.CardNumber.empty());
    EXPECT_EQ(op.TermID, -1);
    EXPECT_EQ(op.PreDebitTranID, -1);
    EXPECT_EQ(op.TranID, -1);
    EXPECT_EQ(op.RefundTranID, -1);
    EXPECT_EQ(op.CashCardRef, -1);
    EXPECT_TRUE(op.ByQuantity);
    EXPECT_EQ(op.OrigTranID, -1);
    EXPECT_EQ(op.ResultValue1, -1);
    EXPECT_EQ(op.ResultValue2, -1);
    EXPECT_EQ(op.LnrCardTypeID, -1);
    EXPECT_EQ(op.OrderValue, 1);
    EXPECT_EQ(op.OperationID, 0);
    EXPECT_EQ(op.InputPaymentList, nullptr);
}

TEST(CardTransaction, TransactionObject)
{
    auto bare = NewCardReaderTransaction(5, nullptr, kTranOpenShift, 2, "Терминал 2");
    EXPECT_EQ(bare->GetOperationID(), 0);
    EXPECT_EQ(bare->GetResultCode(), 0);
    EXPECT_EQ(bare->GetErrorText(), "");
    EXPECT_FALSE(bare->HasProps());
    auto props = bare->GetProps();
    EXPECT_TRUE(bare->HasProps());
    EXPECT_EQ(bare->GetProps().Get(), props.Get());
    EXPECT_EQ(&bare->GetReceiptData(), &bare->GetReceiptData());
    EXPECT_EQ(bare->GetReceiptData().Count, 0);
    bare->SetResultCode(-6);
    EXPECT_EQ(bare->GetErrorText(), "Операция отвергнута терминалом");
    bare->SetErrorText("своё");
    EXPECT_EQ(bare->GetErrorText(), "своё");
    EXPECT_EQ(bare->GetTermName(), "Терминал 2");

    TOpData op;
    op.OperationID = 0x123456789;
    auto withOp = NewCardReaderTransaction(6, &op, kTranDebitFuelByQty, 3);
    EXPECT_EQ(withOp->GetOperationID(), 0x123456789);
    EXPECT_EQ(withOp->GetOpData(), &op);
    EXPECT_EQ(withOp->GetTranID(), 6);
    EXPECT_EQ(withOp->GetTermID(), 3);
    withOp->SetKind(kTranRefundFuelWithoutCard);
    EXPECT_EQ(withOp->GetKind(), kTranRefundFuelWithoutCard);
}

}  // namespace
}  // namespace terminals
