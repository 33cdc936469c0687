// The VP-6F driver against the simulated scale on a pseudo-terminal.
#include "warehouse/stock/scales/vp6f_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/base/runtime/message_dialogs.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/scales/simulator/vp6f_simulator.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/stock/scales/vp6f_frame.h"

namespace warehouse {
namespace {

using devices::scales::TVp6fSimulator;
using Step = TVp6fSimulator::Step;

// Serves both as the entry in the port table and as PortNumber in the driver's string. The two
// have to agree, or Open() would not reach the simulator.
constexpr int kCom = 43;

// Takes over the dialog service for its scope and answers each box with 1, so no test waits for a
// user. The service it replaced is put back on destruction, so nested instances have to end in
// reverse order.
class Boxes final : public core::IDialogService {
public:
    Boxes() { previous_ = core::SetDialogService(this); }
    ~Boxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<core::TMessageDialogRequest> shown;

private:
    core::IDialogService* previous_ = nullptr;
};

class Vp6fOnTheLine : public ::testing::Test {
protected:
    Vp6fOnTheLine()
        : table_(os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()), kCom,
                 sim_.SlavePath()),
          driver_("PortNumber:" + std::to_string(kCom) + ";BaudRate:9600")
    {
        // Short replies keep the silent cases quick; the scale's own wait is
        // checked apart.
        driver_.SetReplyTimeoutMs(300);
        // Opened once for the whole test, after the shorter reply wait is in place. The test
        // bodies can then talk to the scale at once.
        driver_.Open();
    }

    // Turns a call's outcome into text: the exception's message, or an empty string when nothing
    // was thrown. That is why an empty message in the case tables below stands for success.
    std::string ErrorOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // The order of these three matters. The port table needs the simulator's path, and the driver
    // needs the table to open its port; destruction runs the other way, so the driver goes first,
    // while the line still exists.
    TVp6fSimulator sim_;
    pumps::testing::ComTable table_;
    TVP6FDriver driver_;
};

TEST_F(Vp6fOnTheLine, AWareIsWrittenByteExactWithTheParityOfEachByteGroup)
{
    // A format with a known position limit has to be in place, since the driver asks the scale for
    // it before writing. Type 1 with 30 mm allows up to 999, so position 12 passes.
    sim_.SetLabelFormat(1, 30);
    const TWareParams ware = MakeWare(12, 0, 22, 1234, 12.34, 0.05, rtl::EncodeDate(2027, 1, 15), "Сыр", "Росс.");
    driver_.SetWareParams(ware);
    const auto wares = sim_.Wares();
    ASSERT_EQ(wares.count(12), 1u);
    EXPECT_EQ(wares.at(12), vp6f::EncodeWareFrame(ware));
    // The expected bytes above come from EncodeWareFrame, so a change there could shift both sides
    // alike; this literal holds one byte on its own. The cast is needed where char is signed, as
    // 0xD2 would otherwise compare as -46.
    EXPECT_EQ(static_cast<unsigned char>(wares.at(12)[2]), 0xD2);
    // The label format is read first (command 2), then the ware (command 5).
    EXPECT_EQ(sim_.Commands(), (std::vector<int>{2, 5}));
    // The parity bit tells the scale which bytes are addresses: mark for an address, space for the
    // command that follows. Both loops would pass on empty lists, so the count of two, one address
    // per command, is checked as well.
    for (auto p : sim_.AddressParities())
        EXPECT_EQ(p, os::SerialParity::Mark);
    for (auto p : sim_.CommandParities())
        EXPECT_EQ(p, os::SerialParity::Space);
    EXPECT_EQ(sim_.AddressParities().size(), 2u);
    // The format read on the way to the write stays in the driver and can be asked for afterwards.
    EXPECT_EQ(driver_.LabelType(), 1);
    EXPECT_EQ(driver_.LabelLength(), 30);
}

TEST_F(Vp6fOnTheLine, RepliesOfEachStep)
{
    // The case table keeps pointers into this string, so it has to outlive the table and stay
    // unchanged.
    const std::string none = "Драйвер весов ВП-6Ф: Весы не отвечают на запросы";
    const struct {
        const char* name;
        // The step at which the scale gives the scripted reply. The same byte means different
        // things at different steps: 0 is enough after the address, means "not ready" after the
        // command or position, and means a reception error after the data. A byte with no meaning
        // at its step, such as 2 after the command, is reported as no answer.
        Step step;
        int reply;
        const char* message;  // empty: written
    } cases[] = {
        {"address answered 1", Step::Address, 1, ""},
        {"address answered 0: any byte but none goes on", Step::Address, 0, ""},
        {"address unanswered", Step::Address, TVp6fSimulator::kSilence, none.c_str()},
        {"address answered 0xFF counts as none", Step::Address, 0xFF, none.c_str()},
        {"command answered 0", Step::Command, 0, "Драйвер весов ВП-6Ф: Весы не готовы к приему данных"},
        {"command unanswered", Step::Command, TVp6fSimulator::kSilence, none.c_str()},
        {"command answered 2", Step::Command, 2, none.c_str()},
        {"position answered 0", Step::Position, 0, "Драйвер весов ВП-6Ф: Весы не готовы к приему данных"},
        {"position unanswered", Step::Position, TVp6fSimulator::kSilence, none.c_str()},
        {"data answered 0", Step::Data, 0, "Драйвер весов ВП-6Ф: Ошибка в приеме данных весами"},
        {"data unanswered", Step::Data, TVp6fSimulator::kSilence, none.c_str()},
        {"data answered 1", Step::Data, 1, none.c_str()},
    };
    // Moves on with each case, so the count below cannot be satisfied by a ware that an earlier
    // case wrote.
    int position = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The label format read comes first: script the ware command's
        // steps, not its.
        if (c.step == Step::Address || c.step == Step::Command) {
            // Scripted replies are used in order. This 1 is taken by the label format read, which
            // passes through the address and command steps too, and leaves the case's own reply
            // for the ware command. The position and data steps need no such filler.
            sim_.ScriptReply(c.step, 1);
        }
        sim_.ScriptReply(c.step, c.reply);
        const TWareParams ware = MakeWare(position, 1, 0, 100 + position, 1.5, 0, {}, "Товар", "");
        const std::string error = ErrorOf([&] { driver_.SetWareParams(ware); });
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(sim_.Wares().count(position), std::string(c.message).empty() ? 1u : 0u);
        ++position;
    }
}

TEST_F(Vp6fOnTheLine, DriverErrorsCarryTheirCodes)
{
    sim_.ScriptReply(Step::Address, TVp6fSimulator::kSilence);
    try {
        driver_.GetLabelFormat();
        FAIL() << "no error";
    } catch (const core::EDriverError& e) {
        // The code lets a caller tell the kinds of failure apart without comparing the message
        // text.
        EXPECT_EQ(e.ErrorCode(), kVpErrNoAnswer);
        EXPECT_STREQ(e.what(), "Драйвер весов ВП-6Ф: Весы не отвечают на запросы");
    }
    // Asks a fresh driver, because the fixture has cut the wait of its own one to 300 ms.
    EXPECT_EQ(TVP6FDriver("").ReplyTimeoutMs(), 5000);
}

TEST_F(Vp6fOnTheLine, PositionLimitOfTheScaleLabel)
{
    const struct {
        const char* name;
        // The limit follows from the type and length the scale reports at the moment of writing:
        // 120 for type A with 90 mm, 999 for B with 30 mm, 416 for C with 40 mm. Positions count
        // from 1, and a pair without a limit is refused before any ware is sent.
        int type, length, position;
        const char* message;
    } cases[] = {
        {"120 on type A 90 mm", 0, 90, 120, ""},
        {"121 on type A 90 mm", 0, 90, 121,
         "Драйвер весов ВП-6Ф: Значение параметра 'WareNumber' выходит за пределы диапазона (1 - 120)"},
        {"999 on type B 30 mm", 1, 30, 999, ""},
        {"1000 on type B 30 mm", 1, 30, 1000,
         "Драйвер весов ВП-6Ф: Значение параметра 'WareNumber' выходит за пределы диапазона (1 - 999)"},
        {"position 0", 2, 40, 0,
         "Драйвер весов ВП-6Ф: Значение параметра 'WareNumber' выходит за пределы диапазона (1 - 416)"},
        {"a format with no limit is refused", 5, 30, 1,
         "Драйвер весов ВП-6Ф: Весы сообщили неизвестный формат этикетки (тип 5, 30 мм)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.SetLabelFormat(static_cast<std::uint8_t>(c.type), static_cast<std::uint8_t>(c.length));
        // Empties the command log, so the count below covers this case alone: two commands for a
        // written ware, one when only the format was read.
        sim_.ClearLog();
        const TWareParams ware = MakeWare(c.position, 0, 0, 1, 1, 0, {}, "x", "");
        EXPECT_EQ(ErrorOf([&] { driver_.SetWareParams(ware); }), c.message);
        // A refused position never reaches the scale's ware command.
        EXPECT_EQ(sim_.Commands().size(), std::string(c.message).empty() ? 2u : 1u);
    }
}

TEST_F(Vp6fOnTheLine, ReadingBackWhatWasWritten)
{
    // Every field gets a distinct value other than its default, so a swapped or dropped field
    // shows up on reading back.
    const TWareParams ware = MakeWare(3, 1, 7, 4567, 99.99, 1.25, rtl::EncodeDate(2027, 3, 4), "Колбаса вареная",
                                      "");
    driver_.SetWareParams(ware);
    TWareParams back;
    driver_.GetWareParams(3, back);
    EXPECT_EQ(back.PLUNumber, 3);
    EXPECT_EQ(back.GoodsType, 1);
    EXPECT_EQ(back.GroupCode, 7);
    EXPECT_EQ(back.ItemCode, 4567);
    EXPECT_DOUBLE_EQ(back.Price, 99.99);
    EXPECT_DOUBLE_EQ(back.Tare, 1.25);
    EXPECT_EQ(back.ExpiryDate, rtl::EncodeDate(2027, 3, 4));
    EXPECT_EQ(back.NameFirst, "Колбаса вареная");
    // Line 2 is the rest of the name (none), a space and the code.
    EXPECT_EQ(back.NameSecond, " 4567");
}

TEST_F(Vp6fOnTheLine, LabelFormatAndSetUp)
{
    const struct {
        const char* name;
        const char* params;
        const char* message;
        // What the scale should hold afterwards; unused when the setting is refused. Types 0, 1
        // and 2 appear in the messages as A, B and C, and each has its own range of lengths: 30 mm
        // suits B but is too short for A.
        int type, length;
    } cases[] = {
        {"type C 60 mm", "LabelType:2;LabelLength:60", "", 2, 60},
        {"type B 30 mm", "LabelType:1;LabelLength:30", "", 1, 30},
        {"type A 30 mm is too short", "LabelType:0;LabelLength:30",
         "Драйвер весов ВП-6Ф: Заданный размер этикетки (30мм) не соответствует ее типу (A)", 0, 0},
        {"type C 100 mm is too long", "LabelType:2;LabelLength:100",
         "Драйвер весов ВП-6Ф: Заданный размер этикетки (100мм) не соответствует ее типу (C)", 0, 0},
        {"type 3", "LabelType:3;LabelLength:40",
         "Драйвер весов ВП-6Ф: Значение параметра 'LableType' выходит за пределы диапазона (0 - 2)", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case asks for 9, so finding it still there proves that a refused format was never
        // sent to the scale.
        sim_.SetLabelFormat(9, 9);
        EXPECT_EQ(ErrorOf([&] { driver_.SetLabelFormat(c.params); }), c.message);
        if (std::string(c.message).empty()) {
            EXPECT_EQ(sim_.LabelType(), c.type);
            EXPECT_EQ(sim_.LabelLength(), c.length);
        } else {
            EXPECT_EQ(sim_.LabelType(), 9);
        }
    }
    TLabelParams label;
    label.WeightPrefix = 21;
    label.PiecePrefix = 27;
    label.AdvLine1 = "Реклама";
    label.TitleLine2 = "Магазин";
    driver_.SetLabelParams(label);
    // Compares the bytes stored in the scale first and the decoded fields after that, so a fault
    // in writing can be told from one in reading.
    EXPECT_EQ(sim_.LabelParams(), vp6f::EncodeLabelFrame(label));
    TLabelParams back;
    driver_.GetLabelParams(back);
    EXPECT_EQ(back.WeightPrefix, 21);
    EXPECT_EQ(back.AdvLine1, "Реклама");
    EXPECT_EQ(back.TitleLine2, "Магазин");
}

TEST_F(Vp6fOnTheLine, OtherOperations)
{
    EXPECT_TRUE(driver_.Connected());
    driver_.Disconnect();
    // Disconnect() leaves this driver connected, and the calls below go on without another Open().
    EXPECT_TRUE(driver_.Connected());
    sim_.SetLabelFormat(1, 30);
    driver_.SetWareParams(MakeWare(5, 0, 0, 77, 3, 0, {}, "Ware", ""));
    // A cleared position can still be read: it comes back with code and price 0 and raises no
    // error.
    driver_.ClearWare(5);
    TWareParams back;
    driver_.GetWareParams(5, back);
    EXPECT_EQ(back.ItemCode, 0);
    EXPECT_EQ(back.Price, 0);
    // Needed only from here on: clearing the whole store is refused with a message box and EAbort,
    // unlike the EDriverError that the failures on the line raise.
    Boxes boxes;
    EXPECT_THROW(driver_.ClearWaresDB(), rtl::EAbort);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Ошибка");
    EXPECT_NE(boxes.shown[0].message.find("Данная функция не поддерживается данными весами(Драйвер весов ВП-6Ф)"),
              std::string::npos);
    // The flag is clear for this scale, yet PositionLimit() still answers, with 999.
    EXPECT_EQ(driver_.Features() & kWeigherOwnPositionLimit, 0);
    EXPECT_EQ(driver_.PositionLimit(), 999);
    EXPECT_DOUBLE_EQ(driver_.MaxTareWeigh(), 2);
    EXPECT_DOUBLE_EQ(driver_.MinWeigh(), 0.04);
    EXPECT_DOUBLE_EQ(driver_.MaxWeigh(), 6);
    EXPECT_DOUBLE_EQ(driver_.Graduation(), 0.002);
}

TEST(Vp6fDriver, CreationFromTheParameterString)
{
    const struct {
        const char* name;
        const char* params;
        // When set, creation has to throw and port is not looked at. An absent rate is accepted,
        // but "BaudRate:" with nothing after it is refused: a key that is present has to hold
        // 9600.
        bool raises;
        int port;
    } cases[] = {
        {"empty: the second port", "", false, 1},
        {"port 3, 9600", "PortNumber:3;BaudRate:9600", false, 3},
        {"keys without case", "portnumber:4;baudrate:9600", false, 4},
        {"19200 is refused", "BaudRate:19200", true, 0},
        {"an empty rate is refused", "BaudRate:", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.raises) {
            try {
                TVP6FDriver d(c.params);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << "created";
            } catch (const core::EDriverError& e) {
                EXPECT_EQ(e.ErrorCode(), kVpErrBadPortParams);
                EXPECT_STREQ(e.what(), "Драйвер весов ВП-6Ф: Неверно заданы параметры COM-порта");
            }
            continue;
        }
        TVP6FDriver d(c.params);
        EXPECT_EQ(d.PortNumber(), c.port);
        // Creation only reads the string and does not open the port, so these cases need neither a
        // simulator nor an existing port.
        EXPECT_FALSE(d.Connected());
        EXPECT_EQ(d.DriverName(), "Драйвер весов ВП-6Ф");
    }
}

}  // namespace
}  // namespace warehouse
