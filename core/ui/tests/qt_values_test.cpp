// Moments shown in Qt's date editors and read back, numbers typed into
// grid cells, and the keys a widget's filter takes first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <vector>

#include "core/ui/qt_values.h"

#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/tests/noted_dialogs.h"
#include "core/ui/qt_dialog_service.h"
#include "core/ui/tests/cell_typing.h"
#include "platform/ui/message_dialog.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace core::ui {
namespace {

TEST(QtValues, AMomentShownAndReadBackIsTheSameMoment)
{
    struct TCase {
        rtl::TDateTime moment;
        QDateTime shown;
    };
    const TCase cases[] = {
        {rtl::EncodeDateTime(2026, 12, 30, 3, 4, 5, 678), QDateTime(QDate(2026, 12, 30), QTime(3, 4, 5, 678), QTimeZone::utc())},
        {rtl::EncodeDateTime(1970, 1, 1, 0, 0, 0, 0), QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {rtl::EncodeDateTime(1899, 12, 30, 12, 0, 0, 0), QDateTime(QDate(1899, 12, 30), QTime(12, 0), QTimeZone::utc())},
        {rtl::EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), QTimeZone::utc())},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ToQDateTime(c.moment), c.shown) << c.shown.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(ToQDateTime(FromQDateTime(c.shown)), c.shown) << c.shown.toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST(QtValues, TypedNumbersTakeACommaOrAPoint)
{
    struct TCase {
        const char* text;
        std::optional<double> value;
    };
    const TCase cases[] = {
        {"12", 12.0}, {" 1,5 ", 1.5}, {"-0.25", -0.25}, {"", std::nullopt}, {"   ", std::nullopt},
        {"1,2,3", std::nullopt}, {"abc", std::nullopt}, {"5кг", std::nullopt},
    };
    for (const TCase& c : cases) EXPECT_EQ(TypedNumber(QString::fromUtf8(c.text)), c.value) << c.text;
}

// A number no money field holds is refused where it was typed: its box,
// then the silent abort, which the cells' handlers and the top level drop.
TEST(QtValues, ATypedNumberOutsideTheCurrencyRangeIsRefused)
{
    core::testing::TNotedDialogs boxes;
    struct TCase {
        const char* text;
        bool refused;
    };
    const TCase cases[] = {
        {"99999999999999999", true},  {"-99999999999999999", true}, {"1e300", true},
        {"922337203685477", false},   {"-922337203685477,5", false}, {"0,0001", false},
    };
    const std::vector<std::string> refusal{rtl::Format("Ошибка: %s.", {core::utils::kTypedNumberOutOfRange})};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        boxes.shown.clear();
        if (c.refused) {
            EXPECT_THROW(TypedNumber(QString::fromUtf8(c.text)), rtl::EAbort);
            EXPECT_EQ(boxes.shown, refusal);
            // The handlers' form: refused without a throw, the value kept.
            std::optional<double> kept = 5.0;
            EXPECT_FALSE(TakeTypedNumber(QString::fromUtf8(c.text), kept));
            EXPECT_EQ(kept, 5.0);
            EXPECT_EQ(boxes.shown.size(), 2u);
        } else {
            EXPECT_TRUE(TypedNumber(QString::fromUtf8(c.text)).has_value());
            EXPECT_TRUE(boxes.shown.empty());
            std::optional<double> taken;
            EXPECT_TRUE(TakeTypedNumber(QString::fromUtf8(c.text), taken));
            EXPECT_EQ(taken, TypedNumber(QString::fromUtf8(c.text)));
        }
    }
}

TEST(QtValues, AGridCellIsEditableOnlyWhenAsked)
{
    QTableWidget grid(1, 2);
    SetGridCell(&grid, 0, 0, "a", true);
    SetGridCell(&grid, 0, 1, "b", false);
    EXPECT_EQ(grid.item(0, 0)->text(), "a");
    EXPECT_TRUE(grid.item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.item(0, 1)->flags() & Qt::ItemIsEditable);
}

TEST(QtValues, KeysPressedInAWidgetReachTheFunctionFirst)
{
    QLineEdit edit;
    std::vector<int> seen;
    FilterKeyPresses(&edit, [&seen](int key) {
        seen.push_back(key);
        return key == Qt::Key_Space;  // taken: the edit never sees it
    });
    QTest::keyClick(&edit, Qt::Key_A);
    QTest::keyClick(&edit, Qt::Key_Space);
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(seen, (std::vector<int>{Qt::Key_A, Qt::Key_Space, Qt::Key_B}));
    EXPECT_EQ(edit.text(), "ab");
}

// A cell's change handler that refuses what was typed with a modal box
// and hands the cell back: the next keys the user types go into the
// refused cell, whether the grid opens a cell's editor on a change of the
// current cell or on a key, and although Tab moved on after the commit.
// (Focused after the grid had opened the editor, the grid closed it again
// and took no key any more.)
TEST(QtValues, AfterARefusalTheKeysGoIntoTheRefusedCell)
{
    const struct {
        const char* name;
        QAbstractItemView::EditTriggers triggers;
    } grids[] = {
        {"edits on a key", QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed},
        {"edits on every trigger", QAbstractItemView::AllEditTriggers},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.name);
        QTableWidget grid(1, 3);
        grid.setEditTriggers(g.triggers);
        for (int c = 0; c < 3; ++c)
            grid.setItem(0, c, new QTableWidgetItem(QString::number(c)));
        int refusals = 0;
        QObject::connect(&grid, &QTableWidget::cellChanged, [&](int row, int column) {
            std::optional<double> typed;
            if (TakeTypedNumber(grid.item(row, column)->text(), typed))
                return;
            ++refusals;
            // The handler fills the grid again, as the windows do.
            const QSignalBlocker quiet(grid);
            grid.setItem(row, column, new QTableWidgetItem("1"));
            ReturnToCell(grid, row, column);
        });
        grid.show();
        QApplication::setActiveWindow(&grid);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        QtDialogService windows;
        core::IDialogService* previous = core::SetDialogService(&windows);
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (::ui::TMessageForm* box = ::ui::FindMessageForm(); box && box->isVisible())
                QTest::keyClick(box, Qt::Key_Return);
        });
        answer.start(20);
        testing::TypeIntoCell(grid, 0, 1, "1e300");
        answer.stop();
        core::SetDialogService(previous);
        // The cell is handed back before the window is active again, as
        // when a window manager gives it back after the box.
        QApplication::processEvents();
        QApplication::setActiveWindow(&grid);
        QApplication::processEvents();
        EXPECT_EQ(refusals, 1);
        EXPECT_EQ(grid.currentColumn(), 1);
        QWidget* keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr);
        QTest::keyClicks(keys, "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(grid.item(0, 1)->text(), QString("7"));
        EXPECT_EQ(grid.item(0, 2)->text(), QString("2"));
    }
}

}  // namespace
}  // namespace core::ui
