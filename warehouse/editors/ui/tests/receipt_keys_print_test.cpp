// The receipt window's keys, its print with extended parameters, and the
// auto-saved receipt reopened by the main window after an unclean exit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>

#include "data/report/report_templates.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/tests/noted_dialogs.h"
#include "platform/os/folders.h"
#include "platform/rtl/format.h"
#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/receipt_print.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/drafts.h"
#include "warehouse/shell/main_window_logic.h"
#include "warehouse/shell/tests/main_window_fakes.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;

// Both fixtures below return this moment from env.now, so the receipts they create do not depend
// on the machine's clock.
const rtl::TDateTime kKeysNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// Each test builds a form over prompts and an environment, calls Open, then AddLine if it needs a
// line. The form is local to the test body and the prompts belong to the fixture, so the form goes
// first and its reference stays valid to the end.
class ReceiptKeysAndPrint : public warehouse::testing::KindsTest {
protected:
    // Returned by value with the clock set and the other options at their defaults. A test that
    // needs VAT or alcohol changes its own copy before it constructs the form.
    TExtIncomeEnv Env()
    {
        TExtIncomeEnv env;
        env.now = [] { return kKeysNow; };
        return env;
    }
    // The form shown and active, with one line of 101 (2 at 45).
    void Open(TExternalIncomeForm& form)
    {
        // Stands in for the ware choice, so a click on addButton adds ware 101 without a window to
        // answer. Refresh comes after NewDocument to bring the new document into the controls.
        form.pickWare = [] { return 101; };
        form.Editor().NewDocument();
        form.Refresh();
        form.show();
        QApplication::setActiveWindow(&form);
        form.activateWindow();
        // hasFocus is true only inside the active window, so the focus checks mean something only
        // once this wait succeeds. A failed ASSERT leaves this helper alone: the failure is
        // recorded and the calling test runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // For an empty receipt: it demands exactly one row after the click, so a second call on the
    // same form fails.
    void AddLine(TExternalIncomeForm& form)
    {
        form.addButton->click();
        ASSERT_EQ(form.grid->rowCount(), 1);
        // Setting the item's text raises the table's change signal, as a finished cell edit does,
        // and so takes the value into the document without an open editor.
        form.grid->item(0, TExternalIncomeForm::kQtyColumn)->setText("2");
        form.grid->item(0, TExternalIncomeForm::kPriceColumn)->setText("45");
    }
    // Looks through what prompts has recorded so far. The record accumulates, so a test that asks
    // about one key press clears prompts.shown first.
    bool AskedToCancel() const { return prompts.Shown("confirm: Отменить создание прихода?"); }
    // Records the questions and errors as text with a kind in front, such as "confirm: ", and
    // replies to questions from its answers list.
    TFakePrompts prompts;
};

// Return in a QDialog normally presses the default button, which here would start saving. The test
// proves the opposite in three ways: the window stays open, the save question is not asked and the
// document gets no code.
TEST_F(ReceiptKeysAndPrint, EnterInTheHeaderMovesOnAndNeverSaves)
{
    TExternalIncomeForm form(prompts, Env());
    Open(form);
    AddLine(form);
    // Each header edit hands the focus on; none presses "Ок".
    for (QWidget* w : std::initializer_list<QWidget*>{form.docNoEdit, form.providerDocNoEdit, form.invoiceDocNoEdit,
                                                      form.providerDocDTEdit, form.notesEdit, form.createdAtEdit}) {
        // The focus is asserted before the key is sent: a control that refused it would pass the
        // "focus has left" check without handling the key at all.
        w->setFocus();
        ASSERT_TRUE(w->hasFocus()) << w->metaObject()->className();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_FALSE(w->hasFocus()) << w->metaObject()->className();
    }
    // The loop shows only that the focus leaves. Here its destination is checked for one control,
    // from the number to the creation date.
    form.docNoEdit->setFocus();
    QTest::keyClick(form.docNoEdit, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form.createdAtEdit) << "the next control of the header";
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(prompts.Shown("confirm: Сохранить документ?"));
    // A new receipt carries the code -1 until it is stored, so this confirms that nothing went to
    // the database.
    EXPECT_EQ(form.Editor().DocCode(), -1);
}

// Fills the four dates, sends both erasing keys to each and compares the text before and after. It
// then checks that the block is limited to dates, and that a date can still be changed by typing
// or cleared by its button.
TEST_F(ReceiptKeysAndPrint, DeleteAndBackspaceDoNothingInTheDateEditors)
{
    TExternalIncomeForm form(prompts, Env());
    Open(form);
    // Header fields are set between Edit and Post, and Refresh then carries them to the controls.
    // The source number and date are needed too, because a receipt without a source document hides
    // that group.
    form.Editor().Hat().Edit();
    form.Editor().Hat().FieldByName("SourceDocNo").SetAsString("З-12");
    form.Editor().Hat().FieldByName("SourceDocDT").SetAsDateTime(rtl::EncodeDate(2026, 12, 1));
    form.Editor().Hat().FieldByName("providerDocDT").SetAsDateTime(rtl::EncodeDate(2026, 11, 30));
    form.Editor().Hat().FieldByName("providerInvoiceDocDT").SetAsDateTime(rtl::EncodeDate(2026, 11, 29));
    form.Editor().Hat().Post();
    form.Refresh();
    ASSERT_TRUE(form.sourceDocDTEdit->isVisible());
    EXPECT_EQ(form.sourceDocDTEdit->text(), "01.12.2026");
    // The editors are of different widget classes and QWidget has no text(), so each case carries
    // its own reader. It reads the control at the time of the call, which lets one function serve
    // before and after a key.
    struct TDateCase {
        QWidget* widget;
        std::function<QString()> text;
    };
    const TDateCase cases[] = {
        {form.createdAtEdit, [&form] { return form.createdAtEdit->text(); }},
        {form.providerDocDTEdit, [&form] { return form.providerDocDTEdit->text(); }},
        {form.invoiceDocDTEdit, [&form] { return form.invoiceDocDTEdit->text(); }},
        {form.sourceDocDTEdit, [&form] { return form.sourceDocDTEdit->text(); }},
    };
    for (const TDateCase& c : cases) {
        c.widget->setFocus();
        const QString before = c.text();
        // An empty editor would stay unchanged under an erasing key whatever the code did, so a
        // text is required first.
        ASSERT_FALSE(before.isEmpty());
        for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Backspace}) {
            // Puts the cursor at the end with nothing selected, where Backspace has a character to
            // take. createdAtEdit is a date-time editor rather than a line edit, so the cast gives
            // null and the step is skipped.
            if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) edit->end(false);
            QTest::keyClick(c.widget, key);
            EXPECT_EQ(c.text(), before) << c.widget->metaObject()->className() << " " << before.toStdString();
        }
    }
    // The header edits that are not dates still take them.
    form.docNoEdit->setText("12");
    // With the cursor after "12", Backspace must take the 2 and leave "1".
    form.docNoEdit->end(false);
    QTest::keyClick(form.docNoEdit, Qt::Key_Backspace);
    EXPECT_EQ(form.docNoEdit->text(), "1");
    // The waybill date typed over in place, and emptied by its button.
    form.providerDocDTEdit->setFocus();
    // From position 0 the typed 15 replaces the day of 30.11.2026, giving 15.11.2026. Plain
    // insertion would have made the text longer instead.
    form.providerDocDTEdit->setCursorPosition(0);
    QTest::keyClicks(form.providerDocDTEdit, "15");
    EXPECT_EQ(form.providerDocDTEdit->text(), "15.11.2026");
    // Emitted by hand in place of Return or a focus change: on this signal the form writes the
    // typed date into the document.
    emit form.providerDocDTEdit->editingFinished();
    EXPECT_EQ(form.Editor().Hat().FieldByName("providerDocDT").AsDateTime(), rtl::EncodeDate(2026, 11, 15));
    // The button leaves the field null, not holding some zero date, so the test asks IsNull.
    form.resetProviderDocDT->click();
    EXPECT_TRUE(form.Editor().Hat().FieldByName("providerDocDT").IsNull());
}

// Goes from the narrowest owner of the key to the widest: an open cell editor, then Esc with a
// modifier, then plain Esc, which reaches the cancel question.
TEST_F(ReceiptKeysAndPrint, EscPressesCancelUnlessALineIsBeingEdited)
{
    TExternalIncomeForm form(prompts, Env());
    Open(form);
    AddLine(form);
    // A line being edited takes its own Esc: the edit is dropped.
    form.grid->setFocus();
    form.grid->setCurrentCell(0, TExternalIncomeForm::kQtyColumn);
    form.grid->editItem(form.grid->item(0, TExternalIncomeForm::kQtyColumn));
    // The open editor is a descendant of the grid, so a recursive search finds it. It exists only
    // while the cell is being edited.
    QLineEdit* cell = form.grid->findChild<QLineEdit*>();
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->hasFocus());
    QTest::keyClicks(cell, "7");
    // The editor drops the typed 7 and closes, so the document keeps the quantity 2 from AddLine
    // and the window asks nothing.
    QTest::keyClick(cell, Qt::Key_Escape);
    EXPECT_FALSE(AskedToCancel());
    EXPECT_TRUE(form.isVisible());
    EXPECT_DOUBLE_EQ(form.Editor().Details().FieldByName("incomeQuantity").AsFloat(), 2);

    // With a modifier Esc does nothing, anywhere.
    for (const Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        // Shift, Ctrl and Alt are tried one by one in a header control and in the grid, since the
        // two could handle the key by different routes.
        QTest::keyClick(form.notesEdit, Qt::Key_Escape, m);
        QTest::keyClick(form.grid, Qt::Key_Escape, m);
    }
    EXPECT_FALSE(AskedToCancel());
    EXPECT_TRUE(form.isVisible());

    // Plain Esc in the grid (no line edited) and in the header: "Отмена",
    // which asks; "no" keeps the window.
    struct TEscCase {
        QWidget* widget;
        // The reply given to the cancel question in this case.
        bool answer;
        bool closes;
    };
    // The confirmed case has to come last: it closes the form, and a hidden form could not take
    // the focus for another case.
    const TEscCase cases[] = {{form.grid, false, false}, {form.notesEdit, false, false}, {form.docNoEdit, true, true}};
    for (const TEscCase& c : cases) {
        // Drops the questions of the previous case; otherwise AskedToCancel would be true before
        // the key is pressed.
        prompts.shown.clear();
        prompts.answers = {c.answer};
        c.widget->setFocus();
        QTest::keyClick(c.widget, Qt::Key_Escape);
        EXPECT_TRUE(AskedToCancel()) << c.widget->metaObject()->className();
        EXPECT_EQ(form.isVisible(), !c.closes) << c.widget->metaObject()->className();
    }
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(ReceiptKeysAndPrint, EveryColumnCaptionFitsItsColumn)
{
    TExternalIncomeForm form(prompts, Env());
    Open(form);
    const QFontMetrics metrics(form.grid->horizontalHeader()->font());
    for (int c = 0; c < form.grid->columnCount(); ++c) {
        // Qt reports a width of 0 for a hidden column, which would fail the comparison although
        // nobody sees the caption.
        if (form.grid->isColumnHidden(c)) continue;
        const QString caption = form.grid->horizontalHeaderItem(c)->text();
        // The caption is measured in the header's own font, because the grid's cells may use
        // another one.
        EXPECT_GE(form.grid->columnWidth(c), metrics.horizontalAdvance(caption)) << caption.toStdString();
    }
}

// Covers the path after a refused value: the cell is emptied, made current again and given the
// focus, so the user can type the correction at once.
TEST_F(ReceiptKeysAndPrint, AfterACellIsTakenTheTypingGoesOnInTheGrid)
{
    // Makes ware 101 a piece good, for which a fractional quantity is refused. The rows must be
    // there before AddLine takes the ware.
    Sql("insert into UnitDict (Code, Name, IsPiece) values (5, 'шт', 1)");
    Sql("update Wares set Units = 5 where Code = 101");
    TExternalIncomeForm form(prompts, Env());
    Open(form);
    AddLine(form);
    // A refusal's box takes the focus away while the cell is taken.
    form.notesEdit->setFocus();
    // The focus is in the notes when 2,5 arrives, so the grid can have it afterwards only if the
    // form put it back.
    form.grid->item(0, TExternalIncomeForm::kQtyColumn)->setText("2,5");
    EXPECT_TRUE(prompts.Shown("error: Колличество товара"));
    EXPECT_TRUE(form.grid->hasFocus());
    EXPECT_EQ(form.grid->currentRow(), 0);
    EXPECT_EQ(form.grid->currentColumn(), TExternalIncomeForm::kQtyColumn);
    EXPECT_EQ(form.grid->item(0, TExternalIncomeForm::kQtyColumn)->text(), "");
}

class ExtendedPrintWindow : public ReceiptKeysAndPrint {
protected:
    // Call it before anything is printed. The hooks capture the fixture, which outlives the form
    // in the test body.
    void Prepare(TExternalIncomeForm& form)
    {
        form.extendedTemplate = [this](const std::string& layout) {
            layouts.push_back(layout);
            return report::ResolveTemplate({}, layout).tmpl;
        };
        // The layouts are registered before the lookup by name. The hook runs once per plain
        // print, so registration is repeated within a test.
        form.reportTemplate = [] {
            RegisterReceiptReportLayouts();
            return report::ResolveTemplate({}, kExtIncomeDocLayout).tmpl;
        };
        // Ownership moves into the fixture, so the report's pages can be examined after the click
        // has returned.
        form.showReport = [this](std::unique_ptr<report::TPreparedReport> r) { printed.push_back(std::move(r)); };
        // Ticks whatever options it is offered, one true per name, and returns true as if the user
        // had confirmed. The counter tells whether the question came up.
        form.printOptionsWindow = [this](TCheckBoxParamState& state) {
            ++asked;
            state.checked.assign(state.names.size(), true);
            return true;
        };
    }
    // Page shape tells the two prints apart: the extended one is wider than high, the plain one is
    // not. A report without pages counts as not landscape.
    bool Landscape(const report::TPreparedReport& r) const
    {
        return !r.pages.empty() && r.pages[0].width > r.pages[0].height;
    }
    std::vector<std::string> layouts;
    // Kept in the order of printing; the tests rely on the index to tell which action made which
    // report.
    std::vector<std::unique_ptr<report::TPreparedReport>> printed;
    int asked = 0;
};

// Follows one receipt through three prints: refused while empty, printed unsaved with the options
// asked, and printed after saving with the options remembered.
TEST_F(ExtendedPrintWindow, WithVatThePrintButtonPrintsTheExtendedReport)
{
    Sql("update Wares set nds = 20 where code = 101");
    TExtIncomeEnv env = Env();
    env.vatUsage = env.perWareVat = env.useNDS = true;
    env.allowAlcoWares = true;
    TExternalIncomeForm form(prompts, env);
    Prepare(form);
    Open(form);
    // The checks of saving come first.
    form.printButton->click();
    EXPECT_TRUE(prompts.Shown("error: Введите детали документа"));
    EXPECT_TRUE(printed.empty());
    // The refusal comes before the options window, so the user is not questioned about a print
    // that cannot happen.
    EXPECT_EQ(asked, 0);
    AddLine(form);
    form.printButton->click();
    EXPECT_FALSE(form.printMenu->isVisible()) << "no menu with VAT";
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(asked, 1) << "the alcohol option is asked";
    EXPECT_TRUE(Landscape(*printed[0]));
    EXPECT_FALSE(printed[0]->FindText("В том числе НДС по ставкам:", false).empty());
    EXPECT_FALSE(printed[0]->FindText("производитель", false).empty());
    EXPECT_FALSE(printed[0]->FindText("Товар 101", false).empty());

    // After saving the remembered options, no question, no "редактируется".
    prompts.answers = {true, true};  // save, then print
    form.okButton->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    // The first report came from the print button and the second from the question after saving,
    // so index 1 is the saved receipt.
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Landscape(*printed[1]));
    EXPECT_FALSE(printed[1]->FindText("производитель", false).empty()) << "remembered";
    // The code exists only after saving, so finding it in the text shows that the report was built
    // from the stored document.
    EXPECT_FALSE(printed[1]->FindText(std::to_string(form.Editor().DocCode()), false).empty());
    EXPECT_TRUE(printed[1]->FindText("редактируется", false).empty());
}

// The counterpart of the VAT case: the button offers a choice, and the print that follows saving
// takes the plain form without offering it.
TEST_F(ExtendedPrintWindow, WithoutVatThePrintButtonOpensItsMenu)
{
    TExternalIncomeForm form(prompts, Env());
    Prepare(form);
    Open(form);
    AddLine(form);
    const QList<QAction*> items = form.printMenu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QString::fromUtf8("Печать документа"));
    EXPECT_EQ(items[1]->text(), QString::fromUtf8("Печать документа с расширенными параметрами..."));
    form.printButton->click();
    EXPECT_TRUE(form.printMenu->isVisible());
    EXPECT_TRUE(printed.empty()) << "the menu chooses";
    // The click has returned with the menu still open. It is closed here and the actions are
    // triggered directly, which needs no open menu.
    form.printMenu->hide();
    items[0]->trigger();
    items[1]->trigger();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_FALSE(Landscape(*printed[0]));
    EXPECT_TRUE(Landscape(*printed[1]));
    EXPECT_EQ(asked, 0) << "no option offered on this station";
    EXPECT_TRUE(printed[1]->FindText("В том числе НДС по ставкам:", false).empty());
    // After saving without VAT: the plain print.
    prompts.answers = {true, true};
    // The two queued replies confirm the save and then the print, which adds a third report to the
    // two from the menu.
    form.okButton->click();
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_FALSE(Landscape(*printed[2]));
}

// ---- the auto-saved receipt after an unclean exit ----

using TNotedBoxes = core::testing::TNotedDialogs;

// Each run starts with an empty drafts folder, and the environment writes and deletes auto-saves
// under it. The test can then follow one file from the first window to the second.
class AutoSavedReceipt : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        drafts = TestTmp() + "/drafts/";
        // Clears what an earlier run left, so a file found later was written by this test. A
        // folder that does not exist is no error here.
        std::filesystem::remove_all(drafts);
    }
    void TearDown() override
    {
        // The registered source captures the fixture, so it has to be withdrawn before the fixture
        // is destroyed.
        SetExtIncomeEnvSource({});
        KindsTest::TearDown();
    }
    static std::string TestTmp()
    {
        const char* tmp = std::getenv("NR_TEST_TMP");
        // getenv gives null when the variable is not set; the system's temporary folder is used
        // then.
        return tmp ? tmp : std::filesystem::temp_directory_path().string();
    }
    // The program's environment with the drafts written where the program
    // writes them and its auto-saves deleted from there.
    TExtIncomeEnv Env()
    {
        TExtIncomeEnv env;
        env.now = [] { return kKeysNow; };
        env.autoSaveMinutes = 1;
        // The two lambdas hold their own copy of the path and so do not depend on the fixture's
        // lifetime.
        const std::string folder = drafts;
        env.saveDraftFile = [folder](const std::vector<std::string>& lines, bool autoSave) {
            return WriteDraftFile(folder, DraftKindName(kExtIncomeKind), autoSave, lines);
        };
        // Must build the same path that WriteDraftFile uses for an auto-save: the folder,
        // AutoSave/, the kind's name and .tpl.
        env.deleteAutoSaves = [folder] {
            os::DeleteFile(folder + "AutoSave/" + DraftKindName(kExtIncomeKind) + ".tpl");
        };
        return env;
    }
    std::string drafts;
};

TEST_F(AutoSavedReceipt, ReopenedFromTheMainWindowWithItsLines)
{
    // A receipt being typed, auto-saved by its timer; then the program dies
    // (the window never closes, so the auto-save stays).
    std::string file;
    {
        TFakePrompts prompts;
        // The form is not shown, so its destruction at the end of the block hides no window and
        // the auto-save is not deleted.
        TExternalIncomeForm form(prompts, Env());
        form.Editor().NewDocument();
        for (const std::int32_t ware : {101, 102}) ASSERT_TRUE(form.Editor().AppendWare(ware));
        // Record numbers start at 1: the first is ware 101, the second 102.
        form.Editor().Details().SetRecNo(1);
        form.Editor().TypeValue(TTypedField::Quantity, 3);
        form.Editor().TypeValue(TTypedField::Price, 40);
        form.Editor().Details().SetRecNo(2);
        form.Editor().TypeValue(TTypedField::Quantity, 5);
        form.Editor().TypeValue(TTypedField::Price, 12);
        // Completes the pending edit of the second line before the draft is written.
        form.Editor().Details().Post();
        form.Editor().Hat().Edit();
        form.Editor().Hat().FieldByName("providerDocNo").SetAsString("Н-77");
        form.Editor().Hat().Post();
        // Called directly, so the test does not wait out the minute of the timer.
        form.AutoSaveTick();
        file = drafts + "AutoSave/" + DraftKindName(kExtIncomeKind) + ".tpl";
        ASSERT_TRUE(os::FileExists(file));
    }
    ASSERT_TRUE(os::FileExists(file)) << "an unclean exit leaves the auto-save";
    // Meanwhile ware 102 left the catalogue.
    Sql("delete from Wares where code = 102");

    // The next start: the main window offers the draft and the editors room
    // opens it in the receipt window.
    SetExtIncomeEnvSource([this] { return Env(); });
    TEditorsRoom room;
    // The room is a local object, so the previous editors are kept and put back before the test
    // ends.
    IDocumentEditors* previous = SetDocumentEditors(&room);
    warehouse::testing::TFakeView view;
    warehouse::testing::TFakeData data;
    data.autoSaves[TAutoSaveKind::ExternalIncome] = file;
    view.answers = {true};
    rtl::HeadlessDispatcher dispatcher;
    TMainWindowLogic logic(TMainWindowPorts{view, data, nullptr, nullptr}, dispatcher);

    TNotedBoxes boxes;
    std::vector<std::string> lines;
    std::string waybill;
    bool sawForm = false;
    // TimerFired does not return while the receipt window is open modally. The timer ticks inside
    // that window's event loop, which is where its contents can be read and the window closed.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Nothing is open yet, so the next tick looks again.
        if (!modal) return;
        if (auto* form = dynamic_cast<TExternalIncomeForm*>(modal)) {
            sawForm = true;
            for (int r = 0; r < form->grid->rowCount(); ++r)
                lines.push_back(form->grid->item(r, 1)->text().toStdString() + " " +
                                form->grid->item(r, TExternalIncomeForm::kQtyColumn)->text().toStdString() + " x " +
                                form->grid->item(r, TExternalIncomeForm::kPriceColumn)->text().toStdString());
            waybill = form->providerDocNoEdit->text().toStdString();
            // Ends the modal loop; without it the call to TimerFired below would not return.
            form->done(QDialog::Rejected);
            return;
        }
    });
    poll.start();
    logic.TimerFired(TMainTimer::OnShow);
    poll.stop();
    SetDocumentEditors(previous);

    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_NE(view.questions[0].find("прихода от поставщика. Загрузить его?"), std::string::npos);
    ASSERT_TRUE(sawForm);
    // The expected price goes through the same formatter as the cell, so the decimal separator
    // does not matter. Ware 102 had 5 at 12 in the draft and has no row here.
    EXPECT_EQ(lines, (std::vector<std::string>{"101 3 x " + rtl::FormatFloat("0.00", 40)})) << "the deleted ware is left out";
    EXPECT_EQ(waybill, "Н-77");
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{
                               "Информация: Шаблон загружен не полностью. Некоторые товары не были найдены в "
                               "справочнике."}));
    EXPECT_FALSE(os::FileExists(file)) << "closing the window deletes the auto-save";
}

}  // namespace
}  // namespace warehouse::editors
