// Card-terminal error texts and operation names. The tables are indexed by
// the negated code; an empty text marks the codes the range leaves without
// one, which get the "no description" form rather than the unknown-code one.
#include "devices/terminals/shared/card_terminal.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace terminals {

namespace {

constexpr std::array<std::string_view, 51> kErrorTexts = {
    "Нет ошибки",
    "Ошибка связи с терминалом",
    "Неправильный pin-код",
    "Неправильная или испорченная карта",
    "Неправильный кошелек",
    "Превышение лимита",
    "Операция отвергнута терминалом",
    "Неправильный тип карты",
    "Операция отменена",
    "Неправильный код транзакции",
    "Карта в стоп-листе",
    "Предъявлена украденная/утерянная карта, которая должна быть изъята",
    "Неправильное количество",
    "Неправильная цена",
    "Неправильная сумма",
    "Операция не поддерживается",
    "Терминал не настроен",
    "Неправильный указатель на структуру PCardInterface",
    "Карта не предъявлена",
    "Превышение дневного лимита",
    "Неправильный идентификатор транзакции",
    "Ошибка, специфичная для терминала",
    "На терминале не открыта смена",
    "На терминале открыта смена",
    "",
    "Операция прервана оператором",
    "Не совпадает номер карты",
    "Терминалу переданы неверные данные",
    "Система не обслуживает данный тип карт",
    "Не соблюден минимальный интервал между операциями по одной и той же карте",
    "Карта используется системой",
    "Достигнуто максимальное количество операций по карте за сутки",
    "Запрашиваемая информация не найдена",
    "",
    "Передан направильный аргумент",
    "Размер буфера для номера карты меньше нужного",
    "Размер буфера для данных транзакции меньше нужного",
    "Транзакция удалена из очереди ожидания",
    "Для данной карты операция не поддерживается",
    "Организация владельца карты не обслуживается на этой АЗС",
    "Начисление бонусов для товаров производится по разным схемам. Произведите продажу в разных чеках.",
    "Предоставление скидок для товаров в чеке производится по разным схемам. Произведите продажу в разных чеках.",
    "Печать невозможна. ККМ отсутствует или непроинициализирована",
    "От терминала получены неверные данные",
    "При инициалзиации драйвера произошла ошибка",
    "Ошибка печати чека терминала",
    "Срок действия карты истек",
    "Организация карты не найдена в БД",
    "Отпуск по этому кошельку заблокирован для этой организации",
    "Недостаточно средств у организации, которой принадлежит эта карта",
    "Истек срок ожидания ответа от терминала",
};

constexpr std::array<std::string_view, 6> kOperationNames = {
    "Предавторизация", "Завершение расчета", "Отмена предавторизации", "Оплата", "Возврат", "Отмена оплаты",
};

}  // namespace

std::string CrVersionText(std::int32_t version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d", version / 256, version % 256);
    return text;
}

std::string CrTermStrError(std::int32_t code)
{
    if (code > 0 || code < -50) return "Неизвестный код " + std::to_string(code);
    const std::string_view text = kErrorTexts[static_cast<std::size_t>(-code)];
    if (text.empty()) return "ДЛЯ КОДА " + std::to_string(code) + " НЕТ РАСШИФРОВКИ ОШИБКИ";
    return std::string(text);
}

std::string CrOperationName(std::int32_t op)
{
    if (op >= 0 && op < static_cast<std::int32_t>(kOperationNames.size()))
        return std::string(kOperationNames[static_cast<std::size_t>(op)]);
    return "Операция №" + std::to_string(op);
}

std::string MaskedCardNumber(std::string_view card)
{
    if (card.size() <= 4) return std::string(card.size(), '*');
    return std::string(card.size() - 4, '*') + std::string(card.substr(card.size() - 4));
}

}  // namespace terminals
