// The analyser's parameter set: defaults, its texts, the registry form and
// the dialog's logic (ticks, value texts and their limits).
#include "station/evview/analyser_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/event_analyser.h"

namespace station::ev {
namespace {

// The full key that kAnalyserRegistryBase leads to, as NoKeyKeepsTheDefaults checks through
// KeyPath(). Stored and Store open it directly, so a configurator working under another key shows
// up as an absent or ignored value.
const char* const kKey = "\\Software\\Nirtek Systems\\FORECOURT\\EventAnalyser\\Config";

// Gives each test a registry of its own and two ways round the code under test: Store plants a raw
// text before a load, Stored reads back what a save or Apply really left there. Checking through
// the configurator alone would not show what was written.
class AnalyserParams : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string base = os::testing::FreshTestFolder(
            std::string("analyser_params_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Both roots move before the test body runs, since the tests open the registry from their
        // first lines on.
        os::SetRegistryFolders(base + "/user", base + "/machine");
    }
    void TearDown() override { os::SetRegistryFolders("", ""); }

    // A missing key and a missing value both read as "(absent)", so a test can tell "nothing was
    // written" from any text that was.
    static std::string Stored(const std::string& name)
    {
        os::TRegistry reg;
        if (!reg.OpenKeyReadOnly(kKey) || !reg.ValueExists(name))
            return "(absent)";
        return reg.ReadString(name);
    }
    static void Store(const std::string& name, const std::string& value)
    {
        os::TRegistry reg;
        // The key has to be created here, because the test's registry starts without it. The
        // assertion leaves only Store when it fails; the calling test goes on.
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString(name, value);
    }
    // The value texts in row order, which is also the order Apply takes them in: stop time-out,
    // card uses, payment changes, span of the payment changes, clock set back.
    static std::vector<std::string> Texts(const TAnalyserParamFrameLogic& logic)
    {
        std::vector<std::string> out;
        for (const auto& r : logic.ParamRows())
            out.push_back(r.text);
        return out;
    }
};

TEST_F(AnalyserParams, DefaultsAndEveryDetectorOn)
{
    TEventAnalyserAndParamConfigurator c;
    EXPECT_EQ(rtl::VarToStr(c.GetValue(kProgramStopTimeOut)), "0:20:00");
    EXPECT_EQ(rtl::VarToStr(c.GetValue(kMaxCountUsingDiscountCard)), "3");
    EXPECT_EQ(rtl::VarToStr(c.GetValue(kMaxCountPaymentTypeChange)), "5");
    EXPECT_EQ(rtl::VarToStr(c.GetValue(kPaymentTypeChangeTimeOut)), "0:30:00");
    EXPECT_EQ(rtl::VarToStr(c.GetValue(kTimeChangeTimeOut)), "0:10:00");
    // The other tests build on this number: the dialog lists 16 detectors, and unticking one
    // leaves the engine 15.
    ASSERT_EQ(EventAnalysers().size(), 16u);
    for (const auto& def : EventAnalysers()) {
        EXPECT_TRUE(c.IsEnabled(def.className)) << def.className;
        EXPECT_EQ(rtl::VarToStr(c.GetValue(def.className)), "True");
    }
}

// Names are matched without regard to case, both for values and for captions, and a name that has
// no caption is returned as it is.
TEST_F(AnalyserParams, ValuesTextsAndCaptions)
{
    TParamConfig p;
    // A bare TParamConfig knows no detectors, so a flag nobody set reads as off; the configurator
    // starts with each detector on.
    EXPECT_FALSE(p.IsEnabled("TDetectPumpError"));
    p.SetFlag("TDetectPumpError", false);
    EXPECT_EQ(rtl::VarToStr(p.GetValue("tdetectpumperror")), "False");
    EXPECT_FALSE(p.IsEnabled("TDetectPumpError"));
    p.SetFlag("TDetectPumpError", true);
    EXPECT_TRUE(p.IsEnabled("TDETECTPUMPERROR"));
    // Setting the flag twice replaced the value, and the lookups in other spellings added no
    // entry.
    ASSERT_EQ(p.Pairs().size(), 1u);
    // This call removes the pair altogether. IsEnabled is false both for a removed flag and for a
    // stored False, so only Pairs() tells the two apart.
    p.SetValue("TDetectPumpError", rtl::Variant(""));
    EXPECT_TRUE(p.Pairs().empty());
    EXPECT_FALSE(p.IsEnabled("TDetectPumpError"));

    TEventAnalyserAndParamConfigurator c;
    EXPECT_EQ(c.ParamCaption("maxcountpaymenttypechange"), "Смена оплаты более чем (раз)");
    EXPECT_EQ(c.ParamCaption("TimeChangeTimeOut"), "Перевод времени назад более чем на");
    EXPECT_EQ(c.ParamCaption("Unknown"), "Unknown");
}

TEST_F(AnalyserParams, NoKeyKeepsTheDefaults)
{
    TEventAnalyserAndParamConfigurator c;
    c.SetKeyPath(kAnalyserRegistryBase);
    EXPECT_EQ(c.KeyPath(), kKey);
    // The load has to drop this 9: without a key the values go back to the defaults (3 here), not
    // to what the object held before.
    c.SetValue(kMaxCountUsingDiscountCard, rtl::Variant(9));
    c.LoadFromRegistry();
    EXPECT_EQ(rtl::VarToStr(c.GetValue(kMaxCountUsingDiscountCard)), "3");
}

TEST_F(AnalyserParams, SaveAndLoadBack)
{
    TEventAnalyserAndParamConfigurator c;
    c.SetKeyPath(kAnalyserRegistryBase);
    c.SetFlag("TDetectDemoEntry", false);
    c.SetValue(kMaxCountPaymentTypeChange, rtl::Variant(7));
    c.SetValue(kTimeChangeTimeOut, rtl::Variant(rtl::EncodeTime(1, 5, 0, 0)));
    c.SaveToRegistry();
    EXPECT_EQ(Stored("TDetectDemoEntry"), "False");
    // A save also writes what was never changed: this flag was still at its default.
    EXPECT_EQ(Stored("TDetectPumpError"), "True");
    EXPECT_EQ(Stored(kMaxCountPaymentTypeChange), "7");
    // Times are stored as text with no leading zero in the hour, so EncodeTime(1, 5, 0, 0) becomes
    // 1:05:00.
    EXPECT_EQ(Stored(kTimeChangeTimeOut), "1:05:00");

    TEventAnalyserAndParamConfigurator back;
    back.SetKeyPath(kAnalyserRegistryBase);
    back.LoadFromRegistry();
    EXPECT_FALSE(back.IsEnabled("TDetectDemoEntry"));
    EXPECT_TRUE(back.IsEnabled("TDetectPumpError"));
    EXPECT_EQ(rtl::VarToStr(back.GetValue(kMaxCountPaymentTypeChange)), "7");
    EXPECT_EQ(rtl::VarToStr(back.GetValue(kTimeChangeTimeOut)), "1:05:00");
    EXPECT_EQ(rtl::VarToStr(back.GetValue(kProgramStopTimeOut)), "0:20:00");
}

TEST_F(AnalyserParams, DialogWithoutKeyShowsDefaultsAndEverythingTicked)
{
    TAnalyserParamFrameLogic logic;
    logic.Load(kAnalyserRegistryBase);
    ASSERT_EQ(logic.Detectors().size(), 16u);
    EXPECT_EQ(logic.Detectors().front().caption, "Выключение компьютера");
    for (const auto& d : logic.Detectors())
        EXPECT_TRUE(d.checked) << d.caption;
    EXPECT_EQ(Texts(logic), (std::vector<std::string>{"0:20:00", "3", "5", "0:30:00", "0:10:00"}));
    ASSERT_EQ(logic.ParamRows().size(), 5u);
    // Blanks are part of the captions: row 0 ends with one, and row 3 begins with two because it
    // reads on from the row before it.
    EXPECT_EQ(logic.ParamRows()[0].caption, "Выключение компьютера более чем на ");
    EXPECT_EQ(logic.ParamRows()[3].caption, "  в течении промежутка");
}

TEST_F(AnalyserParams, DialogShowsWhatIsStored)
{
    Store("TDetectOverFlow", "False");
    Store(kMaxCountUsingDiscountCard, "12");
    TAnalyserParamFrameLogic logic;
    logic.Load(kAnalyserRegistryBase);
    // A detector with no stored value stays ticked; only the stored False clears its tick.
    for (const auto& d : logic.Detectors())
        EXPECT_EQ(d.checked, d.className != "TDetectOverFlow") << d.className;
    EXPECT_EQ(Texts(logic), (std::vector<std::string>{"0:20:00", "12", "5", "0:30:00", "0:10:00"}));
}

TEST_F(AnalyserParams, DialogOpensOverAValueItsFieldRefuses)
{
    // A text that is no number must not keep the dialog from opening: Load shows the default 5 in
    // its place.
    Store(kMaxCountPaymentTypeChange, "много");
    TAnalyserParamFrameLogic logic;
    ASSERT_NO_THROW(logic.Load(kAnalyserRegistryBase));
    EXPECT_EQ(Texts(logic), (std::vector<std::string>{"0:20:00", "3", "5", "0:30:00", "0:10:00"}));
}

TEST_F(AnalyserParams, UncheckingStoresFalseAndTheAnalyserLeavesItOut)
{
    TAnalyserParamFrameLogic logic;
    logic.Load(kAnalyserRegistryBase);
    for (auto& d : logic.Detectors())
        if (d.className == "TDetectPumpError")
            d.checked = false;
    // Ticks and texts are written together by Apply; changing d.checked alone stores nothing. The
    // 0 and the 2 are the lowest counts the two number fields accept.
    logic.Apply({"0:25:00", "0", "2", "0:30:00", "0:10:00"});
    EXPECT_EQ(Stored("TDetectPumpError"), "False");
    EXPECT_EQ(Stored(kProgramStopTimeOut), "0:25:00");
    EXPECT_EQ(Stored(kMaxCountUsingDiscountCard), "0");
    EXPECT_EQ(Stored(kMaxCountPaymentTypeChange), "2");

    const auto config = logic.TakeConfigurator();
    ASSERT_NE(config, nullptr);
    // The configurator is handed over once: the first call gives up ownership, and the next one
    // returns null.
    EXPECT_EQ(logic.TakeConfigurator(), nullptr);
    TEventAnalyserEnum engine(std::make_unique<TInformationForEventAnalysisOnDBI>(), rtl::TDateTime(0),
                              rtl::TDateTime(1));
    engine.Configure(*config);
    // 16 detectors less the one whose flag is False.
    EXPECT_EQ(engine.DetectorCount(), 15u);
}

TEST_F(AnalyserParams, SelectAllAndClear)
{
    TAnalyserParamFrameLogic logic;
    logic.Load(kAnalyserRegistryBase);
    // Load has already ticked everything, so SelectAll would prove nothing without this clearing
    // first.
    logic.ClearAll();
    for (const auto& d : logic.Detectors())
        EXPECT_FALSE(d.checked);
    logic.SelectAll();
    for (const auto& d : logic.Detectors())
        EXPECT_TRUE(d.checked);
}

// One refused set of texts, in the order of the parameter rows. The name becomes part of the
// test's name, where gtest takes only letters, digits and underscores.
struct TBadValue {
    const char* name;
    std::vector<std::string> texts;
};

class AnalyserParamsRefused : public AnalyserParams, public ::testing::WithParamInterface<TBadValue> {};

TEST_P(AnalyserParamsRefused, NothingIsWritten)
{
    TAnalyserParamFrameLogic logic;
    logic.Load(kAnalyserRegistryBase);
    // With all ticks cleared, a detector flag written before the texts were checked would show as
    // False in the registry. Apply therefore has to check all the texts before it writes anything.
    logic.ClearAll();
    EXPECT_THROW(logic.Apply(GetParam().texts), rtl::Exception);
    EXPECT_EQ(Stored("TDetectPumpError"), "(absent)");
    EXPECT_EQ(Stored(kMaxCountPaymentTypeChange), "(absent)");
}

// Each set spoils one text and leaves the other four valid. 1 and 101 lie just outside the 2 to
// 100 allowed for payment changes, and -1 just below the 0 allowed for card uses.
INSTANTIATE_TEST_SUITE_P(
    Values, AnalyserParamsRefused,
    ::testing::Values(TBadValue{"ChangesOne", {"0:20:00", "3", "1", "0:30:00", "0:10:00"}},
                      TBadValue{"ChangesHundredAndOne", {"0:20:00", "3", "101", "0:30:00", "0:10:00"}},
                      TBadValue{"CardUsesNegative", {"0:20:00", "-1", "5", "0:30:00", "0:10:00"}},
                      TBadValue{"CardUsesNoNumber", {"0:20:00", "три", "5", "0:30:00", "0:10:00"}},
                      TBadValue{"TimeNoTime", {"0:20:00", "3", "5", "полчаса", "0:10:00"}}),
    [](const ::testing::TestParamInfo<TBadValue>& info) { return std::string(info.param.name); });

TEST_F(AnalyserParams, LimitsTakeTheirBounds)
{
    TAnalyserParamFrameLogic logic;
    logic.Load(kAnalyserRegistryBase);
    // The upper bounds are accepted themselves: 2147483647, the largest signed 32-bit number, for
    // card uses and 100 for payment changes.
    logic.Apply({"0:20:00", "2147483647", "100", "0:30:00", "0:10:00"});
    EXPECT_EQ(Stored(kMaxCountUsingDiscountCard), "2147483647");
    EXPECT_EQ(Stored(kMaxCountPaymentTypeChange), "100");
}

}  // namespace
}  // namespace station::ev
