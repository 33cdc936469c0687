// Display texts and numbers of the fiscal register vocabulary. The numbers
// go to the registers and into stored settings, so every row pins both the
// value of the name and its text.
#include "core/base/fiscal_defs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace core;

template <typename E>
struct EnumRow {
    const char* name;
    E value;
    int number;
    const char* text;
};

template <typename E, size_t N>
void CheckRows(const EnumRow<E> (&rows)[N], int count, std::string_view (*text)(int)) {
    ASSERT_EQ(static_cast<int>(N), count);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(row.value), row.number);
        EXPECT_EQ(text(row.number), row.text);
    }
    // Outside the table there is no text rather than a stray read.
    EXPECT_EQ(text(-1), "");
    EXPECT_EQ(text(count), "");
}

TEST(FiscalDefsTest, TaxSystems) {
    const EnumRow<TTaxSystem> rows[] = {
        {"TsDefault", TTaxSystem::TsDefault, 0, "<По умолчанию>"},
        {"TsOSN", TTaxSystem::TsOSN, 1, "ОСН"},
        {"TsUSN_Dohod", TTaxSystem::TsUSN_Dohod, 2, "УСН Доход"},
        {"TsUSN_DohodRashod", TTaxSystem::TsUSN_DohodRashod, 3, "УСН Доход-Расход"},
        {"TsENVD", TTaxSystem::TsENVD, 4, "ЕНВД"},
        {"TsESN", TTaxSystem::TsESN, 5, "ЕСН"},
        {"TsPSN", TTaxSystem::TsPSN, 6, "ПСН"},
    };
    CheckRows(rows, kTaxSystemCount, static_cast<std::string_view (*)(int)>(TaxSystemText));
    EXPECT_EQ(TaxSystemText(TTaxSystem::TsPSN), "ПСН");
}

TEST(FiscalDefsTest, Operations) {
    const EnumRow<TEcrOperation> rows[] = {
        {"EcrOpNoOperation", TEcrOperation::EcrOpNoOperation, 0, "нет операции"},
        {"EcrOpRegister", TEcrOperation::EcrOpRegister, 1, "регистрация"},
        {"EcrOpReturn", TEcrOperation::EcrOpReturn, 2, "возврат"},
        {"EcrOpMultiReg", TEcrOperation::EcrOpMultiReg, 3, "множественная регистрация"},
        {"EcrOpMultiRet", TEcrOperation::EcrOpMultiRet, 4, "множественный возврат"},
        {"EcrOpGetTotals", TEcrOperation::EcrOpGetTotals, 5, "запрос регистров"},
        {"EcrOpXReport", TEcrOperation::EcrOpXReport, 6, "печать X-отчета"},
        {"EcrOpZReport", TEcrOperation::EcrOpZReport, 7, "печать Z-отчета"},
        {"EcrOpDepositCash", TEcrOperation::EcrOpDepositCash, 8, "внесение денег"},
        {"EcrOpWithdrawCash", TEcrOperation::EcrOpWithdrawCash, 9, "выплата денег"},
        {"EcrOpOpenRelay", TEcrOperation::EcrOpOpenRelay, 10, "открытие смены"},
        {"EcrOpSetDateTime", TEcrOperation::EcrOpSetDateTime, 11, "установка даты"},
        {"EcrOpGetDateTime", TEcrOperation::EcrOpGetDateTime, 12, "запрос даты"},
        {"EcrOpGetCurrentCash", TEcrOperation::EcrOpGetCurrentCash, 13, "запрос суммы в ящике"},
        {"EcrOpContinueCheck", TEcrOperation::EcrOpContinueCheck, 14, "продолжение чека"},
        {"EcrOpCancelCheck", TEcrOperation::EcrOpCancelCheck, 15, "отмена чека"},
        {"EcrOpPrintFuelTicket", TEcrOperation::EcrOpPrintFuelTicket, 16, "печать квитанции"},
        {"EcrOpSectionReport", TEcrOperation::EcrOpSectionReport, 17, "печать отчета по секциям"},
        {"EcrOpPrintNonFiscalDoc", TEcrOperation::EcrOpPrintNonFiscalDoc, 18, "печать нефискального документа"},
        {"EcrOpDuplicateLastCheck", TEcrOperation::EcrOpDuplicateLastCheck, 19, "печать копии чека"},
        {"EcrOpPrintQrCode", TEcrOperation::EcrOpPrintQrCode, 20, "печать QR-кода"},
        {"EcrOpOpenCashDrawer", TEcrOperation::EcrOpOpenCashDrawer, 21, "открытие денежного ящика"},
        {"EcrOpGetOfdQueueStatus", TEcrOperation::EcrOpGetOfdQueueStatus, 22, "запрос состояния очереди ОФД"},
        {"EcrOpRegisterNonFiscal", TEcrOperation::EcrOpRegisterNonFiscal, 23, "регистрация (нефиск. документ)"},
        {"EcrOpReturnNonFiscal", TEcrOperation::EcrOpReturnNonFiscal, 24, "возврат (нефиск. документ)"},
        {"EcrOpMultiRegNonFiscal", TEcrOperation::EcrOpMultiRegNonFiscal, 25, "множественная регистрация (нефиск. документ)"},
        {"EcrOpMultiRetNonFiscal", TEcrOperation::EcrOpMultiRetNonFiscal, 26, "множественный возврат (нефиск. документ)"},
        {"EcrOpRegAdvance", TEcrOperation::EcrOpRegAdvance, 27, "регистрация аванса"},
        {"EcrOpZReportsFromBuffer", TEcrOperation::EcrOpZReportsFromBuffer, 28, "печать всех Z-отчетов из буфера"},
        {"EcrOpValidateMarkingCode", TEcrOperation::EcrOpValidateMarkingCode, 29, "проверка кода маркировки"},
        {"EcrOpAcceptOrRejectMark", TEcrOperation::EcrOpAcceptOrRejectMark, 30, "принятие/отклонение кода маркировки"},
    };
    CheckRows(rows, kEcrOperationCount,
              static_cast<std::string_view (*)(int)>(EcrOperationText));
    EXPECT_EQ(EcrOperationText(TEcrOperation::EcrOpZReport), "печать Z-отчета");
}

TEST(FiscalDefsTest, OperationResults) {
    const EnumRow<TEcrOperationResult> rows[] = {
        {"EorNone", TEcrOperationResult::EorNone, 0, "нет"},
        {"EorTransactionTimeout", TEcrOperationResult::EorTransactionTimeout, 1, "таймаут ожидания завершения транзакции"},
        {"EorCheckPrinted", TEcrOperationResult::EorCheckPrinted, 2, "чек напечатан"},
        {"EorTotalsReceived", TEcrOperationResult::EorTotalsReceived, 3, "регистры получены"},
        {"EorCheckAborted", TEcrOperationResult::EorCheckAborted, 4, "печать чека не удалась"},
        {"EorTotalsAborted", TEcrOperationResult::EorTotalsAborted, 5, "запрос регистров отменен"},
        {"EorOperationComplete", TEcrOperationResult::EorOperationComplete, 6, "операция завершена успешно"},
        {"EorOperationFailed", TEcrOperationResult::EorOperationFailed, 7, "операция завершена неудачно"},
        {"EorTicketPrinted", TEcrOperationResult::EorTicketPrinted, 8, "напечатана квитанция"},
        {"EorNonFiscalDocComplete", TEcrOperationResult::EorNonFiscalDocComplete, 9, "нефискальный документ сформирован"},
        {"EorNonFiscalDocFailed", TEcrOperationResult::EorNonFiscalDocFailed, 10, "ошибка формирования нефискального документа"},
        {"EorOfdQueueStatusReceived", TEcrOperationResult::EorOfdQueueStatusReceived, 11, "состояния очереди ОФД получено"},
        {"EorNonFiscalReceiptPrinted", TEcrOperationResult::EorNonFiscalReceiptPrinted, 12, "копия чека напечатана"},
        {"EorTicketAborted", TEcrOperationResult::EorTicketAborted, 13, "квитанция отменена"},
    };
    CheckRows(rows, kEcrOperationResultCount,
              static_cast<std::string_view (*)(int)>(EcrOperationResultText));
    EXPECT_EQ(EcrOperationResultText(TEcrOperationResult::EorTicketAborted), "квитанция отменена");
}

TEST(FiscalDefsTest, ItemTypes) {
    const EnumRow<TEcrItemType> rows[] = {
        {"EitNone", TEcrItemType::EitNone, 0, "Не указано"},
        {"EitGoods", TEcrItemType::EitGoods, 1, "Товар"},
        {"EitExcisableGoods", TEcrItemType::EitExcisableGoods, 2, "Подакцизный товар"},
        {"EitWork", TEcrItemType::EitWork, 3, "Работа"},
        {"EitService", TEcrItemType::EitService, 4, "Услуга"},
        {"EitGamblingBet", TEcrItemType::EitGamblingBet, 5, "Ставка азартной игры"},
        {"EitGamblingPrize", TEcrItemType::EitGamblingPrize, 6, "Выигрыш азартной игры"},
        {"EitLotteryTicket", TEcrItemType::EitLotteryTicket, 7, "Лотерейный билет"},
        {"EitLotteryPrize", TEcrItemType::EitLotteryPrize, 8, "Выигрыш лотереи"},
        {"EitRiaProvision", TEcrItemType::EitRiaProvision, 9, "Предоставление РИД"},
        {"EitPayment", TEcrItemType::EitPayment, 10, "Платеж"},
        {"EitAgentsCommission", TEcrItemType::EitAgentsCommission, 11, "Агентское вознаграждение"},
        {"EitPayoff", TEcrItemType::EitPayoff, 12, "Выплата"},
        {"EitOtherPaymentType", TEcrItemType::EitOtherPaymentType, 13, "Иной предмет расчета"},
        {"EitPropertyRight", TEcrItemType::EitPropertyRight, 14, "Имущественное право"},
        {"EitNonOperatingIncome", TEcrItemType::EitNonOperatingIncome, 15, "Внереализационный доход"},
        {"EitInsurancePremiums", TEcrItemType::EitInsurancePremiums, 16, "Иные платежи и взносы/Страховые взносы"},
        {"EitTradeFee", TEcrItemType::EitTradeFee, 17, "Торговый сбор"},
        {"EitResortTax", TEcrItemType::EitResortTax, 18, "Курортный сбор"},
        {"EitPledge", TEcrItemType::EitPledge, 19, "Залог"},
        {"EitConsumption", TEcrItemType::EitConsumption, 20, "Расход"},
        {"EitPensionContributionsForIE", TEcrItemType::EitPensionContributionsForIE, 21, "Взносы на обязательное пенсионное страхование ИП"},
        {"EitPensionContributions", TEcrItemType::EitPensionContributions, 22, "Взносы на обязательное пенсионное страхование"},
        {"EitHealthContributionsForIE", TEcrItemType::EitHealthContributionsForIE, 23, "Взносы на обязательное медицинское страхование ИП"},
        {"EitHealthContributions", TEcrItemType::EitHealthContributions, 24, "Взносы на обязательное медицинское страхование"},
        {"EitSocialContributions", TEcrItemType::EitSocialContributions, 25, "Взносы на обязательное социальное страхование"},
        {"EitCasinoPayment", TEcrItemType::EitCasinoPayment, 26, "Платеж казино"},
        {"EitIssuanceOfFunds", TEcrItemType::EitIssuanceOfFunds, 27, "Выдача денежных средств"},
        {"EitNotUsed1", TEcrItemType::EitNotUsed1, 28, "Не используется 1"},
        {"EitNotUsed2", TEcrItemType::EitNotUsed2, 29, "Не используется 2"},
        {"EitExcisableGoodsWithoutMark", TEcrItemType::EitExcisableGoodsWithoutMark, 30, "Подакцизный товар, не имеющий КМ"},
        {"EitExcisableGoodsWithMark", TEcrItemType::EitExcisableGoodsWithMark, 31, "Подакцизный товар, имеющий КМ"},
        {"EitGoodsWithoutMark", TEcrItemType::EitGoodsWithoutMark, 32, "Товар, не имеющий КМ, за исключением подакцизного"},
        {"EitGoodsWithMark", TEcrItemType::EitGoodsWithMark, 33, "Товар, имеющий КМ, за исключением подакцизного"},
    };
    CheckRows(rows, kEcrItemTypeCount, static_cast<std::string_view (*)(int)>(EcrItemTypeText));
    EXPECT_EQ(EcrItemTypeText(TEcrItemType::EitGoods), "Товар");
}

TEST(FiscalDefsTest, PaymentMethodsAndKinds) {
    struct Row {
        const char* name;
        std::string_view (*text)(int);
        int value;
        const char* expected;
    };
    const Row rows[] = {
        {"method 0", PaymentMethodText, 0, "Не указано"},
        {"method 1", PaymentMethodText, 1, "Предоплата 100%"},
        {"method 2", PaymentMethodText, 2, "Предоплата"},
        {"method 3", PaymentMethodText, 3, "Аванс"},
        {"method 4", PaymentMethodText, 4, "Полный расчет"},
        {"method 5", PaymentMethodText, 5, "Частичный расчет и кредит"},
        {"method 6", PaymentMethodText, 6, "Передача в кредит"},
        {"method 7", PaymentMethodText, 7, "Оплата кредита"},
        {"method 8 is outside", PaymentMethodText, 8, ""},
        {"kind 0", PaymentKindText, 0, "<не применимо>"},
        {"kind 1", PaymentKindText, 1, "наличными"},
        {"kind 2", PaymentKindText, 2, "по предоплате"},
        {"kind 3", PaymentKindText, 3, "тарой"},
        {"kind 4", PaymentKindText, 4, "банковской картой"},
        {"kind 5", PaymentKindText, 5, "в кредит"},
        {"kind 6 is outside", PaymentKindText, 6, ""},
        {"kind -1 is outside", PaymentKindText, -1, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.text(r.value), r.expected);
    }
    EXPECT_EQ(kPaymentKindCaption, "Тип оплаты: ");
}

TEST(FiscalDefsTest, RegisterTypeNames) {
    struct Row {
        int code;
        const char* name;
    };
    const Row rows[] = {
        {0, "<НЕТ>"}, {1, "<Эмуляция>"}, {2, ""}, {3, ""}, {4, ""}, {5, ""}, {6, ""}, {7, ""},
        {8, "Азимут-Эпсон"}, {9, "MSTAR-01Ф"}, {10, ""}, {11, "ФР Штрих KZ"}, {12, ""},
        {13, ""}, {14, ""}, {15, "ШТРИХ ФН"}, {16, "ПОРТ FPG-60/300/1000"}, {17, "АТОЛ ФН"},
        {18, "АТОЛ ФН v.10"}, {19, "WebKassa KZ"}, {20, "Принтер Windows"}, {21, ""}, {-1, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(EcrTypeName(r.code), r.name);
    }
    EXPECT_EQ(kMaxEcrTypeCode, 20);
}

TEST(FiscalDefsTest, SelectedAgentAttributes) {
    struct Row {
        const char* name;
        std::uint8_t mask;
        const char* expected;
    };
    const Row rows[] = {
        {"none", 0x00, "Нет"},
        {"bit 7 is not an attribute", 0x80, "Нет"},
        {"bits 0 and 2", 0x05, "Банковский платежный агент; Платежный агент; "},
        {"bits 0 and 4", 0x11, "Банковский платежный агент; Поверенный; "},
        {"bit 6 with bit 7", 0xC0, "Агент; "},
        {"all seven", 0x7F,
         "Банковский платежный агент; Банковский платежный субагент; Платежный агент; "
         "Платежный субагент; Поверенный; Комиссионер; Агент; "},
        {"bits 1, 3 and 5", 0x2A, "Банковский платежный субагент; Платежный субагент; Комиссионер; "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(GetSelectedAgentAttribute(r.mask), r.expected);
    }
}

TEST(FiscalDefsTest, FillTaxSystemListAppends) {
    std::vector<std::string> list = {"first", "second"};
    FillTaxSystemList(list);
    const std::vector<std::string> expected = {
        "first", "second", "<По умолчанию>", "ОСН", "УСН Доход", "УСН Доход-Расход",
        "ЕНВД", "ЕСН", "ПСН",
    };
    EXPECT_EQ(list, expected);
}

TEST(FiscalDefsTest, AgentAttributeIndexes) {
    std::vector<std::string> names = {"kept"};
    std::vector<std::string> codes;
    FillAgentAttributes(names, &codes);
    const std::vector<std::string> expectedNames = {
        "kept", "Нет", "Банковский платежный агент", "Банковский платежный субагент", "Платежный агент",
        "Платежный субагент", "Поверенный", "Комиссионер", "Агент",
    };
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(codes, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    std::vector<std::string> namesOnly;
    FillAgentAttributes(namesOnly);
    EXPECT_EQ(namesOnly.size(), 8u);

    struct Row {
        const char* name;
        int index;
        std::uint8_t mask;
        bool isMask;
    };
    const Row rows[] = {
        {"index 0 is the empty mask", 0, 0x00, true},
        {"index 0 refuses any bit", 0, 0x01, false},
        {"index 3 is bit 2 alone", 3, 0x04, true},
        {"index 3 with another bit", 3, 0x05, false},
        {"index 1 is bit 0", 1, 0x01, true},
        {"index 7 is bit 6", 7, 0x40, true},
        {"index 7 is not bit 7", 7, 0x80, false},
        {"index 8 is no attribute", 8, 0x80, false},
        {"negative index is no attribute", -1, 0x00, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsAgentAttributeMask(r.index, r.mask), r.isMask);
    }
    const std::pair<int, int> masks[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {7, 64}, {8, 0}, {-2, 0}};
    for (auto [index, mask] : masks) EXPECT_EQ(AgentAttributeMask(index), mask) << index;
    // The mask of an index selects exactly that index's text.
    for (int index = 1; index < kAgentAttributeIndexCount; ++index)
        EXPECT_EQ(GetSelectedAgentAttribute(AgentAttributeMask(index)),
                  std::string(AgentAttributeIndexText(index)) + "; ");
}

TEST(FiscalDefsTest, RegisterModelTexts) {
    const std::pair<int, const char*> rows[] = {
        {0, "<НЕТ>"}, {1, "<Эмуляция>"}, {2, " "}, {7, " "}, {8, "Азимут-Эпсон"}, {10, " "},
        {12, " "}, {14, " "}, {15, "ШТРИХ ФН"}, {20, "Принтер Windows"}, {21, ""}, {-1, ""},
    };
    for (auto [code, text] : rows) EXPECT_EQ(EcrModelText(code), text) << code;
}

TEST(FiscalDefsTest, RecordDefaults) {
    EXPECT_EQ(TAccountDataRec{}.Id, -1);
    TCashiersArray cashiers = {{7, "123456789012", "Иванов Иван Иванович"}};
    EXPECT_EQ(cashiers[0].TaxNumber, "123456789012");
}

}  // namespace
