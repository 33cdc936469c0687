#include "drivers/proccard/proccard_texts.h"

#include "platform/rtl/format.h"

namespace proccard {

char AnswerLetterFor(char request)
{
    switch (request) {
    case 'A':
    case 'H':
        return 'B';
    case 'K':
        return 'L';
    case 'N':
        return 'O';
    case 'R':
        return 'S';
    case 'T':
        return 'U';
    case 'W':
        return 'Z';
    case 'X':
        return 'a';
    case 'M':
        return 'd';
    case 'i':
        return 'j';
    default:
        return 0;
    }
}

int StatusPosition(char answer)
{
    switch (answer) {
    case 'B':
        return 1;
    case 'L':
    case 'O':
    case 'S':
    case 'U':
    case 'a':
    case 'd':
        return 5;
    default:
        return -1;
    }
}

std::string StatusText(char status)
{
    switch (status) {
    case '1':
        return "Платеж отклонен";
    case '2':
        return "Операция отклонена";
    case '3':
        return "Ошибка связи с управляющем устройством";
    case '4':
        return "Введен неправильный PIN-код";
    default:
        return std::string("Неизвестная ошибка карты: ") + status;
    }
}

std::string PrinterStatusStr(int code)
{
    std::string text;
    switch (code) {
    case 0:
        text = "OK";
        break;
    case 1:
        text = "нет бумаги";
        break;
    case 128:
        text = "не установлен или не отвечает";
        break;
    case 129:
        text = "мало бумаги";
        break;
    default:
        text = rtl::Format("ошибка %.2x", {code});
    }
    return rtl::Format("%.2x: ", {code}) + text;
}

std::string PanToStr(std::string_view text)
{
    std::string out;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        if (n % 4 == 0) out.push_back(' ');
        ++n;
        out.push_back(n >= 7 && n <= 12 ? '*' : c);
    }
    return out;
}

std::string TranslateClientInfo(std::string_view bytes)
{
    std::string out;
    bool upper = false;
    for (std::size_t i = 0; i < bytes.size() && i < 65; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0) break;
        if (b == 30) {
            upper = true;
            continue;
        }
        if (b == 31) {
            upper = false;
            continue;
        }
        out.push_back(static_cast<char>(upper ? (b | 0x80) : b));
    }
    return out;
}

namespace {

struct CodeText {
    int code;
    const char* text;
};

const CodeText kSystemResults[] = {
    {0, "Выполнено: Операция выполнена"},
    {20, "Выполнено: Операция выполнена"},
    {1, "Выполнено: Операция выполнена (необходима идентификация)"},
    {2, "Банкомат выполнил частичную выдачу"},
    {3, "Выполнено:\tОперация выполнена"},
    {5, "Отказ: Сбой в системе"},
    {100, "Отказ в выполнении транзакции"},
    {101, "Отказ: Просрочен срок действия карты"},
    {103, "Отказ: Свяжитесь с эмитентом"},
    {107, "Отказ: Свяжитесь с эмитентом"},
    {104, "Отказ: Карточка ограничена в использовании"},
    {105, "Отказ: Обратиться в службу безопасности"},
    {106, "Отказ: Превышено число попыток ввода ПИНа"},
    {109, "Отказ: Неверный merchant ID"},
    {110, "Отказ: Невозможно обработать счет"},
    {111, "Отказ: Недействительный счет - повторить"},
    {116, "Отказ: Недостаточно средств - повторить"},
    {117, "Отказ: Неверный пин код"},
    {118, "Отказ"},
    {123, "Отказ"},
    {119, "Отказ: Транзакция запрещена."},
    {120, "Отказ: Не разрешено"},
    {121, "Отказ: Превышен лимит снятия наличных - повтор"},
    {125, "Отказ: \"Сомнительная\" карта"},
    {126, "Отказ: Ошибка обработки ПИНа"},
    {127, "Отказ: Ошибка обработки ПИНа"},
    {128, "Отказ: Ошибка обработки ПИНа"},
    {920, "Отказ: Ошибка обработки ПИНа"},
    {200, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Недействительная карта"},
    {202, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Недействительная карта"},
    {201, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Карта просрочена"},
    {203, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Обратиться в службу безопасности"},
    {205, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Обратиться в службу безопасности"},
    {204, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Счет ограничен в использовании"},
    {206, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Неверный ПИН"},
    {208, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Карта утеряна"},
    {209, "Отказ, КАРТОЧКУ ИЗЪЯТЬ: Карта украдена"},
    {902, "Отказ: Неверная транзакция - повтор"},
    {903, "Отказ: Повторите операцию"},
    {904, "Отказ: Полученное сообщение не соответствует стандартам"},
    {905, "Отказ: Неизвестный эмитент"},
    {908, "Отказ: Неизвестный эмитент"},
    {907, "Отказ: Неактивный эмитент"},
    {910, "Отказ: Неактивный эмитент"},
    {909, "Отказ: Сбой системы"},
    {911, "Отказ: TPII не знает, что делать с транзакцией"},
    {912, "Отказ: Таймаут, ожидание ответа"},
    {913, "Отказ: Повторная транзакция"},
    {914, "Отказ: Не найдена исходная транзакция"},
    {915, "Отказ: Сумма в операции \"отмена\" превышает сумму оригинальной операции, или вовсе не указана"},
    {923, "ЦА уже обрабатывает запрос"},
    {940, "Отказ: Специальное условие"},
};

const CodeText kTerminalResults[] = {
    {0, "Заказ обслужен успешно"},
    {1, "Недостаточно средств на карте клиента"},
    {2, "Отмена операции оператором"},
    {3, "Карта в черном списке"},
    {4, "Срок действия карты истек"},
    {5, "Время действия карты еще не наступило"},
    {6, "Ошибка сброса"},
    {7, "Ошибка чтения карты"},
    {8, "Нет доступа"},
    {9, "Неправильная сумма"},
    {11, "Заказ отклонен"},
    {12, "Операция отклонена"},
    {14, "Ошибка соединения с хостом"},
    {15, "Ошибка при выполнении скрипта"},
    {16, "Ошибка обмена данными с хостом"},
    {17, "Поле с № карты (PAN) не заполнено"},
    {18, "Неверная операция"},
    {19, "Не найден трек 2 в таблице треков(преавторизаций)"},
    {20, "Таблица треков полностью заполнена"},
    {21, "Не задан тариф"},
    {22, "Указан неверный кошелек"},
    {23, "Не указан № ссылки"},
    {24, "Не указан код авторизации"},
    {25, "Номер чека не задан"},
    {26, "Транзакция не найдена в магнитном журнале"},
    {27, "Магнитный журнал заполнен: - необходима сверка итогов"},
};

template <std::size_t N>
const char* Find(const CodeText (&table)[N], int code)
{
    for (const CodeText& e : table)
        if (e.code == code) return e.text;
    return nullptr;
}

}  // namespace

bool IsPositiveSystemResult(int code) { return code == 0 || code == 1 || code == 3 || code == 20; }

std::string SystemResultStr(std::string_view field)
{
    int code = 0;
    bool digits = !field.empty() && field.size() <= 9;
    for (char c : field) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) code = code * 10 + (c - '0');
    }
    if (!digits) return "Ошибка хоста: '" + std::string(field) + "'";
    const char* text = Find(kSystemResults, code);
    return text ? rtl::Format("Ошибка хоста №%d: '%s'", {code, text}) : rtl::Format("Ошибка хоста №%d", {code});
}

std::string ExtResultStr(int code)
{
    const char* text = Find(kTerminalResults, code);
    return text ? rtl::Format("Ошибка терминала №%d: '%s'", {code, text}) : rtl::Format("Ошибка терминала №%d", {code});
}

std::string MaskCardField(std::string_view field)
{
    std::string out(field);
    const std::size_t n = out.size();
    const std::size_t head = n >= 11 ? 6 : 0;
    for (std::size_t i = head; i + 4 < n; ++i) out[i] = '*';
    if (n <= 4) out.assign(n, '*');
    return out;
}

namespace {

void MaskAt(std::string& text, std::size_t pos, std::size_t len)
{
    if (pos >= text.size()) return;
    len = std::min(len, text.size() - pos);
    text.replace(pos, len, MaskCardField(std::string_view(text).substr(pos, len)));
}

void StarFrom(std::string& text, std::size_t pos, std::size_t len = std::string::npos)
{
    if (pos >= text.size()) return;
    len = std::min(len, text.size() - pos);
    text.replace(pos, len, std::string(len, '*'));
}

int HexAt(const std::string& text, std::size_t pos, std::size_t len)
{
    if (pos + len > text.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

std::string MaskPacket(bool outgoing, std::string_view view)
{
    std::string text(view);
    if (text.empty()) return text;
    if (outgoing) {
        switch (text[0]) {
        case 'R':
            MaskAt(text, 9, 20);
            break;
        case 'i':
            MaskAt(text, 11, 20);
            break;
        case 'N':
            if (text.size() > 6 && text[6] == '+') MaskAt(text, 31, 16);
            break;
        default:
            break;
        }
        return text;
    }
    switch (text[0]) {
    case 'B':
        MaskAt(text, 2, 20);
        break;
    case 'L':
        MaskAt(text, 9, 10);
        break;
    case 'O':
        MaskAt(text, 6, 20);
        break;
    case 'S':
        MaskAt(text, 8, 20);
        break;
    case 'a': {
        MaskAt(text, 6, 20);
        const int flags = HexAt(text, 26, 4);
        if (flags < 0) {
            StarFrom(text, 26);
        } else if (flags & 1) {
            const int len = HexAt(text, 30, 2) < 0 ? -1 : (text[30] - '0') * 10 + (text[31] - '0');
            if (len < 0 || len > 99 || text[30] > '9' || text[31] > '9') StarFrom(text, 30);
            else StarFrom(text, 32, static_cast<std::size_t>(len));
        }
        break;
    }
    case 'j':
        MaskAt(text, 20, 20);
        StarFrom(text, 114);  // the holder's texts
        break;
    default:
        break;
    }
    return text;
}

}  // namespace proccard
