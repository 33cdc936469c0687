// Scale entries and their drivers through the data module's list, and the
// scale settings dialog's logic.
#include "warehouse/stock/scales/scales_entries.h"

#include <gtest/gtest.h>

#include "core/drivers/parameters_string.h"
#include "warehouse/stock/scales/scale_config_logic.h"
#include "warehouse/stock/scales/shtrih_print_driver.h"
#include "warehouse/stock/scales/tests/scales_test_support.h"
#include "warehouse/stock/scales/vp6f_driver.h"

namespace warehouse {
namespace {

using testing::EmulatedShtrih;
using testing::RecordedBoxes;

// Takes the stored form from TScales' own exporter, so the tests follow its XML layout instead of
// repeating it. Kind and table number go in as decimal text because those fields are strings: kind
// 2 is stored as "2".
std::string Entry(int kind, const std::string& params, int table, bool active)
{
    TScales s;
    s.DriverType = std::to_string(kind);
    s.Params = params;
    s.WaresTableId = std::to_string(table);
    s.IsActive = active;
    return s.ExportToXML();
}

// Reads each entry back and exports the list as a whole. Pass strings made by Entry: ImportFromXML
// gives null for an incomplete element, and its result goes straight to Add.
std::string ListOf(const std::vector<std::string>& entries)
{
    TScalesList list;
    for (const auto& e : entries)
        list.Add(TScales::ImportFromXML(e));
    return list.ExportScalesListToXML();
}

// SetScalesDriver returns the driver it replaces. The fixture keeps that pointer and puts it back
// at the end, so a test starts with no current driver and leaves the earlier one in place. Nothing
// here undoes RegisterScalesDrivers.
class ScalesEntries : public ::testing::Test {
protected:
    ScalesEntries()
    {
        previous_ = SetScalesDriver(nullptr);
        RegisterScalesDrivers();
    }
    ~ScalesEntries() override { SetScalesDriver(previous_); }
    IScalesDriver* previous_ = nullptr;
};

TEST_F(ScalesEntries, EachKindGetsItsDriver)
{
    // Has to exist before the list is loaded: the kind 2 entry is stored as active, so loading
    // both creates its driver and connects it.
    EmulatedShtrih emu;
    TScalesList list;
    std::vector<std::string> boxes;
    ASSERT_TRUE(list.LoadScalesFromXMLString(
        ListOf({Entry(1, "PortNumber:4", 3, false), Entry(2, "Ipaddress:10.0.0.7", 3, true), Entry(0, "", 5, false)}),
        [&](const std::string& t) { boxes.push_back(t); }));
    ASSERT_EQ(list.Count(), 3u);
    auto* vp = dynamic_cast<TVP6FDriver*>(DriverOf(list.At(0)));
    ASSERT_NE(vp, nullptr);
    EXPECT_EQ(vp->PortNumber(), 4);
    EXPECT_FALSE(vp->Connected()) << "not stored as active: not opened";
    ASSERT_NE(dynamic_cast<TWeigherShtrihPrintDriver*>(DriverOf(list.At(1))), nullptr);
    EXPECT_TRUE(emu.state->connected) << "stored as active: opened";
    // Kind 0 has no driver, and that is not a failure: the entry still counts among the three and
    // no text is reported for it.
    EXPECT_EQ(DriverOf(list.At(2)), nullptr);
    EXPECT_EQ(ScalesKind(list.At(1)), 2);
    EXPECT_EQ(ScalesKindName(1), "ВП-6Ф");
    EXPECT_EQ(ScalesKindName(2), "Штрих М");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ScalesEntries, ADriverThatCannotBeBuiltFailsTheEntryAndKeepsTheList)
{
    TScalesList list;
    std::vector<std::string> boxes;
    // Fills the list with one good entry, so that the failed load below has something to preserve.
    // Nothing is reported here, so an empty callback will do.
    ASSERT_TRUE(list.LoadScalesFromXMLString(ListOf({Entry(1, "", 1, false)}), {}));
    RecordedBoxes shown;
    // No maker's object for the network scale; a serial rate the VP-6F refuses.
    EXPECT_FALSE(list.LoadScalesFromXMLString(ListOf({Entry(2, "", 1, false), Entry(1, "BaudRate:4800", 1, false)}),
                                              [&](const std::string& t) { boxes.push_back(t); }));
    // Loading goes on past the first failure, so both entries are reported, numbered from 1 in
    // list order.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Не удалось проинициализировать весы №1",
                                               "Не удалось проинициализировать весы №2"}));
    // Two entries fail but only one dialog appears. The network driver shows its own box, while
    // the VP-6F driver throws an error with a text and leaves showing it to the caller.
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_NE(shown.shown[0].message.find("Драйвер весов Штрих-М не установлен"), std::string::npos);
    // The count is that of the first load: a load with a failed entry replaces nothing, and the
    // old entry keeps its driver.
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_NE(DriverOf(list.At(0)), nullptr);
}

TEST_F(ScalesEntries, AnEntryReadBackKeepsKindStringAndTable)
{
    const std::string xml = Entry(2, "Ipaddress:1.2.3.4;Password:11", 42, false);
    const auto back = TScales::ImportFromXML(xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DriverType, "2");
    EXPECT_EQ(back->Params, "Ipaddress:1.2.3.4;Password:11");
    EXPECT_EQ(back->WaresTableId, "42");
    EXPECT_TRUE(back->AdvStr.empty());
    EXPECT_TRUE(back->Descr.empty());
    // An element with a kind and a string but no other attributes gives null, not a half-filled
    // entry, so callers have to test the result.
    EXPECT_EQ(TScales::ImportFromXML("<Scales drivertype=\"1\" params=\"\"/>"), nullptr);
}

TEST(ScaleConfig, AnEmptyStringOnEachKind)
{
    TScaleConfigLogic vp;
    // The kind is chosen before the string is read because the defaults depend on it: the same
    // empty string gives weight prefix 20 here and 29 for kind 2.
    vp.SetFormKind(1);
    vp.SetParams("");
    EXPECT_TRUE(vp.SerialPanelVisible());
    EXPECT_FALSE(vp.NetworkPanelVisible());
    EXPECT_FALSE(vp.PiecePrefixVisible());
    // The port value is an index from 0, so the default 1 selects COM2 and is written back as
    // PortNumber:1. The label type works alike: index 2 is "Формат 3".
    EXPECT_EQ(TScaleConfigLogic::ComPorts().at(static_cast<std::size_t>(vp.Values().comPortIndex)), "COM2");
    EXPECT_EQ(vp.Values().baudRate, "9600");
    EXPECT_EQ(vp.Values().weightPrefix, 20);
    EXPECT_EQ(vp.Values().labelLength, 30);
    EXPECT_EQ(vp.LabelTypes().at(static_cast<std::size_t>(vp.Values().labelType)), "Формат 3");
    EXPECT_EQ(vp.LabelTypes().size(), 3u);
    EXPECT_EQ(vp.WeightPrefixCaption(), "Префикс товара \n\rв ШК");
    // Kind 1 shows a single prefix, and it is written under both keys, hence 20 twice.
    EXPECT_EQ(vp.GetParams(), "PortNumber:1;BaudRate:9600;IBCPPrefix:20;IBCWPrefix:20;LabelLength:30;LabelType:2");

    TScaleConfigLogic net;
    net.SetFormKind(2);
    net.SetParams("");
    EXPECT_TRUE(net.NetworkPanelVisible());
    EXPECT_TRUE(net.PiecePrefixVisible());
    EXPECT_EQ(net.WeightPrefixCaption(), "Префикс весового\n\rтовара в ШК");
    const auto types = net.LabelTypes();
    ASSERT_EQ(types.size(), 13u);
    // Indexes 0 to 9 are the ten fixed formats and 10 to 12 the three user ones, so the stored
    // number is one less than the number shown for a fixed format.
    EXPECT_EQ(types[9], "Формат 10");
    EXPECT_EQ(types[10], "Польз. формат 1");
    EXPECT_EQ(types[12], "Польз. формат 3");
    EXPECT_EQ(net.GetParams(),
              std::string("Ipaddress:") + kShtrihDefaultAddress +
                  ";UDPReceiverport:1111;UDPTransmitterport:2000;UDPTimeout:500;Broadcastingmode:0;"
                  "Synchronizemode:0;Broadcastingtimeout:500;Password:" +
                  kShtrihDefaultPassword +
                  ";IBCPPrefix:21;IBCWPrefix:29;LabelLength:30;LabelType:1;maxPLUCount:5500;PrintDateAndTime:0;"
                  "PrintSertificateSign:0;PrintBestBefore:0");
}

TEST(ScaleConfig, ValuesReadAndWrittenBack)
{
    TScaleConfigLogic net;
    net.SetFormKind(2);
    // The lower-case "ipaddress" is found all the same: key names are matched without regard to
    // case.
    net.SetParams("ipaddress:10.0.0.9;Broadcastingmode:1;Synchronizemode:yes;Password:7;PrintBestBefore:1;"
                  "maxPLUCount:900;LabelType:11");
    EXPECT_EQ(net.Values().ipAddress, "10.0.0.9");
    EXPECT_TRUE(net.Values().broadcasting);
    EXPECT_FALSE(net.Values().synchronize) << "only \"1\" is on";
    EXPECT_EQ(net.Values().password, "7");
    EXPECT_TRUE(net.Values().printBestBefore);
    EXPECT_EQ(net.Values().maxPluCount, 900);
    EXPECT_EQ(net.Values().labelType, 11);
    net.Values().password = "a;b";
    // Accept is what moves the edited values into KeptParams. The string is then parsed again to
    // show that escaping and reading undo each other.
    net.Accept();
    EXPECT_NE(net.KeptParams().find("Password:a\\;b;"), std::string::npos) << "a ; in a value is escaped";
    const core::TParametersString p(net.KeptParams());
    EXPECT_EQ(p.GetParam("Password"), "a;b");

    TScaleConfigLogic vp;
    vp.SetFormKind(1);
    vp.SetParams("PortNumber:5;Baudrate:19200;IBCWPrefix:24;LabelLength:60;LabelType:0");
    EXPECT_EQ(vp.Values().comPortIndex, 5);
    EXPECT_EQ(vp.Values().baudRate, "9600") << "the scale speaks 9600 only";
    EXPECT_EQ(vp.Values().weightPrefix, 24);
    EXPECT_EQ(vp.GetParams(), "PortNumber:5;BaudRate:9600;IBCPPrefix:24;IBCWPrefix:24;LabelLength:60;LabelType:0");
}

// On a clash the changed prefix goes one step further in the direction it was moving, and turns
// back if that would leave 20 to 29. From 26 down onto 25 it goes on to 24; from 21 down onto 20
// it cannot reach 19, so it returns to 21.
TEST(ScaleConfig, ThePrefixesNeverStayEqual)
{
    const struct {
        const char* name;
        int weight, pieceBefore, pieceAfter, expected;
    } cases[] = {
        {"down onto 20 becomes 21", 20, 21, 20, 21},
        {"up onto 29 becomes 28", 29, 28, 29, 28},
        {"down onto 25 becomes 24", 25, 26, 25, 24},
        {"up onto 25 becomes 26", 25, 24, 25, 26},
        {"a different value stays", 25, 24, 27, 27},
        {"beyond the range is clamped first", 29, 28, 35, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScaleConfigLogic l;
        l.SetFormKind(2);
        l.SetParams("IBCWPrefix:" + std::to_string(c.weight) + ";IBCPPrefix:" + std::to_string(c.pieceBefore));
        // The value held before the call supplies the direction, which is why each case loads
        // pieceBefore first. For 35 the clamp gives 29, which equals the weight prefix; 30 is out
        // of range, so the result is 28.
        l.ChangePiecePrefix(c.pieceAfter);
        EXPECT_EQ(l.Values().piecePrefix, c.expected);
        EXPECT_EQ(l.Values().weightPrefix, c.weight);
    }
    TScaleConfigLogic l;
    l.SetFormKind(2);
    l.SetParams("IBCWPrefix:22;IBCPPrefix:21");
    l.ChangeWeightPrefix(21);
    EXPECT_EQ(l.Values().weightPrefix, 20) << "the weight prefix moves off the piece prefix the same way";
}

}  // namespace
}  // namespace warehouse
