// Display texts of the fiscal register vocabulary. The tables are indexed by
// the enumeration value, so their order is the registers' numbering: keep each
// row where it is.
#include "core/base/fiscal_defs.h"

#include <array>

namespace core {

namespace {

// The array size comes from the header's count. A surplus row does not compile, but a missing one
// does: the last rows are then empty texts, so change the enumeration, the count and the table
// together.
constexpr std::array<std::string_view, kTaxSystemCount> kTaxSystemTexts = {
    "<По умолчанию>", "ОСН", "УСН Доход", "УСН Доход-Расход", "ЕНВД", "ЕСН", "ПСН",
};

// Indexed by TEcrOperation; for example, EcrOpXReport is 6 and finds "печать X-отчета".
constexpr std::array<std::string_view, kEcrOperationCount> kEcrOperationTexts = {
    "нет операции",
    "регистрация",
    "возврат",
    "множественная регистрация",
    "множественный возврат",
    "запрос регистров",
    "печать X-отчета",
    "печать Z-отчета",
    "внесение денег",
    "выплата денег",
    "открытие смены",
    "установка даты",
    "запрос даты",
    "запрос суммы в ящике",
    "продолжение чека",
    "отмена чека",
    "печать квитанции",
    "печать отчета по секциям",
    "печать нефискального документа",
    "печать копии чека",
    "печать QR-кода",
    "открытие денежного ящика",
    "запрос состояния очереди ОФД",
    "регистрация (нефиск. документ)",
    "возврат (нефиск. документ)",
    "множественная регистрация (нефиск. документ)",
    "множественный возврат (нефиск. документ)",
    "регистрация аванса",
    "печать всех Z-отчетов из буфера",
    "проверка кода маркировки",
    "принятие/отклонение кода маркировки",
};

// Related outcomes need not be neighbours: a printed ticket is 8, a cancelled one 13, because the
// row follows the number and not the meaning.
constexpr std::array<std::string_view, kEcrOperationResultCount> kEcrOperationResultTexts = {
    "нет",
    "таймаут ожидания завершения транзакции",
    "чек напечатан",
    "регистры получены",
    "печать чека не удалась",
    "запрос регистров отменен",
    "операция завершена успешно",
    "операция завершена неудачно",
    "напечатана квитанция",
    "нефискальный документ сформирован",
    "ошибка формирования нефискального документа",
    "состояния очереди ОФД получено",
    "копия чека напечатана",
    "квитанция отменена",
};

// The two "Не используется" rows hold places 28 and 29. Without them the four marking-related
// kinds after them would slide from 30..33 to 28..31 and stored numbers would show the wrong text.
constexpr std::array<std::string_view, kEcrItemTypeCount> kEcrItemTypeTexts = {
    "Не указано",
    "Товар",
    "Подакцизный товар",
    "Работа",
    "Услуга",
    "Ставка азартной игры",
    "Выигрыш азартной игры",
    "Лотерейный билет",
    "Выигрыш лотереи",
    "Предоставление РИД",
    "Платеж",
    "Агентское вознаграждение",
    "Выплата",
    "Иной предмет расчета",
    "Имущественное право",
    "Внереализационный доход",
    "Иные платежи и взносы/Страховые взносы",
    "Торговый сбор",
    "Курортный сбор",
    "Залог",
    "Расход",
    "Взносы на обязательное пенсионное страхование ИП",
    "Взносы на обязательное пенсионное страхование",
    "Взносы на обязательное медицинское страхование ИП",
    "Взносы на обязательное медицинское страхование",
    "Взносы на обязательное социальное страхование",
    "Платеж казино",
    "Выдача денежных средств",
    "Не используется 1",
    "Не используется 2",
    "Подакцизный товар, не имеющий КМ",
    "Подакцизный товар, имеющий КМ",
    "Товар, не имеющий КМ, за исключением подакцизного",
    "Товар, имеющий КМ, за исключением подакцизного",
};

// Numbered from left to right across the lines, so "Аванс" is 3 and "Полный расчет" is 4.
constexpr std::array<std::string_view, kPaymentMethodCount> kPaymentMethodTexts = {
    "Не указано",           "Предоплата 100%",           "Предоплата",
    "Аванс",                "Полный расчет",             "Частичный расчет и кредит",
    "Передача в кредит",    "Оплата кредита",
};

// A numbering separate from the payment methods above: 4 is "банковской картой" here but "Полный
// расчет" there.
constexpr std::array<std::string_view, kPaymentKindCount> kPaymentKindTexts = {
    "<не применимо>", "наличными", "по предоплате", "тарой", "банковской картой", "в кредит",
};

// Indexed by bit number, not by mask value: mask 0x04 is bit 2, "Платежный агент".
constexpr std::array<std::string_view, kAgentAttributeCount> kAgentAttributeTexts = {
    "Банковский платежный агент",
    "Банковский платежный субагент",
    "Платежный агент",
    "Платежный субагент",
    "Поверенный",
    "Комиссионер",
    "Агент",
};

// Empty rows are retired register types; their codes stay reserved.
constexpr std::array<std::string_view, kMaxEcrTypeCode + 1> kEcrTypeNames = {
    "<НЕТ>",                 // 0
    "<Эмуляция>",            // 1
    "", "", "", "", "", "",  // 2..7
    "Азимут-Эпсон",          // 8
    "MSTAR-01Ф",             // 9
    "",                      // 10
    "ФР Штрих KZ",           // 11
    "", "", "",              // 12..14
    "ШТРИХ ФН",              // 15
    "ПОРТ FPG-60/300/1000",  // 16
    "АТОЛ ФН",               // 17
    "АТОЛ ФН v.10",          // 18
    "WebKassa KZ",           // 19
    "Принтер Windows",       // 20
};

// The bound N is taken from the table's type, so it follows the table. The returned view points at
// a string literal and stays valid for the whole run.
template <size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& table, int value) {
    if (value < 0 || static_cast<size_t>(value) >= N) return {};
    return table[static_cast<size_t>(value)];
}

}  // namespace

// The header's overloads for enumeration values cast to int and end in these functions.
std::string_view TaxSystemText(int value) { return Lookup(kTaxSystemTexts, value); }
std::string_view EcrOperationText(int value) { return Lookup(kEcrOperationTexts, value); }
std::string_view EcrOperationResultText(int value) {
    return Lookup(kEcrOperationResultTexts, value);
}
std::string_view EcrItemTypeText(int value) { return Lookup(kEcrItemTypeTexts, value); }
std::string_view PaymentMethodText(int value) { return Lookup(kPaymentMethodTexts, value); }
std::string_view PaymentKindText(int value) { return Lookup(kPaymentKindTexts, value); }
std::string_view AgentAttributeText(int bit) { return Lookup(kAgentAttributeTexts, bit); }
// An empty result does not tell a retired code from one out of range; EcrModelText does make that
// difference.
std::string_view EcrTypeName(int code) { return Lookup(kEcrTypeNames, code); }

void FillTaxSystemList(std::vector<std::string>& list) {
    // emplace_back is needed because std::string converts from string_view only explicitly.
    for (std::string_view text : kTaxSystemTexts) list.emplace_back(text);
}

// Joins the texts from the lowest bit up and leaves the last separator in place. Mask 0x05 gives
// "Банковский платежный агент; Платежный агент; ", while 0x80 sets no known bit and gives "Нет".
std::string GetSelectedAgentAttribute(std::uint8_t mask) {
    std::string out;
    for (int bit = 0; bit < kAgentAttributeCount; ++bit) {
        if (mask & (1u << bit)) {
            out += kAgentAttributeTexts[static_cast<size_t>(bit)];
            out += "; ";
        }
    }
    return out.empty() ? std::string("Нет") : out;
}

std::string_view AgentAttributeIndexText(int index) {
    if (index == 0) return "Нет";
    // Indexes are one above bit numbers. Index 8 becomes bit 7 and a negative index stays
    // negative, so Lookup answers both with an empty text.
    return AgentAttributeText(index - 1);
}

// Neither list is cleared. Names and codes match row by row only if both lists had equal lengths
// before the call.
void FillAgentAttributes(std::vector<std::string>& names, std::vector<std::string>* codes) {
    for (int index = 0; index < kAgentAttributeIndexCount; ++index) {
        names.emplace_back(AgentAttributeIndexText(index));
        // The code is the list index, not the mask; AgentAttributeMask turns it into the bit.
        if (codes != nullptr) codes->push_back(std::to_string(index));
    }
}

std::uint8_t AgentAttributeMask(int index) {
    // Checked before the shift, so the shift count stays within 0..6: index 3 gives 4 and index 7
    // gives 64.
    if (index <= 0 || index >= kAgentAttributeIndexCount) return 0;
    return static_cast<std::uint8_t>(1u << (index - 1));
}

bool IsAgentAttributeMask(int index, std::uint8_t mask) {
    // Handled apart because AgentAttributeMask returns 0 both for "no attribute" and for an index
    // out of range.
    if (index == 0) return mask == 0;
    const std::uint8_t bit = AgentAttributeMask(index);
    // The test for a nonzero bit keeps an invalid index such as 8 from matching mask 0. A mask
    // with several bits, such as 0x05, matches no index.
    return bit != 0 && mask == bit;
}

std::string_view EcrModelText(int code) {
    // The range is tested here because EcrTypeName is empty in both cases: retired code 10 must
    // give a space, but 21 an empty text.
    if (code < 0 || code > kMaxEcrTypeCode) return {};
    const std::string_view name = EcrTypeName(code);
    return name.empty() ? std::string_view(" ") : name;
}

}  // namespace core
