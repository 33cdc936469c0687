/*
 * Runs the Shtrih-M driver against an emulated driver object and checks what it sends, in which
 * order, and what the user is told on failure. Creating a driver already talks to that object, so
 * an EmulatedShtrih has to be in scope first. Its shared state links both sides: the driver's
 * property writes and calls land in the log, while tests steer later calls through scripted result
 * codes and preset properties. Failures tend to surface twice, as a message box and as
 * rtl::EAbort, so a RecordedBoxes is kept alive around the failing call.
 */
#include "warehouse/stock/scales/shtrih_print_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/scales/tests/scales_test_support.h"

namespace warehouse {
namespace {

using testing::EmulatedShtrih;
using testing::RecordedBoxes;

// Returns a copy of the log from a remembered position on, so later driver calls cannot change it.
// The start is capped at the log's size, which makes a position past the end give an empty result
// instead of an invalid iterator.
std::vector<std::string> Slice(const std::vector<std::string>& log, std::size_t from)
{
    return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end());
}

TEST(ShtrihDriver, WithoutTheMakersObjectCreationSaysSo)
{
    RecordedBoxes boxes;
    // With no emulator registered, creation finds no driver object. The user has been told by the
    // box before EAbort leaves the constructor, so the exception itself carries no further text to
    // show.
    EXPECT_THROW(TWeigherShtrihPrintDriver(""), rtl::EAbort);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Внимание");
    EXPECT_NE(boxes.shown[0].message.find("Драйвер весов Штрих-М не установлен"), std::string::npos);
}

TEST(ShtrihDriver, CreationSetsTheLogicalDeviceInOrder)
{
    EmulatedShtrih emu;
    TWeigherShtrihPrintDriver d(
        "Ipaddress:10.1.2.3;UDPReceiverport:1200;UDPTransmitterport:2100;UDPTimeout:700;Broadcastingmode:1;"
        "Broadcastingtimeout:300;Synchronizemode:0;Password:45;MaxPLUCount:4000");
    // The whole log is compared, so order counts: the properties come before SetParamLD(), then
    // the device is made active, and only then is the connection tried. UDPReceiverport ends up as
    // the remote port (1200) and UDPTransmitterport as the local one (2100). LDTimeout=250 does
    // not come from the string.
    const std::vector<std::string> expected = {
        "LDNumber=1",          "LDName=Активное ЛУ1",  "LDInterface=1",     "LDBroadcast=True",
        "LDRemotePort=1200",   "LDRemoteHost=10.1.2.3", "LDTimeout=250",     "LDLocalPort=2100",
        "LDTimeoutUDP=700",    "LDBroadcastPause=300",  "LDSynchronize=False", "SetParamLD()",
        "SetActiveLD()",       "Connect()",             "Disconnect()",
    };
    EXPECT_EQ(emu.state->log, expected);
    // Creation connects only as a trial and closes again; a caller that wants a lasting connection
    // has to call Open().
    EXPECT_FALSE(emu.state->connected);
    EXPECT_EQ(d.Features(), 7);
    EXPECT_EQ(d.Features() & kWeigherOwnPositionLimit, kWeigherOwnPositionLimit);
    EXPECT_EQ(d.PositionLimit(), 4000);
    EXPECT_EQ(d.DriverName(), "Драйвер весов ШТРИХ-М");
}

TEST(ShtrihDriver, CreationDefaultsAndTheLabelSetUp)
{
    EmulatedShtrih emu;
    // A prefix key in the string brings the label set-up into creation; the string in the test
    // above has none, and its log shows no label properties. Values that are not numbers fall back
    // to defaults: "x" gives 22 and "many" gives 5500.
    TWeigherShtrihPrintDriver d("IBCWPrefix:x;MaxPLUCount:many");
    const auto& log = emu.state->log;
    const auto has = [&log](const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); };
    EXPECT_TRUE(has("LDRemotePort=1111"));
    EXPECT_TRUE(has("LDLocalPort=2000"));
    EXPECT_TRUE(has("LDTimeoutUDP=500"));
    EXPECT_TRUE(has("LDBroadcastPause=500"));
    EXPECT_TRUE(has("LDBroadcast=False"));
    EXPECT_TRUE(has(std::string("LDRemoteHost=") + kShtrihDefaultAddress));
    // IBCWPrefix present (not a number: 22), the piece prefix absent (28).
    EXPECT_TRUE(has("PrefixBCWeightGoods=22"));
    EXPECT_TRUE(has("PrefixBCPieceGoods=28"));
    EXPECT_TRUE(has("BCFormat=30"));
    // 67 is 0x43, that is bits 0, 1 and 6.
    EXPECT_TRUE(has("PrintableFields=67"));
    EXPECT_TRUE(has(std::string("Password=") + kShtrihDefaultPassword));
    EXPECT_EQ(d.PositionLimit(), 5500);
    EXPECT_EQ(log.back(), "Disconnect()");
}

TEST(ShtrihDriver, FileVersionsAndTheActiveDevice)
{
    const struct {
        const char* name;
        int ms, ls;
        // Result codes handed out one per call; once the list runs out, calls succeed. {5} fails
        // the first SetActiveLD, the device is added, and the second attempt works. {5, 6} fails
        // the second attempt too, and the box names 6, the later code.
        std::vector<std::int32_t> setActive, addLD;
        const char* box;  // nullptr: created
    } cases[] = {
        {"1.1.3.0 is accepted", (1 << 16) | 1, 3 << 16, {}, {}, nullptr},
        {"1.1.2.9 is refused", (1 << 16) | 1, (2 << 16) | 9, {}, {},
         "Установлена старая версия драйвера\r\nУстановите драйвер версии A.1.3 или выше"},
        {"1.0.9.0 is refused", 1 << 16, 9 << 16, {}, {},
         "Установлена старая версия драйвера\r\nУстановите драйвер версии A.1.3 или выше"},
        {"2.0.0.0 is accepted", 2 << 16, 0, {}, {}, nullptr},
        {"no active device: added, then set again", (1 << 16) | 1, 3 << 16, {5}, {}, nullptr},
        {"adding fails", (1 << 16) | 1, 3 << 16, {5}, {9},
         "Не удалось установить активное \"Логическое устройство\".\n\rОшибка 9"},
        {"setting again fails", (1 << 16) | 1, 3 << 16, {5, 6}, {},
         "Не удалось установить активное \"Логическое устройство\".\n\rОшибка 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedShtrih emu;
        emu.state->properties["FileVersionMS"] = c.ms;
        emu.state->properties["FileVersionLS"] = c.ls;
        emu.state->scripted["SetActiveLD"] = c.setActive;
        emu.state->scripted["AddLD"] = c.addLD;
        RecordedBoxes boxes;
        if (!c.box) {
            EXPECT_NO_THROW(TWeigherShtrihPrintDriver(""));
            EXPECT_TRUE(boxes.shown.empty()) << boxes.Texts();
            continue;
        }
        EXPECT_THROW(TWeigherShtrihPrintDriver(""), rtl::EAbort);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "Ошибка");
        EXPECT_NE(boxes.shown[0].message.find(c.box), std::string::npos) << boxes.shown[0].message;
    }
}

TEST(ShtrihDriver, WritingWares)
{
    EmulatedShtrih emu;
    TWeigherShtrihPrintDriver d("Password:12");
    RecordedBoxes boxes;
    // Taken after creation, so that the slice holds only what the write itself sends.
    const std::size_t start = emu.state->log.size();
    // Both texts empty: the position is cleared, no password sent.
    d.SetWareParams(MakeWare(9, 0, 0, 0, 0, 0, {}, "", ""));
    EXPECT_EQ(Slice(emu.state->log, start), (std::vector<std::string>{"PLUNumber=9", "DeletePLUData()"}));

    // Position 5500 is written; without a date, shelf life 0 and today.
    const std::size_t second = emu.state->log.size();
    // 5500 is the default limit, as the string sets none, and the limit itself is still allowed.
    // Group 22 and tare 0.3 are passed in, yet the log shows GroupCode=0 and Tare=0. The price
    // goes out as text with a decimal comma.
    d.SetWareParams(MakeWare(5500, 1, 22, 123, 45.5, 0.3, {}, "Сыр", "Голландский"));
    const auto written = Slice(emu.state->log, second);
    const std::vector<std::string> expected = {
        "Password=12",   "PLUNumber=5500",  "ItemCode=123",    "NameFirst=Сыр",   "NameSecond=Голландский",
        "Price=45,5",    "ShelfLife=0",     "ExpiryDate=" + rtl::VarToStr(rtl::Variant(rtl::Today())),
        "Tare=0",        "GroupCode=0",     "MessageNumber=1", "PictureNumber=1", "ROSTEST=",
        "GoodsType=1",   "SetPLUDataEx()",
    };
    EXPECT_EQ(written, expected);
    ASSERT_EQ(emu.state->plu.count(5500), 1u);

    // With a date: the days from today, fractional.
    const rtl::TDateTime in10 = rtl::TDateTime(rtl::Today().Value() + 10.5);
    // TDateTime counts days, with the time of day as the fraction. Today plus 10.5 gives a shelf
    // life of 10.5: the half day is not rounded away.
    d.SetWareParams(MakeWare(4, 0, 0, 5, 1, 0, in10, "Молоко", ""));
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(emu.state->plu.at(4).at("ShelfLife")), 10.5);

    // 5501 is refused.
    EXPECT_THROW(d.SetWareParams(MakeWare(5501, 0, 0, 5, 1, 0, {}, "x", "")), rtl::EAbort);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].message.find("Номер позиции товара в весах выходит за допустимые пределы"),
              std::string::npos);
    // The position is checked before anything is stored, so a refused ware leaves no trace in the
    // scale.
    EXPECT_EQ(emu.state->plu.count(5501), 0u);

    // A failed write names the reason.
    emu.state->scripted["SetPLUDataEx"] = {33};
    EXPECT_THROW(d.SetWareParams(MakeWare(6, 0, 0, 5, 1, 0, {}, "x", "")), rtl::EAbort);
    EXPECT_NE(boxes.shown.back().message.find("Не удалось записать товар в весы.\n\r33: Ошибка 33"), std::string::npos);
    // LastError() keeps the code and its description after the exception, in the same form as the
    // box shows them.
    EXPECT_EQ(d.LastError(), "33: Ошибка 33");
}

TEST(ShtrihDriver, ThePasswordLockOutEndsEveryOperationThatReadsTheLastError)
{
    const std::string lockout =
        "Исчерпан лимит подключений с неверным паролем.\n\rПерезапустите весы. Установите правильный пароль доступа "
        "к весам.";
    const struct {
        const char* name;
        // Names the call on the driver object that returns the lock-out code, one that the
        // operation in run depends on.
        const char* call;
        std::function<void(TWeigherShtrihPrintDriver&)> run;
    } cases[] = {
        {"open", "Connect", [](TWeigherShtrihPrintDriver& d) { d.Open(); }},
        {"write", "SetPLUDataEx", [](TWeigherShtrihPrintDriver& d) { d.SetWareParams(MakeWare(1, 0, 0, 1, 1, 0, {}, "x", "")); }},
        {"read", "GetPLUDataEx", [](TWeigherShtrihPrintDriver& d) { TWareParams w; d.GetWareParams(1, w); }},
        {"clear all", "ClearGoodsDB", [](TWeigherShtrihPrintDriver& d) { d.ClearWaresDB(); }},
        {"label format", "GetLabelFormat", [](TWeigherShtrihPrintDriver& d) { d.GetLabelFormat(); }},
        {"set label format", "SetLabelFormat", [](TWeigherShtrihPrintDriver& d) { d.SetLabelFormat("LabelType:3"); }},
        {"label set-up", "SetBCFormat", [](TWeigherShtrihPrintDriver& d) { d.SetLabelParams(TLabelParams{}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedShtrih emu;
        TWeigherShtrihPrintDriver d("");
        // Scripted after creation, because the constructor calls Connect as well and would use up
        // the code meant for the operation.
        emu.state->scripted[c.call] = {kShtrihPasswordLockout};
        RecordedBoxes boxes;
        EXPECT_THROW(c.run(d), rtl::EAbort);
        ASSERT_EQ(boxes.shown.size(), 1u) << boxes.Texts();
        // Position 0 means the box opens with the lock-out text itself, not with the operation's
        // usual "Не удалось..." sentence.
        EXPECT_EQ(boxes.shown[0].message.find(lockout), 0u) << boxes.shown[0].message;
    }
}

// The steps share one driver and one emulated scale, so each builds on what the earlier ones left;
// moving a step can change the results after it.
TEST(ShtrihDriver, OtherOperations)
{
    EmulatedShtrih emu;
    TWeigherShtrihPrintDriver d("LabelType:4");
    RecordedBoxes boxes;
    d.Open();
    EXPECT_TRUE(emu.state->connected);
    EXPECT_TRUE(d.Connected());
    d.SetWareParams(MakeWare(3, 0, 0, 77, 12.5, 0, rtl::EncodeDate(2030, 1, 2), "Ware", "Desc"));
    TWareParams back;
    d.GetWareParams(3, back);
    EXPECT_EQ(back.ItemCode, 77);
    EXPECT_EQ(back.NameSecond, "Desc");
    EXPECT_EQ(back.ExpiryDate, rtl::EncodeDate(2030, 1, 2));
    // A failed read does not throw here: it empties the record. The 77 still held from the read
    // before shows that old data is overwritten, so callers recognise a missing ware by ItemCode
    // 0.
    emu.state->scripted["GetPLUDataEx"] = {4};
    d.GetWareParams(3, back);
    EXPECT_EQ(back.ItemCode, 0);
    EXPECT_TRUE(back.NameFirst.empty());
    d.ClearWare(3);
    EXPECT_EQ(emu.state->plu.count(3), 0u);
    emu.state->properties["LabelFormat"] = 12;
    d.GetLabelFormat();
    EXPECT_EQ(d.LabelType(), 12);
    // Only the type is read from this scale; the length is reported as 0.
    EXPECT_EQ(d.LabelLength(), 0);
    d.SetLabelFormat("LabelType:4");
    EXPECT_EQ(rtl::VarToInt(emu.state->properties["LabelFormat"]), 4);
    emu.state->scripted["SetLabelFormat"] = {2};
    EXPECT_THROW(d.SetLabelFormat("LabelType:4"), rtl::EAbort);
    EXPECT_NE(boxes.shown.back().message.find("Не удалось установить формат этикетки.\n\r2: Ошибка 2"), std::string::npos);
    TLabelParams label;
    label.PrintBits01 = true;
    label.PrintBit5 = true;
    label.WeightPrefix = 23;
    label.PiecePrefix = 24;
    d.SetLabelParams(label);
    // Bits 0 and 1 go together as 3, and bit 5 adds 0x20, which makes 0x23. Reading back splits
    // the same mask into the flags.
    EXPECT_EQ(rtl::VarToInt(emu.state->properties["PrintableFields"]), 0x23);
    TLabelParams read;
    d.GetLabelParams(read);
    EXPECT_TRUE(read.PrintBits01);
    EXPECT_TRUE(read.PrintBit5);
    EXPECT_FALSE(read.PrintBit6);
    EXPECT_EQ(read.WeightPrefix, 23);
    EXPECT_EQ(read.PiecePrefix, 24);
    // The first title read succeeds and the second returns 3, so an error partway through still
    // fails the whole read.
    emu.state->scripted["GetLabelTitle"] = {0, 3};
    EXPECT_THROW(d.GetLabelParams(read), rtl::EAbort);
    EXPECT_NE(boxes.shown.back().message.find("Не удалось считать параметры этикетки."), std::string::npos);
    emu.state->scripted["Connect"] = {8};
    EXPECT_THROW(d.Open(), rtl::EAbort);
    EXPECT_NE(boxes.shown.back().message.find("Не удалось подключиться к весам.\n\r8: Ошибка 8"), std::string::npos);
    EXPECT_FALSE(d.Connected());
    // Works although the failed Open() just above left the driver unconnected; the scripted 8 was
    // used up by that attempt.
    d.ClearWaresDB();
    EXPECT_TRUE(emu.state->plu.empty());
}

}  // namespace
}  // namespace warehouse
