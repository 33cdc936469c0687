// The dictionary pages of the configurator, offscreen: on each a row is
// edited and posted through its grid, a refusal keeps the row in edit with
// its message, and the page's own buttons and boxes do their work.
#include "configurator/app/ui/dictionary_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/main_form.h"
#include "configurator/app/ui/vid_qs_params_form.h"
#include "data/db/bonus_params.h"
#include "data/db/db_adapter.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_tree_view.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

// Holds a seeded station, the data module and the main form that a test drives, with dialogs
// answered by script. Members are destroyed in reverse order of declaration, so the form goes
// before the password and the data module it was built from, and the station and the scripted
// dialogs go last. Keep that order when adding a member.
struct DictWindow {
    // The rows are inserted before the data module is created, so its tables and the form's pages
    // find them at start. A test that changes the database later by SQL has to refresh the table
    // concerned itself.
    explicit DictWindow(const char* name) : station(name)
    {
        // The tests below address these rows by literal code, so changing a code, name or parent
        // here changes what they expect.
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')");
        // Coupon 1 takes numbers by a mask and coupon 2 starts with neither numbers nor mask. The
        // coupon tests move between the two to see the numbering pane appear and disappear.
        dbx::ExecSQL("insert into coupons (ID, Name, InputByMask, InputMask) values (1, 'Номерной', true, '$#'), "
                     "(2, 'Простой', false, NULL)");
        // Makes coupon 2 one counted in money, which its InLiters cell shows as "Рублевый".
        dbx::ExecSQL("update coupons set InLiters = false where ID = 2");
        dbx::ExecSQL("insert into clients (ClientCode, ClientName) values (3, 'Альфа'), (4, 'Бета')");
        dbx::ExecSQL("insert into accounts (AccountNumber, ClientCode, AccountType, AccountName, Credit, Debit) values "
                     "(1, 3, 0, 'Счет', 100, 0)");
        // Group 0 is its own parent and the root of the tree, 7 lies under 0 and 8 under 7. The
        // group tree tests start from this chain of 8, 7, 0, and the one ware starts in group 7.
        dbx::ExecSQL("insert into WareGroups (GroupCode, GroupName, EcrSection, ParentGroupCode) values "
                     "(0, '<Без группы>', 1, 0), (7, 'Напитки', 1, 0), (8, 'Соки', 1, 7)");
        dbx::ExecSQL("insert into Wares (Code, Name, GroupCode, Price) values (1, 'Вода', 7, 30)");
        dm = std::make_unique<TDM>(station.Station(), TDMSettings{});
        dm->DMCreate();
        // The form is given the data module and the password by name rather than copies made here,
        // so both have to exist before this line.
        form = std::make_unique<TMainForm>(*dm, password, station.folder.root + "/afsports.ini");
        form->show();
    }
    // Appends a row on the grid and puts the texts into its cells; true
    // when the post went through.
    static bool AppendRow(TConfigGrid& grid, const std::vector<std::pair<std::string, std::string>>& cells)
    {
        // On a refused cell or a refused post the function returns false and leaves the new row in
        // insert state. The caller must cancel that row before it appends another or moves on.
        TTablePage::Guarded([&] { grid.Table().Append(); });
        for (const auto& [field, text] : cells)
            if (!grid.SetCellText(field, text))
                return false;
        return grid.PostRow();
    }

    // Declared first, so the script is in place before the station and the form are built and
    // still there while they are torn down.
    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
    TAdminPassword password;
    std::unique_ptr<TMainForm> form;
};

// An operator's code is accepted from 1 to 32767: 5 goes through, while 40000 is past the upper
// end and is refused at the cell or at the post, either of which makes AppendRow return false.
TEST(ConfigDictionaryPages, PersonnelPage)
{
    DictWindow w("dict_page_personnel");
    TPersonnelPage* page = w.form->PersonnelPage();
    ASSERT_NE(page, nullptr);
    TConfigGrid& operators = *page->Operators()->Grid();
    EXPECT_TRUE(DictWindow::AppendRow(operators, {{"OperatorID", "5"}, {"OperatorName", "Иванов"}}));
    EXPECT_FALSE(DictWindow::AppendRow(operators, {{"OperatorID", "40000"}, {"OperatorName", "Петров"}}));
    EXPECT_TRUE(w.dialogs.Shown("Код оператора должен быть числом от 1 до 32767"));
    EXPECT_EQ(operators.Table().State(), db::TDataSetState::dsInsert) << "the refused row stays";
    // Drops the refused row, so that the count at the end finds one operator, the accepted one.
    operators.Table().Cancel();
    page->Pages()->setCurrentIndex(1);
    EXPECT_EQ(page->JobTypes()->Grid()->Model().rowCount(), 7) << "the built-in job titles";
    EXPECT_EQ(dbx::SelectInt("select count(*) from operators", -1), 1);
}

// Types into the grid as a keyboard does: into the open cell editor, else
// into the grid, whose first character opens one.
void Type(TConfigGrid& grid, const QString& text)
{
    // Each character as the key event a layout gives it (Cyrillic ones
    // included, which QTest's key tables lack).
    for (QChar ch : text) {
        // The target is chosen anew for each character: the first goes to the grid and opens an
        // editor, and the following ones must go to that editor.
        QWidget* to = grid.Editor() ? static_cast<QWidget*>(grid.Editor()) : &grid;
        // Qt's key codes for digits and Latin letters match the upper-case ASCII codes, so 'x' is
        // sent as Key_X and '7' as Key_0 + 7. A Cyrillic letter gets key 0 and is carried by the
        // event's text alone.
        const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : (ch.unicode() < 128 ? ch.toUpper().unicode() : 0);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        // sendEvent delivers at once and does not take ownership, which is why the events can live
        // on the stack.
        QApplication::sendEvent(to, &press);
        QApplication::sendEvent(to, &release);
    }
}

// A key pressed where the keyboard's focus is: the open editor, else the grid.
void Press(TConfigGrid& grid, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(grid.Editor() ? static_cast<QWidget*>(grid.Editor()) : &grid, key, modifiers);
}

// Finds a navigator button by its object name. The check is EXPECT because gtest's fatal asserts
// need a function returning void, and this one returns the button.
QPushButton* NavButton(QWidget& page, const char* name)
{
    auto* b = page.findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

void GoToCell(TConfigGrid& grid, const std::string& field)
{
    // Moves the view's current cell to the field's column on the dataset's current row. A negative
    // row, meaning there is none, is raised to 0 so that the index stays within the model.
    grid.setCurrentIndex(grid.Model().index(std::max(0, grid.Model().CurrentRow()), grid.GetFieldColumn(field)));
}

// "Добавить" on "Должности": the new row's code is the rule's (the next
// one), its column is not typed into, the title typed is stored. The code
// column once refused the rule's own value ("Поле 'Код' не может быть
// изменено.") and nothing was added.
TEST(ConfigDictionaryPages, AJobTitleIsAdded)
{
    DictWindow w("dict_page_job_add");
    TPersonnelPage& page = *w.form->PersonnelPage();
    // The job titles are on the second tab, and it is brought up before its grid is given the
    // focus.
    page.Pages()->setCurrentIndex(1);
    TDictionaryPage& jobs = *page.JobTypes();
    TConfigGrid& grid = *jobs.Grid();
    grid.setFocus();
    NavButton(jobs, "navAppend")->click();
    // The box list may be empty when this fails, so it is tested before back() is taken, which is
    // undefined on an empty list.
    ASSERT_EQ(grid.Table().State(), db::TDataSetState::dsInsert) << (w.dialogs.boxes.empty() ? "" : w.dialogs.boxes.back().message);
    // The code is already in the row before anything is typed or posted, so it was filled in on
    // append and not by the post.
    EXPECT_EQ(grid.Table().FieldByName("JobID").AsInteger(), 7) << "after the seven built-in titles";
    GoToCell(grid, "JobID");
    EXPECT_EQ(grid.OpenEditor(), nullptr) << "the code is not typed";
    GoToCell(grid, "JobTitle");
    Type(grid, "Мойщик");
    NavButton(jobs, "navPost")->click();
    EXPECT_EQ(grid.Table().State(), db::TDataSetState::dsBrowse);
    // The streamed message is evaluated on failure, that is, when at least one box exists, so
    // front() has something to return.
    EXPECT_TRUE(w.dialogs.boxes.empty()) << w.dialogs.boxes.front().message;
    EXPECT_EQ(dbx::SelectInt("select count(*) from JobTypes where JobID = 7 and JobTitle = 'Мойщик'", -1), 1);
}

// A value typed, a key that moves to another cell, a value typed: each
// lands in its own cell and "Сохранить" stores both. Tab once moved the
// cell and left the editor open, so the second value went into the first
// cell ("100" Tab "200" gave "100200") and the row was refused.
TEST(ConfigDictionaryPages, TypingGoesIntoTheCellMovedTo)
{
    // Each case names the field typed into first, the way of leaving it and the field reached.
    // Key_unknown stands for a mouse click on the second cell. The Shift+Tab case starts from the
    // name and goes back to the code, so its texts are in the opposite order.
    const struct {
        const char* name;
        const char* first;   // the field typed into first
        const char* firstText;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* second;
        const char* secondText;
    } cases[] = {
        {"Tab", "OperatorID", "100", Qt::Key_Tab, {}, "OperatorName", "Иванов"},
        {"Shift+Tab", "OperatorName", "Петров", Qt::Key_Backtab, Qt::ShiftModifier, "OperatorID", "101"},
        {"a click", "OperatorID", "102", Qt::Key_unknown, {}, "OperatorName", "Сидоров"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case gives each its own seeded station, so the operator count
        // below is not affected by the case before it.
        DictWindow w("dict_page_tab");
        TDictionaryPage& operators = *w.form->PersonnelPage()->Operators();
        TConfigGrid& grid = *operators.Grid();
        grid.setFocus();
        NavButton(operators, "navAppend")->click();
        ASSERT_EQ(grid.Table().State(), db::TDataSetState::dsInsert);
        GoToCell(grid, c.first);
        Type(grid, c.firstText);
        // Without an open editor the key or the click would merely move the cell, and the case
        // would not show what happens to a text being typed.
        ASSERT_NE(grid.Editor(), nullptr);
        if (c.key == Qt::Key_unknown) {
            // The target cell is in the same row, in the second field's column. visualRect gives
            // viewport coordinates, so the click has to be sent to the viewport and not to the
            // grid itself.
            const QRect cell = grid.visualRect(grid.Model().index(grid.currentIndex().row(), grid.GetFieldColumn(c.second)));
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            Press(grid, c.key, c.modifiers);
        }
        EXPECT_EQ(grid.Editor(), nullptr) << "the editor closed";
        EXPECT_EQ(grid.ColumnField(grid.currentIndex().column())->FieldName, c.second);
        // Leaving the cell hands its text to the field while the row stays in insert state;
        // storing it is left to the post button.
        EXPECT_EQ(grid.Table().FieldByName(c.first).AsString(), c.firstText) << "the first value in its field";
        EXPECT_EQ(grid.Table().State(), db::TDataSetState::dsInsert) << "the row is not posted by the move";
        Type(grid, c.secondText);
        NavButton(operators, "navPost")->click();
        EXPECT_TRUE(w.dialogs.boxes.empty()) << w.dialogs.boxes.front().message;
        // Puts the two texts back into code and name whichever was typed first. In the Shift+Tab
        // case "Петров" was first and "101" second, so the code is 101 and the name "Петров".
        const std::string id = std::string(c.first) == "OperatorID" ? c.firstText : c.secondText;
        const std::string name = std::string(c.first) == "OperatorID" ? c.secondText : c.firstText;
        // Both values are looked for in one row, so a text that landed in the wrong cell gives a
        // count of 0.
        EXPECT_EQ(dbx::SelectInt("select count(*) from operators where OperatorID = " + id + " and OperatorName = '" +
                                     name + "'",
                                 -1),
                  1);
    }
}

// Up and Down out of the editor leave the row for the next: the text goes
// with the row left, which is posted; a text the field cannot take keeps
// the editor where it is, with the reason.
TEST(ConfigDictionaryPages, TheArrowsTakeTheEditorsTextWithTheRow)
{
    DictWindow w("dict_page_arrows");
    dbx::ExecSQL("insert into operators (OperatorID, OperatorName, JobID) values (1, 'Первый', 0), (2, 'Второй', 0)");
    TDictionaryPage& operators = *w.form->PersonnelPage()->Operators();
    TConfigGrid& grid = *operators.Grid();
    // The two operators were inserted by SQL after the form had opened its tables, so the grid
    // sees them after this refresh.
    grid.Table().Refresh();
    grid.setFocus();
    grid.Table().First();
    GoToCell(grid, "OperatorName");
    // The code of the first row is read and not assumed, so the test does not depend on the order
    // in which the table lists the operators.
    const int first = grid.Table().FieldByName("OperatorID").AsInteger();
    Type(grid, "Новый");
    // One key does three things: the text goes to the field, the changed row is posted, and the
    // dataset steps to the next row. The checks below take them one by one, the stored row being
    // looked up by the code remembered above.
    Press(grid, Qt::Key_Down);
    EXPECT_EQ(grid.Editor(), nullptr);
    EXPECT_NE(grid.Table().FieldByName("OperatorID").AsInteger(), first) << "on the next row";
    EXPECT_EQ(dbx::SelectInt("select count(*) from operators where OperatorID = " + std::to_string(first) +
                                 " and OperatorName = 'Новый'",
                             -1),
              1)
        << "the row left is stored with the text";

    GoToCell(grid, "OperatorID");
    // The code is a number, so "12x" cannot be converted. The Tab that would leave the cell is
    // refused and editor, text and current column all stay.
    Type(grid, "12x");
    Press(grid, Qt::Key_Tab);
    ASSERT_NE(grid.Editor(), nullptr) << "a text the code cannot take stays to be mended";
    EXPECT_EQ(grid.Editor()->text(), QStringLiteral("12x"));
    EXPECT_EQ(grid.ColumnField(grid.currentIndex().column())->FieldName, "OperatorID");
    ASSERT_FALSE(w.dialogs.boxes.empty());
    // The message quotes the refused text, so the user can see which value is meant.
    EXPECT_NE(w.dialogs.boxes.back().message.find("12x"), std::string::npos) << w.dialogs.boxes.back().message;
}

// The numbering box and its pane follow the current coupon: coupon 1 has InputByMask set and shows
// the pane, coupon 2 does not and hides it.
TEST(ConfigDictionaryPages, CouponsPageShowsNumberingWhileChecked)
{
    DictWindow w("dict_page_coupons");
    TCouponsPage* page = w.form->CouponsPage();
    ASSERT_NE(page, nullptr);
    TConfigTable& coupons = page->Grid()->Table();
    ASSERT_TRUE(coupons.Locate("ID", rtl::Variant(1), {}));
    EXPECT_TRUE(page->CheckNumbers()->isChecked());
    // isHidden tells whether the pane itself was hidden. isVisible would also be false when an
    // enclosing page is not the one on show, and would say nothing about the box.
    EXPECT_FALSE(page->NumberingPane()->isHidden());
    ASSERT_TRUE(coupons.Locate("ID", rtl::Variant(2), {}));
    EXPECT_FALSE(page->CheckNumbers()->isChecked());
    EXPECT_TRUE(page->NumberingPane()->isHidden());
    EXPECT_EQ(page->Grid()->CellText(page->Grid()->Model().CurrentRow(), "InLiters"), QStringLiteral("Рублевый"));
    // The click puts the coupon's row into edit and shows the pane before anything is posted, so
    // the mask can be entered.
    page->CheckNumbers()->click();
    EXPECT_EQ(coupons.State(), db::TDataSetState::dsEdit);
    EXPECT_FALSE(page->NumberingPane()->isHidden());
    // Coupon 2 was seeded with no mask, so checking the box alone leaves the row incomplete and
    // the post is refused with the row still in edit.
    EXPECT_FALSE(page->Grid()->PostRow()) << "a checked coupon needs its mask";
    EXPECT_TRUE(w.dialogs.Shown("Не задана маска ввода номера талона"));
    coupons.Cancel();
}

// The numbering pane's controls write the current coupon's row, which then
// posts with its mask, and show the row the grid moves to.
TEST(ConfigDictionaryPages, CouponsNumberingPaneEditsTheCoupon)
{
    DictWindow w("dict_page_coupon_numbering");
    TCouponsPage* page = w.form->CouponsPage();
    ASSERT_NE(page, nullptr);
    TConfigTable& coupons = page->Grid()->Table();
    ASSERT_TRUE(coupons.Locate("ID", rtl::Variant(2), {}));
    // The three boxes are found by field name. They are checked here because they are dereferenced
    // below.
    for (const char* field : {"ImManualInput", "NumberingBySeries", "DontSearchInGivenCoupons"})
        ASSERT_NE(page->NumberingBox(field), nullptr) << field;
    EXPECT_EQ(page->NumberingBox("ImManualInput")->text(), QStringLiteral("Разрешить ручной ввод номеров"));
    EXPECT_EQ(page->NumberingBox("NumberingBySeries")->text(), QStringLiteral("Нумерация по сериям"));
    EXPECT_EQ(page->NumberingBox("DontSearchInGivenCoupons")->text(), QStringLiteral("Не проверять выдачу"));
    // This has to come first in the sequence: it turns numbering on and opens the pane that holds
    // the other controls.
    page->CheckNumbers()->click();
    page->NumberingBox("ImManualInput")->click();
    page->NumberingBox("DontSearchInGivenCoupons")->click();
    // The mask is cleared and then typed key by key, so the text passes through the edit's own
    // input handling as a user's would.
    page->InputMask()->clear();
    QTest::keyClicks(page->InputMask(), "$$-####");
    ASSERT_TRUE(page->Grid()->PostRow());
    // The row is checked in the database and not in the controls, so a box that changed on screen
    // without reaching its field would be noticed.
    EXPECT_EQ(dbx::SelectInt("select count(*) from coupons where ID = 2 and InputByMask = 1 and ImManualInput = 1 "
                             "and DontSearchInGivenCoupons = 1 and InputMask = '$$-####'", -1),
              1);
    // Going to coupon 1 and back makes the controls load each row again, so the values seen at the
    // end come from coupon 2's row and are not left over from the typing.
    ASSERT_TRUE(coupons.Locate("ID", rtl::Variant(1), {}));
    // The seed does not set this field for coupon 1, so the expected state is read from the
    // database.
    const bool manual = dbx::SelectInt("select ImManualInput from coupons where ID = 1", 0) == 1;
    EXPECT_EQ(page->NumberingBox("ImManualInput")->isChecked(), manual) << "the row moved to";
    ASSERT_TRUE(coupons.Locate("ID", rtl::Variant(2), {}));
    EXPECT_TRUE(page->NumberingBox("ImManualInput")->isChecked());
    EXPECT_EQ(page->InputMask()->text(), QStringLiteral("$$-####"));
}

// The begun litre's rounding: the four kinds in their order, the stored one
// shown, a choice written into the station row.
// "Рекламный текст" edits the current coupon's AdvText, lines kept with CR
// LF, which the workstation reads for the coupon's receipts; the column's
// 250 characters are as much as it takes.
TEST(ConfigDictionaryPages, CouponsAdvertisingText)
{
    DictWindow w("dict_page_coupon_adv");
    TCouponsPage* page = w.form->CouponsPage();
    ASSERT_NE(page, nullptr);
    QPlainTextEdit* memo = page->AdvText();
    ASSERT_NE(memo, nullptr);
    // The label is searched for by its text among all labels of the page, so it may be moved
    // within the layout without breaking the test.
    bool labelled = false;
    for (QLabel* l : page->findChildren<QLabel*>())
        labelled = labelled || l->text() == QStringLiteral("Рекламный текст");
    EXPECT_TRUE(labelled);
    TConfigTable& coupons = page->Grid()->Table();
    ASSERT_TRUE(coupons.Locate("ID", rtl::Variant(2), {}));
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    memo->setFocus();
    QTest::keyClicks(memo, "Thanks");
    // Return gives the memo one line feed, which is stored as CR LF and shown as a single line
    // feed again. "Thanks", Return, "bye" is therefore 10 characters in the memo and 11 in the
    // column.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "bye");
    EXPECT_EQ(coupons.State(), db::TDataSetState::dsEdit);
    ASSERT_TRUE(page->Grid()->PostRow());
    rtl::Variant stored;
    dbx::SelectTableValue("coupons", "AdvText", "ID = 2", stored);
    EXPECT_EQ(rtl::VarToStr(stored), "Thanks\r\nbye");

    // The memo follows the current coupon.
    ASSERT_TRUE(coupons.Locate("ID", rtl::Variant(1), {}));
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    ASSERT_TRUE(coupons.Locate("ID", rtl::Variant(2), {}));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Thanks\nbye"));

    // Where the workstation reads it: the coupon kind's receipt text.
    bool found = false;
    // The kinds are loaded from the database, so the text must have been posted by now. The flag
    // beside the loop makes the test fail if coupon 2 is not among them.
    for (const auto& kind : terminals::LoadCouponKinds(*data::GlobalDbAdapter()))
        if (kind->ID == 2) {
            found = true;
            EXPECT_EQ(kind->AdvText, "Thanks\r\nbye");
        }
    EXPECT_TRUE(found);

    // Past the column's length nothing more is taken.
    memo->setPlainText(QString(TCouponsPage::kCouponAdvTextLength - 1, QLatin1Char('x')));
    EXPECT_EQ(memo->toPlainText().size(), TCouponsPage::kCouponAdvTextLength - 1);
    QTextCursor end = memo->textCursor();
    // The cursor is put after the last character, so that the typed "y" is appended and the text
    // stored at the end is the 249 characters followed by "y".
    end.movePosition(QTextCursor::End);
    memo->setTextCursor(end);
    // "y" makes 250 characters and is kept, "z" would be the 251st and is dropped.
    QTest::keyClicks(memo, "yz");
    EXPECT_EQ(memo->toPlainText().size(), TCouponsPage::kCouponAdvTextLength) << "the 250th character and no more";
    // A line end counts as its stored CR LF, so with the column full there is no room for it and
    // the text stays at 250.
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText().size(), TCouponsPage::kCouponAdvTextLength) << "a line end takes two";
    ASSERT_TRUE(page->Grid()->PostRow());
    dbx::SelectTableValue("coupons", "AdvText", "ID = 2", stored);
    EXPECT_EQ(rtl::VarToStr(stored), std::string(TCouponsPage::kCouponAdvTextLength - 1, 'x') + "y");
}

TEST(ConfigDictionaryPages, ListsPageRoundsTheBegunLitre)
{
    DictWindow w("dict_page_litre_rounding");
    // Gives the station row the values it needs to be posted at the end of the test, together with
    // a stored rounding of 3.
    dbx::ExecSQL("update afscfg set RudID = 7, OrganizationName = 'ООО Нефть', Name = 'АЗС 7', "
                 "ModemTermSpeed = 9600, DriveLetter = 'A', NextOutDocNo = 1, DozeRoundTypeByLitrCalc = 3");
    // The table was opened before the SQL update; the page loads its box from this table, so it is
    // refreshed before LoadLitreRounding.
    w.dm->Table("tblRudConfig")->Refresh();
    TListsPage* page = w.form->ListsPage();
    ASSERT_NE(page, nullptr);
    QComboBox* rounding = page->LitreRounding();
    ASSERT_NE(rounding, nullptr);
    page->LoadLitreRounding();
    EXPECT_EQ(w.dm->Table("tblRudConfig")->FieldByName("DozeRoundTypeByLitrCalc").AsString(), "3");
    std::vector<std::string> items;
    for (int i = 0; i < rounding->count(); ++i)
        items.push_back(rounding->itemText(i).toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"математическое (>=0.5 к 1)", "банковское (>=0.5 к четному)",
                                               "в пользу владельца (>=0.001 к 1)", "в пользу клиента (>=0.001 к 0)"}));
    // The position in the box is not the stored number for the last two kinds: the third item,
    // index 2, stands for 3, and the fourth, index 3, stands for 2. Reordering the items without
    // the mapping would store the wrong rounding.
    EXPECT_EQ(rounding->currentIndex(), 2) << "3 is the owner's side";
    rounding->setCurrentIndex(3);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the signal is
    // sent by hand to reach the page's handler.
    emit rounding->activated(3);
    w.dm->Table("tblRudConfig")->Post();
    EXPECT_EQ(dbx::SelectInt("select DozeRoundTypeByLitrCalc from afscfg", -1), 2) << "the client's side stores 2";
}

TEST(ConfigDictionaryPages, ListsPageSearchesAndChangesRests)
{
    DictWindow w("dict_page_lists");
    TListsPage* page = w.form->ListsPage();
    ASSERT_NE(page, nullptr);
    // The search takes part of the name in another letter case: "бет" finds "Бета", client 4.
    page->SearchText()->setText("бет");
    page->FindButton()->click();
    EXPECT_EQ(page->Grid()->Table().FieldByName("ClientCode").AsInteger(), 4);
    EXPECT_FALSE(page->ResetPasswordButton()->isVisibleTo(page)) << "no accounts password set";
    // Client 3 is the one with an account, number 1 with a credit of 100, which the rest button is
    // to change.
    ASSERT_TRUE(page->Grid()->Table().Locate("ClientCode", rtl::Variant(3), {}));
    ASSERT_TRUE(page->RestButton()->isVisibleTo(page));
    // The scripted answer has to be in place before the click, because the button asks for the new
    // rest in an input dialog.
    w.dialogs.inputs = {std::string("150")};
    page->RestButton()->click();
    // The page is left before the account is read, and leaving also resets the search, whose last
    // found row is -1 afterwards.
    page->Left();
    EXPECT_EQ(dbx::SelectInt("select Credit from accounts where AccountNumber = 1", -1), 150);
    EXPECT_EQ(page->Search().LastFound(), -1);
}

TEST(ConfigDictionaryPages, ProvidersAndCardsPages)
{
    DictWindow w("dict_page_providers");
    ASSERT_NE(w.form->ProvidersPage(), nullptr);
    TConfigGrid* trucks = w.form->ProvidersPage()->GridOf("tblTankTrucks");
    ASSERT_NE(trucks, nullptr);
    // A number made of a space counts as missing, so the row is refused and stays in insert until
    // it is cancelled below.
    EXPECT_FALSE(DictWindow::AppendRow(*trucks, {{"CarNumber", " "}}));
    EXPECT_TRUE(w.dialogs.Shown("Не задан номер бензовоза"));
    trucks->Table().Cancel();
    EXPECT_TRUE(DictWindow::AppendRow(*trucks, {{"CarNumber", "А123ВС"}}));

    ASSERT_NE(w.form->CardsPage(), nullptr);
    TConfigGrid* ranges = w.form->CardsPage()->GridOf("tblDscCardStopList");
    ASSERT_NE(ranges, nullptr);
    EXPECT_TRUE(DictWindow::AppendRow(*ranges, {{"CardType", "3"}, {"FirstNumber", "100"}, {"LastNumber", "200"}}));
    // For card type 3 the range 100 to 200 is already stored, and 150 to 300 shares 150 to 200
    // with it, so the post is refused.
    EXPECT_FALSE(DictWindow::AppendRow(*ranges, {{"CardType", "3"}, {"FirstNumber", "150"}, {"LastNumber", "300"}}));
    EXPECT_TRUE(w.dialogs.Shown("Пересечение диапазонов номеров карт"));
    ranges->Table().Cancel();

    // The trucks' default measuring error, of the station row, read by the
    // fuel deliveries of trucks without their own.
    auto* truckError = w.form->ProvidersPage()->findChild<TConfigFieldEdit*>("DefTruckRelMsmErr");
    ASSERT_NE(truckError, nullptr);
    bool truckLabel = false;
    for (QLabel* l : w.form->ProvidersPage()->findChildren<QLabel*>())
        truckLabel = truckLabel ||
                     l->text() == QStringLiteral("Относительная погрешность измерения в бензовозе по умолчанию:");
    EXPECT_TRUE(truckLabel);
    dbx::ExecSQL("update afscfg set RudID = 7, OrganizationName = 'ООО Нефть', Name = 'АЗС 7', "
                 "ModemTermSpeed = 9600, DriveLetter = 'A', NextOutDocNo = 1");
    w.dm->Table("tblRudConfig")->Refresh();
    // The edit copies the field's value into its text on Load and back on Store, so the table is
    // refreshed first and the edit loaded after it.
    truckError->Load();
    // The value is typed with a decimal comma, as a user of the station writes it, and is stored
    // as the number 0.35.
    truckError->setText("0,35");
    ASSERT_TRUE(truckError->Store());
    // Store puts the value into the table's row; the post is what writes it to the database, where
    // it is then read.
    w.dm->Table("tblRudConfig")->Post();
    rtl::Variant error;
    dbx::SelectTableValue("afscfg", "DefTruckRelMsmErr", "", error);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(error), 0.35);
    truckError->setText("много");
    // A text that is not a number makes Store return false, and the message names the field by its
    // label and quotes the text.
    EXPECT_FALSE(truckError->Store());
    EXPECT_TRUE(w.dialogs.Shown(
        "Неправильное значение поля \"Относительная погрешность измерения в бензовозе по умолчанию\": много"));
    // Ends any edit of the station row, which the fuelling limit below uses again.
    w.dm->Table("tblRudConfig")->Cancel();

    // An empty card number is refused in the station's language.
    TConfigGrid* cards = w.form->CardsPage()->GridOf("tblStopList");
    ASSERT_NE(cards, nullptr);
    // No cell is filled, so AppendRow goes straight from the append to the post, and the refusal
    // comes from the empty required field.
    EXPECT_FALSE(DictWindow::AppendRow(*cards, {}));
    EXPECT_TRUE(w.dialogs.Shown("Поле 'Номер карты/счета' должно иметь значение"))
        << (w.dialogs.boxes.empty() ? "" : w.dialogs.boxes.back().message);
    cards->Table().Cancel();

    // The largest number of fuellings a barcode card may have in a shift.
    auto* most = w.form->CardsPage()->findChild<TConfigFieldEdit*>("MaxBcCardTranCount");
    ASSERT_NE(most, nullptr);
    // The station row must name the station to be posted.
    dbx::ExecSQL("update afscfg set RudID = 7, OrganizationName = 'ООО Нефть', Name = 'АЗС 7', "
                 "ModemTermSpeed = 9600, DriveLetter = 'A', NextOutDocNo = 1");
    w.dm->Table("tblRudConfig")->Refresh();
    bool labelled = false;
    for (QLabel* l : w.form->CardsPage()->findChildren<QLabel*>())
        labelled = labelled ||
                   l->text() == QStringLiteral("Максимально допустимое количество заправок по штрихкодовой карте за смену:");
    EXPECT_TRUE(labelled);
    // Each stop list under its own title, the payment cards' first.
    QStringList titles;
    for (QLabel* l : w.form->CardsPage()->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral(" Стоп-лист")))
            titles << l->text();
    // findChildren lists the labels by their place in the object tree, which need not be the order
    // on screen. Sorting makes the comparison independent of it; the order on the page is checked
    // separately below.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{" Стоп-лист платежных карт ", " Стоп-лист скидочных ШК-карт "}));
    // The cast relies on the page's own layout being a vertical box; a page laid out otherwise
    // would need another way to find the title above the grid.
    auto* own = static_cast<QVBoxLayout*>(w.form->CardsPage()->layout());
    const int gridAt = own->indexOf(w.form->CardsPage()->GridOf("tblStopList"));
    // indexOf gives -1 for a widget not in the layout, and at 0 there would be nothing above the
    // grid, so the item before it is taken only past this check.
    ASSERT_GT(gridAt, 0);
    auto* above = qobject_cast<QLabel*>(own->itemAt(gridAt - 1)->widget());
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->text(), QStringLiteral(" Стоп-лист платежных карт ")) << "right above the payment cards' grid";
    most->setText("3");
    ASSERT_TRUE(most->Store());
    TConfigTable& cfg = *w.dm->Table("tblRudConfig");
    cfg.Post();
    EXPECT_EQ(dbx::SelectInt("select MaxBcCardTranCount from afscfg", -1), 3);
}

// The shop page is tried twice, each time on its own station: with wares kept at the station,
// which may change group, and with an office ware list, where most of a ware is read-only.
TEST(ConfigDictionaryPages, ShopPageMovesWaresAndKeepsOfficeListsReadOnly)
{
    {
        DictWindow w("dict_page_shop");
        TShopPage* page = w.form->ShopPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->Catalogue()->Grid()->Table().Locate("GroupCode", rtl::Variant(7), {}));
        TConfigGrid* wares = page->Catalogue()->GridOf("tblWares");
        ASSERT_NE(wares, nullptr);
        EXPECT_EQ(wares->Model().rowCount(), 1);
        // The page asks for the new group through this replaceable function, so the test answers
        // without a dialog. It receives the ware's present group, 7, and returns 8.
        page->AskGroup = [](std::int32_t current) {
            EXPECT_EQ(current, 7);
            return 8;
        };
        page->ChangeWareGroup();
        EXPECT_EQ(dbx::SelectInt("select GroupCode from Wares where Code = 1", -1), 8);
        // The catalogue has followed the ware to its new group, so the user keeps the moved ware
        // in view.
        EXPECT_EQ(page->Catalogue()->Grid()->Table().FieldByName("GroupCode").AsInteger(), 8);
        // These two stand in for the search dialog: the ware chosen is code 1, and the group it
        // lies in is 8 after the move above.
        page->PickWare = [] { return 1; };
        page->PickedGroup = [] { return 8; };
        // The search starts from group 0, so it can reach the ware only by moving the catalogue to
        // another group.
        ASSERT_TRUE(page->Catalogue()->Grid()->Table().Locate("GroupCode", rtl::Variant(0), {}));
        page->FindWare();
        EXPECT_EQ(wares->Table().FieldByName("Code").AsInteger(), 1) << "the search went to the ware's group";
        EXPECT_TRUE(page->ChangeGroupButton()->isEnabled());
    }
    {
        DictWindow w("dict_page_shop_office");
        // A ware list version other than the seeded one marks the list as the office's. The
        // versions are read again after the SQL, and UpdateWareEditability then applies them to
        // the fields and buttons; the order of these steps matters.
        dbx::ExecSQL("update versions set WareTableVer = 3");
        w.dm->Marks().ReadListVersions();
        TShopPage* page = w.form->ShopPage();
        page->UpdateWareEditability();
        TConfigTable& wares = *w.dm->Table("tblWares");
        EXPECT_TRUE(wares.FieldByName("Price").ReadOnly);
        EXPECT_TRUE(wares.FieldByName("Name").ReadOnly);
        EXPECT_FALSE(wares.FieldByName("HotKey").ReadOnly) << "hot keys stay editable";
        // The group's EcrSection stays open to the station, like the hot key of a ware.
        EXPECT_FALSE(w.dm->Table("tblWareGroups")->FieldByName("EcrSection").ReadOnly);
        EXPECT_FALSE(page->ChangeGroupButton()->isEnabled());
    }
}

// The shop's groups shown as a tree by their parents; a group dropped on
// another becomes its subgroup after "Изменить родительскую группу?", never
// under itself or its own subgroup, and not at all with an office ware list.
TEST(ConfigDictionaryPages, ShopGroupTreeMovesGroupsUnderOthers)
{
    // The parent as stored in the database; -9 means there is no such group.
    auto parentOf = [](int code) {
        return dbx::SelectInt("select ParentGroupCode from WareGroups where GroupCode = " + std::to_string(code), -9);
    };
    // The parent as the tree shows it: -9 for a group not in the tree, -1 for a top-level item,
    // otherwise the parent's code. The root is stored as its own parent 0 but has no parent item,
    // so it gives -1 here.
    auto treeParentOf = [](ui::TDBTreeView& tree, int code) -> std::int64_t {
        QTreeWidgetItem* node = tree.FindNodeById(code);
        if (!node)
            return -9;
        return node->parent() ? ui::TDBTreeView::NodeId(node->parent()) : -1;
    };
    {
        DictWindow w("dict_page_group_tree");
        TShopPage* page = w.form->ShopPage();
        ASSERT_NE(page, nullptr);
        ui::TDBTreeView* tree = page->GroupTree();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(treeParentOf(*tree, 0), -1) << "the group without a group is the root";
        EXPECT_EQ(treeParentOf(*tree, 7), 0);
        EXPECT_EQ(treeParentOf(*tree, 8), 7);
        EXPECT_TRUE(tree->dragEnabled());
        EXPECT_TRUE(tree->acceptDrops());
        EXPECT_TRUE(tree->viewport()->acceptDrops());
        // The dialog's answers as the scripted dialogs return them.
        const int no = 2;
        const int yes = 1;
        // The cases run in this order on one window, each starting from the tree the one before it
        // left. Moving 8 to the root makes 7 under 8 possible, which was refused at first; then 0
        // cannot go under 7, because 7 lies under 8 and 8 under 0. The last two numbers are the
        // parents of 7 and 8 expected after the case.
        const struct {
            const char* what;
            int code, target, answer;
            bool moved, asked;
            const char* refusal;
            int parent7, parent8;
        } cases[] = {
            {"under its own subgroup", 7, 8, yes, false, false, kWareGroupMoveUnderItself, 0, 7},
            {"onto itself", 7, 7, yes, false, false, nullptr, 0, 7},
            {"onto its parent", 8, 7, yes, false, false, nullptr, 0, 7},
            {"onto a group that is not there", 8, 42, yes, false, false, nullptr, 0, 7},
            {"answered no", 8, 0, no, false, true, nullptr, 0, 7},
            {"answered yes", 8, 0, yes, true, true, nullptr, 0, 0},
            {"under the former subgroup", 7, 8, yes, true, true, nullptr, 8, 0},
            {"the root under its subgroup", 0, 7, yes, false, false, kWareGroupMoveUnderItself, 8, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // The list of shown boxes grows through the test, so it is emptied to keep a box of an
            // earlier case from counting for this one.
            w.dialogs.boxes.clear();
            w.dialogs.answerFor[kWareGroupMoveQuestion] = c.answer;
            EXPECT_EQ(page->DropGroup(c.code, c.target), c.moved);
            EXPECT_EQ(w.dialogs.Shown(kWareGroupMoveQuestion), c.asked);
            if (c.asked) {
                EXPECT_EQ(w.dialogs.boxes.back().caption, "Подтвердите");
            }
            if (c.refusal) {
                EXPECT_TRUE(w.dialogs.Shown(c.refusal));
                EXPECT_EQ(w.dialogs.boxes.back().caption, "Ошибка");
            }
            // A drop that changes nothing, or whose target does not exist, is turned down without
            // a word.
            if (!c.asked && !c.refusal) {
                EXPECT_TRUE(w.dialogs.boxes.empty()) << "nothing to ask";
            }
            EXPECT_EQ(parentOf(7), c.parent7);
            EXPECT_EQ(parentOf(8), c.parent8);
            // Database and tree are compared with the same expected parents, so a move that
            // reached one but not the other is noticed.
            EXPECT_EQ(treeParentOf(*tree, 7), c.parent7);
            EXPECT_EQ(treeParentOf(*tree, 8), c.parent8);
        }
        // The last successful move was that of group 7, and the refused drop of the root after it
        // did not move the grid.
        EXPECT_EQ(page->Catalogue()->Grid()->Table().FieldByName("GroupCode").AsInteger(), 7)
            << "the grid stays on the moved group";
        // The grid still edits the group's columns, and the tree follows.
        TConfigGrid& groups = *page->Catalogue()->Grid();
        ASSERT_TRUE(groups.SetCellText("GroupName", "Напитки и соки"));
        ASSERT_TRUE(groups.PostRow());
        ASSERT_NE(tree->FindNodeById(7), nullptr);
        EXPECT_EQ(tree->FindNodeById(7)->text(0).toStdString(), "Напитки и соки");
    }
    {
        // A real drop on the tree's viewport moves the tree's current group
        // onto the group under the pointer; the tree's items stay its own.
        DictWindow w("dict_page_group_tree_drop");
        ui::TDBTreeView* tree = w.form->ShopPage()->GroupTree();
        // Every page on the way to the tree is brought up, so that it lays
        // out its rows where the pointer finds them.
        for (QWidget* at = tree; at->parentWidget(); at = at->parentWidget())
            if (auto* stack = qobject_cast<QStackedWidget*>(at->parentWidget()))
                stack->setCurrentWidget(at);
        // A widget is visible when all its ancestors are, so this confirms that the loop above
        // brought up every enclosing page.
        ASSERT_TRUE(tree->isVisible());
        QTreeWidgetItem* dragged = tree->FindNodeById(8);
        QTreeWidgetItem* onto = tree->FindNodeById(0);
        ASSERT_TRUE(dragged && onto);
        tree->setCurrentItem(dragged);
        w.dialogs.answerFor[kWareGroupMoveQuestion] = 1;
        // Lets pending layout and paint events run, so that visualItemRect below gives the rows'
        // real places.
        QCoreApplication::processEvents();
        // The drag carries the tree's own items, as a drag started on it does;
        // the application hands a drop only to the widget that took the
        // drag's entry.
        QMimeData mime;
        // The data is empty and only its type counts here: the group to move is taken from the
        // tree's current item, which is why that item was set above.
        mime.setData(tree->model()->mimeTypes().value(0), QByteArray());
        const QPoint at = tree->visualItemRect(onto).center();
        // The position is in viewport coordinates and both events go to the viewport, the widget
        // in which an item view receives drops.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree->viewport(), &drop);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.dialogs.Shown(kWareGroupMoveQuestion));
        EXPECT_EQ(parentOf(8), 0);
        EXPECT_EQ(treeParentOf(*tree, 8), 0);
        // The items are looked up again by code after the drop and not taken from the pointers
        // above, since the tree may have been rebuilt by the move.
        EXPECT_EQ(tree->currentItem(), tree->FindNodeById(8)) << "the moved group stays selected";
    }
    {
        DictWindow w("dict_page_group_tree_office");
        dbx::ExecSQL("update versions set WareTableVer = 3");
        w.dm->Marks().ReadListVersions();
        TShopPage* page = w.form->ShopPage();
        page->UpdateWareEditability();
        ui::TDBTreeView* tree = page->GroupTree();
        EXPECT_FALSE(tree->dragEnabled()) << "the office's groups are not dragged";
        EXPECT_FALSE(tree->acceptDrops());
        EXPECT_FALSE(tree->viewport()->acceptDrops());
        // A yes is ready, so if the question were asked the group would move; the false result and
        // the absent box show that DropGroup itself refuses, not just the switched-off dragging.
        w.dialogs.answerFor[kWareGroupMoveQuestion] = 1;
        EXPECT_FALSE(page->DropGroup(8, 0));
        EXPECT_FALSE(w.dialogs.Shown(kWareGroupMoveQuestion));
        EXPECT_EQ(parentOf(8), 7);
    }
}

// The refusal of a new parent over the groups' parents as stored, loops
// included: the walk ends wherever it would repeat.
TEST(ConfigDictionaryPages, WareGroupParentRefusal)
{
    // Maps each group to its parent: 3 lies under 2, 2 under 1 and 1 under the root 0, 4 is
    // directly under the root, and 5 and 6 are each other's parent, a loop that does not reach the
    // root.
    const std::map<std::int32_t, std::int32_t> tree = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 0}, {5, 6}, {6, 5}};
    // A move is refused when the way up from the new parent meets the group itself. From 3 it goes
    // 2, 1, so 1 under 3 is refused, while 3 under 1 is not. The root under itself is allowed,
    // being its normal state. An unknown parent such as 99 is not refused here, and 1 under 5 goes
    // 6, 5 and stops without meeting 1.
    const struct {
        int code, parent;
        bool refused;
    } cases[] = {
        {1, 1, true},  {1, 2, true},  {1, 3, true},  {2, 3, true},   {3, 1, false}, {1, 4, false},
        {4, 3, false}, {0, 0, false}, {0, 3, true},  {1, 99, false}, {5, 6, true},  {1, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " under " + std::to_string(c.parent));
        EXPECT_EQ(WareGroupParentRefusal(tree, c.code, c.parent).has_value(), c.refused);
    }
}

// A ware's hot key is typed in its cell as "F3" and kept as 3: the grid
// enters a field through the field's own text rule and opens it as shown;
// a key the rule refuses stays typed in the cell.
TEST(ConfigDictionaryPages, WareHotKeysAreTypedAsTheKeysName)
{
    DictWindow w("dict_page_hot_keys");
    TShopPage* page = w.form->ShopPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->Catalogue()->Grid()->Table().Locate("GroupCode", rtl::Variant(7), {}));
    TConfigGrid* wares = page->Catalogue()->GridOf("tblWares");
    ASSERT_NE(wares, nullptr);
    // The order matters: the empty text comes after F12 and so shows that a stored key is cleared.
    // F13 is beyond the accepted names, and a bare "3" is refused although 3 is what F3 stores.
    const struct {
        const char* typed;
        bool taken;
        int stored;  // 0: none
    } cases[] = {{"F3", true, 3}, {"F12", true, 12}, {"", true, 0}, {"F13", false, 0}, {"3", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(wares->SetCellText("HotKey", c.typed), c.taken);
        if (!c.taken) {
            EXPECT_TRUE(w.dialogs.Shown("Неправильная быстрая клавиша товара."));
            continue;
        }
        ASSERT_TRUE(wares->PostRow());
        // A cleared key is stored as NULL or 0, and coalesce lets both be compared with 0.
        EXPECT_EQ(dbx::SelectInt("select coalesce(HotKey, 0) from Wares where Code = 1", -1), c.stored);
        EXPECT_EQ(wares->CellText(wares->Model().CurrentRow(), "HotKey").toStdString(),
                  c.stored ? "F" + std::to_string(c.stored) : "");
    }
    // Ends the edit left by the refused keys, so that the refresh below starts from a row with
    // nothing pending.
    wares->Table().Cancel();
    // The key is set by SQL, so the editor's text below comes from the stored number 5 and not
    // from anything typed earlier.
    dbx::ExecSQL("update Wares set HotKey = 5 where Code = 1");
    wares->Table().Refresh();
    ASSERT_TRUE(wares->Table().Locate("Code", rtl::Variant(1), {}));
    wares->setCurrentIndex(wares->Model().index(wares->Model().CurrentRow(), 0));
    QLineEdit* editor = nullptr;
    // The column is found by its heading. If there is none with it, the editor stays null and the
    // assert after the loop reports it.
    for (int column = 0; column < wares->Model().columnCount(); ++column)
        if (wares->Model().headerData(column, Qt::Horizontal).toString() == QStringLiteral("Быстр. клав.")) {
            wares->setCurrentIndex(wares->Model().index(wares->Model().CurrentRow(), column));
            editor = wares->OpenEditor();
        }
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "F5") << "opened as shown, not as the stored number";
}

TEST(ConfigDictionaryPages, BonusPageMirrorsTheWord)
{
    DictWindow w("dict_page_bonus");
    // 65 is 64 + 1, that is bits 6 and 0, so of the seven boxes those two are to be checked.
    dbx::ExecSQL("update afscfg set BonusParams = 65");
    TBonusPage* page = w.form->BonusPage();
    ASSERT_NE(page, nullptr);
    page->LoadBonusCheckBoxes();
    for (int bit = 0; bit < 7; ++bit)
        EXPECT_EQ(page->Box(bit)->isChecked(), bit == 0 || bit == 6) << bit;
    // Setting bit 4 adds 16 and clearing bit 6 takes away 64: 65 + 16 - 64 = 17. Bit 0, which is
    // not touched, has to survive the saving.
    page->Box(4)->setChecked(true);
    page->Box(6)->setChecked(false);
    page->SaveBonusCheckBoxes();
    EXPECT_EQ(dbx::SelectInt("select BonusParams from afscfg", -1), 17);
}

// The general settings come from the configuration row and go back to it;
// the paid-amount question is offered only while partial payment is allowed.
TEST(ConfigDictionaryPages, BonusPageGeneralSettings)
{
    DictWindow w("dict_page_bonus_general");
    dbx::ExecSQL("update afscfg set FullBonusSaleEcrSection = 3, DisallowPartialBonusSale = 1, "
                 "AskBonusesPaidAmount = 0");
    TBonusPage* page = w.form->BonusPage();
    ASSERT_NE(page, nullptr);
    page->LoadBonusCheckBoxes();
    EXPECT_EQ(page->FullBonusSection()->value(), 3);
    EXPECT_TRUE(page->DisallowPartial()->isChecked());
    // With partial payment disallowed the question about the amount has no use, so its box is
    // disabled as soon as the row is loaded.
    EXPECT_FALSE(page->AskPaidAmount()->isEnabled());
    page->DisallowPartial()->setChecked(false);
    // The box follows the change at once, without saving or loading the page again.
    EXPECT_TRUE(page->AskPaidAmount()->isEnabled());
    page->AskPaidAmount()->setChecked(true);
    page->FullBonusSection()->setValue(5);
    // The same call that saves the bonus word also writes the general settings, so both groups of
    // controls must be loaded before it.
    page->SaveBonusCheckBoxes();
    EXPECT_EQ(dbx::SelectInt("select FullBonusSaleEcrSection from afscfg", -1), 5);
    EXPECT_FALSE(dbx::SelectBool("select DisallowPartialBonusSale from afscfg", true));
    EXPECT_TRUE(dbx::SelectBool("select AskBonusesPaidAmount from afscfg", false));
}

// The form turns a comma-separated list of client codes into grid rows and back, and refuses to
// save a list that does not fit its column.
TEST(ConfigVidQsParamsForm, LoadsShowsNamesAndRefusesTooLongALists)
{
    DictWindow w("dict_vid_qs");
    TVidQsParamsForm form(*w.dm);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Клиенты"));
    // The order of the text is kept and not sorted: client 4 is in the first row, with its name
    // looked up in the clients table.
    form.LoadClients("4,3");
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    EXPECT_EQ(form.Grid()->item(0, 1)->text(), QStringLiteral("Бета"));
    // An empty place between two commas is not a number, so the whole list is rejected with a
    // conversion error instead of being shortened.
    EXPECT_THROW(form.LoadClients("4,,3"), rtl::EConvertError);
    // Loaded again, so that what follows does not depend on what the failed load left in the grid.
    form.LoadClients("4,3");
    // DeleteCurrent removes the row of the current cell, here client 4, and leaves the list "3"
    // without a stray comma.
    form.Grid()->setCurrentCell(0, 0);
    form.DeleteCurrent();
    EXPECT_EQ(form.ClientsText(), "3");
    EXPECT_TRUE(form.Save());
    // Sixty codes of four digits, each with a comma, added to "3" make 1 + 60 * 5 = 301
    // characters, more than the column takes, so Save returns false with a message.
    for (int i = 0; i < 60; ++i)
        form.AddClient(1000 + i);
    EXPECT_FALSE(form.Save());
    EXPECT_TRUE(w.dialogs.Shown("Недостаточно места в БД для хранения списка клиентов"));
}

}  // namespace
}  // namespace configurator
