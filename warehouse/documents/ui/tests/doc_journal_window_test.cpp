// The journal and slice windows shown offscreen on a trade database: the
// widgets show what the logic decided, the actions reach the journal
// objects, and a slice deleted in one list refreshes another open list
// through "UpdateSlices".
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "data/firebird/fb_local_server.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "data/report/report_templates.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/trade_statements.h"
#include "platform/os/folders.h"
#include "platform/ui/qt_dispatcher.h"
#include "platform/rtl/format.h"
#include "warehouse/documents/tests/journal_fixture.h"
#include "warehouse/documents/ui/doc_journal_window.h"
#include "data/db/mem_table.h"
#include "platform/ui/db_view_combo.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/documents/ui/journal_entries.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/documents/ui/slice_windows.h"

namespace warehouse::testing {
namespace {

// Adds to the journal fixture a ready window context and two records of what the windows asked
// for: template names and finished reports, in the order of the requests. The callbacks made by
// Context() capture this, so a window built from it has to be gone before the fixture is, which
// holds for windows local to a test body.
class JournalWindowTest : public JournalTest {
public:
    TJournalWindowContext Context()
    {
        TJournalWindowContext c;
        c.trade = db.get();
        c.Providers = [] { return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}}; };
        c.TradeObjects = [] { return std::vector<std::pair<std::int32_t, std::string>>{{4, "АЗС 4"}}; };
        // Reads the member at the moment of the call, so a test can open or close the shift after
        // the window has been built, as the deletion test does.
        c.checks.RelayInProgress = [this] { return relayInProgress; };
        c.checks.IsAllowedToEditDocs = [] { return true; };
        c.checks.IsAllowedToDeleteDocs = [] { return true; };
        // A fixed period wide enough for the rows the tests insert on days 5 and 6, so the journal
        // does not depend on today's date.
        c.SharedPeriod = [] { return std::make_pair(At(1, 0), At(31, 0)); };
        // Records the name asked for, then resolves the built-in text passed along with it, so the
        // tests check the names while the reports still get a usable template.
        c.Template = [this](const std::string& name, const std::string& builtin) {
            templates.push_back(name);
            return report::ResolveTemplate({}, builtin).tmpl;
        };
        // Takes the report over and keeps it, so that its text can still be searched after the
        // printing call has returned.
        c.ShowReport = [this](std::unique_ptr<report::TPreparedReport> r) { shown.push_back(std::move(r)); };
        return c;
    }
    std::vector<std::string> templates;
    std::vector<std::unique_ptr<report::TPreparedReport>> shown;
};

// Follows one window through loading, filtering, viewing, the view menu and printing. The steps
// build on each other: the row counts after the filter section rely on every kind being selected
// again, and the report indexes at the end rely on nothing having been printed earlier.
TEST_F(JournalWindowTest, TheWindowShowsTheRowsFiltersAndFooters)
{
    Coming(1, SqlAt(5, 10), 0, 0, 3);
    // Two pieces bought at 28, carried at 30 and sold at 50, so the receipt brings 2 * 50 = 100
    // into the retail footer.
    ComingLine(10, 1, 101, 2, 28, 30, 50);
    Op(2, 4, SqlAt(5, 11), "С-2");
    OpLine(20, 2, 101, 0, 1, 50, 0, 30);
    Op(3, 4, SqlAt(5, 12), "С-3", nullptr, true);  // reversed
    // Large on purpose: if the reversed row were counted, the footer would read 100 - 50 - 250 =
    // -200 instead of 50.
    OpLine(30, 3, 101, 0, 5, 50, 0, 30);
    TDocsJornal window(Context());
    TDocJournalFrame& f = *window.Frame();
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Журнал документов"));
    // An empty set stands for every kind, which is why item 0 of the check list is expected to be
    // ticked below.
    f.SetDocTypeFilter({});
    f.ReloadDocs();
    window.show();
    ASSERT_EQ(f.docsGrid->rowCount(), 3);
    EXPECT_EQ(f.docsGrid->item(0, 1)->text(), QString::fromUtf8("Приход от поставщика"));
    // The row stores only provider code 3; the name comes from the context's Providers callback.
    EXPECT_EQ(f.docsGrid->item(0, 3)->text(), QString::fromUtf8("ООО Поставщик"));
    EXPECT_TRUE(f.docsGrid->item(2, 1)->font().strikeOut());
    EXPECT_EQ(f.docsGrid->item(2, 1)->background().color(), QColor(192, 192, 192));
    // 100 - 50, the reversed row left out.
    EXPECT_EQ(f.retailFooter->text().toStdString(), rtl::FormatFloat(",0.00", 50.0));
    // Item 0 is the entry for every kind; the single kinds follow it, so a kind's place in the
    // list is not its number.
    EXPECT_EQ(f.FilterBox1->item(0)->checkState(), Qt::Checked);
    // isVisibleTo tells whether the group would show together with the window, which tests the
    // hiding made by the logic and not the state of the screen.
    EXPECT_TRUE(f.SearchGroup->isVisibleTo(&window));

    // Ticking one kind narrows the journal and the controls follow.
    f.FilterBox1->item(3)->setCheckState(Qt::Checked);  // "Списание"
    // List item 3 gives kind 2, and the drop-down goes to the same place 3 as the list.
    EXPECT_EQ(f.KindSet(), KindSetOf({2}));
    EXPECT_EQ(f.FilterBox1->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(f.FilterComboBox->currentIndex(), 3);
    EXPECT_FALSE(f.SearchGroup->isVisibleTo(&window));
    // Both write-offs stay, the reversed one included; the receipt is the row that goes.
    EXPECT_EQ(f.docsGrid->rowCount(), 2);
    // Back to every kind through the drop-down.
    f.FilterComboBox->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which QComboBox keeps for a choice made by the
    // user, so the signal is raised by hand. Without it the journal would not be asked to return
    // to every kind.
    emit f.FilterComboBox->activated(0);
    EXPECT_EQ(f.docsGrid->rowCount(), 3);

    // Enter in the grid views the current row through the owner's routine.
    std::vector<std::int32_t> viewed;
    // Replaces the opening of a viewer with a note of the document's code, so the key press can be
    // checked without a second window.
    f.viewRoutine = [&viewed](TJDoc& d) { viewed.push_back(d.code); };
    f.SetCurrentRow(0);
    // The key event is sent to the grid itself, as when the user has just been moving through its
    // rows.
    f.docsGrid->setFocus();
    QTest::keyClick(f.docsGrid, Qt::Key_Return);
    EXPECT_EQ(viewed, (std::vector<std::int32_t>{1}));

    // The view menu.
    ASSERT_EQ(f.viewMenu->actions().size(), 3);
    // setChecked emits toggled by itself, so here no signal has to be raised by hand. The first
    // two actions each hide one group of controls.
    f.viewMenu->actions()[0]->setChecked(true);
    EXPECT_FALSE(f.CompoundGroup->isVisibleTo(&window));
    f.viewMenu->actions()[1]->setChecked(true);
    EXPECT_FALSE(f.ProviderGroup->isVisibleTo(&window));
    f.docsGrid->setColumnWidth(1, 200);
    // The width is read back and not assumed to be 200, so the expectations below start from what
    // the header really gave the column.
    const int kindWidth = f.docsGrid->columnWidth(1);
    f.viewMenu->actions()[2]->setChecked(true);
    // Ticking the third action takes 90 from the kind column, from 200 to 110 if the header
    // accepted the width set above.
    EXPECT_EQ(f.docsGrid->columnWidth(1), kindWidth - 90);
    f.viewMenu->actions()[2]->setChecked(false);
    // Unticking has to give back exactly what was taken, otherwise the column would drift with
    // each switch.
    EXPECT_EQ(f.docsGrid->columnWidth(1), kindWidth);

    // Printing goes through the templates of their names.
    f.PrintDocs();
    f.PrintWareReport(true, false);
    f.PrintProviderIncomes();
    // The whole vector is compared, so an extra template request or a different order of the three
    // fails as well.
    EXPECT_EQ(templates, (std::vector<std::string>{"skladar\\reports\\JournalReport", "skladar\\reports\\WareReport",
                                                   "skladar\\reports\\ProviderIncomes"}));
    // An assertion and not an expectation, because the next line indexes the vector and must not
    // run on a shorter one.
    ASSERT_EQ(shown.size(), 3u);
    // The second report is the ware report; called with true as its first argument, it carries the
    // retail prices title.
    EXPECT_FALSE(shown[1]->FindText("Товарный отчет 'по розничным ценам'", false).empty());
    EXPECT_EQ(f.docsGrid->rowCount(), 3);  // the ware report puts the journal back
}

// The provider and trade object choices are data-aware over their tables:
// a choice moves the table's current row and the journal reads again with
// it; moving the row moves the choice.
TEST_F(JournalWindowTest, TheProviderAndTradeObjectChoicesFollowTheirTables)
{
    // The two receipts differ in provider, 3 and 7. The context names only provider 3, so the
    // second receipt can be seen only while no provider is chosen.
    Coming(1, SqlAt(5, 10), 0, 0, 3);
    ComingLine(10, 1, 101, 2, 28, 30, 50);
    Coming(2, SqlAt(6, 10), 0, 0, 7);
    ComingLine(11, 2, 101, 2, 28, 30, 50);
    TDocsJornal window(Context());
    TDocJournalFrame& f = *window.Frame();
    f.SetDocTypeFilter({});
    f.ReloadDocs();
    window.show();
    // The entry for all providers plus provider 3. Code 7 has a receipt but no entry, since the
    // choices come from the Providers callback and not from the documents.
    ASSERT_EQ(f.ProviderCombo->count(), 2);
    EXPECT_EQ(f.ProviderCombo->currentText(), QString::fromUtf8("<все>"));
    EXPECT_EQ(f.docsGrid->rowCount(), 2);

    f.ProviderCombo->setCurrentIndex(1);
    // Raised by hand for the same reason as with the kinds: moving the index from code does not
    // count as the user's choice.
    emit f.ProviderCombo->activated(1);
    EXPECT_EQ(f.Providers().FieldByName("code").AsInteger(), 3) << "the choice moved the table";
    EXPECT_EQ(f.docsGrid->rowCount(), 1) << "the journal read again for provider 3";

    // The first row of the table is the one for all providers, so moving there must bring the
    // drop-down back to index 0 with no signal from the test.
    f.Providers().First();
    EXPECT_EQ(f.ProviderCombo->currentIndex(), 0) << "the table moved the choice";
    // The way in from code: it has to move the choice and read the journal again, with no widget
    // signal involved.
    f.SelectProvider(3);
    EXPECT_EQ(f.ProviderCombo->currentIndex(), 1);
    EXPECT_EQ(f.docsGrid->rowCount(), 1);

    ASSERT_EQ(f.TradeObjectsCombo->count(), 2);
    EXPECT_EQ(f.TradeObjectsCombo->currentText(), QString::fromUtf8("Все"));
    f.TradeObjectsCombo->setCurrentIndex(1);
    emit f.TradeObjectsCombo->activated(1);
    // The trade object table is moved by the choice in the same way, here to code 4, the one
    // object the context offers.
    EXPECT_EQ(f.TradeObjectRows().FieldByName("Code").AsInteger(), 4);
    f.TradeObjectRows().First();
    EXPECT_EQ(f.TradeObjectsCombo->currentText(), QString::fromUtf8("Все"));
}

// Deletes the same document twice, first refused and then carried out, with the shift flag as the
// only difference between the two attempts.
TEST_F(JournalWindowTest, EditAndDeleteRefusalsAreShownAndDeletionReloads)
{
    Op(2, 4, SqlAt(5, 11), "С-2");
    OpLine(20, 2, 101, 0, 1, 50, 0, 30);
    TRecordingSlices slices;
    // Collects the message texts in shown. The confirmation below is met by it too, as the
    // deletion goes through with nobody to press a button.
    TJournalBoxes boxes;
    TDocsJornal window(Context());
    TDocJournalFrame& f = *window.Frame();
    f.ReloadDocs();
    ASSERT_EQ(f.docsGrid->rowCount(), 1);
    // The refusal has to come before the question: the one box expected is the error, with no
    // confirmation ahead of it.
    f.DeleteDoc();  // no shift
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Ошибка: Смена закрыта. Документ нельзя удалить."}));
    // Changed after the window was built; the context's callback reads the flag afresh, so no new
    // window is needed.
    relayInProgress = true;
    boxes.shown.clear();
    f.DeleteDoc();
    // The question names the document by its kind and number, so the user can see what is about to
    // go.
    EXPECT_EQ(boxes.shown.front(), "Подтвердите: Удалить документ: Списание С-2?");
    EXPECT_EQ(f.docsGrid->rowCount(), 0);
    // The grid alone could lose the row while the database kept it, so the table is asked as well.
    EXPECT_EQ(Int("select count(*) from wareOps where code = 2"), 0);
}

// Two forms are built from one context, before and after the delete right is granted. The two
// slices differ in moment and in activity, so the order and the colour can be told apart.
TEST_F(JournalWindowTest, TheSlicesListShowsRightsAndGreyRows)
{
    Sql("insert into wslices (code, created_at, name, is_active) values (1, " + SqlAt(3, 10) + ", 'первый', 1)");
    Sql("insert into wslices (code, created_at, name, is_active) values (2, " + SqlAt(4, 10) + ", 'второй', 0)");
    TSlicesContext c;
    c.trade = db.get();
    TSlicesListForm locked(c);
    EXPECT_FALSE(locked.DeleteButton->isEnabled());  // neither administrator nor right
    // Has to be set before the second form is built, whose button is expected to be enabled from
    // the start.
    c.hasDeleteRight = true;
    TSlicesListForm list(c);
    list.show();
    EXPECT_TRUE(list.DeleteButton->isEnabled());
    ASSERT_EQ(list.SliceGrid->rowCount(), 2);
    EXPECT_EQ(list.SliceGrid->item(0, 2)->text(), QString::fromUtf8("второй"));  // newest first
    EXPECT_EQ(list.SliceGrid->item(0, 0)->foreground().color(), QColor(128, 128, 128));  // inactive: grey
    // Row 1 holds the active slice; without this check a grid that is grey throughout would pass.
    EXPECT_NE(list.SliceGrid->item(1, 0)->foreground().color(), QColor(128, 128, 128));
    // Every column, its caption included, is in sight without scrolling.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QHeaderView* header = list.SliceGrid->horizontalHeader();
    for (int col = 0; col < list.SliceGrid->columnCount(); ++col) {
        const QString caption = list.SliceGrid->horizontalHeaderItem(col)->text();
        EXPECT_GE(header->sectionSize(col), header->fontMetrics().horizontalAdvance(caption)) << col;
        // The right edge of a column is its position plus its width: one starting at 100 and 80
        // wide ends at 180, and the viewport must be at least that wide. Together with the check
        // of the caption's width this rules out both cut captions and a horizontal scroll.
        EXPECT_LE(header->sectionViewportPosition(col) + header->sectionSize(col),
                  list.SliceGrid->viewport()->width())
            << col;
    }
    // A double click on the inactive one opens nothing.
    TJournalBoxes boxes;
    // Makes the inactive slice current, since row 0 is the newest one, code 2.
    list.SliceGrid->setCurrentCell(0, 0);
    list.OpenCurrent(true);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Информация: Для просмотра требуется перепроведение."}));
}

// Two lists on their own connections to one database through the tests'
// local server, as two workstations have them.
class SharedSlicesTest : public data::testing::FirebirdTest {
protected:
    // Prepares a fresh trade database that several connections can open. Where the local server
    // cannot be used the test is skipped with the server's own reason.
    void SetUp() override
    {
        FirebirdTest::SetUp();
        if (!data::testing::ShareThroughStationServer())
            GTEST_SKIP() << data::testing::StationServer::Get().problem;
        // Set only once sharing has been started. GoogleTest runs TearDown after a skipped SetUp
        // too, and the flag then keeps it from stopping what was never started.
        sharing_ = true;
        const std::string folder = data::testing::TestTmp() + "/slev";
        os::ForceFolders(folder);
        trade_ = folder + "/t.fdb";
        std::error_code ec;
        // Removes what an earlier run may have left. The error code overload does not throw, and a
        // file that is not there is no error.
        std::filesystem::remove(trade_, ec);
        data::tradedb::testing::MakeCurrentTradeDatabase(trade_);
    }
    void TearDown() override
    {
        if (sharing_) data::StopSharingDatabases();
        FirebirdTest::TearDown();
    }
    std::string trade_;
    bool sharing_ = false;
};

TEST_F(SharedSlicesTest, ADeletionRefreshesAnotherOpenListThroughTheEvent)
{
    ::ui::QtDispatcher dispatcher;
    // Puts the former dispatcher back even when an assertion leaves the test early. Being declared
    // after dispatcher it is destroyed before it, so the global pointer does not outlive its
    // object; the forms, declared later still, are gone by then.
    struct TRestore {
        rtl::UiDispatcher* previous;
        ~TRestore() { rtl::SetUiDispatcher(previous); }
    } restore{rtl::SetUiDispatcher(&dispatcher)};
    // Each list gets its own connection, so the second one cannot learn of the deletion through
    // the first one's connection.
    auto one = data::testing::StationServer::Get().OpenShared(trade_);
    auto other = data::testing::StationServer::Get().OpenShared(trade_);
    data::TWarehouseShopStorage shop(*one);
    data::tradedb::TShopStorageStatements sql(shop);
    // The slices are placed at At(3, 10) and At(4, 10), so the two have different moments.
    for (int code : {1, 2})
        sql.ExecSQL("INSERT INTO wslices (code, created_at, name, is_active) VALUES (?, ?, 'Срез', 1)",
                    {rtl::Variant(code), rtl::Variant(At(code + 2, 10))});
    TSlicesContext c;
    c.hasDeleteRight = true;
    c.trade = one.get();
    // The row goes first and the event follows, because a listener answers it by reading the list
    // again; told earlier, it could still find both rows. The captured statements and storage are
    // declared before the forms and so outlive them.
    c.DeleteSlice = [&](std::int32_t code) {
        sql.ExecSQL("DELETE FROM wslices WHERE code = ?", {rtl::Variant(code)});
        shop.PostEvent("UpdateSlices");
    };
    TSlicesListForm first(c);
    // The second form works over the other connection, so the deletion can show there only after
    // that form has read the database again.
    c.trade = other.get();
    TSlicesListForm second(c);
    // Waits at most 1500 * 20 ms, that is 30 seconds. QTest::qWait runs the event loop, which the
    // dispatcher needs in order to deliver its calls. The deletion must not start earlier, since
    // an event posted before a list listens would be missed.
    for (int i = 0; i < 1500 && !(first.Listening() && second.Listening()); ++i) QTest::qWait(20);
    ASSERT_TRUE(second.Listening());
    ASSERT_EQ(second.SliceGrid->rowCount(), 2);
    TJournalBoxes boxes;
    first.SliceGrid->setCurrentCell(0, 0);
    first.DeleteCurrent();
    // The list that deletes is current as soon as the call returns, without waiting for the event.
    EXPECT_EQ(first.SliceGrid->rowCount(), 1);
    // The same limit as above, left as soon as the row is gone; after a time-out the expectation
    // below reports the failure.
    for (int i = 0; i < 1500 && second.SliceGrid->rowCount() != 1; ++i) QTest::qWait(20);
    EXPECT_EQ(second.SliceGrid->rowCount(), 1) << "UpdateSlices reached the other list";
}

TEST(ClosePeriodWindow, TheMomentIsShownInDigits)
{
    TClosePeriodHost host;
    // An empty optional means that no period has been closed yet.
    host.ClosePeriodDate = [] { return std::optional<rtl::TDateTime>(); };
    host.IsAdmin = [] { return true; };
    host.IsDateTimeInClosedPeriod = [](rtl::TDateTime) { return false; };
    host.Now = [] { return rtl::EncodeDateTime(2026, 12, 30, 1, 0, 0, 0); };
    TClosePeriodFrm form(host);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Закрытие периода"));
    // Day, month and time are chosen so that a month name, a swapped order or a missing leading
    // zero would show: 7:5:9 has to read 07:05:09.
    form.dateEdit->setDate(QDate(2026, 12, 30));
    form.timeEdit->setTime(QTime(7, 5, 9));
    EXPECT_EQ(form.dateEdit->text(), "30.12.2026") << "no month name in the system's language";
    EXPECT_EQ(form.timeEdit->text(), "07:05:09");
    EXPECT_EQ(form.chkClearDocs->text(), QString::fromUtf8("провести инициализацию тороговой части БД"));
    // The title belongs to QGroupBox, so the panel is cast first; the assertion stops the test if
    // it is of another class, before the pointer is used.
    const auto* panel = qobject_cast<QGroupBox*>(form.confirmPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), QString::fromUtf8(" ВНИМАНИЕ ! "));
    EXPECT_FALSE(panel->isVisible()) << "hidden until a closing";
}

TEST(SliceBuildingWindow, TheFormShowsItsOptionsAndRefusesToCloseWhileRunning)
{
    TSliceFormsHost h;
    // Without the right both reorganizing options are greyed out, which leaves making a slice as
    // the option to choose.
    h.IsAllowedToReorganize = [] { return false; };
    h.Now = [] { return At(7, 9); };
    TSliceBuildingLogic logic(h);
    TSliceBuildingForm form(logic, {});
    // isVisible is true only when the parents are shown as well, so the check of the moment's
    // field needs the form really shown.
    form.show();
    EXPECT_TRUE(form.MakeSliceRadioButton->isChecked());
    EXPECT_FALSE(form.ReorganizeRadioButton->isEnabled());
    EXPECT_FALSE(form.ReorganizeAndApplyRadioButton->isEnabled());
    EXPECT_TRUE(form.momentEdit->isVisible());
    TJournalBoxes boxes;
    // click() runs the connected slots before it returns, so the refusal is already recorded on
    // the next line. The host has no RelayInProgress callback here, and that is treated as no open
    // shift.
    form.CalcButton->click();  // no shift open
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Ошибка: Создание срезов возможно только при открытой смене."}));
    // A refused attempt does not use the form up, unlike a finished run, after which the button
    // stays disabled.
    EXPECT_TRUE(form.CalcButton->isEnabled());
}

TEST(SliceBuildingWindow, TheRunShowsItsStopButtonAndLogWhileItRuns)
{
    TSliceFormsHost h;
    h.IsAllowedToReorganize = [] { return true; };
    h.RelayInProgress = [] { return true; };
    h.Now = [] { return At(7, 9); };
    // The callback below needs the form, which cannot exist before the host and the logic. The
    // pointer is captured by reference and filled in before the click.
    TSliceBuildingForm* shown = nullptr;
    std::vector<QString> during;
    // Stands in for the long calculation and runs inside the click, so what it reads from the
    // widgets is the state the user sees in the middle of a run.
    h.MakeWareSlice = [&](bool, bool, bool, const TSliceRunCallbacks& cb, rtl::TDateTime) {
        // The log line has to be in the memo when this call returns, because the memo is read two
        // statements later.
        cb.OnLog("перепроведение");
        during.push_back(shown->CalcButton->text());
        during.push_back(shown->LogMemo->toPlainText());
        EXPECT_FALSE(shown->CloseButton->isEnabled());
        return 3;
    };
    TSliceBuildingLogic logic(h);
    // Turns off the question before applying, so the click goes through to its end without an
    // answer.
    logic.SetAskBeforeApply(false);
    TSliceBuildingForm form(logic, {});
    shown = &form;
    TJournalBoxes boxes;
    form.CalcButton->click();
    // Two entries mean that the calculation ran exactly once; with none the indexing below would
    // be out of range.
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0], QString::fromUtf8("Остановить"));
    EXPECT_TRUE(during[1].contains(QString::fromUtf8("перепроведение")));
    EXPECT_FALSE(form.CalcButton->isEnabled());  // one run per form
    EXPECT_TRUE(form.CloseButton->isEnabled());
}

}  // namespace
}  // namespace warehouse::testing

namespace warehouse::testing {
namespace {

// The stock room's windows as the motion and report helpers give them.
class TShiftWindows final : public IStockWindows {
public:
    // Notes the request and returns true, which the test sees again as the result of
    // ViewStoredDocument for kind 9.
    bool ShowCurrentRelaySell(std::int32_t checkId) override
    {
        asked.push_back("current " + std::to_string(checkId));
        return true;
    }
    // Writes all four arguments into one string so that a single comparison covers them.
    // std::to_string prints a double with six decimals, hence 0.000000 for a zero moment.
    void ShowClosedRelaySellsReport(std::int32_t shift, std::int32_t interval, rtl::TDateTime start,
                                    rtl::TDateTime end) override
    {
        asked.push_back("closed " + std::to_string(shift) + "/" + std::to_string(interval) + "/" +
                        std::to_string(start.Value()) + "/" + std::to_string(end.Value()));
    }
    std::vector<std::string> asked;
};

TEST(ShiftSalesViewers, KindsEightAndNineOpenTheStockRoomsWindows)
{
    // The registry is shared by the whole process, so it is emptied before the first check and
    // again at the end, whatever other tests have registered.
    ClearDocumentViewers();
    EXPECT_FALSE(ViewStoredDocument(9, -1));  // nothing registered: nothing opens
    RegisterShiftSalesViewers();
    EXPECT_TRUE(HasDocumentViewer(8));
    EXPECT_TRUE(HasDocumentViewer(9));
    // Sales of a shift can be looked at but not edited through the journal: a viewer is registered
    // for the kind and no editor.
    EXPECT_FALSE(HasDocumentEditor(8));
    TShiftWindows windows;
    // The former windows are kept and put back below, because the recorder is a local object and
    // the global pointer must not outlive it.
    IStockWindows* previous = SetStockWindows(&windows);
    EXPECT_TRUE(ViewStoredDocument(9, 123));
    EXPECT_TRUE(ViewStoredDocument(8, 17));
    // For kind 9 the code passed is not used: 123 arrives as -1. For kind 8 the code becomes the
    // shift, with -1 for the interval and zero for both moments.
    EXPECT_EQ(windows.asked, (std::vector<std::string>{"current -1", "closed 17/-1/0.000000/0.000000"}));
    SetStockWindows(previous);
    // Without the stock room's window the current shift's journal shows nothing.
    EXPECT_FALSE(ViewStoredDocument(9, 123));
    ClearDocumentViewers();
}

}  // namespace
}  // namespace warehouse::testing

namespace warehouse::testing {
namespace {

// Slice 5 holds ware 101 alone, 10 pieces of it, while 102 sits in a group of its own and 201 is a
// service. Each of these makes one filter give a row count of its own.
TEST_F(JournalWindowTest, TheSliceViewerFiltersSearchesAndPrints)
{
    AddWare(201, 0, 100, 0);
    Sql("update Wares set IsService = 1 where Code = 201");
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
    Sql("update Wares set GroupCode = 2 where Code = 102");
    Sql("insert into wslices (code, created_at, name, is_active) values (5, " + SqlAt(3, 10) + ", 'срез', 1)");
    Sql("insert into wslice_items (slice_code, ware_code, quantity, self_price, is_valid, correct_in_time) "
        "values (5, 101, 10, 30, 1, 1)");
    Sql("insert into wslice_prices (slice_code, ware_code, retail_price) values (5, 101, 50)");
    TSlicesContext c;
    c.trade = db.get();
    bool asked = false;
    // Accepts the print dialog and asks for grouping, which is what makes the group's name appear
    // in the printed text.
    c.AskPrintOptions = [&](bool& byGroup) {
        asked = true;
        byGroup = true;
        return true;
    };
    c.Template = [](const std::string&, const std::string& builtin) { return report::ResolveTemplate({}, builtin).tmpl; };
    std::vector<std::unique_ptr<report::TPreparedReport>> printed;
    c.ShowReport = [&](std::unique_ptr<report::TPreparedReport> r) { printed.push_back(std::move(r)); };
    TSliceViewForm view(c, 5);
    view.show();
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Просмотр среза данных"));
    // The groups with their codes and the slice's quantity of their wares.
    ASSERT_EQ(view.groupList->columnCount(), 3);
    EXPECT_EQ(view.groupList->headerItem()->text(0), QString::fromUtf8("Код группы"));
    EXPECT_EQ(view.groupList->headerItem()->text(1), QString::fromUtf8("Наименование группы"));
    EXPECT_EQ(view.groupList->headerItem()->text(2), QString::fromUtf8("Кол-во товаров в группе"));
    const QList<QTreeWidgetItem*> drinks = view.groupList->findItems(QString::fromUtf8("Напитки"), Qt::MatchExactly, 1);
    ASSERT_EQ(drinks.size(), 1);
    EXPECT_EQ(drinks[0]->text(0), "2");
    EXPECT_EQ(drinks[0]->text(2), "0") << "102 is not in the slice";
    EXPECT_EQ(view.groupList->topLevelItem(0)->text(1), QString::fromUtf8("Все товары"));
    // The total of all wares is the 10 pieces of ware 101, the only item of the slice.
    EXPECT_EQ(view.groupList->topLevelItem(0)->text(2), "10");
    // Wares without an item in the slice are listed as well; the slice holds one ware, yet three
    // rows show.
    EXPECT_EQ(view.grdSliceItems->rowCount(), 3);  // the wares, no services
    view.ShowServicesCheckBox->setChecked(true);
    EXPECT_EQ(view.grdSliceItems->rowCount(), 4);
    view.chkShowWares->setChecked(false);
    EXPECT_EQ(view.grdSliceItems->rowCount(), 1);  // the service alone
    // The filters of the wares make no sense while no wares are listed, so their list is disabled.
    EXPECT_FALSE(view.chklstWares->isEnabled());
    view.ShowServicesCheckBox->setChecked(false);  // both off is impossible: wares come back
    EXPECT_TRUE(view.chkShowWares->isChecked());
    EXPECT_EQ(view.grdSliceItems->rowCount(), 3);
    // Leaves ware 101, whose quantity is 10; the other wares have no item in the slice and so no
    // rest.
    view.chklstWares->item(0)->setCheckState(Qt::Checked);  // only with a rest
    EXPECT_EQ(view.grdSliceItems->rowCount(), 1);
    view.chklstWares->item(0)->setCheckState(Qt::Unchecked);
    // The search both narrows the grid to the group of the ware found and makes its row current;
    // 102 is alone in group 2, hence one row.
    view.SearchEdit->setText("102");
    view.Search();
    EXPECT_EQ(view.grdSliceItems->rowCount(), 1);  // its group only
    EXPECT_EQ(view.grdSliceItems->item(view.grdSliceItems->currentRow(), 0)->text(), QString("102"));
    view.Print();
    EXPECT_TRUE(asked);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FALSE(printed[0]->FindText("Напитки", false).empty());
    EXPECT_FALSE(printed[0]->FindText("товары", false).empty());
}

}  // namespace
}  // namespace warehouse::testing

namespace warehouse::testing {
namespace {

TEST_F(JournalWindowTest, PrimaryDocumentSearch)
{
    // The receipt has two numbers: its own, П-1, and the supplier's Н-77. The search goes by the
    // supplier's number and the results show the receipt's own.
    Coming(1, SqlAt(5, 10), 0, 0, 3, nullptr, "Н-77");
    ComingLine(10, 1, 101, 2, 28, 30, 50);
    Op(2, 4, SqlAt(5, 11), "С-2");
    TDocsJornal window(Context());
    TDocJournalFrame& f = *window.Frame();
    f.ReloadDocs();
    ASSERT_EQ(f.docsGrid->currentRow(), 1);  // the last row after a load
    TJournalBoxes boxes;
    // The number field is still empty, which gives an error and no search; the unknown number
    // after it gives an information box.
    f.SearchByPrimaryDoc(false);
    f.edtDocNum->setText("Н-99");
    f.SearchByPrimaryDoc(false);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{
                               "Ошибка: не задан номер приходного документа.",
                               "Информация: В выбранном периоде не найдено документов удовлетворяющих запросу."}));
    f.edtDocNum->setText("Н-77");
    f.SearchByPrimaryDoc(true);
    ASSERT_EQ(f.Found().size(), 1u);
    EXPECT_EQ(f.Found()[0].docNo, "П-1");
    // The sum is at the incoming price: 2 pieces * 28 = 56.
    EXPECT_NEAR(f.Found()[0].totals.sumWithNds, 56, 0.001);
    EXPECT_EQ(f.CurrentDoc()->code, 1);  // the receipt's row made current
    EXPECT_EQ(f.dbcbFindDocs->count(), 1);
    EXPECT_EQ(f.dbcbFindDocs->currentText().toStdString(), "П-1") << "the numbers found are the table's rows";
    EXPECT_EQ(f.dbvProvider->currentText(), QString::fromUtf8("ООО Поставщик")) << "no row for every provider";
    // Leaves the receipt for the write-off's row, so that the choice made next has something to
    // change.
    f.SetCurrentRow(1);
    ASSERT_NE(f.CurrentDoc()->code, 1);
    f.dbcbFindDocs->setCurrentIndex(0);
    emit f.dbcbFindDocs->activated(0);
    EXPECT_EQ(f.CurrentDoc()->code, 1) << "the number chosen makes its receipt current";
    f.PrintFindDocs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0]->FindText("П-1", false).empty());
}

}  // namespace
}  // namespace warehouse::testing
