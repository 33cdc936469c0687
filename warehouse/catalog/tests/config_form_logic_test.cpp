// The settings window's logic on a current trade database: the opening,
// the restricted mode, the slice and period texts, the scanner port, the
// folders, and "OK" storing the five stores in order, refusing before it
// writes anything.
#include "warehouse/catalog/config_form_logic.h"

#include <gtest/gtest.h>

#include "core/base/runtime/program_options.h"
#include "data/events/application_records.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/shell/scales_list.h"

namespace warehouse {
namespace {

// The words follow the last digits of the number, not its size: 21 reads like 1 and 22 like 2. The
// table is built around the values where such a rule changes its answer.
TEST(ConfigTexts, SlicePeriodAgreesWithTheNumber)
{
    struct Case {
        int days;
        const char* first;
        const char* second;
    };
    // 11 and 12 end in 1 and 2 yet take the plural "дней", so a rule on the last digit alone would
    // fail here. 21 and 31 go back to the singular "Каждый день", and 24 to 25 crosses from "дня"
    // to "дней".
    const std::vector<Case> cases{{1, "Каждый", "день"},   {2, "Каждые", "дня"},   {4, "Каждые", "дня"},
                                  {5, "Каждые", "дней"},   {11, "Каждые", "дней"}, {12, "Каждые", "дней"},
                                  {21, "Каждый", "день"},  {22, "Каждые", "дня"},  {24, "Каждые", "дня"},
                                  {25, "Каждые", "дней"},  {30, "Каждые", "дней"}, {31, "Каждый", "день"}};
    for (const Case& c : cases)
        EXPECT_EQ(SlicePeriodWords(c.days), std::make_pair(std::string(c.first), std::string(c.second))) << c.days;
}

// The combo box index and the stored port differ by one, because the box starts with a "none"
// entry. Index 0 means port -1, index 1 means port 0, and port 31 is index 32, shown as "COM32".
TEST(ConfigTexts, ScannerPortsAndChannels)
{
    // One "none" entry plus COM1 to COM32 gives 33.
    EXPECT_EQ(ScannerPortNames().size(), 33u);
    EXPECT_EQ(ScannerPortNames()[0], "<НЕТ>");
    EXPECT_EQ(ScannerPortOfIndex(0), -1);
    EXPECT_EQ(ScannerPortOfIndex(1), 0);
    EXPECT_EQ(ScannerPortNames()[ScannerIndexOfPort(31)], "COM32");
    EXPECT_EQ(ScannerIndexOfPort(-1), 0);
    // A stored port beyond the list, such as 77, selects the "none" entry instead of giving an
    // index outside the box.
    EXPECT_EQ(ScannerIndexOfPort(77), 0);
    // The size is asserted, not just expected, because the lines below index up to 19 and would
    // read past the end of a shorter list.
    ASSERT_EQ(ScannerChannelNames().size(), 20u);
    EXPECT_EQ(ScannerChannelNames()[4], "C4 - 4");
    EXPECT_EQ(ScannerChannelNames()[19], "C4 - 19");
}

// Gives the logic a real trade database, while the station row, ini values, scales, registry and
// questions go through hooks backed by the members below. A test can so see both what was stored
// and in which order.
class ConfigFormTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        // The exchange path in the context refers to object 2, and this row supplies the name that
        // the grid and the messages show for it.
        Exec(*db, "INSERT INTO TradeObjs (Code, Name) VALUES (2, 'Магазин 2')");
        // The NULL code length makes the opening fall back to a default. A slice code that is not
        // NULL makes the period count as closed. 6144 is 0x1800, that is the two flag bits 0x800
        // and 0x1000 that the opening test looks up.
        Exec(*db, "UPDATE TradeConfig SET Max_Ware_Code_Length = NULL, Close_Period_Slice_Code = 7, "
                  "draftsPath = '/drafts/one', flags = 6144");
        Exec(*db, "INSERT INTO draft_paths (path) VALUES ('/drafts/two')");
        // A blank path the opening must leave out of the folder list. It still counts as a row of
        // draft_paths, so the table holds two rows until a save rewrites it.
        Exec(*db, "INSERT INTO draft_paths (path) VALUES ('  ')");
        steps.clear();
        registry.clear();
        station = {};
        station["RudID"] = rtl::Variant(5);
        station["Name"] = rtl::Variant(std::string("АЗС 5"));
        station["Flags"] = rtl::Variant(0);
        station["Flags2"] = rtl::Variant(0);
    }
    // The hooks capture the fixture, so a logic built on this context must not outlive the test.
    // Each call hands out fresh ini values and scales, while the station row and the registry
    // carry over from one logic to the next within a test.
    TConfigFormContext Context(bool admin, bool mainStore)
    {
        TConfigFormContext c;
        c.trade = storage.get();
        c.eventLog = &log;
        c.isAdmin = admin;
        c.mainStore = mainStore;
        // Day 46023 of the TDateTime count, which starts at 30.12.1899, is 01.01.2026, the date
        // expected in the period label.
        c.closePeriodDate = [] { return std::optional<rtl::TDateTime>(rtl::TDateTime(46023)); };
        c.ini.sbcrPort = 2;
        c.ini.exchangePaths = {{2, "/exchange/2"}};
        c.scales = {{1, 2, "", "COM3;9600", 4, true, ""}};
        // The lambda returns a copy, so edits in the window reach the station member only through
        // writeStationRow.
        c.readStationRow = [this] { return station; };
        c.writeStationRow = [this](const TConfigRow& row) {
            steps.push_back("station");
            station = row;
        };
        // The saved values land in the fixture's own ini member, not in the context's. That member
        // starts out default-constructed, so what a test finds there was put there by a save.
        c.applyIni = [this](const TConfigIniValues& v) {
            steps.push_back("ini values");
            ini = v;
        };
        c.loadScales = [this](const std::string& xml) {
            steps.push_back("scales");
            scalesXml = xml;
            return true;
        };
        c.writeIniFile = [this] { steps.push_back("ini file"); };
        // Adds no entry to steps, so the order check says nothing about when this call happens.
        // The save test checks its value instead.
        c.setOwnTradeObject = [this](std::int32_t code) { own = code; };
        c.readRegistry = [this](const std::string& n, std::int32_t d) {
            // The count comes first because operator[] alone would insert a zero for a missing
            // name and lose the default.
            return registry.count(n) ? registry[n] : d;
        };
        c.writeRegistry = [this](const std::string& n, std::int32_t v) {
            steps.push_back("registry");
            registry[n] = v;
        };
        // Each question is kept before it is answered, so a test can check the wording of a
        // declined one too.
        c.confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        return c;
    }
    std::vector<std::string> steps;
    std::map<std::string, std::int32_t> registry;
    TConfigRow station;
    TConfigIniValues ini;
    std::string scalesXml;
    std::int32_t own = 0;
};

TEST_F(ConfigFormTest, OpeningReadsEveryStore)
{
    TConfigFormLogic logic(Context(true, true));
    logic.Open();
    // The column is NULL in the database, and the opening puts 5 in its place.
    EXPECT_EQ(rtl::VarToInt(logic.TradeConfig()["Max_Ware_Code_Length"]), 5);
    // The folder from TradeConfig comes first, then the rows of draft_paths, without the blank
    // one. The indexes used when removing a folder rest on this order.
    EXPECT_EQ(logic.DraftFolders(), (std::vector<std::string>{"/drafts/one", "/drafts/two"}));
    ASSERT_EQ(logic.ExchangeRows().size(), 1u);
    EXPECT_EQ(logic.ExchangeRows()[0].objectName, "Магазин 2");
    EXPECT_EQ(logic.PeriodLabel(), "Период закрыт 01.01.2026");
    EXPECT_TRUE(logic.CancelPeriodEnabled());
    EXPECT_TRUE(logic.Flags().GetFlagNodeChecked(0x800));
    EXPECT_TRUE(logic.Flags().GetFlagNodeChecked(0x1000));
    // The registry map is empty here, so this is the level used when nothing has been stored.
    EXPECT_EQ(logic.GroupReportMaxLevel, 1);
    EXPECT_EQ(logic.BottomLabel(), "Администраторский режим");
}

TEST_F(ConfigFormTest, ControlsFollowTheirSwitches)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> values;
        bool vatRate, compliment, panel, times;
    };
    // The panel is enabled in two ways: automatic slices that are not tied to the shift's close,
    // or manual slices with the warning on. The times need their own switch as well as the panel,
    // which is why the last case leaves them off although SMTimeBased is 1.
    const std::vector<Case> cases{
        {"nothing ticked, manual tab", {}, false, false, false, false},
        {"incoming VAT", {{"useNDS", 1}}, true, false, false, false},
        {"extra number attribute", {{"AllowComplimentDocNo", 1}}, false, true, false, false},
        {"automatic, periodically", {{"SMAutoCreateSlice", 1}, {"SMCreateSliceWhenRelayClose", 0}}, false, false, true,
         false},
        {"automatic, at the shift's close", {{"SMAutoCreateSlice", 1}, {"SMCreateSliceWhenRelayClose", 1}}, false,
         false, false, false},
        {"manual with the warning and times",
         {{"SMAutoCreateSlice", 0}, {"SMShowWarning", 1}, {"SMTimeBased", 1}}, false, false, true, true},
        {"times without the panel", {{"SMAutoCreateSlice", 0}, {"SMShowWarning", 0}, {"SMTimeBased", 1}}, false, false,
         false, false},
    };
    for (const Case& c : cases) {
        TConfigFormLogic logic(Context(true, false));
        logic.Open();
        // All six switches are zeroed first, so a case depends on the values it lists and not on
        // what the database row holds.
        for (const char* column : {"useNDS", "AllowComplimentDocNo", "SMAutoCreateSlice", "SMShowWarning",
                                   "SMCreateSliceWhenRelayClose", "SMTimeBased"})
            logic.TradeConfig()[column] = rtl::Variant(0);
        for (const auto& [column, value] : c.values)
            logic.TradeConfig()[column] = rtl::Variant(value);
        EXPECT_EQ(logic.IncomingVatRateEnabled(), c.vatRate) << c.name;
        EXPECT_EQ(logic.ComplimentControlsEnabled(), c.compliment) << c.name;
        EXPECT_EQ(logic.SlicePeriodPanelEnabled(), c.panel) << c.name;
        EXPECT_EQ(logic.SliceTimesEnabled(), c.times) << c.name;
    }
    TConfigFormLogic logic(Context(true, false));
    logic.Open();
    logic.TradeConfig()["ComplimentDocNoName"] = rtl::Variant(std::string());
    // The placeholder is for display: the save test shows that an empty name is stored as NULL,
    // not as this text.
    EXPECT_EQ(logic.ComplimentNameShown(), "<Дополнительный признак>");
    logic.TradeConfig()["ComplimentDocNoName"] = rtl::Variant(std::string("Серия"));
    EXPECT_EQ(logic.ComplimentNameShown(), "Серия");
}

TEST_F(ConfigFormTest, ANonAdministratorIsRestricted)
{
    // The same data and main store setting as in the opening test, where cancelling the period is
    // enabled, so the lost administrator right alone accounts for the difference.
    TConfigFormLogic logic(Context(false, true));
    logic.Open();
    EXPECT_EQ(logic.BottomLabel(), "Некоторые параметры изменять нельзя");
    EXPECT_FALSE(logic.AdminPagesEnabled());
    EXPECT_FALSE(logic.StationCodeEditable());
    EXPECT_FALSE(logic.CancelPeriodEnabled());
}

TEST_F(ConfigFormTest, SaveWritesTheStoresInOrderAndTheScalesDocumentLoadsBack)
{
    TConfigFormLogic logic(Context(true, true));
    logic.Open();
    logic.TradeConfig()["OrgName"] = rtl::Variant(std::string("ООО Ромашка"));
    logic.TradeConfig()["ComplimentDocNoName"] = rtl::Variant(std::string());
    // Index 0 turns into port -1. The context starts with port 2, so finding -1 after the save
    // proves that the edit was carried through.
    logic.Ini().sbcrPort = ScannerPortOfIndex(0);
    logic.SetNetworkOfficeLink(true);
    ASSERT_TRUE(logic.AddDraftFolder("/drafts/three"));
    // The folder was already loaded from draft_paths, and a duplicate is refused without stopping
    // the save.
    EXPECT_FALSE(logic.AddDraftFolder("/drafts/two"));
    logic.AddScalesRow().advStr = "Свежее";
    logic.GroupReportMaxLevel = 7;
    // Save returns an optional refusal, so an empty result, false here, means success.
    ASSERT_FALSE(logic.Save());

    // The trade database has no entry because it is written directly and not through a hook. The
    // station row comes next, and the registry last with two values.
    EXPECT_EQ(steps, (std::vector<std::string>{"station", "ini values", "scales", "ini file", "registry", "registry"}));
    EXPECT_EQ(rtl::VarToStr(Value("SELECT OrgName FROM TradeConfig")), "ООО Ромашка");
    EXPECT_TRUE(Value("SELECT ComplimentDocNoName FROM TradeConfig").IsNull());
    // The default filled in at opening is written back, so the column is no longer NULL after a
    // save.
    EXPECT_EQ(Count("SELECT Max_Ware_Code_Length FROM TradeConfig"), 5);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT draftsPath FROM TradeConfig")), "/drafts/one");
    // The first folder goes to TradeConfig.draftsPath and the rest to this table: "/drafts/two"
    // and "/drafts/three" make two rows, and the blank row is gone.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM draft_paths"), 2);
    EXPECT_EQ(Count("SELECT Close_Period_Slice_Code FROM TradeConfig"), 7) << "not cancelled";
    EXPECT_EQ(ini.sbcrPort, -1);
    EXPECT_EQ(ini.exchangePaths, (std::map<std::int32_t, std::string>{{2, "/exchange/2"}}));
    EXPECT_EQ(registry[kRegistryGroupLevel], 7);
    // The own trade object is taken from the station's RudID, which the fixture sets to 5.
    EXPECT_EQ(own, 5);
    // The network office link is kept as bit 0x00010000 of the station's Flags, which were 0
    // before the save.
    EXPECT_TRUE(core::IsOptBit(0x00010000, {static_cast<std::uint32_t>(rtl::VarToInt(station["Flags"]))}));

    // The saved document is read back with the class that loads scales, so a change in the XML
    // format must be made on both sides. Numbers come back as text: driver type 2 as "2" and table
    // 4 as "4".
    TScalesList list;
    std::vector<std::string> boxes;
    ASSERT_TRUE(list.LoadScalesFromXMLString(scalesXml, [&](const std::string& t) { boxes.push_back(t); }));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.At(0).DriverType, "2");
    EXPECT_EQ(list.At(0).Params, "COM3;9600");
    EXPECT_EQ(list.At(0).WaresTableId, "4");
    EXPECT_TRUE(list.At(0).IsActive);
    EXPECT_EQ(list.At(1).DriverType, "1");
    EXPECT_EQ(list.At(1).AdvStr, "Свежее");
}

TEST_F(ConfigFormTest, CancellingThePeriodClosing)
{
    {
        // Cancelled in the window, then "Отмена": the period stays closed.
        TConfigFormLogic logic(Context(true, false));
        // Cancelling changes just the state held by this logic. The block ends without a Save, and
        // the checks after it show the stored code still 7 and no event logged.
        logic.Open();
        ASSERT_TRUE(logic.CancelPeriodClosing());
        EXPECT_EQ(logic.PeriodLabel(), "Период не закрыт");
    }
    EXPECT_EQ(Count("SELECT Close_Period_Slice_Code FROM TradeConfig"), 7);
    EXPECT_TRUE(log.stored.empty());

    answer = false;
    TConfigFormLogic declined(Context(true, false));
    declined.Open();
    // Declining the question makes the call return false. The question is checked by its text
    // because an earlier one is already in the list.
    EXPECT_FALSE(declined.CancelPeriodClosing());
    EXPECT_EQ(questions.back(), "Вы уверены, что хотите отменить закрытие периода?");

    answer = true;
    TConfigFormLogic logic(Context(true, false));
    logic.Open();
    ASSERT_TRUE(logic.CancelPeriodClosing());
    ASSERT_FALSE(logic.Save());
    // Once Save runs, the stored code becomes NULL, which is how an open period is kept, and one
    // event goes to the log.
    EXPECT_TRUE(Value("SELECT Close_Period_Slice_Code FROM TradeConfig").IsNull());
    const auto records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    auto* info = dynamic_cast<data::TApplicationInfoRec*>(records[0].get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->msg, "Закрытие периода отменено");
}

TEST_F(ConfigFormTest, ARefusalStopsOkBeforeAnythingIsWritten)
{
    // Each case spoils one thing in a window that was opened correctly, so the refusal can have no
    // other cause. The page names the tab the user is to be sent to.
    struct Case {
        const char* name;
        std::function<void(TConfigFormLogic&)> spoil;
        std::string text;
        std::string page;
    };
    // An empty station code and a code of 0 are separate refusals with their own texts. The blank
    // path is two spaces, so a path is judged after trimming.
    const std::vector<Case> cases{
        {"blank exchange path", [](TConfigFormLogic& l) { l.ExchangeRows()[0].path = "  "; },
         "Пожалуйста укажите путь для объекта Магазин 2", "Каталоги"},
        {"no object", [](TConfigFormLogic& l) { l.ExchangeRows().push_back({-1, "", "/x"}); },
         "Пожалуйста выберите объект", "Каталоги"},
        {"empty station code", [](TConfigFormLogic& l) { l.StationConfig()["RudID"] = rtl::Variant::Null(); },
         "Не задан код торгового объекта", "Идентификация"},
        {"station code 0", [](TConfigFormLogic& l) { l.StationConfig()["RudID"] = rtl::Variant(0); },
         "Неправильный код торгового объекта", "Идентификация"},
    };
    for (const Case& c : cases) {
        steps.clear();
        TConfigFormLogic logic(Context(true, true));
        logic.Open();
        // A valid edit made along with the spoiled one. If checking and writing were mixed, this
        // name could reach the database before the refusal.
        logic.TradeConfig()["OrgName"] = rtl::Variant(std::string("не сохранится"));
        ASSERT_TRUE(logic.AddDraftFolder("/drafts/new"));
        c.spoil(logic);
        const auto stop = logic.Save();
        // Asserted because the next lines dereference the optional.
        ASSERT_TRUE(stop) << c.name;
        EXPECT_EQ(stop->text, c.text) << c.name;
        EXPECT_EQ(stop->page, c.page) << c.name;
        EXPECT_TRUE(steps.empty()) << c.name;
        EXPECT_NE(rtl::VarToStr(Value("SELECT OrgName FROM TradeConfig")), "не сохранится") << c.name;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM draft_paths"), 2) << c.name;
    }
}

TEST_F(ConfigFormTest, AFailedTradeWriteLeavesTheOtherStoresAlone)
{
    TConfigFormLogic logic(Context(true, true));
    logic.Open();
    ASSERT_TRUE(logic.AddDraftFolder("/drafts/new"));
    // The failure comes after the old folder rows have been deleted, the point where a write
    // without a transaction would lose them.
    failOn = "INSERT INTO draft_paths";
    EXPECT_THROW(logic.Save(), std::exception);
    failOn.clear();
    // The trade database is written before the station, ini, scales and registry, so its exception
    // leaves all of them as they were.
    EXPECT_TRUE(steps.empty());
    // Both fixture rows, "/drafts/two" and the blank one, are back. Without the rollback the count
    // would be 0.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM draft_paths"), 2) << "the delete rolled back";
}

TEST_F(ConfigFormTest, TheScalesGridAndTheFolderQuestions)
{
    TConfigFormLogic logic(Context(true, false));
    logic.Open();
    const TConfigScalesRow& added = logic.AddScalesRow();
    // The context already holds scales number 1, so the new row gets 2. It starts active with
    // driver type 1, which the save test finds in the document.
    EXPECT_EQ(added.id, 2);
    EXPECT_EQ(added.driverType, 1);
    EXPECT_TRUE(added.isActive);
    answer = false;
    // Index 1 is "/drafts/two", since the folder from TradeConfig holds index 0.
    EXPECT_FALSE(logic.RemoveDraftFolder(1));
    EXPECT_EQ(questions.back(), "Удалить каталог /drafts/two из списка каталогов для черновиков?");
    EXPECT_FALSE(logic.RemoveExchangeRow(0));
    EXPECT_EQ(questions.back(), "Удалить путь для объекта Магазин 2?");
    EXPECT_EQ(logic.ExchangeRows().size(), 1u);
    answer = true;
    EXPECT_TRUE(logic.RemoveDraftFolder(1));
    EXPECT_EQ(logic.DraftFolders(), (std::vector<std::string>{"/drafts/one"}));
}

}  // namespace
}  // namespace warehouse
