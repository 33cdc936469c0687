// The fuel choice strip: a button per fuel of the active view, the current
// one filled and the others hatched, a touch choosing the fuel, none
// without an active view, and the menu button's caption.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/touch_button.h"
#include "station/ui/touch_fuel_panel.h"

namespace station::ui {
namespace {

// Drives the panel against a fake host whose public fields describe the active view: the test
// edits them, calls CheckState and compares buttons, fill styles and captions. A touch goes the
// other way, through ChooseFuel, which records the key and makes it current. The steps share one
// host and one panel, so each starts from the state the last one left.
class FuelHost final : public IKeyboardHost {
public:
    bool hasView = true;
    int current = '2';
    std::vector<TFuelChoice> choices{{"1 - АИ-92", '1'}, {"2 - АИ-95", '2'}, {"3 - ДТ", '3'}};
    std::vector<int> chosen;
    std::string GetEntryField() override { return "dose"; }
    bool GetActivePumpView(int& s, bool& f, double& d) override
    {
        s = 8;
        f = true;
        d = 0;
        return hasView;
    }
    bool PumpViewIsActiveForm() override { return true; }
    bool HasNoPumpViews() override { return false; }
    std::vector<std::string> FillTransferTargets() override { return {}; }
    std::vector<TFuelChoice> GetFuelChoices() override { return hasView ? choices : std::vector<TFuelChoice>{}; }
    // -1 equals no key in choices, so without a view no fuel is current.
    int GetCurrentFuelKey() override { return hasView ? current : -1; }
    void ChooseFuel(int key) override
    {
        chosen.push_back(key);
        current = key;
    }
};

std::vector<Qt::BrushStyle> Styles(const TFuelChoicePanel& p)
{
    std::vector<Qt::BrushStyle> out;
    for (auto* b : p.FuelButtons()) out.push_back(b->FillStyle());
    return out;
}

TEST(TouchFuelPanel, ButtonsFollowTheActiveView)
{
    FuelHost host;
    TFuelChoicePanel panel(host);
    panel.resize(800, 60);
    panel.show();
    panel.CheckState(false);
    // Fatal on a wrong count, since the lines below index up to [2].
    ASSERT_EQ(panel.FuelButtons().size(), 3u);
    EXPECT_EQ(panel.FuelButtons()[1]->Caption(), "2 - АИ-95");
    EXPECT_EQ(panel.FuelButtons()[1]->Tag, '2');
    // Third button: 1 + 2 * 150 = 301 from the left; the height of 60 less a pixel above and below
    // is 58.
    EXPECT_EQ(panel.FuelButtons()[2]->geometry(), QRect(301, 1, 150, 58));
    EXPECT_EQ(Styles(panel), (std::vector<Qt::BrushStyle>{Qt::BDiagPattern, Qt::SolidPattern, Qt::BDiagPattern}));
    EXPECT_EQ(panel.MenuButton()->Caption(), "Меню");

    QTest::mouseClick(panel.FuelButtons()[0], Qt::LeftButton);
    EXPECT_EQ(host.chosen, std::vector<int>{'1'});
    // No CheckState since the click: the touch itself must refresh the fills.
    EXPECT_EQ(Styles(panel), (std::vector<Qt::BrushStyle>{Qt::SolidPattern, Qt::BDiagPattern, Qt::BDiagPattern}));

    host.current = '3';  // the view changed its fuel itself
    panel.CheckState(true);
    EXPECT_EQ(Styles(panel), (std::vector<Qt::BrushStyle>{Qt::BDiagPattern, Qt::BDiagPattern, Qt::SolidPattern}));
    EXPECT_EQ(panel.MenuButton()->Caption(), "Скрыть Меню");

    // current is still '3', a key this list lacks.
    host.choices = {{"5 - Газ", '5'}};  // another view
    panel.CheckState(false);
    ASSERT_EQ(panel.FuelButtons().size(), 1u);
    EXPECT_EQ(panel.FuelButtons()[0]->Caption(), "5 - Газ");

    host.hasView = false;
    panel.CheckState(false);
    EXPECT_TRUE(panel.FuelButtons().empty()) << "no active view, no fuels";
    // The menu button outlives the fuels; 630 + 155 = 785 leaves 15 of the 800 pixels at its
    // right.
    EXPECT_EQ(panel.MenuButton()->geometry(), QRect(630, 1, 155, 58));
}

}  // namespace
}  // namespace station::ui
