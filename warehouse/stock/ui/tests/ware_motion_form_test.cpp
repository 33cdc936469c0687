// The ware motion window and the current shift's sales journal offscreen:
// the period chosen after a cancelled one loads the motion under the real
// wait window, the grid shows multi-level titles, colours and footers,
// hides the sales, opens a document through the viewers' registry and
// prints on the page model; the journal stands on its receipt across a
// refresh that brings a new one and closes on Escape.
#include "warehouse/stock/ui/ware_motion_form.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "data/report/qt/grid_report.h"
#include "platform/rtl/format_settings.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/ps_db_grid.h"
#include "platform/ui/qt_dispatcher.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/stock/motion_remainder.h"
#include "warehouse/stock/tests/motion_fixture.h"
#include "warehouse/stock/ui/sell_journal_form.h"
#include "warehouse/stock/ui/stock_menu_entries.h"

namespace warehouse {
namespace {

using namespace warehouse::testing;
using rtl::Variant;

// The period covers the whole of March 2024, its end being the last second of the 31st.
const rtl::TDateTime kFrom = rtl::EncodeDateTime(2024, 3, 1, 0, 0, 0, 0);
const rtl::TDateTime kTo = rtl::EncodeDateTime(2024, 3, 31, 23, 59, 59, 0);
// Noon keeps a document well inside its day, away from the bounds of the period.
rtl::TDateTime Day(int day) { return rtl::EncodeDateTime(2024, 3, day, 12, 0, 0, 0); }

// Answers with the same ware for any code. The name, the unit and the 3 come back in the header
// checks of the first test.
class TOneWare final : public IWareMotionData {
public:
    std::optional<TWareMotionHeader> ReadWare(std::int32_t) override
    {
        return TWareMotionHeader{"Сок яблочный", "шт", 1, 3, 0, false};
    }
    std::optional<rtl::TDateTime> LatestStockCountOnOrBefore(std::int32_t, rtl::TDateTime) override
    {
        // No stock count exists for the ware.
        return std::nullopt;
    }
};

// Sets up four March documents of different kinds, a ware and a real Qt dispatcher, and builds the
// services through which the window reaches them.
class WareMotionWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts use the decimal comma, as in 2,00, so the format must be set before
        // anything is loaded.
        rtl::DefaultFormatSettings() = rtl::RussianFormatSettings();
        previous_ = rtl::SetUiDispatcher(&dispatcher_);
        source.periodStart = kFrom;
        source.slice = TMotionStart{rtl::EncodeDate(2024, 2, 1), 0, 6, 10};
        // The map key is the document kind. The days run from 2 to 5 March, so the grid's rows 0
        // to 3 are the receipt, the sale, the write-off and the reversed receipt.
        source.byKind[4] = {Doc(Day(2), 1, 2, {{"ProviderCode", Variant(3)}})};
        source.byKind[9] = {Doc(Day(3), 1520, 1, {{"Price", Variant(10.0)}})};
        source.byKind[2] = {Doc(Day(4), 2, 5)};
        source.byKind[6] = {Doc(Day(5), 5, 3, {{"IsReversed", Variant(1)}, {"ProviderCode", Variant(2)}})};
    }
    void TearDown() override
    {
        // Both registries are global: the dispatcher points to a member of this fixture, and a
        // registered viewer may hold references to a test's locals, so neither may stay behind.
        rtl::SetUiDispatcher(previous_);
        ClearDocumentViewers();
    }
    // The services carry plain pointers to the fixture's ware and the caller's period, so both
    // must outlive the form built from them.
    TWareMotionServices Services(TPeriodPrompterLogic& period)
    {
        TWareMotionServices s;
        s.data = &ware;
        s.period = &period;
        // Each load calls this factory for a fresh sequence over the scripted source, which writes
        // into the table handed in by the caller.
        s.sequenceClass = [this](const TMotionWare& w, std::int32_t, rtl::TDateTime start, rtl::TDateTime end,
                                 data::TCustomMemTable* table) {
            return std::make_shared<TMotionSequence>(source, StockMotionRemainders(w), w, false, start, end, table);
        };
        // Instead of opening anything, the openers note what was asked for, so the test can
        // compare the order and the text.
        s.openers.showCurrentRelaySell = [this](std::int32_t id) { opened.push_back("journal " + std::to_string(id)); };
        s.openers.message = [this](const std::string& text) { opened.push_back(text); };
        return s;
    }

    ::ui::QtDispatcher dispatcher_;
    rtl::UiDispatcher* previous_ = nullptr;
    TScriptedSource source;
    TOneWare ware;
    std::vector<std::string> opened;
};

// Follows one window from a cancelled period through loading, hiding the sales and opening
// documents to the printed page. The steps build on each other, so their order matters.
TEST_F(WareMotionWindow, ShowsTheMotionChosenAfterACancelledPeriod)
{
    TPeriodPrompterLogic period([] { return rtl::EncodeDate(2024, 3, 20); },
                                "Software\\Nirtek Systems\\Tests\\WareMotionWindow");
    // One answer is used up per call: the first cancels, the second accepts. A third call would
    // take front() of an empty vector, so the list must match the number of choices made.
    std::vector<bool> answers = {false, true};
    period.SetWindow([&answers](TPeriodPages&, TPeriodAnswer& answer) {
        const bool ok = answers.front();
        answers.erase(answers.begin());
        // The bounds are filled in even for the cancelled call; the false flag and result are what
        // must keep them from being used.
        answer = {ok, "", kFrom, kTo, ptInterval};
        return ok;
    });
    TSKWareMotionForm form(Services(period));
    form.SetWareCode(10);
    // Chosen before the window is shown, in the same order as in RunWareMotion.
    EXPECT_FALSE(form.Logic().ChoosePeriod());
    form.show();
    QCoreApplication::processEvents();
    TframeWareMotion& frame = form.Frame();
    EXPECT_FALSE(frame.Logic().Loaded()) << "cancelled: the window opens empty";
    EXPECT_EQ(frame.grdMotions->model()->rowCount(), 0);

    // A click on the period label chooses again; the load waits for the
    // window's loop and runs under the wait window.
    QTest::mouseClick(form.lblPeriod, Qt::LeftButton);
    // Waits at most 20 times 20 ms, about 0.4 s when idle. qWait runs the event loop, without
    // which the postponed load would never start.
    for (int i = 0; i < 20 && !frame.Logic().Loaded(); ++i) QTest::qWait(20);
    // An ASSERT, because everything below reads rows that exist only after the load.
    ASSERT_TRUE(frame.Logic().Loaded());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Движения товара"));
    EXPECT_EQ(form.editWareName->text(), QStringLiteral("Сок яблочный"));
    EXPECT_EQ(form.editWareMeasure->text(), QStringLiteral("шт"));
    EXPECT_EQ(form.editWareCode->text(), QStringLiteral("10"));
    EXPECT_EQ(form.lblWareInfo->text(), QStringLiteral("3"));
    EXPECT_EQ(form.lblPeriod->text().toStdString(), period.PeriodStrWithTimeShort());
    // isVisibleTo asks about the box's own hidden state, whatever the state of the window around
    // it.
    EXPECT_FALSE(form.gbAnalisePeriod->isVisibleTo(&form));

    ui::TpsDBGrid& grid = *frame.grdMotions;
    ASSERT_EQ(grid.model()->rowCount(), 4);
    // The deepest titles, such as the one checked next, have three parts between the bars.
    EXPECT_EQ(grid.TitleLevels(), 3);
    EXPECT_EQ(grid.model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Приход|сумма|розница"));
    // MotionColumns gives this column an empty title, so the text shown comes from the field
    // itself.
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата/время"));
    const int inQty = grid.GetFieldColumn("StatDeltaInQuantity");
    EXPECT_EQ(grid.FooterText(inQty).toStdString(), frame.Logic().Footers().at("StatDeltaInQuantity"));
    // Only the receipt of 2 counts; the quantity 3 of the reversed receipt stays out of the sum.
    EXPECT_EQ(grid.FooterText(inQty), QStringLiteral("2,00"));
    // The sale of 1 and the write-off of 5.
    EXPECT_EQ(grid.FooterText(grid.GetFieldColumn("StatDeltaOutQuantity")), QStringLiteral("6,00"));
    // The write-off that went below zero is pink, the reversed receipt silver.
    EXPECT_EQ(grid.model()->data(grid.model()->index(2, 0), Qt::BackgroundRole).value<QColor>(),
              QColor(255, 232, 232));
    EXPECT_EQ(grid.model()->data(grid.model()->index(3, 0), Qt::ForegroundRole).value<QColor>(),
              QColor(192, 192, 192));
    EXPECT_EQ(frame.grdTotal->model()->rowCount(), 6) << "the totals after the current row";
    EXPECT_EQ(frame.grdMinusRemainders->model()->rowCount(), 1);

    // Hiding takes the sale out of the rows but not out of the sums: the outgoing footer still
    // reads 1 + 5 = 6.
    frame.chkHideSell->setChecked(true);
    EXPECT_EQ(grid.model()->rowCount(), 3) << "the sale hidden";
    EXPECT_EQ(grid.FooterText(grid.GetFieldColumn("StatDeltaOutQuantity")), QStringLiteral("6,00"));
    // Brings the sale back, as the row numbers used below count it.
    frame.chkHideSell->setChecked(false);

    // A double click opens the document through the viewers' registry.
    std::vector<std::int32_t> viewed;
    // Only kind 4 gets a viewer, so the write-off of kind 2 must end in the message instead.
    RegisterDocumentViewer(4, {[&viewed](std::int32_t code) {
                                   viewed.push_back(code);
                                   return true;
                               },
                               {}});
    // The double click handler ignores the index it is sent and reads the table's current record,
    // so the row has to be made current first.
    grid.Model().SetCurrentRow(0);
    emit grid.doubleClicked(grid.model()->index(0, 0));
    // The code of the receipt, the first document of the fixture.
    EXPECT_EQ(viewed, std::vector<std::int32_t>{1});
    grid.Model().SetCurrentRow(1);
    emit grid.doubleClicked(grid.model()->index(1, 0));
    grid.Model().SetCurrentRow(2);
    emit grid.doubleClicked(grid.model()->index(2, 0));
    EXPECT_EQ(opened, (std::vector<std::string>{"journal 1520", kViewImpossible}))
        << "the current shift's sale opens the journal; the write-off has no viewer";

    // The print: the motion grid's report on the page model.
    const auto report = report::qt::PrepareGridsReport({{grid.model(), form.ReportTitle()}}, form.ReportTitle());
    ASSERT_FALSE(report->pages.empty());
    const std::vector<std::string> texts = report->PageTexts(0);
    // Text 0 is the report title and texts 1 to 15 are the column titles, so more than 16 means
    // that at least one cell of the rows follows.
    ASSERT_GT(texts.size(), 16u);
    EXPECT_EQ(texts[0], "Движение товара Сок яблочный\n" + period.PeriodStrWithTimeShort());
    // The page wraps its texts; a multi-level title prints its levels
    // one under another, without the bars.
    std::vector<std::string> unwrapped;
    // Taken by value, since the line breaks are erased from the copy.
    for (std::string t : texts) {
        EXPECT_EQ(t.find('|'), std::string::npos) << t;
        std::erase(t, '\n');
        unwrapped.push_back(t);
    }
    const std::vector<std::string> titles(unwrapped.begin() + 1, unwrapped.begin() + 16);
    // Joining the lines leaves no space between them, hence words run together such as the
    // incoming quantity's title.
    EXPECT_EQ(titles, (std::vector<std::string>{"Дата/время", "Тип", "Номердокумента", "Приходкол-во",
                                                "Приходсуммарозница", "Приходсуммасебестоим.", "Расходкол-во",
                                                "Расходсуммарозница", "Расходсуммасебестоим.", "Остатоккол-во",
                                                "Остатоксуммарозница", "Остатоксуммасебестоим.", "ОстатокСебестоим.",
                                                "ОстатокЦена", "Комментарии"}));
    EXPECT_EQ(std::count(unwrapped.begin(), unwrapped.end(), "N1520"), 1) << "the rows follow";
    EXPECT_EQ(report->pages.front().width > report->pages.front().height, true) << "landscape";
    form.close();
}

// The analysis window gets its bounds from the caller, so this test scripts no period dialog.
TEST_F(WareMotionWindow, TheAnalysisWindowShowsItsPeriod)
{
    TPeriodPrompterLogic period([] { return rtl::EncodeDate(2024, 3, 20); },
                                "Software\\Nirtek Systems\\Tests\\WareMotionAnalysisWindow");
    auto form = TSKWareMotionForm::CreateWareSellPeriodAnalise(Services(period), Day(3), Day(4));
    form->SetWareCode(10);
    // Started before show(), in the order RunWareMotionAnalysis uses; the load itself still waits
    // for the event loop.
    form->Logic().StartAnalysis(Day(3), Day(4));
    form->SetAnalisePeriod(Day(3), Day(4));
    form->show();
    TframeWareMotion& frame = form->Frame();
    for (int i = 0; i < 20 && !frame.Logic().Loaded(); ++i) QTest::qWait(20);
    ASSERT_TRUE(frame.Logic().Loaded());
    EXPECT_TRUE(form->gbAnalisePeriod->isVisible());
    EXPECT_EQ(form->dtBeginAnaliseData->date(), QDate(2024, 3, 3));
    ui::TpsDBGrid& grid = *frame.grdMotions;
    ASSERT_GE(grid.model()->rowCount(), 3);
    // The sale falls on 3 March at noon, exactly the beginning of the analysis, so the lower bound
    // counts as inside.
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 0), Qt::BackgroundRole).value<QColor>(),
              QColor(166, 202, 240))
        << "the sale of the analysis period";
    form->close();
}

// Keeps receipts in a vector and serves them to the journal newest first, with a single line for
// each.
class TFewReceipts final : public ISellJournalSource {
public:
    // A default time as the lower bound lets all the receipts of the test through.
    std::vector<TSellCheck> Checks() override { return Newest(rtl::TDateTime()); }
    std::vector<TSellCheck> ChecksFrom(rtl::TDateTime since) override { return Newest(since); }
    std::int64_t CheckCount() override { return static_cast<std::int64_t>(table.size()); }
    std::vector<TSellLine> Lines(std::int32_t checkId) override
    {
        TSellLine l;
        l.checkId = checkId;
        // The ware code is derived from the receipt, 1520 giving 15200, so the line grid reveals
        // whose lines it shows.
        l.wareCode = checkId * 10;
        l.wareName = "Товар";
        l.amount = 1.5;
        l.cost = 15.0;
        return {l};
    }
    // Walks the oldest-first table backwards to get the newest first. The bound is inclusive, so a
    // receipt made exactly at that time is returned again.
    std::vector<TSellCheck> Newest(rtl::TDateTime since)
    {
        std::vector<TSellCheck> v;
        for (auto it = table.rbegin(); it != table.rend(); ++it)
            if (it->checkTime >= since) v.push_back(*it);
        return v;
    }
    // Appends without sorting, so receipts must be added in order of time for Newest to hold.
    void Add(std::int32_t id, int minute)
    {
        TSellCheck c;
        c.checkId = id;
        // Even ids get workstation 0 and odd ones 3; receipt 1520 is even, and its row is expected
        // to show the text for the main one.
        c.wsid = id % 2 ? 3 : 0;
        c.checkTime = rtl::EncodeDateTime(2024, 3, 5, 10, minute, 0, 0);
        c.checkTotal = 100.0;
        c.paidSum = 100.0;
        table.push_back(c);
    }
    std::vector<TSellCheck> table;  // oldest first
};

// Opens the journal on a receipt in the middle of the list, adds a newer one and checks that the
// selection follows the receipt, not the row number.
TEST(SellJournalWindow, StandsOnItsReceiptAcrossARefreshAndClosesOnEscape)
{
    rtl::DefaultFormatSettings() = rtl::RussianFormatSettings();
    TFewReceipts source;
    // Ids 1518 to 1522 at 10:00 to 10:04. Newest first, 1520 has two receipts above it, which
    // makes it row 2 with the time 10:02.
    for (int i = 0; i < 5; ++i) source.Add(1518 + i, i);
    TWareSellJournal journal(source, [](std::int32_t) { return std::string("Наличные"); }, 1520);
    journal.show();
    EXPECT_EQ(journal.windowTitle(), QStringLiteral("Журнал продаж"));
    EXPECT_EQ(journal.grdChecks->model()->rowCount(), 5);
    EXPECT_EQ(journal.grdChecks->currentIndex().row(), 2);
    EXPECT_EQ(journal.Logic().CurrentCheckId(), 1520);
    EXPECT_EQ(journal.grdWareSell->model()->data(journal.grdWareSell->model()->index(0, 1)).toInt(), 15200);
    EXPECT_EQ(journal.grdChecks->model()->data(journal.grdChecks->model()->index(2, 0)).toString(),
              QStringLiteral("10:02"));
    EXPECT_EQ(journal.grdChecks->model()->data(journal.grdChecks->model()->index(2, 5)).toString(),
              QStringLiteral("основное"));
    // The sum belongs to one receipt; all five together would give 500.
    EXPECT_EQ(journal.lblMoneyInfo->text(), QStringLiteral("Итого: 100,00 р."));
    EXPECT_TRUE(journal.refreshTimer->isActive());
    EXPECT_EQ(journal.refreshTimer->interval(), 5000);

    // At 10:30 it is the newest, so it takes row 0 and moves 1520 from row 2 to row 3.
    source.Add(1600, 30);
    // Called directly, so the test need not wait the five seconds of the timer.
    journal.RefreshData();
    EXPECT_EQ(journal.grdChecks->model()->rowCount(), 6);
    EXPECT_EQ(journal.grdChecks->currentIndex().row(), 3) << "the new receipt on top, the place kept";
    EXPECT_EQ(journal.Logic().CurrentCheckId(), 1520);
    // The one full read was made on opening; the refresh managed without another.
    EXPECT_EQ(journal.Logic().FullReads(), 1);

    // The user picks another receipt: its lines follow.
    journal.grdChecks->setCurrentIndex(journal.grdChecks->model()->index(0, 0));
    EXPECT_EQ(journal.Logic().CurrentCheckId(), 1600);
    EXPECT_EQ(journal.grdWareSell->model()->data(journal.grdWareSell->model()->index(0, 1)).toInt(), 16000);

    // The key goes to the inner grid and not to the window, so Escape must work while a grid has
    // the focus.
    QTest::keyClick(journal.grdWareSell, Qt::Key_Escape);
    EXPECT_FALSE(journal.isVisible());
    EXPECT_TRUE(journal.Logic().Checks().empty()) << "nothing held while hidden";
}

// Checks the journal's own menu item, again between two clearings of the shared registry.
TEST(StockMenuEntries, CurrentShiftSalesJoinsTheMenu)
{
    ClearMenuEntries();
    EXPECT_FALSE(MenuEntryAvailable(TMenuItemId::CurrentShiftSales));
    RegisterStockMenuEntries(TProgramMenuContext{});
    EXPECT_TRUE(MenuEntryAvailable(TMenuItemId::CurrentShiftSales));
    ClearMenuEntries();
}

}  // namespace
}  // namespace warehouse
