// The Iron Systems frames: requests and doses pinned as literal bytes, the
// answer reader over well-formed and malformed answers, and the board's
// result texts.
#include "devices/pumps/drivers/iron/iron_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::iron {
namespace {

using pumps::testing::Bytes;

// The bytes are written out by hand rather than computed, so a mistake in Request or in the dose
// helpers cannot cancel itself out. The case names count positions from 1 and Request from 0:
// position 3 is passed as 2 and lands in the low half of 0x52.
TEST(IronFrame, RequestsAsLiteralBytes)
{
    struct Case {
        const char* name;
        std::string frame;
        std::string bytes;
    };
    const Case cases[] = {
        {"status of address 0x25, position 3", Request(0x25, 2, kCmdStatus),
         Bytes({0x9E, 0x02, 0x52, 0xA8, 0x00, 0xF8})},
        {"money dose 123.45, little-endian", Request(1, 0, kCmdMoneyDose, LittleEndian32(12345)),
         Bytes({0x9E, 0x00, 0x10, 0xA3, 0x04, 0x39, 0x30, 0x00, 0x00, 0xBE})},
        {"volume dose 12345 ml, big-endian", Request(1, 0, kCmdVolumeDose, BigEndian32(12345)),
         Bytes({0x9E, 0x00, 0x10, 0xA1, 0x04, 0x00, 0x00, 0x30, 0x39, 0xBC})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame, c.bytes);
    }
    // Starts at offset 1, as when a result byte stands before the number. The next line pins short
    // data: missing bytes count as zeros at the low end, so a lone 01 becomes 0x01000000.
    EXPECT_EQ(ReadBigEndian({0x00, 0x01, 0x02, 0x03}, 1, 3), 0x010203u);
    EXPECT_EQ(ReadBigEndian({0x01}, 0, 4), 0x01000000u);
}

TEST(IronFrame, AnswersWellFormedAndMalformed)
{
    struct Case {
        const char* name;
        std::string line;
        int code;  // 0: read
        const char* text;
        std::vector<std::uint8_t> data;
    };
    // Each bad row differs in one respect. The wrong head keeps a valid check, since the head is
    // not part of the sum; the wrong check has 12 where 00 ^ 10 ^ 01 ^ 00 gives 11. A count of FF
    // with two bytes behind it runs out of bytes, so it reads as no answer and not as a bad check.
    const Case cases[] = {
        {"result 0", Bytes({0x61, 0x00, 0x10, 0x01, 0x00, 0x11}), 0, "", {0x00}},
        {"status", Bytes({0x61, 0x00, 0x10, 0x05, 0x01, 0x01, 0x04, 0x04, 0x04, 0x11}), 0, "", {1, 1, 4, 4, 4}},
        {"nothing", "", core::kDrvErrNoAnswer, "нет ответа от платы ТРК", {}},
        {"wrong head",
         Bytes({0x62, 0x00, 0x10, 0x01, 0x00, 0x11}),
         kIronError,
         "ошибка: неверный заголовок ответного сообщения",
         {}},
        {"request echoed",
         Bytes({0x9E, 0x02, 0x52, 0xA8, 0x00, 0xF8}),
         kIronError,
         "ошибка: неверный заголовок ответного сообщения",
         {}},
        {"wrong check",
         Bytes({0x61, 0x00, 0x10, 0x01, 0x00, 0x12}),
         kIronError,
         "ошибка: неверная контрольная сумма ответного сообщения",
         {}},
        {"cut short", Bytes({0x61, 0x00, 0x10, 0x05, 0x01}), core::kDrvErrNoAnswer, "нет ответа от платы ТРК", {}},
        {"length past the bytes",
         Bytes({0x61, 0x00, 0x10, 0xFF, 0x00, 0x11}),
         core::kDrvErrNoAnswer,
         "нет ответа от платы ТРК",
         {}},
        {"head only", Bytes({0x61}), core::kDrvErrNoAnswer, "нет ответа от платы ТРК", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new port for each row, so bytes left unread by a malformed answer cannot reach the
        // next one.
        pumps::testing::ScriptPort port;
        port.Inject(c.line);
        if (c.code == 0) {
            // The 5 ms wait is for each byte, which keeps the rows that run out of bytes short.
            EXPECT_EQ(ReadAnswer(port, 5), c.data);
            continue;
        }
        try {
            ReadAnswer(port, 5);
            // Reached only when the bad answer was read without an error; the loop then goes on to
            // the next row.
            ADD_FAILURE() << "read";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(IronFrame, ResultCodes)
{
    struct Case {
        std::uint8_t code;
        const char* text;  // nullptr: success
    };
    // Code 7 lies between known codes yet has no text of its own, so it takes the unknown-error
    // form like 0xAB. The code is printed as two upper-case hex digits, 0x07 and not 0x7.
    const Case cases[] = {
        {0x00, nullptr},
        {0x20, nullptr},
        {1, "ошибка платы ТРК (в данном состоянии ТРК невозможно выполнить данную команду)"},
        {2, "ошибка платы ТРК (невозможно получить/установить дату/время т.к. часы не отвечают)"},
        {3, "ошибка платы ТРК (ошибка записи в энергонезависимую память)"},
        {4, "ошибка платы ТРК (ошибка чтения из энергонезависимой памяти)"},
        {5, "ошибка платы ТРК (ошибка SPI)"},
        {6, "ошибка платы ТРК (ошибка запуска дозы)"},
        {7, "ошибка платы ТРК (неизвестная ошибка, код ошибки - 0x07)"},
        {8, "ошибка платы ТРК (нет доступа к установке даты/времени)"},
        {0xAB, "ошибка платы ТРК (неизвестная ошибка, код ошибки - 0xAB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        if (c.text == nullptr) {
            EXPECT_NO_THROW(CheckResult(c.code));
            continue;
        }
        try {
            CheckResult(c.code);
            ADD_FAILURE() << "accepted";
        } catch (const core::EDriverError& e) {
            // The error code is the same for each failing result, so only the text tells them
            // apart.
            EXPECT_EQ(e.ErrorCode(), kIronError);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

}  // namespace
}  // namespace pumps::iron
