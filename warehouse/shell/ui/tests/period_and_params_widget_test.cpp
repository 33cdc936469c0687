// The period prompter's and the check-box dialog's windows offscreen: the
// pages shown from a period and read back on "OK", a refusal that keeps the
// window open, the state images following clicks and long names read whole.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include "warehouse/shell/ui/check_box_param_form.h"
#include "warehouse/shell/ui/period_prompter_form.h"

namespace warehouse {
namespace {

// Drives two dialogs through real widget events and checks both what they show and what they give
// back. The period test builds its pages with StartPrompt, loads them into a window, then presses
// OK once on values that are refused and once on values that pass. The check-box tests hand the
// form a state object that clicks write into directly, so the state must outlive the form. Windows
// are shown and exposed before visibility or item rectangles are read, since both depend on a real
// layout.
TEST(PeriodPrompterForm, ShowsThePagesAndAcceptsOnlyWhatFinishPromptAccepts)
{
    rtl::TDateTime begin = rtl::EncodeDate(2024, 4, 1), end = rtl::EncodeDateTime(2024, 6, 30, 23, 59, 59, 999);
    // The day page's expected 10 May is neither end of the period; it comes from the last
    // argument, while the quarter's own bounds run to the last millisecond of 30 June.
    const TPeriodPages pages =
        StartPrompt("", begin, end, false, true, ptQuarter, rtl::EncodeDateTime(2024, 5, 10, 12, 0, 0, 0));
    TPeriodPrompter form;
    std::vector<std::string> errors;
    // The refusal text lands in the vector, where the test can count and compare it.
    form.ShowError = [&](const std::string& text) { errors.push_back(text); };
    form.Load(pages);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Выбор периода");
    EXPECT_EQ(form.height(), 180) << "with times";
    EXPECT_EQ(form.pgcPeriodType->currentIndex(), ptQuarter);
    EXPECT_EQ(form.quarterEdit->currentText(), "II Квартал");
    EXPECT_EQ(form.dayEdit->date(), QDate(2024, 5, 10));
    EXPECT_FALSE(form.timeSelPane->isVisible()) << "no times on the quarter page";
    // A tab whose rectangle reaches outside the tab bar would be clipped or need scrolling, so
    // each must lie wholly inside.
    for (int i = 0; i < form.pgcPeriodType->count(); ++i)
        EXPECT_TRUE(form.pgcPeriodType->tabBar()->rect().contains(form.pgcPeriodType->tabBar()->tabRect(i)))
            << "tab " << i << " is cut";

    form.pgcPeriodType->setCurrentIndex(ptInterval);
    EXPECT_TRUE(form.timeSelPane->isVisible());
    // Both dates are the same day, so only the times decide: 08:00 to 07:00 runs backwards and is
    // refused.
    form.intervalBegin->setDate(QDate(2024, 5, 10));
    form.intervalEnd->setDate(QDate(2024, 5, 10));
    form.startTime->setTime(QTime(8, 0));
    form.endTime->setTime(QTime(7, 0));
    QTest::mouseClick(form.okButton, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Начальное время должно быть меньше конечного времени");
    EXPECT_TRUE(form.isVisible()) << "the window stays open after the message";

    form.pgcPeriodType->setCurrentIndex(ptMonth);
    form.monYrEdit->setValue(2024);
    // The list counts from 0, so index 1 is February; 2024 is a leap year, hence an end on the
    // 29th at 23:59:59.999.
    form.monCombo->setCurrentIndex(1);
    QTest::mouseClick(form.okButton, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Answer().type, ptMonth);
    EXPECT_EQ(form.Answer().begin, rtl::EncodeDate(2024, 2, 1));
    EXPECT_EQ(form.Answer().end, rtl::EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));

    TPeriodPages only = pages;
    only.onlyThisType = true;
    only.withTime = false;
    TPeriodPrompter single;
    // This window is never shown: isTabVisible reads the tab's own flag, which does not depend on
    // the window being up.
    single.Load(only);
    EXPECT_EQ(single.height(), 160);
    EXPECT_TRUE(single.pgcPeriodType->isTabVisible(ptQuarter));
    EXPECT_FALSE(single.pgcPeriodType->isTabVisible(ptDay)) << "only the page of the type";
}

TEST(CheckBoxParamForm, StateImagesFollowTheClicks)
{
    // With the last member true the choices exclude each other, so a click on the third also
    // clears the first.
    TCheckBoxParamState state{"Параметры отчёта", "Что печатать", {"Итоги", "Подписи", "Штрихкоды"},
                              {true, false, false}, true};
    TCheckBoxParamForm form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Параметры отчёта");
    EXPECT_EQ(form.InfoLabel->text(), "Что печатать");
    QTreeWidgetItem* root = form.TreeView1->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Параметры");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(form.NodeStateImage(0), kStateOptionOn);

    // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
    // the tree widget itself.
    const QRect third = form.TreeView1->visualItemRect(root->child(2));
    QTest::mouseClick(form.TreeView1->viewport(), Qt::LeftButton, {}, QPoint(third.left() + 4, third.center().y()));
    // The caller's vector has already changed here, before OK is pressed.
    EXPECT_EQ(state.checked, (std::vector<bool>{false, false, true})) << "exactly the third checked";
    EXPECT_EQ(form.NodeStateImage(0), kStateOptionOff);
    EXPECT_EQ(form.NodeStateImage(2), kStateOptionOn);
    QTest::mouseClick(form.okButton, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(CheckBoxParamForm, LongParameterNamesAreReadWhole)
{
    TCheckBoxParamState state{"Параметры", "Выберите параметры для построения оборотно-сальдовой ведомости",
                              {"разбить товары по НДС", "выводить группу товаров на одной странице, не разрывая её",
                               "не показывать товары без движения с нулевыми остатками"},
                              {false, false, false}, false};
    TCheckBoxParamForm form(state);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTreeWidgetItem* root = form.TreeView1->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    // The viewport's width leaves out the frame and any scroll bar, so it is the room the text
    // really has.
    const int right = form.TreeView1->viewport()->width();
    for (int i = 0; i < root->childCount(); ++i) {
        const QRect row = form.TreeView1->visualItemRect(root->child(i));
        const int text = form.TreeView1->fontMetrics().horizontalAdvance(root->child(i)->text(0));
        // With a row starting at 40 and a text 300 wide, the end is taken as 40 + 16 + 300 = 356,
        // which must not pass the right edge.
        EXPECT_LE(row.left() + 16 + text, right) << root->child(i)->text(0).toStdString();
    }
}

}  // namespace
}  // namespace warehouse
