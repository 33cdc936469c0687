// The reservation editor, the reservations journal and the cashless
// expenditure window shown offscreen over their logic: what they show and
// that their buttons and cells reach it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/base/tests/noted_dialogs.h"
#include "core/ui/tests/cell_typing.h"
#include "data/report/report_templates.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/tests/reserving_fixture.h"
#include "warehouse/editors/ui/cashless_form.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/reservation_forms.h"
#include "warehouse/editors/ui/reserve_cashless_entries.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/menu_entries.h"

namespace warehouse::editors {
namespace {

using testing::kReservingNow;
using testing::TFakePrompts;
using testing::TFakeSlices;
using core::ui::testing::TypeIntoCell;

// The literals hold Cyrillic text in UTF-8, so they are decoded explicitly; comparing a widget's
// text with U("...") then does not depend on any locale setting.
QString U(const char* s) { return QString::fromUtf8(s); }

// The base fixture brings the stored wares, clients and stock. The prompts live in the fixture
// because the windows are locals of the test bodies: they are destroyed first, and what they said
// can still be read after they close.
class ReserveCashlessWindows : public testing::ReservingTest {
protected:
    // The clock is fixed, so a stored reservation carries the same moment on any run. The clients
    // given here are what the window's client box lists.
    TReservationEnv ReservationEnv()
    {
        TReservationEnv env;
        env.now = [] { return kReservingNow; };
        env.clients = Clients();
        return env;
    }
    // VAT is switched on at 20%, and a typed price includes it: 120 splits into 100 and 20 of tax.
    // The sums expected in the tests below rest on this rate.
    TCashlessEnv CashlessEnv()
    {
        TCashlessEnv env;
        env.now = [] { return kReservingNow; };
        env.buyers = Clients();
        env.ownFirm = OwnFirm();
        env.vatUsage = env.useNDS = true;
        env.defNDS = 20;
        return env;
    }
    TFakePrompts prompts;
    TFakeSlices slices;
};

TEST_F(ReserveCashlessWindows, TheReservationWindowTakesAWareAndSavesIt)
{
    TReservingWaresForm form(prompts, ReservationEnv());
    // The callback answers in place of the ware picker and has to be set before a key or button
    // asks for a ware.
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    EXPECT_EQ(form.windowTitle(), U("Резервирование товара [создание]"));
    // Titles are measured in the header's own font, as it may differ from the font of the cells.
    for (int c = 0; c < form.grid->columnCount(); ++c) {
        const QString title = form.grid->horizontalHeaderItem(c)->text();
        EXPECT_GE(form.grid->columnWidth(c), form.grid->horizontalHeader()->fontMetrics().horizontalAdvance(title))
            << title.toStdString() << " is cut";
    }
    // A child widget counts as visible only once its window is shown, so visibility is checked
    // after show().
    EXPECT_FALSE(form.cashlessButton->isVisible());
    EXPECT_TRUE(form.billButton->isVisible());
    ASSERT_EQ(form.clientBox->count(), 2);
    form.clientBox->setCurrentIndex(0);
    EXPECT_EQ(form.Editor().clientCode, 5);
    // Space in the grid appends through the picker.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // sendEvent() delivers at once and does not take ownership, so the event may live on the stack
    // and the new row can be counted on the next line.
    QApplication::sendEvent(form.grid, &space);
    ASSERT_EQ(form.grid->rowCount(), 1);
    EXPECT_EQ(form.grid->item(0, 2)->text(), U("Товар 101"));
    // The flags need their own check: setText() below changes an item whether or not a user could
    // edit it.
    EXPECT_TRUE(form.grid->item(0, 4)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(form.grid->item(0, 5)->flags() & Qt::ItemIsEditable);
    form.grid->item(0, 4)->setText("12");  // more than the 10 in stock
    EXPECT_TRUE(prompts.Shown("error: Невозможно зарезервировать 12"));
    EXPECT_EQ(form.grid->item(0, 4)->text(), U("0"));
    // The comma is taken as the decimal separator, so "2,5" reaches the line as 2.5. The refused
    // 12 has left nothing behind that blocks this second value.
    form.grid->item(0, 4)->setText("2,5");
    EXPECT_DOUBLE_EQ(*form.Editor().Lines()[0].quantity, 2.5);
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    // The database holds 2.5, which shows that the corrected quantity was stored and not the
    // refused 12.
    EXPECT_DOUBLE_EQ(Num("select sum(WareQuantity) from ReservingWaresDetails"), 2.5);
}

TEST_F(ReserveCashlessWindows, TheJournalListsAndOpensReservations)
{
    const int code = StoredReservation(5, {{101, 2}});
    TReservingWaresJournalFrm form(prompts, Clients());
    std::vector<std::pair<int, bool>> opened;
    // The calls are noted instead of opening a window. The flag is what tells the two buttons
    // apart: viewing passes true, editing passes false, both with the code of the current row.
    form.openReservation = [&opened](std::int32_t c, bool readOnly) { opened.emplace_back(c, readOnly); };
    form.show();
    EXPECT_EQ(form.windowTitle(), U("Журнал резервирования товаров"));
    for (int c = 0; c < form.grid->columnCount(); ++c) {
        const QString title = form.grid->horizontalHeaderItem(c)->text();
        EXPECT_GE(form.grid->columnWidth(c), form.grid->horizontalHeader()->fontMetrics().horizontalAdvance(title))
            << title.toStdString() << " is cut";
    }
    ASSERT_EQ(form.grid->rowCount(), 1);
    EXPECT_EQ(form.grid->item(0, 2)->text(), U("Альфа"));
    EXPECT_GE(form.grid->columnWidth(0), form.grid->fontMetrics().horizontalAdvance(form.grid->item(0, 0)->text()))
        << "the date on one line";
    EXPECT_EQ(form.grid->item(0, 3)->text(), U("60,00"));
    EXPECT_EQ(form.grid->item(0, 4)->text(), U("100,00"));
    form.viewButton->click();
    form.editButton->click();
    // The extra parentheses keep the commas of the braced list from being read as separate macro
    // arguments.
    EXPECT_EQ(opened, (std::vector<std::pair<int, bool>>{{code, true}, {code, false}}));
    form.deleteButton->click();
    EXPECT_EQ(form.grid->rowCount(), 0);
    EXPECT_EQ(Int("select count(*) from ReservingWares"), 0);
}

TEST_F(ReserveCashlessWindows, TheCashlessWindowShowsItsSumsAndSaves)
{
    TCashlessExpenditureForm form(prompts, CashlessEnv());
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    EXPECT_EQ(form.windowTitle(), U("Безналичный расход товара [создание]"));
    EXPECT_EQ(form.vatText->text(), U("20%"));
    EXPECT_FALSE(form.billButton->isVisible());
    form.clientBox->setCurrentIndex(0);
    // Plus appends a ware through the picker, as Space does in the reservation window.
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+");
    QApplication::sendEvent(form.grid, &plus);
    ASSERT_EQ(form.grid->rowCount(), 2);  // the line and the footer
    form.grid->item(0, 6)->setText("2");
    form.grid->item(0, 7)->setText("120");
    // Worked from 2 pieces at 120 with 20% VAT inside: 120 / 1.2 = 100, so 200 without tax, 40 of
    // tax and 240 in total. With one line the footer repeats the 240.
    EXPECT_EQ(form.grid->item(0, 8)->text(), U("200"));
    EXPECT_EQ(form.grid->item(0, 9)->text(), U("40"));
    EXPECT_EQ(form.grid->item(0, 10)->text(), U("240"));
    EXPECT_EQ(form.grid->item(1, 10)->text(), U("240"));
    std::unique_ptr<report::TPreparedReport> shown;
    // The layouts are registered before the one for the requested print is resolved, so the test
    // does not rely on another test having done it.
    form.reportTemplate = [](TCashlessPrint print) {
        RegisterCashlessReportLayouts();
        return report::ResolveTemplate({}, CashlessPrintLayout(print)).tmpl;
    };
    // The report is moved out to the test, which keeps it alive after Print() returns so that its
    // text can be searched.
    form.showReport = [&shown](std::unique_ptr<report::TPreparedReport> p) { shown = std::move(p); };
    form.Print(TCashlessPrint::Torg12);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->FindText("ТОВАРНАЯ НАКЛАДНАЯ", false).empty());
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    // The 10 in stock less the 2 sold.
    EXPECT_DOUBLE_EQ(Stock(101), 8);
}

TEST_F(ReserveCashlessWindows, BillOnlyModeShowsOnlyTheBill)
{
    // The line comes without a price, as one handed over from a reservation; the price is typed
    // into the window further down.
    std::vector<TReservationLine> lines(1);
    lines[0].wareCode = 101;
    lines[0].quantity = 2;
    TCashlessExpenditureForm form(prompts, CashlessEnv());
    form.Editor().BillOnly(5, lines);
    form.Refresh();
    form.show();
    EXPECT_TRUE(form.billButton->isVisible());
    // With "Ок" hidden, the bill button both prints and closes the window as accepted, which is
    // checked after its click.
    EXPECT_FALSE(form.okButton->isVisible());
    EXPECT_FALSE(form.documentsButton->isVisible());
    EXPECT_FALSE(form.waresButton->isVisible());
    // The client and the quantity were passed in and stay fixed here, while the price in column 7
    // still reaches the logic.
    EXPECT_FALSE(form.clientBox->isEnabled());
    EXPECT_FALSE(form.grid->item(0, 6)->flags() & Qt::ItemIsEditable);
    form.grid->item(0, 7)->setText("50");
    std::unique_ptr<report::TPreparedReport> shown;
    form.reportTemplate = [](TCashlessPrint print) {
        RegisterCashlessReportLayouts();
        return report::ResolveTemplate({}, CashlessPrintLayout(print)).tmpl;
    };
    form.showReport = [&shown](std::unique_ptr<report::TPreparedReport> p) { shown = std::move(p); };
    form.billButton->click();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->FindText("СЧЕТ №", false).empty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
    // The window ended as accepted, yet no expenditure was stored: a bill alone moves no goods.
    EXPECT_EQ(Int("select count(*) from WareCashlessExpenditure"), 0);
}

// A number no money field holds, typed into a cell, is refused with its one
// box and the cell keeps its value; the next number typed there is taken.
TEST_F(ReserveCashlessWindows, ACellTakesANumberAfterARefusedOne)
{
    // Two channels are watched: the box for a number out of range is noted here, while the
    // editors' own messages go to prompts, which must stay empty.
    core::testing::TNotedDialogs boxes;
    TReservingWaresForm reservation(prompts, ReservationEnv());
    reservation.pickWare = [] { return 101; };
    reservation.Editor().NewDocument();
    reservation.Refresh();
    reservation.show();
    reservation.clientBox->setCurrentIndex(0);
    reservation.addButton->click();
    ASSERT_EQ(reservation.grid->rowCount(), 1);
    TCashlessExpenditureForm cashless(prompts, CashlessEnv());
    cashless.pickWare = [] { return 101; };
    cashless.Editor().NewDocument();
    cashless.Refresh();
    cashless.show();
    cashless.clientBox->setCurrentIndex(0);
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, "+");
    QApplication::sendEvent(cashless.grid, &plus);
    ASSERT_EQ(cashless.grid->rowCount(), 2);
    // The steps run in order on two open windows, a refused number followed by a good one in the
    // same cell. For a refused step the cell is compared with its text before typing, not with the
    // shown field.
    const struct {
        const char* name;
        QTableWidget* grid;
        int column;
        const char* typed;
        bool refused;
        const char* shown;
    } steps[] = {
        {"reservation: too large", reservation.grid, 4, "99999999999999999", true, "0"},
        {"reservation: then a quantity", reservation.grid, 4, "3", false, "3"},
        {"cashless: too large a quantity", cashless.grid, 6, "99999999999999999", true, ""},
        {"cashless: then a quantity", cashless.grid, 6, "2", false, "2"},
        {"cashless: too small a price", cashless.grid, 7, "-1e300", true, ""},
        {"cashless: then a price", cashless.grid, 7, "120", false, "120,00"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        boxes.shown.clear();
        prompts.shown.clear();
        // Taken before typing, since this is the text a refused number must leave in place.
        const QString before = s.grid->item(0, s.column)->text();
        TypeIntoCell(*s.grid, 0, s.column, QString::fromUtf8(s.typed));
        EXPECT_EQ(boxes.shown.size(), s.refused ? 1u : 0u) << ::testing::PrintToString(boxes.shown);
        if (s.refused) {
            // Tab moved on after the commit: the correction still goes
            // into the refused cell.
            QApplication::processEvents();
            EXPECT_EQ(s.grid->currentColumn(), s.column);
            EXPECT_EQ(s.grid->window()->focusWidget(), s.grid) << "the keys go to the grid";
        }
        EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
        EXPECT_EQ(s.grid->item(0, s.column)->text(), s.refused ? before : U(s.shown));
    }
    EXPECT_DOUBLE_EQ(*reservation.Editor().Lines()[0].quantity, 3);
    // 2 pieces at 120 with 20% VAT inside give 2 × 100 = 200, so the numbers accepted after the
    // refusals went into the sums.
    EXPECT_EQ(cashless.grid->item(0, 8)->text(), U("200"));
}

// Registration changes state shared by the whole process, so the test unregisters at its end and
// checks that the entries are gone.
TEST(ReserveCashlessEntries, TheRoomRegistersTheItemsTheJournalAndKindEleven)
{
    TProgramMenuContext context;
    RegisterEditorsEntries(context);
    for (const TMenuItemId id : {TMenuItemId::Reserving, TMenuItemId::JournalReserving, TMenuItemId::CashlessExpenditure})
        EXPECT_TRUE(MenuEntryAvailable(id)) << static_cast<int>(id);
    EXPECT_TRUE(HasDocumentViewer(11));
    EXPECT_TRUE(HasDocumentEditor(11));
    EXPECT_TRUE(HasJournalDeleter(11));
    EXPECT_FALSE(HasDocumentViewer(15)) << "reservations have their own journal";
    // Without the data module: no clients, the options' defaults.
    EXPECT_TRUE(ProgramReservationEnv(context).clients.empty());
    EXPECT_TRUE(ProgramCashlessEnv(context).ownFirm.empty());
    UnregisterEditorsEntries();
    for (const TMenuItemId id : {TMenuItemId::Reserving, TMenuItemId::JournalReserving, TMenuItemId::CashlessExpenditure})
        EXPECT_FALSE(MenuEntryAvailable(id)) << static_cast<int>(id);
    EXPECT_FALSE(HasDocumentViewer(11));
    EXPECT_FALSE(HasJournalDeleter(11));
}

}  // namespace
}  // namespace warehouse::editors
