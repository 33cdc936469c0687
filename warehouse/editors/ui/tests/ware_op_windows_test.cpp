// The write-off, posting and revaluation windows shown offscreen over their
// logic: what they show and that their buttons and cells reach the logic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

#include "core/base/money/utils_money.h"
#include "core/base/tests/noted_dialogs.h"
#include "core/ui/tests/cell_typing.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/catalog/ui/object_select_frame.h"
#include "warehouse/editors/ui/ware_op_forms.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;
using core::ui::testing::TypeIntoCell;

// The clock of most tests here. Fixing it lets one test place a second document exactly an hour
// later.
const rtl::TDateTime kWindowsNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// Two kinds of window are built on this fixture. The write-off and posting windows have an editor
// inside them, reached through Editor(); the revaluation window works on an editor the test
// creates and passes in, so a test can hold on to that editor directly.
class WareOpWindows : public warehouse::testing::KindsTest {
protected:
    TWareOpEnv OpEnv()
    {
        TWareOpEnv env;
        env.now = [] { return kWindowsNow; };
        // A plain pointer that does not own the database: the fixture keeps it, and it outlives
        // the windows, which are locals of the tests.
        env.historyDatabase = db.get();
        return env;
    }
    // A revaluation's surroundings at the tests' time: prices change freely,
    // no receipt price to compare with.
    static TRevalEnv RevalEnv()
    {
        TRevalEnv env;
        env.now = [] { return kWindowsNow; };
        env.notAutoChangePrice = [](std::int32_t) { return false; };
        env.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
        return env;
    }
    // A new document's window on the screen and active, as the user gets
    // it; its ware pick gives ware 101.
    static void ShowNewDocument(TWareOpForm& form)
    {
        // The order matters: the picker is in place before anything can ask for a ware, and the
        // document exists before Refresh() fills the widgets from it.
        form.pickWare = [] { return 101; };
        form.Editor().NewDocument();
        form.Refresh();
        form.show();
        QApplication::setActiveWindow(&form);
        // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    TFakePrompts prompts;
    TFakeSlices slices;
};

// Columns are measured without showing the windows, so their widths have to be right from
// construction on.
TEST_F(WareOpWindows, EveryColumnCaptionFitsItsColumn)
{
    TWareWriteOffForm writeOff(prompts, OpEnv());
    TWareReceptionForm reception(prompts, OpEnv());
    TRevalEnv env;
    env.now = [] { return kWindowsNow; };
    // The editor is declared before its window, and so destroyed after it, since the window works
    // on it by reference.
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm revaluation(editor, prompts);
    for (QTableWidget* grid : {writeOff.grid, reception.grid, revaluation.grid}) {
        // Taken from the header's font, in which the captions are drawn, and not from the grid's.
        const QFontMetrics metrics(grid->horizontalHeader()->font());
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (grid->isColumnHidden(c)) continue;
            // A caption of two lines needs the width of its longer one.
            int widest = 0;
            // A carriage return and line feed in a row count as one break, because the pattern
            // takes a run of them. A caption "A\r\nBBB" is thus measured as "A" and "BBB", and the
            // wider one decides.
            for (const QString& line : grid->horizontalHeaderItem(c)->text().split(QRegularExpression("[\r\n]+")))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            EXPECT_GE(grid->columnWidth(c), widest) << grid->horizontalHeaderItem(c)->text().toStdString();
        }
    }
}

TEST_F(WareOpWindows, TheWriteOffWindowTakesAWareAndSavesIt)
{
    TWareWriteOffForm form(prompts, OpEnv());
    ASSERT_NO_FATAL_FAILURE(ShowNewDocument(form));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Списание товара [создание]"));
    // The period button depends on the norms check box: it is hidden while the box is off and
    // appears when it is ticked, which the lines below try.
    EXPECT_FALSE(form.periodButton->isVisible());
    EXPECT_FALSE(form.readDctButton->isVisible()) << "no terminal registered";
    EXPECT_TRUE(form.selectDtButton->isVisible());
    form.normsCheck->setChecked(true);
    EXPECT_TRUE(form.periodButton->isVisible());
    form.normsCheck->setChecked(false);
    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    // The quantity is typed next: Enter must not press the button again.
    EXPECT_TRUE(form.grid->hasFocus());
    // Row 0, column 3 is the new line's quantity, the cell the user fills in next.
    EXPECT_EQ(form.grid->currentRow(), 0);
    EXPECT_EQ(form.grid->currentColumn(), 3);
    EXPECT_EQ(form.grid->item(0, 1)->text(), QString::fromUtf8("Товар 101"));
    EXPECT_TRUE(form.grid->item(0, 3)->flags() & Qt::ItemIsEditable);
    // A write-off does not let its cost in column 4 be typed, while a posting does, as the last
    // test shows.
    EXPECT_FALSE(form.grid->item(0, 4)->flags() & Qt::ItemIsEditable);
    // The expiry column stays hidden because this environment does not switch on the control of
    // expiry dates.
    EXPECT_TRUE(form.grid->isColumnHidden(5));
    form.grid->item(0, 3)->setText("2,5");
    EXPECT_DOUBLE_EQ(*form.Editor().Lines()[0].quantity, 2.5);
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    // The stock of 10 less the 2.5 typed with a comma.
    EXPECT_DOUBLE_EQ(Stock(101), 7.5);
}

// A line added by mistake goes again: "Удалить" and the grid's Delete key
// take the current line off, the grid's Space key picks another ware (as
// "Добавить" does); a window shown read-only keeps its lines.
TEST_F(WareOpWindows, TheWriteOffAndPostingWindowsAddAndDeleteLinesFromTheGrid)
{
    struct TCase {
        const char* name;
        TWareOpKind kind;
    };
    for (const TCase& c : {TCase{"write-off", TWareOpKind::WriteOff}, TCase{"posting", TWareOpKind::Reception}}) {
        SCOPED_TRACE(c.name);
        TWareOpForm form(c.kind, prompts, OpEnv());
        // The wares are handed out in this order, one for each pick. There are exactly three, for
        // one press of the button and two of Space; a fourth pick would read the front of an empty
        // list.
        std::vector<std::int32_t> picks = {101, 102, 103};
        form.pickWare = [&picks] {
            const std::int32_t ware = picks.front();
            picks.erase(picks.begin());
            return ware;
        };
        form.Editor().NewDocument();
        form.Refresh();
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.addButton->click();
        // The button has just been clicked, and Space on a focused button presses it, so the focus
        // is put on the grid to make sure its own key handling is what gets tested.
        form.grid->setFocus();
        QTest::keyClick(form.grid, Qt::Key_Space);
        QTest::keyClick(form.grid, Qt::Key_Space);
        ASSERT_EQ(form.grid->rowCount(), 3);
        ASSERT_EQ(form.Editor().Lines().size(), 3u);

        // The middle of three lines is deleted, which tells the current row from the first and the
        // last: 101 and 103 must remain.
        form.grid->setCurrentCell(1, 0);
        ASSERT_TRUE(form.deleteButton->isEnabled());
        form.deleteButton->click();
        ASSERT_EQ(form.grid->rowCount(), 2);
        EXPECT_EQ(form.Editor().Lines()[0].wareCode, 101);
        EXPECT_EQ(form.Editor().Lines()[1].wareCode, 103);

        // Now the first of the two goes by the keyboard, leaving 103.
        form.grid->setCurrentCell(0, 0);
        form.grid->setFocus();
        QTest::keyClick(form.grid, Qt::Key_Delete);
        ASSERT_EQ(form.Editor().Lines().size(), 1u);
        EXPECT_EQ(form.Editor().Lines()[0].wareCode, 103);
        EXPECT_EQ(form.grid->rowCount(), 1);

        // The switch to read-only is made on an open document, and Refresh() carries it to the
        // button. The Delete key is tried separately below, as it does not pass through the
        // disabled button.
        form.Editor().SetReadOnly(true);
        form.Refresh();
        EXPECT_FALSE(form.deleteButton->isEnabled());
        form.grid->setCurrentCell(0, 0);
        QTest::keyClick(form.grid, Qt::Key_Delete);
        EXPECT_EQ(form.Editor().Lines().size(), 1u) << "read-only: nothing is deleted";
        form.close();
    }
}

// Enter ends the quantity typed into a cell and leaves the document open:
// only Ctrl+Enter (or the button) asks to save it. A dialog's default
// button would take the Enter a cell's editor passes on and ask to save a
// document half typed.
TEST_F(WareOpWindows, EnterInAQuantityCellKeepsTheDocumentOpenCtrlEnterSavesIt)
{
    struct TCase {
        const char* name;
        TWareOpKind kind;
        Qt::Key key;
    };
    // Both Enter keys are tried in both windows, since they have different key codes and could be
    // handled differently.
    for (const TCase& c : {TCase{"write-off, Return", TWareOpKind::WriteOff, Qt::Key_Return},
                           TCase{"write-off, keypad Enter", TWareOpKind::WriteOff, Qt::Key_Enter},
                           TCase{"posting, Return", TWareOpKind::Reception, Qt::Key_Return},
                           TCase{"posting, keypad Enter", TWareOpKind::Reception, Qt::Key_Enter}}) {
        SCOPED_TRACE(c.name);
        // The prompts are shared by the rounds, and the counts below must cover one round.
        prompts.shown.clear();
        TWareOpForm form(c.kind, prompts, OpEnv());
        ASSERT_NO_FATAL_FAILURE(ShowNewDocument(form));
        form.addButton->click();
        ASSERT_EQ(form.grid->rowCount(), 1);
        // The editor is opened on the quantity cell of the new line. It is a child of the grid's
        // viewport, where the loop below looks it up, taking a visible one so that a hidden
        // leftover is not typed into.
        form.grid->editItem(form.grid->item(0, 3));
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : form.grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, "2");
        // The key goes to the cell's editor, not to the grid. The editor commits the value, and
        // what is tested is that the same key does not travel on to a button of the window.
        QTest::keyClick(editor, c.key);
        QApplication::processEvents();
        // The value is checked for presence first, as the next line dereferences it.
        ASSERT_TRUE(form.Editor().Lines()[0].quantity.has_value());
        EXPECT_DOUBLE_EQ(*form.Editor().Lines()[0].quantity, 2.0);
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), QDialog::Accepted);
        // The whole text of the question is counted, so other messages do not disturb the zero
        // here or the one after Ctrl+Enter.
        EXPECT_EQ(std::count(prompts.shown.begin(), prompts.shown.end(), "confirm: Сохранить документ?"), 0)
            << ::testing::PrintToString(prompts.shown);
        // Enter on the grid itself, the cell's editor closed, neither.
        QTest::keyClick(form.grid, c.key);
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(std::count(prompts.shown.begin(), prompts.shown.end(), "confirm: Сохранить документ?"), 0);

        QTest::keyClick(form.grid, c.key, Qt::ControlModifier);
        QApplication::processEvents();
        // Exactly one question: Ctrl+Enter must not ask a second time, for example by being
        // handled by both the grid and the window.
        EXPECT_EQ(std::count(prompts.shown.begin(), prompts.shown.end(), "confirm: Сохранить документ?"), 1)
            << ::testing::PrintToString(prompts.shown);
        // No answer was queued for the question, and the save still goes through.
        EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
        form.close();
    }
}

// A stored posting's line whose ware later documents use stays: the
// delete is refused with the editor's message and the line is kept.
TEST_F(WareOpWindows, AStoredPostingsLineOfAWareUsedLaterIsNotDeleted)
{
    TWareOpEnv env = OpEnv();
    // The first document posts 4 pieces of ware 101. The editor is used without a window, since
    // only the stored result matters.
    TWareOpEditor maker(TWareOpKind::Reception, prompts, env);
    maker.NewDocument();
    ASSERT_TRUE(maker.InsertPicked(101));
    ASSERT_TRUE(maker.SetQuantity(4));
    ASSERT_TRUE(maker.SaveDoc());
    TWareOpEnv anHourLater = OpEnv();
    // Date values count in days, so 1.0 / 24 is one hour. That puts the write-off after the
    // posting, which makes the posting's ware one that a later document uses.
    anHourLater.now = [] { return rtl::TDateTime(kWindowsNow.Value() + 1.0 / 24); };
    TWareOpEditor later(TWareOpKind::WriteOff, prompts, anHourLater);
    later.NewDocument();
    ASSERT_TRUE(later.InsertPicked(101));
    ASSERT_TRUE(later.SetQuantity(1));
    ASSERT_TRUE(later.SaveDoc()) << ::testing::PrintToString(prompts.shown);

    TWareReceptionForm form(prompts, env);
    // The window starts a new document and then loads the stored one over it, the order used
    // wherever a write-off or posting is reopened in these tests.
    form.Editor().NewDocument();
    form.Editor().LoadFromDB(maker.DocCode());
    form.Refresh();
    form.show();
    form.grid->setCurrentCell(0, 0);
    form.deleteButton->click();
    // The row must still be there after the refusal, so the grid does not drop a line that the
    // document keeps.
    EXPECT_EQ(form.grid->rowCount(), 1);
    EXPECT_EQ(prompts.shown.back(),
              "error: Товар 101: \"Товар 101\" Участвует в дальнейших документах.\r\nИзменять его в этом документе "
              "нельзя.");
}

// "Черновики" of the write-off: "Загрузить из черновика" asks before it
// adds to lines there, then the drafts browser's choice joins them; a
// posting has no drafts.
TEST_F(WareOpWindows, TheWriteOffLoadsADraftChosenInTheDraftsBrowser)
{
    TWareOpEnv env = OpEnv();
    env.ownTradeObject = 7;
    std::string saved;
    // The draft is written to the fixture's folder and its path kept in saved, which the drafts
    // browser below hands back. Binary mode keeps the line ends as they are written here.
    env.saveDraftFile = [this, &saved](const std::vector<std::string>& lines) {
        saved = folder_ + "/write-off-draft.tpl";
        std::ofstream out(saved, std::ios::binary);
        for (const auto& l : lines) out << l << "\n";
        return saved;
    };
    int browsed = 0;
    // Stands in for the drafts browser: it counts how often it was opened and chooses the file
    // that was saved last.
    env.selectTemplate = [&saved, &browsed](std::string& file) {
        ++browsed;
        file = saved;
        return true;
    };
    TWareWriteOffForm form(prompts, env);
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    form.addButton->click();
    // Set through the editor on the line just added; this 2 has to come back from the draft later.
    ASSERT_TRUE(form.Editor().SetQuantity(2));
    // The button itself may be absent, as it is for a posting, so the pointer is checked before
    // its menu.
    ASSERT_TRUE(form.draftsButton && form.draftsButton->menu());
    const QList<QAction*> drafts = form.draftsButton->menu()->actions();
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0]->text(), QString::fromUtf8("Сохранить в черновик"));
    EXPECT_EQ(drafts[1]->text(), QString::fromUtf8("Загрузить из черновика"));
    drafts[0]->trigger();
    // A path was noted, so the menu item did reach the function that writes the draft.
    ASSERT_FALSE(saved.empty());

    // The lines are emptied behind the window's back. Adding ware 102 brings the grid up to date,
    // and the single row counted below shows that 101 is gone until the draft is loaded.
    form.Editor().Lines().clear();
    form.pickWare = [] { return 102; };
    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    prompts.answers = {false};
    form.loadDraftAction->trigger();
    EXPECT_TRUE(prompts.Shown("confirm: В таблице уже есть товары. Добавить к ним товары черновика?"));
    // The question comes before the browser, so a "no" must leave both the browser unopened and
    // the lines untouched.
    EXPECT_EQ(browsed, 0) << "answered no: no browser";
    EXPECT_EQ(form.grid->rowCount(), 1);
    prompts.answers = {true};
    form.loadDraftAction->trigger();
    EXPECT_EQ(browsed, 1);
    ASSERT_EQ(form.grid->rowCount(), 2) << ::testing::PrintToString(prompts.shown);
    // The draft's line is appended after the one already there, so ware 101 is in row 1, with its
    // quantity of 2 restored.
    EXPECT_EQ(form.grid->item(1, 0)->text(), QString("101"));
    EXPECT_EQ(form.grid->item(1, 3)->text(), QString("2"));

    TWareReceptionForm posting(prompts, env);
    // A posting does not hide the button but has none at all, so code that works on both windows
    // has to check the pointer.
    EXPECT_EQ(posting.draftsButton, nullptr);
}

// The revaluation's grid: Space picks a ware, "Удалить" and the Delete key
// take the current line off; a read-only revaluation has no "Удалить".
TEST_F(WareOpWindows, TheRevaluationWindowAddsAndDeletesLinesFromTheGrid)
{
    TRevalEnv env = RevalEnv();
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm form(editor, prompts);
    // Three wares for three presses of Space, given out in order; the list must not be asked a
    // fourth time.
    std::vector<std::int32_t> picks = {101, 102, 103};
    form.pickWare = [&picks] {
        const std::int32_t ware = picks.front();
        picks.erase(picks.begin());
        return ware;
    };
    form.Refresh();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (int i = 0; i < 3; ++i) {
        // The focus is set again for each press, so that Space reaches the grid wherever adding
        // the previous ware has left it.
        form.grid->setFocus();
        QTest::keyClick(form.grid, Qt::Key_Space);
    }
    ASSERT_EQ(form.grid->rowCount(), 3);
    EXPECT_TRUE(form.deleteButton->isVisible());
    // Again the middle line of three, so that deleting the wrong row would show in the wares that
    // remain.
    form.grid->setCurrentCell(1, 1);
    form.deleteButton->click();
    ASSERT_EQ(editor.Lines().size(), 2u);
    EXPECT_EQ(editor.Lines()[0].wareCode, 101);
    EXPECT_EQ(editor.Lines()[1].wareCode, 103);
    // This time the last line goes by the key, and 101 stays.
    form.grid->setCurrentCell(1, 1);
    form.grid->setFocus();
    QTest::keyClick(form.grid, Qt::Key_Delete);
    ASSERT_EQ(editor.Lines().size(), 1u);
    EXPECT_EQ(editor.Lines()[0].wareCode, 101);
    EXPECT_EQ(form.grid->rowCount(), 1);

    editor.SetReadOnly(true);
    form.Refresh();
    // Here the button disappears when read-only, where the write-off and posting windows merely
    // disable theirs.
    EXPECT_FALSE(form.deleteButton->isVisible());
    form.grid->setCurrentCell(0, 1);
    QTest::keyClick(form.grid, Qt::Key_Delete);
    EXPECT_EQ(editor.Lines().size(), 1u) << "read-only: nothing is deleted";
}

// "Считать данные с ТСД": shown with a terminal while the revaluation is
// editable; the collected wares not there yet come in (their quantities
// are not used), unknown barcodes are told, and the terminal is cleared
// when the user says so.
TEST_F(WareOpWindows, TheRevaluationTakesTheWaresOfATerminal)
{
    // A terminal made up for this test. It returns fixed data and counts how often it is told to
    // clear itself.
    struct TTerminal final : IStockWindows {
        bool IsDctAvailable() override { return true; }
        bool ReadDctData(std::map<std::int32_t, double>& quantities, std::vector<std::string>& unrecognised) override
        {
            // Ware 101 is in the revaluation already and 102 is not, so a correct import adds one
            // line. The quantities 5 and 1 differ from each other but must not matter.
            quantities = {{102, 5}, {101, 1}};
            unrecognised = {"4600000000000"};
            return true;
        }
        void ClearDctData() override { ++clears; }
        int clears = 0;
    } terminal;
    // The setting is shared by the process and now points at a local object. The previous value is
    // put back at the end of the test, before that object is destroyed.
    IStockWindows* previous = SetStockWindows(&terminal);
    TRevalEnv env = RevalEnv();
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    ASSERT_TRUE(editor.AppendWareByUser(101));
    TRevaluationForm form(editor, prompts);
    form.Refresh();
    form.show();
    ASSERT_TRUE(form.readDctButton->isVisible());
    // The "yes" is for the question whether to delete the data from the terminal, and the single
    // clear counted below follows from it.
    prompts.answers = {true};
    form.readDctButton->click();
    // Two rows, not three: 101 was recognised as listed, and only 102 came in, after it.
    ASSERT_EQ(form.grid->rowCount(), 2) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(form.grid->item(1, 1)->text(), QString("102"));
    EXPECT_TRUE(prompts.Shown("warning: С ТСД принято неизвестных штрих-кодов: 1\r\nОни проигнорированы"));
    EXPECT_TRUE(prompts.Shown("confirm: Данные успешно считаны. Удалить данные из ТСД?"));
    EXPECT_EQ(terminal.clears, 1);
    editor.SetReadOnly(true);
    form.Refresh();
    EXPECT_FALSE(form.readDctButton->isVisible());
    SetStockWindows(previous);
}

// "Срок действия": a revaluation stored with a commencement and an expiry
// shows both; one without them has no such group.
TEST_F(WareOpWindows, TheRevaluationShowsItsTimeLimitWhenItHasOne)
{
    // The storage posts at the clock's time, which the limit must hold.
    TRevalEnv env;
    // The real clock is used, unlike in the other tests, so the expected times are worked out from
    // the current moment too.
    env.now = [] { return rtl::Now(); };
    env.notAutoChangePrice = [](std::int32_t) { return false; };
    env.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
    // One hour ahead of now, this is not stored: it serves as an upper bound for the commencement
    // read back later. The expiry is ten days ahead.
    const rtl::TDateTime begins(rtl::Now().Value() + 1.0 / 24);
    const rtl::TDateTime ends(rtl::Now().Value() + 10);
    std::int32_t limited = -1, plain = -1;
    for (const bool withLimit : {true, false}) {
        TRevaluationEditor maker(prompts, env);
        maker.NewDocument();
        ASSERT_TRUE(maker.AppendWareByUser(101));
        // Two different prices, so the two revaluations of the same ware each bring a change, 77
        // first and 88 after it.
        ASSERT_TRUE(maker.SetNewPrice(0, withLimit ? 77 : 88));
        if (withLimit) {
            // Posted now: it commences now, at the latest.
            maker.commencement = rtl::TDateTime(rtl::Now().Value() - 1.0 / 24);
            // Only the limited document gets an expiry; the other leaves both fields as a new
            // document has them.
            maker.expiry = ends;
        }
        prompts.answers = {true, false};  // create, no print
        ASSERT_TRUE(maker.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
        (withLimit ? limited : plain) = maker.DocCode();
    }
    {
        TRevaluationEditor editor(prompts, env);
        editor.LoadFromDB(limited);
        editor.SetReadOnly(true);
        TRevaluationForm form(editor, prompts);
        form.Refresh();
        form.show();
        ASSERT_TRUE(form.timeLimitGroup->isVisible());
        // A value of zero means that no commencement was loaded, and the comparison below would
        // pass for it as well, so this is checked first.
        ASSERT_GT(editor.commencement.Value(), 0);
        EXPECT_LT(editor.commencement.Value(), begins.Value());
        // The box is compared with what the editor loaded and not with the time set above, since
        // posting may settle on another moment. The expiry is expected back as it was given, to
        // the second.
        EXPECT_EQ(form.dateBegEdit->text().toStdString(),
                  rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", editor.commencement));
        EXPECT_EQ(form.dateEndEdit->text().toStdString(), rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", ends));
        EXPECT_TRUE(form.dateBegEdit->isReadOnly());
    }
    TRevaluationEditor editor(prompts, env);
    editor.LoadFromDB(plain);
    editor.SetReadOnly(true);
    TRevaluationForm form(editor, prompts);
    form.Refresh();
    form.show();
    // The unlimited revaluation must hide the group altogether instead of showing empty dates.
    EXPECT_FALSE(form.timeLimitGroup->isVisible());
}

// The number's mark: a new write-off shows the check box captioned with
// the mark's name only when the mark is allowed; ticked, the number shows
// and is saved with the mark, and the mark is taken off to edit the number.
TEST_F(WareOpWindows, TheWriteOffsNumberMarkShowsAndSavesWithTheNumber)
{
    TWareOpEnv env = OpEnv();
    // The caption and the function that adds the mark come together. The function puts "К-" before
    // the number, so "77" becomes "К-77".
    env.complimentDocNoCaption = "Касса";
    env.addComplimentDocNo = [](const std::string& n) { return "К-" + n; };
    {
        TWareWriteOffForm plain(prompts, OpEnv());
        plain.Editor().NewDocument();
        plain.Refresh();
        plain.show();
        EXPECT_FALSE(plain.complimentCheck->isVisible()) << "the mark not allowed";
        // The posting gets the same environment as the marked write-off, so the missing check box
        // is due to the kind of document and not to the settings.
        TWareOpForm posting(TWareOpKind::Reception, prompts, env);
        posting.Editor().NewDocument();
        posting.Refresh();
        posting.show();
        EXPECT_FALSE(posting.complimentCheck->isVisible()) << "postings have no mark";
    }
    TWareWriteOffForm form(prompts, env);
    form.pickWare = [] { return 101; };
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    ASSERT_TRUE(form.complimentCheck->isVisible());
    EXPECT_EQ(form.complimentCheck->text(), QString::fromUtf8("Касса"));
    EXPECT_FALSE(form.complimentCheck->isChecked());
    // Typed before the box is ticked; this is the bare number that must return when the mark is
    // taken off.
    form.docNoEdit->setText("77");
    // Ticking again after taking the mark off must give "К-77" and not "К-К-77". While the mark is
    // on, the number cannot be edited, which keeps the typed part and the mark from mixing.
    const struct {
        const char* name;
        bool ticked;
        const char* shown;
        bool readOnly;
    } steps[] = {
        {"ticked", true, "К-77", true},
        {"taken off", false, "77", false},
        {"ticked again", true, "К-77", true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        form.complimentCheck->setChecked(s.ticked);
        EXPECT_EQ(form.docNoEdit->text(), QString::fromUtf8(s.shown));
        EXPECT_EQ(form.docNoEdit->isReadOnly(), s.readOnly);
    }
    form.addButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    form.grid->item(0, 3)->setText("1");
    form.okButton->click();
    ASSERT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    // The number is read straight from the table, past the editor and the window, so it is the
    // stored text that is checked.
    const db::TDeskRows stored = data::ParaStorage().OpenRecordSet("select docNo from wareOps where code = ?",
                                                                   {form.Editor().DocCode()});
    ASSERT_EQ(stored.Rows.size(), 1u);
    EXPECT_EQ(data::TextOf(stored.Rows[0][0]), "К-77") << "saved with the mark, once";

    // Reopened, the number already contains its mark. Offering the check box here could add a
    // second one, so it is hidden and the number is shown as stored.
    TWareWriteOffForm view(prompts, env);
    view.Editor().NewDocument();
    view.Editor().LoadFromDB(form.Editor().DocCode());
    view.Refresh();
    view.show();
    EXPECT_FALSE(view.complimentCheck->isVisible()) << "a stored write-off keeps its number";
    EXPECT_EQ(view.docNoEdit->text(), QString::fromUtf8("К-77"));
}

TEST_F(WareOpWindows, AStoredPostingIsShownReadOnlyWithItsExpiryColumn)
{
    TWareOpEnv env = OpEnv();
    // This setting makes column 5 appear; the write-off test above runs without it and finds the
    // column hidden.
    env.controlExpirationDates = true;
    TWareOpEditor maker(TWareOpKind::Reception, prompts, env);
    maker.NewDocument();
    ASSERT_TRUE(maker.InsertPicked(102));
    ASSERT_TRUE(maker.SetQuantity(3));
    // The date applies to the line just inserted, so it is set between picking the ware and
    // saving.
    maker.SetExpiryDate(rtl::EncodeDate(2027, 1, 31));
    ASSERT_TRUE(maker.SaveDoc());

    TWareReceptionForm form(prompts, env);
    form.Editor().NewDocument();
    form.Editor().LoadFromDB(maker.DocCode());
    form.Editor().SetReadOnly(true);
    form.Refresh();
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Оприходование товара [просмотр]"));
    EXPECT_FALSE(form.grid->isColumnHidden(5));
    EXPECT_EQ(form.grid->item(0, 5)->text(), QString("31.01.2027"));
    EXPECT_FALSE(form.grid->item(0, 3)->flags() & Qt::ItemIsEditable);
    // In a view there is nothing to cancel: "Cancel" is disabled and the window is left through
    // its OK button.
    EXPECT_FALSE(form.cancelButton->isEnabled());
    EXPECT_FALSE(form.selectDtButton->isVisible());
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Exactly the 3 posted by the editor. Closing the view as accepted has not posted the document
    // a second time.
    EXPECT_DOUBLE_EQ(Stock(102), 3);
}

TEST_F(WareOpWindows, TheRevaluationWindowPricesAndSaves)
{
    TRevalEnv env = RevalEnv();
    // The default markup, which the pricing panel shows as "10" when it opens.
    env.defExtra = 10;
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm form(editor, prompts);
    form.pickWare = [] { return 101; };
    form.Refresh();
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Переоценка [создание]"));
    EXPECT_FALSE(form.pricingPanel->isVisible());
    // Pricing needs lines to work on, so with an empty list the panel stays closed and the user is
    // told why.
    form.pricingButton->click();
    EXPECT_TRUE(prompts.Shown("error: Нет товаров для ценообразования"));
    EXPECT_FALSE(form.pricingPanel->isVisible());
    ASSERT_NE(form.waresButton->menu(), nullptr);
    // The first item of the menu adds a ware through the picker.
    form.waresButton->menu()->actions().at(0)->trigger();
    ASSERT_EQ(form.grid->rowCount(), 1);
    // A group with its subgroups from the menu; a cancelled chooser adds none.
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (5, 0, 'Пятая')");
    // Group 5 now holds just ware 102, so adding the group brings in exactly one line.
    Sql("update Wares set GroupCode = 5 where Code = 102");
    int chosen = 0;
    // The first call returns -1, as when the chooser is cancelled, and the second returns group 5.
    form.pickGroup = [&chosen] { return ++chosen == 1 ? -1 : 5; };
    form.AddGroupCommand(true);
    EXPECT_EQ(form.grid->rowCount(), 1);
    form.AddGroupCommand(true);
    ASSERT_EQ(form.grid->rowCount(), 2);
    EXPECT_EQ(form.grid->item(1, 1)->text(), QString("102"));
    // Ware 102 is taken out again, so the pricing below works on 101 alone.
    editor.Lines().pop_back();
    form.Refresh();
    form.pricingButton->click();
    EXPECT_TRUE(form.pricingPanel->isVisible());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Ценообразование"));
    EXPECT_EQ(form.markupEdit->text(), QString("10"));
    // The line is ticked before pricing, which marks it as one to be priced.
    form.grid->item(0, 0)->setCheckState(Qt::Checked);
    // A markup of minus half a percent on the price of 50: 50 × 0.995 = 49.75, and rounding to
    // 0.01 leaves it. One box is given a comma and the other a point, and both must be read as
    // decimal separators.
    form.markupEdit->setText("-0,5");
    form.roundEdit->setText("0.01");
    form.doPricingButton->click();
    ASSERT_TRUE(editor.Lines()[0].newPrice.has_value());
    // The price is the result of floating-point arithmetic, so a tiny tolerance is allowed.
    EXPECT_NEAR(*editor.Lines()[0].newPrice, 49.75, 1e-9);
    EXPECT_EQ(form.grid->item(0, 6)->text(), QString::fromStdString(rtl::FormatFloat("0.00", 49.75)));
    // While pricing is open, reject() closes the panel; the window and its lines stay, and "ОК"
    // below can still save them.
    form.reject();  // leaves the pricing mode only
    EXPECT_FALSE(form.pricingPanel->isVisible());
    prompts.answers = {true, false};  // create, no print
    form.okButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    // The price of the ware itself has changed, so the computed value was carried into the
    // database and not just into the document.
    EXPECT_DOUBLE_EQ(Price(101), 49.75);
}

TEST_F(WareOpWindows, AnAddedWareWaitsInItsNewPriceAndAnUnchangedPriceIsRefused)
{
    TRevalEnv env = RevalEnv();
    // The catalogue answers through its reference parameters: ware 102, no group (-1), and true
    // for a choice made. It gives the same ware at every call, which the third step below relies
    // on.
    env.showWareCatalog = [](std::int32_t, bool, std::int32_t& ware, std::int32_t& group) {
        ware = 102;
        group = -1;
        return true;
    };
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm form(editor, prompts);
    form.pickWare = [] { return 101; };
    form.Refresh();
    form.show();
    const int newPrice = 6;
    // The column number is checked against its caption, so a moved column fails here and not in
    // some puzzling way further down.
    ASSERT_EQ(form.grid->horizontalHeaderItem(newPrice)->text(), QString::fromUtf8("Новая цена"));
    form.waresButton->menu()->actions().at(0)->trigger();  // "Добавить товар/услугу"
    ASSERT_EQ(form.grid->rowCount(), 1);
    EXPECT_EQ(form.grid->currentRow(), 0);
    EXPECT_EQ(form.grid->currentColumn(), newPrice) << "the grid selects the new price";
    // The cursor is moved away on purpose; without this, finding it in the new price column
    // afterwards would prove little.
    form.grid->setCurrentCell(0, 2);
    form.ShowCatalogue();
    ASSERT_EQ(form.grid->rowCount(), 2);
    EXPECT_EQ(form.grid->currentRow(), 1);
    EXPECT_EQ(form.grid->currentColumn(), newPrice);
    // A listed ware is only located: the cursor stays where the user put it.
    form.grid->setCurrentCell(0, 2);
    // The catalogue gives 102 again, which is listed by now. No row is added, and the cursor keeps
    // the column chosen by the user.
    form.ShowCatalogue();
    EXPECT_EQ(form.grid->currentColumn(), 2);

    // The new prices typed into the cells: one the same as the old price.
    form.grid->item(0, newPrice)->setText(QString::fromStdString(rtl::FormatFloat("0.00", 60)));
    // The second line gets its own old price, so it changes nothing and must be refused.
    form.grid->item(1, newPrice)->setText(
        QString::fromStdString(rtl::FormatFloat("0.00", editor.Lines()[1].oldPrice)));
    prompts.answers = {true};
    prompts.shown.clear();
    form.okButton->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.Shown("error: Укажите новую цену для товара ")) << ::testing::PrintToString(prompts.shown);
    // The first line had a valid new price of 60, yet ware 101 still costs 50: one bad line holds
    // back the whole document.
    EXPECT_DOUBLE_EQ(Price(101), 50) << "nothing saved";
}

// Enter in the new price's cell, as typed into its editor or on the
// grid, keeps the price and moves to the next cell: the window's "ОК" is
// not pressed over a list half typed, and no line is refused.
TEST_F(WareOpWindows, EnterInTheRevaluationsNewPriceMovesOnAndPressesNoButton)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "keypad Enter");
        TRevalEnv env = RevalEnv();
        TRevaluationEditor editor(prompts, env);
        editor.NewDocument();
        TRevaluationForm form(editor, prompts);
        form.pickWare = [] { return 101; };
        form.Refresh();
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        prompts.shown.clear();
        const int newPrice = 6;
        form.waresButton->menu()->actions().at(0)->trigger();  // "Добавить товар/услугу"
        ASSERT_EQ(form.grid->rowCount(), 1);
        ASSERT_EQ(form.grid->currentColumn(), newPrice);
        // The cell's editor is opened and then looked up among the visible line edits in the
        // viewport, so the key press below goes where a user's would.
        form.grid->editItem(form.grid->item(0, newPrice));
        QLineEdit* cell = nullptr;
        for (QLineEdit* e : form.grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) cell = e;
        ASSERT_NE(cell, nullptr);
        // With the old content selected, the typed 60 replaces it instead of being added to it.
        cell->selectAll();
        QTest::keyClicks(cell, "60");
        QTest::keyClick(cell, key);
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), QDialog::Accepted);
        // No message at all: had Enter pressed "ОК", a question or a refusal would have been noted
        // here.
        EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
        ASSERT_TRUE(editor.Lines()[0].newPrice.has_value()) << form.grid->item(0, newPrice)->text().toStdString();
        EXPECT_DOUBLE_EQ(*editor.Lines()[0].newPrice, 60.0);
        EXPECT_EQ(form.grid->currentRow(), 0);
        // New price is column 6, so the cursor has to stand further right in the same row. It must
        // not jump to the next line, nor stay in the cell.
        EXPECT_GT(form.grid->currentColumn(), newPrice) << "the next cell";
        // On the grid itself, no editor open: the same.
        QTest::keyClick(form.grid, key);
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
        // The window is closed before the next key is tried, so that two of them do not compete
        // for being active.
        form.close();
    }
}

TEST_F(WareOpWindows, TheRevaluationsLabelsTakeEachLinesNewPriceOrItsCurrentOne)
{
    TRevalEnv env = RevalEnv();
    std::vector<std::pair<int, bool>> styles;
    std::vector<double> prices;
    // The printing is replaced by notes on which style was asked for, whether with barcodes, and
    // the price each line gives for its label.
    env.printLabels = [&](int style, bool barcodes, const std::vector<TRevalLine>& lines) {
        styles.push_back({style, barcodes});
        for (const TRevalLine& line : lines) prices.push_back(line.PriceForLabel());
    };
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm form(editor, prompts);
    form.pickWare = [] { return 101; };
    form.Refresh();
    form.show();
    ASSERT_TRUE(form.labelsButton->isVisible());
    const QList<QAction*> items = form.labelsButton->menu()->actions();
    ASSERT_EQ(items.size(), 5);
    items[0]->trigger();
    // With an empty list the menu item must not even call the printing function.
    EXPECT_TRUE(styles.empty()) << "no lines, no labels";
    form.waresButton->menu()->actions().at(0)->trigger();
    ASSERT_EQ(editor.Lines().size(), 1u);
    // Kept before a new price is set, as this is what the first label has to show.
    const double current = editor.Lines()[0].currentPrice;
    items[3]->trigger();
    // Now the line has a new price, and the same line must give 61.5 in place of its current
    // price.
    editor.Lines()[0].newPrice = 61.5;
    items[4]->trigger();
    // The fourth menu item stands for style 1 and the fifth for style 2, both with barcodes; the
    // noted order follows the two clicks.
    EXPECT_EQ(styles, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
    EXPECT_EQ(prices, (std::vector<double>{current, 61.5}));

    // An environment without a printing function is what hides the button.
    TRevaluationEditor plain(prompts, TRevalEnv{});
    TRevaluationForm without(plain, prompts);
    without.show();
    EXPECT_FALSE(without.labelsButton->isVisible()) << "no label printing in the program";
}

TEST_F(WareOpWindows, TheCatalogueAddsToEachWindowFromItsButtonAndADoubleClick)
{
    std::vector<std::int32_t> openedOn;
    TWareOpEnv env = OpEnv();
    // It notes the ware on which the catalogue was opened and gives 102 at the first call and 101
    // later. The code is noted before the size is tested, so the size is 1 during the first call.
    env.pickFromCatalogue = [&openedOn](std::int32_t on, bool) {
        openedOn.push_back(on);
        return openedOn.size() == 1 ? 102 : 101;
    };
    TWareWriteOffForm form(prompts, env);
    form.Editor().NewDocument();
    form.Refresh();
    form.show();
    ASSERT_TRUE(form.catalogueButton->isVisible());
    form.catalogueButton->click();
    ASSERT_EQ(form.grid->rowCount(), 1);
    EXPECT_EQ(form.grid->item(0, 1)->text(), QString::fromUtf8("Товар 102"));
    emit form.grid->cellDoubleClicked(0, 3);  // not the name: nothing opens
    emit form.grid->cellDoubleClicked(0, 1);
    // From the button with no line present it opens on -1, and from the name of the first line on
    // that line's ware, 102. There are two entries, not three, as the double click on the quantity
    // opened nothing.
    EXPECT_EQ(openedOn, (std::vector<std::int32_t>{-1, 102}));
    ASSERT_EQ(form.grid->rowCount(), 2);
    EXPECT_EQ(form.grid->item(1, 1)->text(), QString::fromUtf8("Товар 101"));

    // This environment has no catalogue function, and the button is hidden for that reason.
    TWareReceptionForm plain(prompts, OpEnv());
    plain.show();
    EXPECT_FALSE(plain.catalogueButton->isVisible()) << "no catalogue in the program";

    TRevalEnv revalEnv;
    revalEnv.now = [] { return kWindowsNow; };
    revalEnv.notAutoChangePrice = [](std::int32_t) { return false; };
    revalEnv.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
    revalEnv.showWareCatalog = [](std::int32_t, bool, std::int32_t& ware, std::int32_t& group) {
        ware = 103;
        group = -1;
        return true;
    };
    TRevaluationEditor editor(prompts, revalEnv);
    editor.NewDocument();
    TRevaluationForm reval(editor, prompts);
    reval.Refresh();
    reval.show();
    QAction* open = nullptr;
    // The item is found by its caption and not by its position, so other items may be added around
    // it.
    for (QAction* a : reval.waresButton->menu()->actions())
        if (a->text() == QString::fromUtf8("Открыть каталог товаров и услуг")) open = a;
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    open->trigger();
    ASSERT_EQ(editor.Lines().size(), 1u);
    EXPECT_EQ(editor.Lines()[0].wareCode, 103);
    // The catalogue gives 103 once more, which is already listed.
    emit reval.grid->cellDoubleClicked(0, 2);
    EXPECT_EQ(editor.Lines().size(), 1u) << "a listed ware is only located";
}

TEST_F(WareOpWindows, TheRevaluationAutoSavesWhileShownAndDropsItsAutoSavesOnHiding)
{
    TRevalEnv env = RevalEnv();
    // Three minutes, which the timer must hold as 3 × 60 × 1000 = 180000 milliseconds.
    env.autoSaveMinutes = 3;
    int deleted = 0;
    env.deleteAutoSaves = [&deleted] { ++deleted; };
    std::vector<bool> saves;
    // The second argument tells an automatic save from one the user asked for, and it is the part
    // noted here.
    env.saveDraftFile = [&saves](const std::vector<std::string>&, bool autoSave) {
        saves.push_back(autoSave);
        return std::string("auto.tpl");
    };
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm form(editor, prompts);
    form.show();
    EXPECT_TRUE(form.autoSaveTimer->isActive());
    EXPECT_EQ(form.autoSaveTimer->interval(), 180000);
    // The tick is called directly, so the test does not wait for the timer. With no lines there is
    // nothing to save and no file is written.
    form.AutoSaveTick();
    EXPECT_TRUE(saves.empty()) << "nothing to save yet";
    ASSERT_TRUE(editor.AppendWareByUser(101));
    form.AutoSaveTick();
    EXPECT_EQ(saves, (std::vector<bool>{true}));
    // An automatic save must be silent, as a message every few minutes would interrupt the user's
    // typing.
    EXPECT_TRUE(prompts.shown.empty());
    // Hiding ends the work on the document: the timer stops, so no new automatic save can appear
    // after the old ones have been deleted.
    form.hide();
    EXPECT_FALSE(form.autoSaveTimer->isActive());
    EXPECT_EQ(deleted, 1);
}

// The drafts menu saves the lines and loads a draft after those there once
// the question is answered; in the main store the trade objects of the
// price order are chosen in the selector below their box.
TEST_F(WareOpWindows, TheRevaluationsDraftsAndTradeObjects)
{
    TRevalEnv env = RevalEnv();
    std::string saved;
    env.saveDraftFile = [this, &saved](const std::vector<std::string>& lines, bool) {
        saved = folder_ + "/reval-draft.xml";
        std::ofstream out(saved, std::ios::binary);
        for (const auto& l : lines) out << l << "\n";
        return saved;
    };
    int browsed = 0;
    env.selectTemplate = [&saved, &browsed](std::string& file) {
        ++browsed;
        file = saved;
        return true;
    };
    // This is what brings up the panel of trade objects; the last part of the test turns it off to
    // see the panel go.
    env.transfer.mainStore = true;
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm form(editor, prompts);
    form.Refresh();
    form.show();
    // The line is added to the editor without a Refresh(), which is enough, since the draft is
    // made from the editor's lines.
    ASSERT_TRUE(editor.AppendWareByUser(101));
    const QList<QAction*> drafts = form.draftsButton->menu()->actions();
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0]->text(), QString::fromUtf8("Сохранить черновик"));
    drafts[0]->trigger();
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(prompts.Shown("info: Черновик сохранён в файл " + saved));
    // Ware 101 now exists in the draft alone, and 102 is in the list, so the order after loading
    // tells what was appended to what.
    editor.Lines().clear();
    ASSERT_TRUE(editor.AppendWareByUser(102));
    form.Refresh();
    prompts.answers = {false};
    form.loadDraftAction->trigger();
    EXPECT_TRUE(prompts.Shown("confirm: В переоценке уже есть товары. Добавить к ним товары черновика?"));
    // The question is asked first; a "no" must keep the browser from opening.
    EXPECT_EQ(browsed, 0) << "answered no: no browser";
    EXPECT_EQ(form.grid->rowCount(), 1);
    prompts.answers = {true};
    form.loadDraftAction->trigger();
    EXPECT_EQ(browsed, 1);
    ASSERT_EQ(form.grid->rowCount(), 2) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(form.grid->item(1, 1)->text(), QString("101"));

    ASSERT_TRUE(form.tradeObjectsPanel->isVisible());
    EXPECT_EQ(form.tradeObjectsBox->toolTip(),
              QString::fromUtf8("Выбрать объекты, к которым применяется приказ о переоценке"));
    std::string root;
    // The hook runs when the selector is up and plays the user: it ticks object 4 and presses OK,
    // which ends the dialog. The name of the root is copied out, to be checked after the tree is
    // gone.
    form.selectorShown = [&root](QDialog&, TObjectSelectFrm& frame) {
        TObjectSelectTree& tree = frame.Tree();
        root = tree.Root()->name;
        tree.ForEach([&tree](TObjectNode& n) {
            if (n.isObject && n.code == 4) tree.SetChecked(n, true);
        });
        frame.OkButton()->click();
    };
    form.ChooseTradeObjects();
    EXPECT_EQ(root, "Все объекты");
    // Only object codes are collected; the box below shows the same choice by name, each name
    // followed by a semicolon.
    EXPECT_EQ(editor.selectedTradeObjects, (std::set<std::int32_t>{4}));
    EXPECT_EQ(form.tradeObjectsBox->text(), QString::fromUtf8("АЗС 4; "));
    // Opened again: the object chosen stands ticked until it is unticked.
    form.selectorShown = [](QDialog&, TObjectSelectFrm& frame) {
        TObjectSelectTree& tree = frame.Tree();
        tree.ForEach([&tree](TObjectNode& n) {
            // The selector must reopen with the earlier choice ticked. Unticking it and pressing
            // OK then has to empty both the set and the box.
            if (n.isObject && n.code == 4) {
                EXPECT_EQ(n.state, TCheckState::Checked);
                tree.SetChecked(n, false);
            }
        });
        frame.OkButton()->click();
    };
    form.ChooseTradeObjects();
    EXPECT_TRUE(editor.selectedTradeObjects.empty());
    EXPECT_EQ(form.tradeObjectsBox->text(), QString());

    // A copy that differs in this one setting, so the missing panel can have no other cause.
    TRevalEnv elsewhere = env;
    elsewhere.transfer.mainStore = false;
    TRevaluationEditor plain(prompts, elsewhere);
    plain.NewDocument();
    TRevaluationForm plainForm(plain, prompts);
    plainForm.show();
    EXPECT_FALSE(plainForm.tradeObjectsPanel->isVisible()) << "outside the main store";
}

// The revaluation's figures read whole as they grow: "Сумма", a short
// title, cut the amount of a line once its new price was typed.
TEST_F(WareOpWindows, TheRevaluationsFiguresReadWholeAsTheyGrow)
{
    TRevalEnv env = RevalEnv();
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm form(editor, prompts);
    form.pickWare = [] { return 101; };
    form.Refresh();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.waresButton->menu()->actions().at(0)->trigger();
    ASSERT_EQ(form.grid->rowCount(), 1);
    // A long amount typed through the cell's real editor, so the columns must widen after the
    // commit and not just when the grid is first filled.
    TypeIntoCell(*form.grid, 0, 6, "1234567,89");
    ASSERT_TRUE(editor.Lines()[0].newPrice.has_value());
    const QFontMetrics metrics = form.grid->fontMetrics();
    // The figures start at column 3; the columns before it are left out.
    for (int c = 3; c < form.grid->columnCount(); ++c) {
        const QString text = form.grid->item(0, c)->text();
        // The figure and the cell's margins on both sides.
        EXPECT_GT(form.grid->columnWidth(c), metrics.horizontalAdvance(text) + 4)
            << form.grid->horizontalHeaderItem(c)->text().toStdString() << ": " << text.toStdString();
    }
    // Guards the loop above: an empty amount would fit any width, so it has to be present for the
    // check to mean something.
    EXPECT_FALSE(form.grid->item(0, 7)->text().isEmpty()) << "the line's amount shows";
}

// A refused new price (no money field holds it) keeps the cell as it was,
// and the cell takes the next price typed: the refusal must not leave the
// grid's editor committing for ever.
TEST_F(WareOpWindows, ANewPriceTakesATypedValueAfterARefusedOne)
{
    core::testing::TNotedDialogs boxes;
    TRevalEnv env = RevalEnv();
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    TRevaluationForm form(editor, prompts);
    form.pickWare = [] { return 101; };
    form.Refresh();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.waresButton->menu()->actions().at(0)->trigger();
    ASSERT_EQ(form.grid->rowCount(), 1);
    const int newPrice = 6;
    // The steps build on one another: 12 has to survive the first refusal, and 47 the second,
    // because a refused number must leave both the cell and the line as they were. The last step
    // empties the cell, which removes the price and does not make it zero.
    const struct {
        const char* name;
        const char* typed;
        bool refused;
        std::optional<double> price;
    } steps[] = {
        {"a price", "12", false, 12.0},
        {"out of range", "99999999999999999", true, 12.0},
        {"the next price", "47", false, 47.0},
        {"out of range again", "-1e300", true, 47.0},
        {"a price with a comma", "48,5", false, 48.5},
        {"emptied", "", false, std::nullopt},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        boxes.shown.clear();
        TypeIntoCell(*form.grid, 0, newPrice, QString::fromUtf8(s.typed));
        EXPECT_EQ(boxes.shown.size(), s.refused ? 1u : 0u) << ::testing::PrintToString(boxes.shown);
        if (s.refused) {
            // Tab moved on after the commit: the correction still goes
            // into the refused cell.
            QApplication::processEvents();
            // The cursor is back in the refused cell, so what the user types next replaces the bad
            // number and does not land in the neighbouring column.
            EXPECT_EQ(form.grid->currentColumn(), newPrice);
            EXPECT_EQ(form.grid->window()->focusWidget(), form.grid) << "the keys go to the grid";
        }
        // Two optionals are compared, so "no price" equals "no price" and differs from a price of
        // 0.
        EXPECT_EQ(editor.Lines()[0].newPrice, s.price);
        // The expected text is made by the same formatting function, with two decimals, so the
        // check does not fix the decimal separator.
        EXPECT_EQ(form.grid->item(0, newPrice)->text(),
                  s.price ? QString::fromStdString(rtl::FormatFloat("0.00", *s.price)) : QString());
    }
}

// The write-off's quantity and the reception's cost price typed and left
// with Tab: a refused number (its one box) keeps the cell as it was and the
// correction goes into that cell, not into the next one Tab moved to.
TEST_F(WareOpWindows, TheCorrectionOfARefusedQuantityOrCostGoesIntoItsCell)
{
    core::testing::TNotedDialogs boxes;
    TWareWriteOffForm writeOff(prompts, OpEnv());
    TWareReceptionForm reception(prompts, OpEnv());
    // The element type is spelled out because the two addresses belong to different classes and a
    // plain braced list could not settle on one; both convert to the common base.
    for (TWareOpForm* form : std::initializer_list<TWareOpForm*>{&writeOff, &reception}) {
        form->pickWare = [] { return 101; };
        form->Editor().NewDocument();
        form->Refresh();
        form->show();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        form->addButton->click();
        ASSERT_EQ(form->grid->rowCount(), 1);
    }
    const int quantity = 3, cost = 4;
    // Unlike in the similar tests, the expected text is given for refused steps as well. After 2
    // was accepted the cell must still show "2" when -1e300 is refused, and the cost must stay at
    // the "30,00" it had on adding the ware.
    const struct {
        const char* name;
        TWareOpForm* form;
        int column;
        const char* typed;
        bool refused;
        const char* shown;
    } steps[] = {
        {"write-off: too large a quantity", &writeOff, quantity, "99999999999999999", true, ""},
        {"write-off: then a quantity", &writeOff, quantity, "2", false, "2"},
        {"write-off: too small a quantity", &writeOff, quantity, "-1e300", true, "2"},
        {"reception: a quantity", &reception, quantity, "3", false, "3"},
        {"reception: too large a cost", &reception, cost, "1e300", true, "30,00"},
        {"reception: then a cost", &reception, cost, "5", false, "5,00"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        boxes.shown.clear();
        // Two windows are open, and the focus checks concern the one being typed into, so it is
        // made active before each step.
        QApplication::setActiveWindow(s.form);
        TypeIntoCell(*s.form->grid, 0, s.column, QString::fromUtf8(s.typed));
        // Moving back to the refused cell may wait in the event queue until after Tab has been
        // handled, so pending events are run before the cursor is checked.
        QApplication::processEvents();
        EXPECT_EQ(boxes.shown.size(), s.refused ? 1u : 0u) << ::testing::PrintToString(boxes.shown);
        EXPECT_EQ(s.form->grid->item(0, s.column)->text(), QString::fromUtf8(s.shown));
        if (s.refused) {
            EXPECT_EQ(s.form->grid->currentColumn(), s.column) << "the correction goes into the refused cell";
            EXPECT_EQ(s.form->focusWidget(), s.form->grid);
        }
    }
    // The document is checked besides the cells: the write-off kept its 2 through the later
    // refusal, and the posting took the cost of 5 after one.
    EXPECT_DOUBLE_EQ(writeOff.Editor().Lines()[0].quantity.value_or(0), 2);
    EXPECT_DOUBLE_EQ(reception.Editor().Lines()[0].selfPrice.value_or(0), 5);
}

}  // namespace
}  // namespace warehouse::editors
