// The payment selector window offscreen: what each key does to the list,
// where it stands and how large it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "devices/pumps/product_state.h"

#include "station/pumppanel/ui/payment_selectors.h"

namespace {

using station::ui::ChooseDiscountRow;
using station::ui::SelectorClientSize;
using station::ui::TSelectorDialog;

TEST(PaymentSelectorWindow, KeysPickOrCancel)
{
    const std::vector<std::string> lines = {"1: Топливная", "2: Топливная ЛНР", "3: Банковская"};
    struct {
        const char* name;
        // Both preselect and chosen count lines from 0 while the digit keys count from 1, so key 2
        // gives a chosen of 1. A cancelled window gives -1.
        int preselect;
        std::vector<Qt::Key> keys;
        bool accepted;
        int chosen;
    } cases[] = {
        {"a digit picks its line", 0, {Qt::Key_2}, true, 1},
        {"Enter takes the preselected line", 2, {Qt::Key_Return}, true, 2},
        {"up from the first wraps to the last", 0, {Qt::Key_Up, Qt::Key_Asterisk}, true, 2},
        {"down from the last wraps to the first", 2, {Qt::Key_Down, Qt::Key_Enter}, true, 0},
        {"a digit past the list does nothing", 0, {Qt::Key_7, Qt::Key_Return}, true, 0},
        {"Escape cancels", 1, {Qt::Key_Escape}, false, -1},
        {"slash cancels", 1, {Qt::Key_Slash}, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSelectorDialog dialog("Тип оплаты", lines, c.preselect);
        // open() shows the dialog as modal but returns at once, unlike exec(), so the keys can be
        // sent from the same function.
        dialog.open();
        auto* list = dialog.findChild<QListWidget*>("Items");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 3);
        for (Qt::Key k : c.keys) QTest::keyClick(list, k);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.Chosen(), c.chosen);
    }
    // A click takes the line.
    TSelectorDialog dialog("Тип оплаты", lines, 0);
    // The list must be laid out before the line's rectangle is read. That rectangle is in viewport
    // coordinates, so the click goes to the viewport and not to the list.
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>("Items");
    const QRect third = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(dialog.Chosen(), 2);
}

TEST(PaymentSelectorWindow, StandsAtItsAnchor)
{
    QWidget window;
    window.setGeometry(100, 50, 300, 200);
    QWidget anchor(&window);
    anchor.setGeometry(20, 10, 80, 20);
    window.show();
    TSelectorDialog dialog("Тип оплаты", {"1: Наличные", "2: Банковская"}, 0);
    dialog.PlaceAt(anchor);
    // The anchor is a child, so its place on the screen is the window's plus its own: 100 + 20 and
    // 50 + 10, that is 120, 60.
    EXPECT_EQ(dialog.pos(), anchor.mapToGlobal(QPoint(0, 0)));
}

// The cases fix a width of the widest line plus 16 and a height of (line height + 2) for each line
// plus 16, cut to the work area. Three lines of 14 give 3 * 16 + 16 = 64. With a height of 18, 49
// lines give exactly 996, and 60 lines would need 1216 and stay at 996.
TEST(PaymentSelectorWindow, SizeRule)
{
    const struct {
        const char* name;
        int widest, lineHeight, count, workArea;
        QSize size;
    } cases[] = {
        {"one line", 100, 14, 1, 1000, {116, 32}},
        {"three lines", 150, 14, 3, 1000, {166, 64}},
        {"just fits the work area", 80, 18, 49, 996, {96, 996}},
        {"longer than the work area: as high as it", 80, 18, 60, 996, {96, 996}},
    };
    for (const auto& c : cases) EXPECT_EQ(SelectorClientSize(c.widest, c.lineHeight, c.count, c.workArea), c.size) << c.name;
}

TEST(PaymentSelectorWindow, SizedToItsLines)
{
    const std::vector<std::string> lines = {"1: Наличные", "2: Банковская карта Visa", "3: Талон"};
    TSelectorDialog dialog("Тип оплаты", lines, 0);
    auto* list = dialog.findChild<QListWidget*>("Items");
    ASSERT_NE(list, nullptr);
    // Measured with the list's own font, since the window's width follows from it. lines[1] is the
    // longest of the three.
    const QFontMetrics fm(list->font());
    const int widest = fm.horizontalAdvance(QString::fromStdString(lines[1]));
    const int workArea = QApplication::primaryScreen()->availableGeometry().height();
    EXPECT_EQ(dialog.size(), SelectorClientSize(widest, fm.height(), 3, workArea));
    dialog.show();
    // Checked after show(), when the list has been laid out.
    EXPECT_EQ(list->geometry(), dialog.rect()) << "the list fills the window";

    std::vector<std::string> many;
    for (int i = 0; i < 400; ++i) many.push_back("Талон " + std::to_string(i));
    TSelectorDialog tall("Тип оплаты", many, 0);
    EXPECT_EQ(tall.height(), workArea) << "never higher than the work area";
}

// The discount choice picks by the discount's group: with the row without a
// discount first, "1" used to take that row and every other digit the row
// one group too low.
TEST(PaymentSelectorWindow, DiscountDigitsPickByGroup)
{
    // The groups are 1, 2 and 5, with a gap, so a group's digit and its row differ. With the row
    // without a discount in front, group 5 is row 3; without it, row 2.
    const std::vector<pumps::TPaymentPrice> discounts = {{1, 2, 50000}, {2, 2, 30000}, {5, 1, 20000}};
    struct {
        const char* name;
        bool offerNone;
        // The keys have to end with the window closed, because the call waits for it. Digit 3
        // matches no group and leaves it open, so Escape follows.
        std::vector<Qt::Key> keys;
        int chosen;
    } cases[] = {
        {"1 takes group 1 after the row without a discount", true, {Qt::Key_1}, 1},
        {"2 takes group 2", true, {Qt::Key_2}, 2},
        {"5 takes group 5, the fourth row", true, {Qt::Key_5}, 3},
        {"a group that is not there picks nothing", true, {Qt::Key_3, Qt::Key_Escape}, -1},
        {"the row without a discount only by the arrows", true, {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, 0},
        {"without that row 1 still takes group 1", false, {Qt::Key_1}, 0},
        {"without that row 5 takes group 5", false, {Qt::Key_5}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pumppanel::TDiscountChoice choice = pumppanel::DiscountChoiceRows(discounts, 1, 0, c.offerNone);
        bool pressed = false;
        // ChooseDiscountRow blocks, so the keys are sent from a timer that fires in its event
        // loop.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* list = modal ? modal->findChild<QListWidget*>("Items") : nullptr;
            if (!list) {
                // Without the expected list the modal window is closed, so the waiting call can
                // return and the test fails instead of hanging.
                if (modal) modal->close();
                return;
            }
            pressed = true;
            for (Qt::Key k : c.keys) QTest::keyClick(list, k);
        });
        EXPECT_EQ(ChooseDiscountRow("Выбор скидки", choice, nullptr), c.chosen);
        // Guards against a choice that returned the expected row without any window being shown.
        EXPECT_TRUE(pressed) << "the choice was a modal selector";
    }
}

}  // namespace
