// The event windows offscreen: the viewer, the current shift's events and
// the filter dialog show what their logic holds and pass the operator's
// choices back to it.
#include <gtest/gtest.h>

#include <QMenuBar>

#include <QHeaderView>
#include <algorithm>
#include <QScreen>
#include <QGuiApplication>
#include <QCoreApplication>

#include <QAction>
#include <QMenu>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QAbstractItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QApplication>
#include <fstream>

#include "data/events/event_enumeration.h"
#include "data/events/event_values.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "station/evview/record_printer.h"
#include "station/evview/tests/journal_fixture.h"
#include "station/evview/ev_windows.h"
#include "station/evview/ui/event_viewer_forms.h"
#include "station/evview/ev_windows.h"
#include "station/evview/ui/ev_report_windows.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace event_viewer_forms_test {

using station::ev::testing::At;
using station::ev::testing::TJournalBuilder;

// No expectation in these tests names the price, so changing it moves none of the expected texts.
const rtl::Currency kFormPrice = rtl::Currency::FromDouble(50);

// QTableWidget::item returns null for a cell that was never given an item, so this overload needs
// every row of the column filled. Rows come out in the order shown.
std::vector<std::string> Column(QTableWidget* grid, int column)
{
    std::vector<std::string> out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out.push_back(grid->item(r, column)->text().toStdString());
    return out;
}

// For a view over a model there are no items to ask, so the text comes from the model's display
// data; a cell without data gives an empty string here instead of a null pointer.
std::vector<std::string> Column(QTableView* grid, int column)
{
    std::vector<std::string> out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out.push_back(grid->model()->index(r, column).data().toString().toStdString());
    return out;
}

// Moving the current index raises the same change signals as the operator's click on a row. The
// row must exist: an invalid index would clear the current row instead.
void ChooseRow(QTableView* grid, int row) { grid->setCurrentIndex(grid->model()->index(row, 0)); }

// A period chosen in the program's period dialog with notice (the report
// commands ask so) reaches the viewer that is shown: its shift list and its
// caption follow the new period.
TEST(EvViewerForm, APeriodChosenWithNoticeIsTakenByTheShownViewer)
{
    const std::string folder = os::testing::FreshTestFolder("viewer_period");
    TJournalBuilder journal;
    journal.Shift(1, At(1, 8), At(1, 20), [](TJournalBuilder& j) { j.Output(At(1, 9), 1, 1, 92, 10000, kFormPrice); });
    journal.Shift(2, At(2, 8), At(2, 20), [](TJournalBuilder& j) { j.Output(At(2, 9), 3, 1, 92, 5000, kFormPrice); });
    journal.Shift(3, At(5, 8), At(5, 20), [](TJournalBuilder& j) { j.Output(At(5, 9), 1, 1, 92, 2000, kFormPrice); });
    // The stream is a temporary, closed at the end of this statement, so the journal is complete
    // on disk before the logic reads it by path.
    std::ofstream(folder + "/events.rud", std::ios::binary) << journal.Stream().Data();
    station::ev::testing::TStationDb st;
    station::ev::TDsRecordPrinter printer;
    station::ev::TEventFilterLogic filter({}, {});
    station::ev::TEvViewerHost host;
    host.journal.db = &st.Db();
    host.journal.journalPath = folder + "/events.rud";
    host.journal.statePath = folder + "/evstat.dat";
    host.printer = &printer;
    station::ev::TEvViewerLogic logic(host, filter);
    // Of the shifts on 1, 2 and 5 December only the first falls in this period, so the later
    // change of period must both drop a row and add two.
    ASSERT_TRUE(logic.LoadRelays(At(1, 0), At(1, 23), "01.12.26"));
    station::ui::TEvViewerForm form(logic, {});
    form.show();
    ASSERT_EQ(Column(form.RelayGrid(), 0), (std::vector<std::string>{"01.12.26 08:00"}));

    // The program's reports module and its period dialog, answered as the
    // operator would.
    station::ui::testing::DemoStation demo("viewer_period_station");
    station::ui::TEvReportsInstalled installed(demo.Open(), nullptr);
    bool answered = false;
    // Execute does not return until the dialog is answered, so the answer is queued beforehand:
    // the zero timer fires inside the dialog's own event loop. Queued after the call, it would
    // never be reached.
    QTimer::singleShot(0, [&] {
        // The viewer is a top-level window too, so the dialog is picked out by its type and by
        // being visible.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<station::ui::TEvPeriodDialog*>(w); d && d->isVisible()) {
                // From 2 December 00:00 to 6 December 00:00: the shifts opened on the 2nd and the
                // 5th at 08:00 fall inside, the one of the 1st does not.
                d->BeginEdit()->setDateTime(QDateTime(QDate(2026, 12, 2), QTime(0, 0)));
                d->EndEdit()->setDateTime(QDateTime(QDate(2026, 12, 6), QTime(0, 0)));
                // Set only when a dialog was found, so the test can tell a real answer from an
                // Execute that returned true without asking.
                answered = true;
                d->OkButton()->click();
            }
    });
    station::ev::TPeriodPrompter& prompter = station::ev::PeriodPrompter();
    ASSERT_TRUE(prompter.Execute("", true, false));
    ASSERT_TRUE(answered);
    // The test calls neither LoadRelays nor Refresh after the dialog, so the new rows can only
    // have come through the prompter's notice.
    EXPECT_EQ(Column(form.RelayGrid(), 0), (std::vector<std::string>{"02.12.26 08:00", "05.12.26 08:00"}));
    EXPECT_EQ(form.windowTitle().toStdString(), "Просмотр событий [" + prompter.PeriodStr() + "]");
    form.hide();
}

// One form is led through a chain of steps, each starting from the state the last one left: the
// first shift's events, a chosen row, the second shift, the quick filter, the report menus and at
// last a new period. A step moved or removed changes what the later ones expect.
TEST(EvViewerForm, ShowsShiftsEventsAndDescriptions)
{
    const std::string folder = os::testing::FreshTestFolder("viewer_form");
    TJournalBuilder journal;
    journal.Shift(1, At(1, 8), At(1, 20), [](TJournalBuilder& j) { j.Output(At(1, 9), 1, 1, 92, 10000, kFormPrice); });
    journal.Shift(2, At(2, 8), At(2, 20), [](TJournalBuilder& j) { j.Output(At(2, 9), 3, 1, 92, 5000, kFormPrice); });
    std::ofstream(folder + "/events.rud", std::ios::binary) << journal.Stream().Data();
    station::ev::testing::TStationDb st;
    station::ev::TDsRecordPrinter printer;
    station::ev::TEventFilterLogic filter({}, {});
    station::ev::TEvViewerHost host;
    host.journal.db = &st.Db();
    host.journal.journalPath = folder + "/events.rud";
    host.journal.statePath = folder + "/evstat.dat";
    host.printer = &printer;
    station::ev::TEvViewerLogic logic(host, filter);
    // The third argument is the period's text as the caption shows it, in brackets; the two times
    // alone choose the shifts.
    ASSERT_TRUE(logic.LoadRelays(At(1, 0), At(2, 23), "01.12.26 - 02.12.26"));
    std::vector<std::string> reports;
    // The hook writes into a vector declared before the form, so it is still there as long as the
    // form can call it.
    station::ui::TEvViewerForm form(logic, [&](const std::string& item) { reports.push_back(item); });

    EXPECT_EQ(form.windowTitle().toStdString(), "Просмотр событий [01.12.26 - 02.12.26]");
    EXPECT_EQ(Column(form.RelayGrid(), 0), (std::vector<std::string>{"01.12.26 08:00", "02.12.26 08:00"}));
    // Three records make up the first shift: its opening, the one fuelling and its closing.
    EXPECT_EQ(Column(form.EventGrid(), 0), (std::vector<std::string>{"1", "2", "3"}));
    // Every column as the table's rows give it.
    {
        // This is the logic's own table, not a copy: the loop moves its cursor and ends at Eof.
        // The grid's cells are read by row number, so row has to advance in step with Next.
        data::TMemTable& t = logic.Events();
        int row = 0;
        for (t.First(); !t.Eof(); t.Next(), ++row) {
            const auto cell = [&](int column) {
                return form.EventGrid()->model()->index(row, column).data().toString().toStdString();
            };
            EXPECT_EQ(cell(1), rtl::FormatDateTime("dd/mm/yy hh:nn:ss", t.FieldByName("Time").AsDateTime()));
            EXPECT_EQ(cell(2), data::ObjTypeName(t.FieldByName("ObjType").AsInteger()));
            EXPECT_EQ(cell(3), station::ev::RecTypeText(t.FieldByName("RecType").AsInteger()));
            db::TField& dose = t.FieldByName("DozeInfo");
            // A record without a dose must leave the cell empty, not show 0; a dose loses its
            // trailing zeros, so 10.00 reads "10".
            EXPECT_EQ(cell(4), dose.IsNull() ? std::string() : rtl::FormatFloat("0.##", dose.AsFloat()));
        }
        // Without this count the loop would also pass on an empty table, having compared nothing.
        EXPECT_EQ(row, 3);
        // Index 1 is the fuelling, after the shift's opening. The journal was given 10000 and the
        // grid shows 10, so the dose is shown in thousands of the journal's unit.
        EXPECT_EQ(Column(form.EventGrid(), 4)[1], "10") << "the fuelling's dose";
    }
    EXPECT_EQ(form.QuickFilter()->count(), 6);
    // The second row chosen: its description shows.
    ChooseRow(form.EventGrid(), 1);
    // Rows count from 0 and record numbers from 1, so row 1 holds record 2.
    EXPECT_EQ(logic.CurrentRecId(), 2);
    std::string expected = logic.Description();
    std::erase(expected, '\r');  // the memo keeps lines by LF
    EXPECT_EQ(form.DescriptionMemo()->toPlainText().toStdString(), expected);
    // The comparison above would also hold for two empty texts; this rules that out.
    EXPECT_FALSE(form.DescriptionMemo()->toPlainText().isEmpty());
    // The other shift.
    logic.SelectRelay(1);
    // The shift was switched in the logic, not by a click in the grid, so the form is told to take
    // over the new state.
    form.Refresh();
    EXPECT_EQ(form.RelayGrid()->currentRow(), 1);
    EXPECT_EQ(form.EventGrid()->model()->rowCount(), 3);
    // The quick filter through the combo: the selected event's object.
    ChooseRow(form.EventGrid(), 1);
    // QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so
    // the test emits it itself. Entry 1 works from the selected event, which is why the fuelling
    // is chosen first; the opening and closing records belong to other objects and drop out.
    emit form.QuickFilter()->activated(1);
    EXPECT_EQ(Column(form.EventGrid(), 0), (std::vector<std::string>{"2"}));

    // The report menus: every item hands its own text to the report hook.
    std::vector<std::string> items;
    // Only actions inside a menu are swept here. The period command sits directly on the menu bar,
    // so this loop does not open its dialog.
    for (QMenu* menu : form.findChildren<QMenu*>())
        for (QAction* action : menu->actions()) {
            items.push_back(menu->title().toStdString() + " / " + action->text().toStdString());
            action->trigger();
        }
    EXPECT_EQ(items, (std::vector<std::string>{"Отчеты / &Отчет", "Отчеты / &Детальный отчёт",
                                               "Отчеты / &Смешанный отчёт", "Отчеты / Отчет по отпуску за смену",
                                               "Отчеты / Отчёт по отпуску за период",
                                               "Отчеты / Отчёт по отпуску по &картам за смену",
                                               "Отчеты / Отчёт по отпуску по картам за период",
                                               "Статистика / Операции с картами"}));
    // The hook gets the item's text with its mnemonic ampersands, so code that matches on it must
    // keep them: "&Отчет", not "Отчет".
    EXPECT_EQ(reports, (std::vector<std::string>{"&Отчет", "&Детальный отчёт", "&Смешанный отчёт",
                                                 "Отчет по отпуску за смену", "Отчёт по отпуску за период",
                                                 "Отчёт по отпуску по &картам за смену",
                                                 "Отчёт по отпуску по картам за период", "Операции с картами"}));

    // "&Период": the shared period's dialog, dates only; the shifts follow.
    station::ev::TPeriodPrompter& period = station::ev::PeriodPrompter();
    // The prompter is shared beyond this test, and the replacement below captures local variables
    // by reference. The old function is put back so that no later caller runs into variables that
    // are gone.
    const auto savedDialog = period.runDialog;
    std::vector<std::string> asked;
    // Stands in for the dialog: it notes how it was asked and accepts a period on 2 December at
    // once, so no event loop is needed.
    period.runDialog = [&](station::ev::TPeriodPrompter& p, const std::string& caption) {
        asked.push_back(caption + (p.WithTime() ? "|time" : "|dates"));
        return p.Accept(At(2, 0), At(2, 12), false);
    };
    QAction* periodAction = nullptr;
    for (QAction* action : form.findChild<QMenuBar*>()->actions())
        if (action->text() == QString::fromUtf8("&Период"))
            periodAction = action;
    ASSERT_NE(periodAction, nullptr);
    periodAction->trigger();
    period.runDialog = savedDialog;
    EXPECT_EQ(asked, std::vector<std::string>{"|dates"}) << "no caption, without times";
    EXPECT_EQ(form.windowTitle().toStdString(), "Просмотр событий [" + period.PeriodStr() + "]");
    // The first shift ended at 20:00 the day before the period starts, so it leaves the list.
    EXPECT_EQ(Column(form.RelayGrid(), 0), std::vector<std::string>{"02.12.26 08:00"}) << "the new period's shift";
}

TEST(CurEventsForm, ShowsTheShiftsRecordsAndTheirCount)
{
    const std::string folder = os::testing::FreshTestFolder("cur_events_form");
    TJournalBuilder journal(false);
    journal.StartShift(At(4, 8), 4);
    journal.Output(At(4, 9), 1, 1, 92, 10000, kFormPrice);
    station::ev::TDsRecordPrinter printer;
    station::ev::TEventFilterLogic filter({}, {});
    station::ev::TViewPassword password(folder + "/ep.xz0", "12345");
    station::ev::TCurEventsHost host;
    host.printer = &printer;
    // Each enumeration reads the one shared stream from its current position, so the stream is
    // rewound first; otherwise a second load would start where the first stopped. The journal must
    // outlive the enumeration, which gets a pointer to its stream.
    host.shiftRecords = [&](bool) -> std::unique_ptr<data::TEventStreamEnumeration> {
        journal.Stream().SetPosition(0);
        return std::make_unique<data::TSimpleEventStreamEnumeration>(&journal.Stream(), true, journal.Size(),
                                                                     station::ev::kJournalStreamVersion);
    };
    station::ev::TCurEventsLogic logic(host, filter, password);
    logic.LoadShift(false);
    station::ui::TCurEventsForm form(logic);
    form.Refresh();
    EXPECT_EQ(form.windowTitle().toStdString(), "События за смену");
    // The shift is still open, so there are two records, its opening and the fuelling, and no
    // closing.
    EXPECT_EQ(form.CountLabel()->text().toStdString(), "Событий: 2");
    EXPECT_EQ(Column(form.EventGrid(), 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(form.EventGrid(), 2), (std::vector<std::string>{"04.12 08:00:00", "04.12 09:00:00"}));
    form.EventGrid()->setCurrentCell(1, 0);
    EXPECT_NE(form.DescriptionMemo()->toPlainText().toStdString().find("<"), std::string::npos)
        << "the description ends with the record's XML";

    // The window over the whole work area, as the menu opens it.
    form.ShowMaximized();
    // The new size and the column layout arrive as events; measured before they are handled, the
    // widths below would be those of the unshown window.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(form.frameGeometry().size(), QGuiApplication::primaryScreen()->availableGeometry().size());

    // The event's text takes the width the other columns leave; the dose
    // is as wide as its figures (it took the room and left the event 95 px).
    QHeaderView* header = form.EventGrid()->horizontalHeader();
    const int event = 4, dose = 5;
    EXPECT_EQ(header->sectionResizeMode(event), QHeaderView::Stretch);
    EXPECT_LT(form.EventGrid()->columnWidth(dose), 200);
    // The bound is relative, to hold for other fonts: a dose column of 80 px asks for an event
    // column wider than 240.
    EXPECT_GT(form.EventGrid()->columnWidth(event), 3 * form.EventGrid()->columnWidth(dose));
    int columns = 0;
    for (int c = 0; c < header->count(); ++c) {
        EXPECT_GE(form.EventGrid()->columnWidth(c), header->sectionSizeHint(c)) << "column " << c << " shows its title";
        columns += form.EventGrid()->columnWidth(c);
    }
    // Measured against the viewport, which leaves out the frame and a vertical scroll bar, so a
    // fit here means no scrolling sideways.
    EXPECT_LE(columns, form.EventGrid()->viewport()->width()) << "no column beyond the window";
}

TEST(EventFilterForm, ChecksEntriesAndNumbersFollowTheLogic)
{
    // Three parts split by semicolons: the event types 1 and 17, the object entry 2 and the number
    // 5. They come back below as two ticks, checked button 2 and the memo's line "5".
    std::string stored = "1,17;2;5";
    station::ev::TEventFilterLogic logic([&] { return stored; }, [&](const std::string& s) { stored = s; });
    station::ui::TEventFilterForm form(logic);
    logic.Show();
    form.Refresh();
    int checked = 0;
    for (int i = 0; i < form.EventList()->count(); ++i)
        checked += form.EventList()->item(i)->checkState() == Qt::Checked ? 1 : 0;
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(form.ObjectGroup()->checkedId(), 2);
    // The form is not shown yet, so isVisible would be false for every child; isHidden tells
    // whether the box itself was hidden.
    EXPECT_FALSE(form.NumbersBox()->isHidden());
    EXPECT_EQ(form.NumbersMemo()->toPlainText().toStdString(), "5\n");
    // Ticking "<Все>" resets the list through the logic.
    form.EventList()->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(logic.AllTypes());
    checked = 0;
    for (int i = 0; i < form.EventList()->count(); ++i)
        checked += form.EventList()->item(i)->checkState() == Qt::Checked ? 1 : 0;
    // The one tick left is "<Все>" itself: the logic cleared the two stored types, and the form
    // followed without a Refresh from the test.
    EXPECT_EQ(checked, 1);
    // An entry without numbers hides them.
    form.ObjectGroup()->button(6)->click();
    EXPECT_TRUE(form.NumbersBox()->isHidden());

    // What the operator sees: the descriptions in two columns, each whole,
    // on a 1280 px screen.
    form.show();
    QCoreApplication::processEvents();
    QListWidget* list = form.EventList();
    // The lines below take items 0 to 2 without a null check, so a shorter list has to stop the
    // test here.
    ASSERT_GT(list->count(), 3);
    const QRect first = list->visualItemRect(list->item(0)), second = list->visualItemRect(list->item(1)),
                third = list->visualItemRect(list->item(2));
    EXPECT_EQ(first.top(), second.top()) << "two items a row";
    EXPECT_GT(second.left(), first.left());
    EXPECT_GT(third.top(), first.top()) << "the third starts the next row";
    EXPECT_EQ(third.left(), first.left());
    for (int i = 0; i < list->count(); ++i) {
        const QRect rect = list->visualItemRect(list->item(i));
        // The item's rectangle must be at least as wide as its text in the list's font, or the
        // description would be cut off.
        EXPECT_GE(rect.width(), list->fontMetrics().horizontalAdvance(list->item(i)->text()))
            << "not cut: " << list->item(i)->text().toStdString();
        EXPECT_LE(rect.right(), list->viewport()->width()) << list->item(i)->text().toStdString();
    }
    EXPECT_LE(second.right(), list->viewport()->width()) << "the second column in view";
    EXPECT_LE(form.width(), 1280);
}

}  // namespace event_viewer_forms_test
