// The label scales of the settings file: one scale's document, the list's
// text, loading all or nothing with its error boxes, the connected flag
// under one name, and malformed lists.
#include "warehouse/shell/scales_list.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/xml/xml_document.h"
#include "warehouse/shell/scales_driver.h"

namespace warehouse {
namespace {

// A driver that records what it was asked and refuses the scales whose
// params it is told to.
class TRecordingDriver final : public IScalesDriver {
public:
    // Throws before recording, so created lists only the scales whose driver was really built.
    void Create(TScales& scale) override
    {
        if (refuseCreate.count(scale.Params))
            throw std::runtime_error("драйвер не создан");
        created.push_back(scale.Params);
    }
    // A refused connect leaves no event, which is why a failing scale is absent from the expected
    // event lists.
    void Connect(TScales& scale) override
    {
        if (refuse.count(scale.Params))
            throw std::runtime_error("нет связи с весами");
        connected.insert(scale.Params);
        events.push_back("connect " + scale.Params);
    }
    // Counts each call without asking whether the scale was connected, so an extra release would
    // show up in disconnects and events.
    void Disconnect(TScales& scale) override
    {
        connected.erase(scale.Params);
        ++disconnects;
        events.push_back("disconnect " + scale.Params);
    }
    std::set<std::string> refuse, connected, refuseCreate;
    std::vector<std::string> created, events;
    int disconnects = 0;
};

// Installs the recording driver for the whole process and puts the former one back afterwards,
// because the driver is a member of the fixture and must not stay installed once the fixture is
// gone. Lists are locals of the test bodies, so they are destroyed before TearDown.
class ScalesList : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetScalesDriver(&driver); }
    void TearDown() override { SetScalesDriver(previous_); }

    bool Load(TScalesList& list, const std::string& xml)
    {
        // Error texts are appended, never cleared here, so a test that loads more than once sees
        // the boxes of all its loads.
        return list.LoadScalesFromXMLString(xml, [this](const std::string& text) { boxes.push_back(text); });
    }

    TRecordingDriver driver;
    std::vector<std::string> boxes;
    IScalesDriver* previous_ = nullptr;
};

// The values are pasted in unescaped, so params must hold no quotes or markup. The extra text has
// to begin with a blank, since it follows the last attribute directly.
std::string ScaleDoc(const std::string& params, bool active, const std::string& extra = {})
{
    return "<Scales drivertype=\"2\" params=\"" + params + "\" active=\"" + (active ? "1" : "0") +
           "\" warestableid=\"5\"" + extra + "/>";
}

// The list text with each scale document as an attribute value.
std::string ListOf(const std::vector<std::string>& docs, int count = -1)
{
    core::TXMLDocument doc;
    core::TXMLNode* root = doc.CreateNewRoot("Scales");
    // A negative count stands for the real number of documents. Any other value is written as
    // given, so a list can claim more scales than it holds: one document with count 3 gives
    // count="3" and Scales0 alone.
    root->AddAttribute("count", count < 0 ? static_cast<std::int64_t>(docs.size()) : count);
    for (std::size_t i = 0; i < docs.size(); ++i)
        root->AddAttribute("Scales" + std::to_string(i), docs[i]);
    return doc.AsString();
}

TEST(Scales, ExportsItsAttributesAndImportsThemBack)
{
    TScales scale;
    scale.DriverType = "3";
    scale.Params = "COM2;9600";
    scale.IsActive = true;
    scale.WaresTableId = "12";
    // Characters that XML reserves, to show that the export escapes them and the import restores
    // them.
    scale.AdvStr = "<&\">";
    scale.Descr = "Весы в зале";
    const std::string xml = scale.ExportToXML();
    core::TXMLDocument doc;
    ASSERT_TRUE(doc.LoadFromString(xml));
    const core::TXMLNode& root = *doc.GetRoot();
    EXPECT_EQ(root.GetName(), "Scales");
    EXPECT_EQ(root.GetAttributeByName("active")->GetValue(), "1") << "the name the loader reads";
    EXPECT_EQ(root.GetAttributeByName("isactive"), nullptr);
    const auto back = TScales::ImportFromXML(xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DriverType, "3");
    EXPECT_EQ(back->Params, "COM2;9600");
    EXPECT_TRUE(back->IsActive);
    EXPECT_EQ(back->WaresTableId, "12");
    EXPECT_EQ(back->AdvStr, "<&\">");
    EXPECT_EQ(back->Descr, "Весы в зале");
}

// The three attributes drivertype, params and warestableid must be present, but may be empty:
// params="" still builds a scale, while leaving params out gives null.
TEST(Scales, ImportRefusesMalformedDocuments)
{
    const struct {
        const char* name;
        const char* xml;
        bool built;
    } cases[] = {
        {"complete", "<Scales drivertype=\"1\" params=\"\" warestableid=\"0\"/>", true},
        {"no params", "<Scales drivertype=\"1\" warestableid=\"0\"/>", false},
        {"no warestableid", "<Scales drivertype=\"1\" params=\"p\"/>", false},
        {"no drivertype", "<Scales params=\"p\" warestableid=\"0\"/>", false},
        {"not XML", "Scales drivertype=1", false},
        {"empty", "", false},
        {"unclosed", "<Scales drivertype=\"1\" params=\"p\" warestableid=\"0\"", false},
        {"mismatched end tag", "<Scales drivertype=\"1\" params=\"p\" warestableid=\"0\"></Other>", false},
        {"old isactive does not connect", "<Scales drivertype=\"1\" params=\"p\" warestableid=\"0\" isactive=\"1\"/>",
         true},
    };
    for (const auto& c : cases) {
        const auto scale = TScales::ImportFromXML(c.xml);
        EXPECT_EQ(scale != nullptr, c.built) << c.name;
        if (scale) {
            // No row carries an active attribute, so every scale that gets built must come out
            // inactive, including the one with isactive="1".
            EXPECT_FALSE(scale->IsActive) << c.name;
        }
    }
}

TEST_F(ScalesList, LoadsConnectsTheActiveAndExportsTheSameList)
{
    TScalesList list;
    ASSERT_TRUE(Load(list, ListOf({ScaleDoc("a", true), ScaleDoc("b", false, " descr=\"Б\"")})));
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(driver.connected, std::set<std::string>{"a"});
    EXPECT_TRUE(list.At(0).Connected);
    EXPECT_FALSE(list.At(1).Connected);
    EXPECT_EQ(list.At(1).Descr, "Б");

    // The stored list loads into the same scales, connected alike.
    TScalesList copy;
    // Loaded into a second list while the first still holds its scales, so the Connected flag
    // below can come only from the exported text.
    ASSERT_TRUE(Load(copy, list.ExportScalesListToXML()));
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy.At(0).Params, "a");
    EXPECT_TRUE(copy.At(0).Connected) << "written as active, read as active";
    EXPECT_EQ(copy.At(1).Descr, "Б");

    list.InitScalesList();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_GE(driver.disconnects, 1);
}

// All scales of the new list are tried even after one fails: "bad" is refused first and "new"
// still connects. Box numbers count from one, so Scales0 is reported as №1.
TEST_F(ScalesList, OneFailingScaleKeepsTheListInUse)
{
    TScalesList list;
    ASSERT_TRUE(Load(list, ListOf({ScaleDoc("old", true)})));
    driver.refuse = {"bad"};
    const int disconnectsBefore = driver.disconnects;
    EXPECT_FALSE(Load(list, ListOf({ScaleDoc("bad", true), ScaleDoc("new", true)})));
    EXPECT_EQ(boxes, std::vector<std::string>{"Не удалось проинициализировать весы №1"});
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).Params, "old") << "the previous list stays";
    EXPECT_EQ(driver.connected, std::set<std::string>{"old"}) << "the second scale was built, then released";
    // One disconnect for "old", which makes way for the load, and one for "new", which is released
    // when the load fails. "bad" never connected and adds none.
    EXPECT_EQ(driver.disconnects, disconnectsBefore + 2);
    // The scale in use let its port go for the new list and took it back.
    EXPECT_EQ(driver.events, (std::vector<std::string>{"connect old", "disconnect old", "connect new", "disconnect new",
                                                       "connect old"}));
    EXPECT_TRUE(list.At(0).Connected);
}

TEST_F(ScalesList, TheListInUseLetsItsScalesGoBeforeTheNewOnesConnect)
{
    TScalesList list;
    ASSERT_TRUE(Load(list, ListOf({ScaleDoc("com3", true), ScaleDoc("com4", false)})));
    // Forgets the first load, so the expectations below cover the second one alone.
    driver.events.clear();
    driver.created.clear();
    // The same scale again, as a second "OK" of the settings loads it.
    ASSERT_TRUE(Load(list, ListOf({ScaleDoc("com3", true), ScaleDoc("com4", false)})));
    EXPECT_EQ(driver.events, (std::vector<std::string>{"disconnect com3", "connect com3"}));
    EXPECT_EQ(driver.created, (std::vector<std::string>{"com3", "com4"}));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.At(0).Connected);
    EXPECT_FALSE(list.At(1).Connected);
}

// Building the driver and connecting are separate steps: "a" is inactive and still gets a driver.
// For the same reason the inactive "c" fails the load although it would never have connected.
TEST_F(ScalesList, EveryScaleGetsItsDriverBuiltAndOneThatCannotFailsTheLoad)
{
    TScalesList list;
    ASSERT_TRUE(Load(list, ListOf({ScaleDoc("a", false), ScaleDoc("b", true)})));
    EXPECT_EQ(driver.created, (std::vector<std::string>{"a", "b"})) << "inactive scales are built too";
    driver.refuseCreate = {"c"};
    EXPECT_FALSE(Load(list, ListOf({ScaleDoc("c", false)})));
    EXPECT_EQ(boxes, std::vector<std::string>{"Не удалось проинициализировать весы №1"});
    EXPECT_EQ(list.Count(), 2u) << "the previous list stays";
}

// The password is found by the whole key name, in any letter case and at any position among the
// parts split by semicolons. A longer key such as OldPasswordHint does not count.
TEST(Scales, APasswordInAScalesParametersIsKnown)
{
    const struct {
        const char* name;
        const char* params;
        bool holds;
    } cases[] = {
        {"a serial scale", "PortNumber:1;BaudRate:9600", false},
        {"a network scale with a password", "Ipaddress:10.0.0.1;Password:30", true},
        {"the key in any case", "password:30", true},
        {"a key that only contains the word", "OldPasswordHint:x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScalesList list;
        auto scale = std::make_unique<TScales>();
        scale->Params = c.params;
        list.Add(std::move(scale));
        EXPECT_EQ(list.HoldsPassword(), c.holds);
    }
    EXPECT_FALSE(TScalesList().HoldsPassword());
}

// Text that is no XML at all returns true, shows no box and keeps the list, whereas a readable
// list without a usable count returns true and empties it. A bad scale inside a readable list
// returns false with one box. With count 3 and only Scales0 present, loading stops at the missing
// Scales1 and reports №2, with no further box for №3. The row with -3 is written by hand because
// ListOf would replace a negative count.
TEST_F(ScalesList, MalformedListsTable)
{
    const struct {
        const char* name;
        std::string xml;
        bool result;
        std::vector<std::string> boxes;
        std::size_t count;  // scales in use afterwards (one before)
    } cases[] = {
        {"not XML: nothing changes", "Scales count=2", true, {}, 1},
        {"empty text: nothing changes", "", true, {}, 1},
        {"no count: an empty list", "<Scales/>", true, {}, 0},
        {"count not a number", "<Scales count=\"two\"/>", true, {}, 0},
        {"negative count", "<Scales count=\"-3\"/>", true, {}, 0},
        {"count beyond the scales", ListOf({ScaleDoc("x", false)}, 3), false,
         {"Не удалось проинициализировать весы №2"}, 1},
        {"huge count stops past the attributes", ListOf({ScaleDoc("x", false)}, 2000000000), false,
         {"Не удалось проинициализировать весы №2"}, 1},
        {"scale document not XML", ListOf({"drivertype=1"}), false, {"Не удалось проинициализировать весы №1"}, 1},
        {"scale lacks params", ListOf({"<Scales drivertype=\"1\" warestableid=\"0\"/>", ScaleDoc("y", false)}),
         false, {"Не удалось проинициализировать весы №1"}, 1},
        {"second of three bad",
         ListOf({ScaleDoc("x", false), "<Scales/>", ScaleDoc("z", false)}), false,
         {"Не удалось проинициализировать весы №2"}, 1},
    };
    for (const auto& c : cases) {
        TScalesList list;
        // Put in directly, without a load, so that a count of 1 afterwards means the list in use
        // was kept.
        list.Add(std::make_unique<TScales>());
        // The boxes belong to the fixture and would otherwise carry over from the row before.
        boxes.clear();
        EXPECT_EQ(Load(list, c.xml), c.result) << c.name;
        EXPECT_EQ(boxes, c.boxes) << c.name;
        EXPECT_EQ(list.Count(), c.count) << c.name;
    }
}

}  // namespace
}  // namespace warehouse
