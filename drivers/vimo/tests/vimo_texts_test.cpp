// The terminal's vocabulary: error messages, command names for the log,
// state and value texts.
#include "devices/terminals/vimo/vimo_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace vimo {
namespace {

// Each row goes through two paths that must agree: the free function VimoErrorToStr and the what()
// of an EVimoError built from the same three numbers. In the expected text the first line depends
// on the type alone, and the second on code and extra.
TEST(VimoTextsTest, ErrorMessages)
{
    struct Case {
        std::uint8_t type;
        std::int32_t code;
        // For type 0, code 2 this packs four bytes, and the text takes them from the low end up.
        // 0x12310BB3 gives reply B3 with 0B, then request 31 with 12. Zero drops the bracketed
        // details, just as NAK loses its "04" when extra is 0.
        std::int64_t extra;
        std::string message;
    };
    const Case cases[] = {
        {0, 1, 0, "Ошибка протокола\r\nОшибка программы: Неправильно задан параметр"},
        {0, 2, 0x12310BB3, "Ошибка протокола\r\nНеверный отклик (B3:[0B]) на запрос 31:[12]"},
        {0, 2, 0, "Ошибка протокола\r\nНеверный отклик на запрос"},
        {0, 3, 0, "Ошибка протокола\r\nНеправильные данные отклика"},
        {0, 4, 0, "Ошибка протокола\r\nПревышено допустимое время занятости"},
        {0, 9, 0xABCD, "Ошибка протокола\r\nОшибка протокола 9. Дополнительные данные: 0000ABCD"},
        {1, 2, 0, "Ошибка защиты данных\r\nОшибка защиты данных 2"},
        {2, 0x302, 0, "Ошибка терминала\r\nОшибка 0302 (Запрашиваемая cтраница не существует)"},
        {2, 0x101, 0, "Ошибка терминала\r\nОшибка 0101 (Команда не поддерживается)"},
        {2, 0x204, 0, "Ошибка терминала\r\nОшибка 0204 (Во время записи на карту произошел сброс устройтсва)"},
        {2, 0x0ABC, 0, "Ошибка терминала\r\nОшибка 0ABC"},
        {3, 1, 0, "Ошибка карты\r\nПотеря связи с картридером"},
        {3, 2, 0, "Ошибка карты\r\nNAK"},
        {3, 2, 0x4, "Ошибка карты\r\nNAK 04"},
        {3, 7, 0x1F, "Ошибка карты\r\nОшибка 7:1F"},
        {4, 1, 0, "Ошибка чтения карты\r\nНет считанных данных"},
        {4, 2, 0, "Ошибка чтения карты\r\nНет номера карты"},
        {4, 3, 0, "Ошибка чтения карты\r\nНе считан запрошенный блок"},
        {4, 4, 0, "Ошибка чтения карты\r\nВышел таймаут ожидания завершения чтения карты"},
        {4, 5, 0, "Ошибка чтения карты\r\nКарта удалена или предъявлена другая карта"},
        {4, 6, 0xA, "Ошибка чтения карты\r\nОшибка 6:A"},
        {9, 3, 0, "Ошибка канального драйвера 9\r\nОшибка 3:0"},
    };
    for (const auto& c : cases) {
        // All rows share one loop, so the trace is what tells which row failed.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(VimoErrorToStr(c.type, c.code, c.extra), c.message);
        const EVimoError e(c.type, c.code, c.extra);
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.ErrorType(), c.type);
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Extra(), c.extra);
    }
    const EVimoError own(0, 1, 0, "Заданная длина данных хоста больше допустимой");
    EXPECT_STREQ(own.what(), "Заданная длина данных хоста больше допустимой") << "an own text is the whole message";
}

// The fallbacks matter as much as the names. An unknown sub-code keeps its command's prefix and
// adds two hex digits, so 0x36 with 0x7F is MENU_CMD_7F. An unknown command prints its own number,
// and its sub-code only when that is not zero: CMD_5A, but CMD_5A_0B.
TEST(VimoTextsTest, CommandNames)
{
    struct Case {
        std::uint8_t command;
        std::uint8_t sub;
        const char* name;
    };
    const Case cases[] = {
        {0x2C, 0, "READ_PROTO_VER"},      {0x35, 0, "GET_EX_STATUS"},
        {0x36, 0x40, "GET_INPUT"},        {0x36, 0x7F, "MENU_CMD_7F"},
        {0x37, 0x25, "WRITE_FILE_BLOCK"}, {0x37, 0x01, "SOUND_CMD_01"},
        {0x38, 0x25, "GET_READ_RESULT"},  {0x38, 0x0A, "MCR_CMD_0A"},
        {0x39, 0x45, "GET_TEMPERATURE"},  {0x39, 0xEE, "KBD_CMD_EE"},
        {0x3A, 0x03, "GET_EM_CARD_UID"},  {0x3A, 0x02, "ECR_CMD_02"},
        {0x42, 0x03, "WRITE_LAST_BLOCK"}, {0x42, 0x0F, "PROG_CMD_0F"},
        {0x44, 0, "READ_HOST_DATA"},      {0x5A, 0, "CMD_5A"},
        {0x5A, 0x0B, "CMD_5A_0B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CmdToStr(c.command, c.sub), c.name);
    }
}

TEST(VimoTextsTest, StateAndValueTexts)
{
    struct Case {
        std::string got;
        std::string expected;
    };
    // State texts pad the number to three places, so 7 gets two leading blanks and -1 gets one. A
    // state without a text keeps its number and shows empty brackets.
    const Case cases[] = {
        {MifareStateStr(7), "  7 (Запись карты заверешена)"},
        {MifareStateStr(9), "  9 ()"},
        {MenuStateStr(3), "  3 (Ввод данных)"},
        {SoundStateStr(3), "  3 (Воспроизведение)"},
        {KbdStateStr(255), "255 (Не предоставляется данной версией терминала)"},
        {EMarineStateStr(-1), " -1 ()"},
        {EMarineStateStr(2), "  2 (Предъявлена карта)"},
        {UIDStr(0x12AB0005), "12.AB.00.05"},
        {VersionStr(0x01020304), "1.2.3.4"},
        {ComChannelName(0), "Выделенный"},
        {ComChannelName(3), "C3-3"},
        {ComChannelName(4), "С4-4"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);

    struct Uid {
        const char* text;
        std::uint32_t uid;
    };
    // Dotted groups of one or two hex digits each add one byte from the left, so "1.2" becomes
    // 0x0102. An empty group, a group of three digits, a trailing dot, a non-hex letter or nine
    // digits in a row spoil the whole input and give 0, the same result as for no text.
    const Uid uids[] = {
        {"12.AB.00.05", 0x12AB0005},
        {"12.ab.0.5", 0x12AB0005},
        {"1.2", 0x0102},
        {"12AB0005", 0x12AB0005},
        {"", 0},
        {"12.XY.00.05", 0},
        {"12..05", 0},
        {"123.00", 0},
        {"123456789", 0},
        {"1.2.", 0},
    };
    for (const auto& u : uids) {
        SCOPED_TRACE(u.text);
        EXPECT_EQ(StrToUID(u.text), u.uid);
    }
}

}  // namespace
}  // namespace vimo
