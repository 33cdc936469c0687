// The Vimo terminal's names and texts (see the header).
#include "devices/terminals/vimo/vimo_texts.h"

#include <cctype>

#include "platform/rtl/format.h"

namespace vimo {

namespace {

struct Named {
    std::uint8_t value;
    const char* name;
};

std::string Hex2(std::uint32_t value) { return rtl::Format("%.2X", {value}); }

template <std::size_t N>
std::string NameOf(const Named (&table)[N], std::uint8_t value, const char* fallback)
{
    for (const Named& n : table)
        if (n.value == value) return n.name;
    return fallback + Hex2(value);
}

std::string StateStr(std::int32_t state, std::initializer_list<Named> table)
{
    const char* text = "";
    for (const Named& n : table)
        if (state == n.value) text = n.name;
    return rtl::Format("%3d (%s)", {state, text});
}

const char* TerminalErrorText(std::int32_t code)
{
    switch (code) {
        case 0x101:
            return "Команда не поддерживается";
        case 0x102:
            return "Неправильная длина команды";
        case 0x103:
            return "Неправильное значение полей команды";
        case 0x201:
            return "Потеря связи с картридером";
        case 0x202:
            return "Не установлен ключ шифрования данных";
        case 0x203:
            return "Ошибка защиты данных";
        case 0x204:
            return "Во время записи на карту произошел сброс устройтсва";
        case 0x301:
            return "Не установлен ключ защиты PIN-кода";
        case 0x302:
            return "Запрашиваемая cтраница не существует";
        case 0x401:
            return "Память звуковых файлов исчерпана";
        default:
            return nullptr;
    }
}

std::string CodeText(std::uint8_t type, std::int32_t code, std::int64_t extra)
{
    switch (type) {
        case kVimoErrProtocol:
            switch (code) {
                case kVimoBadParameter:
                    return "Ошибка программы: Неправильно задан параметр";
                case kVimoBadAnswer:
                    if (extra == 0) return "Неверный отклик на запрос";
                    return rtl::Format(
                        "Неверный отклик (%.2X:[%.2X]) на запрос %.2X:[%.2X]",
                        {static_cast<unsigned>(extra & 0xFF), static_cast<unsigned>((extra >> 8) & 0xFF),
                         static_cast<unsigned>((extra >> 16) & 0xFF), static_cast<unsigned>((extra >> 24) & 0xFF)});
                case kVimoBadAnswerData:
                    return "Неправильные данные отклика";
                case kVimoBusyTooLong:
                    return "Превышено допустимое время занятости";
                default:
                    return rtl::Format("Ошибка протокола %d. Дополнительные данные: %.8X",
                                       {code, static_cast<unsigned long long>(extra)});
            }
        case kVimoErrProtection:
            return rtl::Format("Ошибка защиты данных %d", {code});
        case kVimoErrTerminal: {
            std::string text = rtl::Format("Ошибка %.4X", {static_cast<unsigned>(code)});
            if (const char* known = TerminalErrorText(code)) text += rtl::Format(" (%s)", {known});
            return text;
        }
        case kVimoErrCard:
            if (code == 1) return "Потеря связи с картридером";
            if (code == 2)
                return extra == 0 ? std::string("NAK")
                                  : rtl::Format("NAK %.2X", {static_cast<unsigned long long>(extra)});
            break;
        case kVimoErrCardRead:
            switch (code) {
                case 1:
                    return "Нет считанных данных";
                case 2:
                    return "Нет номера карты";
                case 3:
                    return "Не считан запрошенный блок";
                case 4:
                    return "Вышел таймаут ожидания завершения чтения карты";
                case 5:
                    return "Карта удалена или предъявлена другая карта";
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return rtl::Format("Ошибка %d:%X", {code, static_cast<unsigned long long>(extra)});
}

std::string TypeName(std::uint8_t type)
{
    switch (type) {
        case kVimoErrProtocol:
            return "Ошибка протокола";
        case kVimoErrProtection:
            return "Ошибка защиты данных";
        case kVimoErrTerminal:
            return "Ошибка терминала";
        case kVimoErrCard:
            return "Ошибка карты";
        case kVimoErrCardRead:
            return "Ошибка чтения карты";
        default:
            return rtl::Format("Ошибка канального драйвера %d", {static_cast<int>(type)});
    }
}

}  // namespace

std::string MenuCmdName(std::uint8_t sub)
{
    static const Named kNames[] = {{0x03, "GET_MENU_VERSION"}, {0x20, "BEGIN_WRITE"},  {0x21, "END_WRITE"},
                                   {0x22, "WRITE_PAGE"},       {0x30, "DISPLAY_PAGE"}, {0x40, "GET_INPUT"}};
    return NameOf(kNames, sub, "MENU_CMD_");
}

std::string SoundCmdName(std::uint8_t sub)
{
    static const Named kNames[] = {{0x03, "GET_SOUND_VERSION"}, {0x20, "BEGIN_WRITE_FILES"}, {0x21, "END_WRITE_FILES"},
                                   {0x22, "WRITE_FILE_TABLE"},  {0x23, "BEGIN_WRITE_FILE"},  {0x24, "END_WRITE_FILE"},
                                   {0x25, "WRITE_FILE_BLOCK"},  {0x30, "START_PLAY"}};
    return NameOf(kNames, sub, "SOUND_CMD_");
}

std::string CrCmdName(std::uint8_t sub)
{
    static const Named kNames[] = {{0x02, "SET_CARD_KEY"},    {0x03, "GET_CARD_UID"},  {0x21, "READ_CARD"},
                                   {0x25, "GET_READ_RESULT"}, {0x31, "FIRST_WR_DATA"}, {0x32, "NEXT_WR_DATA"},
                                   {0x33, "LAST_WR_DATA"},    {0x34, "WRITE_CARD"},    {0x35, "GET_WRITE_RESULT"},
                                   {0x40, "WAIT_CARD"}};
    return NameOf(kNames, sub, "MCR_CMD_");
}

std::string KbdCmdName(std::uint8_t sub)
{
    static const Named kNames[] = {{0x01, "GET_KEY_TEXT"},
                                   {0x20, "BEGIN_WRITE_KEY_TEXT"},
                                   {0x21, "END_WRITE_KEY_TEXT"},
                                   {0x22, "WRITE_KEY_TEXT"},
                                   {0x45, "GET_TEMPERATURE"}};
    return NameOf(kNames, sub, "KBD_CMD_");
}

std::string EcrCmdName(std::uint8_t sub)
{
    static const Named kNames[] = {{0x01, "RESET_FLAG"}, {0x03, "GET_EM_CARD_UID"}};
    return NameOf(kNames, sub, "ECR_CMD_");
}

std::string ProgCmdName(std::uint8_t sub)
{
    static const Named kNames[] = {{0x01, "START_PROG"}, {0x02, "WRITE_NEXT_BLOCK"}, {0x03, "WRITE_LAST_BLOCK"}};
    return NameOf(kNames, sub, "PROG_CMD_");
}

std::string CmdToStr(std::uint8_t command, std::uint8_t sub)
{
    switch (command) {
        case kCmdReadProtoVer:
            return "READ_PROTO_VER";
        case kCmdShowDeviceUid:
            return "SHOW_DEVICE_UID";
        case kCmdGetNodeAddr:
            return "GET_NODE_ADDR";
        case kCmdSetNodeAddr:
            return "SET_NODE_ADDR";
        case kCmdGetDeviceUid:
            return "GET_DEVICE_UID";
        case kCmdGetDeviceInfo:
            return "GET_DEVICE_INFO";
        case kCmdGetExStatus:
            return "GET_EX_STATUS";
        case kCmdMenu:
            return MenuCmdName(sub);
        case kCmdSound:
            return SoundCmdName(sub);
        case kCmdCardReader:
            return CrCmdName(sub);
        case kCmdKeyboard:
            return KbdCmdName(sub);
        case kCmdEMarine:
            return EcrCmdName(sub);
        case kCmdResetPwFlag:
            return "RESET_PW_FLAG";
        case kCmdSetDataKey:
            return "SET_DATA_KEY";
        case kCmdProg:
            return ProgCmdName(sub);
        case kCmdWriteHostData:
            return "WRITE_HOST_DATA";
        case kCmdReadHostData:
            return "READ_HOST_DATA";
        default:
            return "CMD_" + Hex2(command) + (sub > 0 ? "_" + Hex2(sub) : std::string());
    }
}

std::string VimoErrorToStr(std::uint8_t type, std::int32_t code, std::int64_t extra)
{
    return TypeName(type) + "\r\n" + CodeText(type, code, extra);
}

EVimoError::EVimoError(std::uint8_t type, std::int32_t code, std::int64_t extra)
    : EVimoError(type, code, extra, VimoErrorToStr(type, code, extra))
{
}

EVimoError::EVimoError(std::uint8_t type, std::int32_t code, std::int64_t extra, std::string text)
    : rtl::Exception(std::move(text)), type_(type), code_(code), extra_(extra)
{
}

std::string MifareStateStr(std::int32_t state)
{
    return StateStr(state, {{0, "Нет связи с картридером"},
                            {1, "Ожидание карты"},
                            {2, "Предъявлена карта"},
                            {3, "Чтение карты"},
                            {4, "Чтение карты завершено"},
                            {5, "Подготовка к записи карты"},
                            {6, "Запись карты"},
                            {7, "Запись карты заверешена"}});
}

std::string MenuStateStr(std::int32_t state)
{
    return StateStr(state, {{0, "Запись страниц не производилась"},
                            {1, "Запись страниц не завершена"},
                            {2, "Свободно"},
                            {3, "Ввод данных"},
                            {4, "Ввод завершен"},
                            {5, "Ввод отменен"}});
}

std::string SoundStateStr(std::int32_t state)
{
    return StateStr(state, {{0, "Запись звуков не производилась"},
                            {1, "Запись звуков не завершена"},
                            {2, "Свободно"},
                            {3, "Воспроизведение"}});
}

std::string KbdStateStr(std::int32_t state)
{
    return StateStr(
        state, {{0, "Нет связи"}, {1, "Нормальное состояние"}, {255, "Не предоставляется данной версией терминала"}});
}

std::string EMarineStateStr(std::int32_t state)
{
    return StateStr(state, {{1, "Ожидание карты"}, {2, "Предъявлена карта"}});
}

std::string UIDStr(std::uint32_t uid)
{
    return rtl::Format("%.2X.%.2X.%.2X.%.2X", {uid >> 24, (uid >> 16) & 0xFF, (uid >> 8) & 0xFF, uid & 0xFF});
}

std::uint32_t StrToUID(const std::string& text)
{
    std::uint32_t uid = 0;
    std::uint32_t part = 0;
    bool digits = false;
    bool dotted = text.find('.') != std::string::npos;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '.';
        if (c == '.') {
            if (!digits) return 0;
            uid = dotted ? (uid << 8) | (part & 0xFF) : part;
            part = 0;
            digits = false;
            continue;
        }
        const int v = std::isxdigit(static_cast<unsigned char>(c))
                          ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10)
                          : -1;
        // A part holds a byte; the undotted form at most eight digits.
        if (v < 0 || (dotted && part > 0xF) || (!dotted && part > 0x0FFFFFFF)) return 0;
        part = (part << 4) | static_cast<std::uint32_t>(v);
        digits = true;
    }
    return uid;
}

std::string VersionStr(std::uint32_t version)
{
    return rtl::Format("%d.%d.%d.%d", {version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF});
}

std::string ComChannelName(std::int32_t channel)
{
    if (channel <= 0) return "Выделенный";
    if (channel <= 3) return rtl::Format("C3-%d", {channel});
    return rtl::Format("С4-%d", {channel});
}

}  // namespace vimo
