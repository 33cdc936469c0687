// The analyser's parameter dialog offscreen: with nothing stored every
// detector is ticked and the defaults are shown; unticking one and
// changing a value stores both after OK; a refused value writes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>

#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "station/evview/ev_windows.h"
#include "station/evview/event_analyser.h"
#include "station/evview/ui/analyser_params_form.h"

namespace {

using station::ui::TAnalyserParamConfigForm;

// Spelled out in full rather than taken from kAnalyserRegistryBase, so if the form starts storing
// elsewhere, the checks through Stored fail.
const char* const kKey = "\\Software\\Nirtek Systems\\FORECOURT\\EventAnalyser\\Config";

class AnalyserParamsForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name is part of the folder, so values stored by one test cannot turn
        // up in another that expects "(absent)".
        const std::string base = os::testing::FreshTestFolder(
            std::string("analyser_params_form_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        os::SetRegistryFolders(base + "/user", base + "/machine");
    }
    void TearDown() override { os::SetRegistryFolders("", ""); }

    // Reads the registry directly, past the form, to see what was really written. A missing key
    // and a missing value both give "(absent)", which keeps "never written" apart from a stored
    // "False".
    static std::string Stored(const std::string& name)
    {
        os::TRegistry reg;
        if (!reg.OpenKeyReadOnly(kKey) || !reg.ValueExists(name))
            return "(absent)";
        return reg.ReadString(name);
    }
};

TEST_F(AnalyserParamsForm, DefaultsThenUntickAndStore)
{
    int asked = 0;
    // The form is not handed this prompter but shows its period, so the dates are set before the
    // form is built.
    station::ev::TPeriodPrompter& prompter = station::ev::PeriodPrompter();
    ASSERT_TRUE(prompter.Accept(rtl::EncodeDate(2026, 12, 1), rtl::EncodeDate(2026, 12, 2), false));
    prompter.runDialog = [&](station::ev::TPeriodPrompter& p, const std::string& caption) {
        ++asked;
        EXPECT_EQ(caption, "");
        return p.Accept(rtl::EncodeDate(2026, 12, 3), rtl::EncodeDate(2026, 12, 4), false);
    };
    TAnalyserParamConfigForm form(station::ev::kAnalyserRegistryBase);
    EXPECT_EQ(form.PeriodLabel()->text().toStdString(), "01.12.2026 - 02.12.2026");
    EXPECT_EQ(form.windowTitle().toStdString(), "Конфигурирование параметров анализа событий на предмет НДП");
    QListWidget* list = form.DetectorList();
    ASSERT_EQ(list->count(), 16);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->checkState(), Qt::Checked) << list->item(i)->text().toStdString();
    QTableWidget* params = form.Parameters();
    ASSERT_EQ(params->rowCount(), 5);
    // Column 0 holds the captions and column 1 the values. Row 2, "5" by default, is the one
    // stored as MaxCountPaymentTypeChange.
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i)
        shown.push_back(params->item(i, 1)->text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"0:20:00", "3", "5", "0:30:00", "0:10:00"}));
    EXPECT_EQ(params->item(2, 0)->text().toStdString(), "Смена оплаты более чем (раз)");

    form.ClearAction()->trigger();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    // Ticks everything again, so that the detector unticked below is the only one off when the
    // form is applied.
    form.SelectAllAction()->trigger();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);

    form.ChoosePeriod();
    // The prompter outlives this test while the callback refers to the local counter, so the
    // callback is removed once it has been used.
    prompter.runDialog = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form.PeriodLabel()->text().toStdString(), "03.12.2026 - 04.12.2026");

    const auto pumpErrors = list->findItems("Ошибки ТРК", Qt::MatchExactly);
    ASSERT_EQ(pumpErrors.size(), 1);
    pumpErrors.front()->setCheckState(Qt::Unchecked);
    params->item(2, 1)->setText("7");
    // Edits stay in the widgets until Apply; nothing is written as they are made.
    EXPECT_EQ(Stored("TDetectPumpError"), "(absent)");
    form.Apply();
    EXPECT_EQ(Stored("TDetectPumpError"), "False");
    // Ticked detectors are written too, not just the unticked one.
    EXPECT_EQ(Stored("TDetectOverFlow"), "True");
    EXPECT_EQ(Stored("MaxCountPaymentTypeChange"), "7");
    const auto config = form.TakeConfigurator();
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(config->IsEnabled("TDetectPumpError"));

    // Opened again: what was stored.
    TAnalyserParamConfigForm again(station::ev::kAnalyserRegistryBase);
    EXPECT_EQ(again.DetectorList()->findItems("Ошибки ТРК", Qt::MatchExactly).front()->checkState(), Qt::Unchecked);
    // 7 instead of the default 5 shows that a new form starts from the stored values.
    EXPECT_EQ(again.Parameters()->item(2, 1)->text().toStdString(), "7");
}

TEST_F(AnalyserParamsForm, RefusedValueWritesNothing)
{
    TAnalyserParamConfigForm form(station::ev::kAnalyserRegistryBase);
    form.Parameters()->item(2, 1)->setText("101");
    EXPECT_THROW(form.Apply(), rtl::Exception);
    EXPECT_EQ(Stored("MaxCountPaymentTypeChange"), "(absent)");
    // The detector ticks were acceptable, yet they are not written either: one refused number must
    // not leave a half-stored configuration.
    EXPECT_EQ(Stored("TDetectPumpError"), "(absent)");
}

}  // namespace
