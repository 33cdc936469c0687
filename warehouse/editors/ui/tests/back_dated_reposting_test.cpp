// A back-dated document in the demo's warehouse, as its user makes one: the
// write-off window over the demo's catalogue and opening stock, its time
// stepped back in the date box (an hour on the hour; a year on the year, as
// a click at the end of the year's digits takes it), saved with OK. The
// program's editors offered no question and re-posted at once (through the
// slice service's own build, behind the user's back), and the re-posting of
// a write-off dated before the opening slice started from no slice: every
// ware went to no stock and no price. Now OK asks "Требуется перепроведение
// данных. Выполнить его сейчас?"; "Нет" leaves the stock and tells the main
// window, "Да" runs the re-posting's window, after which the demo's stock
// is what it was less the write-offs, every price and cost as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest/QTest>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/tradedb/trade_demo.h"
#include "platform/rtl/format_datetime.h"
#include "data/tradedocs/storage/tests/para_docs_fixture.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/slice_forms_logic.h"
#include "warehouse/documents/ui/slice_windows.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/inventory_entries.h"
#include "warehouse/editors/ui/reserve_cashless_entries.h"
#include "warehouse/editors/ui/return_set_entries.h"
#include "warehouse/editors/ui/ware_op_entries.h"
#include "warehouse/editors/ui/ware_op_forms.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/stock/replay_para_docs.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/stock_slice_service.h"

namespace warehouse::editors {
namespace {

using rtl::TDateTime;
using rtl::Variant;

constexpr double kHour = 1.0 / 24.0;

// The program's message boxes: the questions answered from a queue (yes
// when it is empty), every text kept.
class TBoxes final : public core::IDialogService {
public:
    TBoxes() : previous_(core::SetDialogService(this)) {}
    ~TBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        if (r.buttons.size() <= 1) return 1;
        bool yes = true;
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        return yes ? 1 : 2;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    bool Shown(const std::string& text) const
    {
        for (const std::string& s : shown)
            if (s == text) return true;
        return false;
    }
    std::vector<std::string> shown;
    std::deque<bool> answers;

private:
    core::IDialogService* previous_;
};

constexpr char kRepostQuestion[] = "Требуется перепроведение данных. Выполнить его сейчас?";

// A section of a date box ("dd.MM.yyyy HH:mm:ss") clicked at the middle of
// its first digit, then Down pressed.
void StepDown(QDateTimeEdit& edit, QDateTimeEdit::Section section)
{
    QLineEdit* line = edit.findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    const QString text = line->text();
    const int first = section == QDateTimeEdit::HourSection ? 11 : 6;
    const QFontMetrics metrics(line->font());
    const int x =
        metrics.horizontalAdvance(text.left(first)) + metrics.horizontalAdvance(text.mid(first, 1)) / 2 + 2;
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
    ASSERT_EQ(edit.currentSection(), section);
    QTest::keyClick(&edit, Qt::Key_Down);
}

class BackDatedReposting : public data::testing::TradeDocsTest {
protected:
    void SetUp() override
    {
        TradeDocsTest::SetUp();
        now = rtl::Now();
        data::tradedb::TDemoTradeObjects objects;
        objects.own = 1;
        objects.objects = {{1, 1, "АЗС Демо"}, {2, 3, "Магазин Демо"}};
        objects.firstShiftStart = now - 2 * kHour;
        data::tradedb::FillDemoCatalogue(storage->Adapter(), objects);
        // The demo's warehouse is the main store.
        data::SetMainStore(true);
        data::SetTradeObjectID(1);
        data::SetEventLog(log.get());
        data::SetNumPrefix("A");
        data::SetNumSeparator("-");
        stock::TStockSliceServiceOptions options;
        options.Now = [this] { return now; };
        stock::TSliceHost host;
        host.IsMainStore = [] { return true; };
        host.Pause = [](int) {};
        slices = std::make_unique<stock::TStockSliceService>(*storage, host, options);
        previousSlices = SetSliceService(slices.get());
        previousDocuments = stock::SetReplayDocuments(&documents);
        // The documents room's offer, as the program registers it: the
        // question, then the re-posting's own window.
        sliceHost.IsAllowedToReorganize = [] { return true; };
        sliceHost.IsReorganizingNeeded = [] { return SliceService().IsReorganizingNeeded(); };
        sliceHost.RelayInProgress = [] { return true; };
        sliceHost.IsDateTimeInClosedPeriod = [](TDateTime) { return false; };
        sliceHost.Now = [this] { return now; };
        sliceHost.MakeWareSlice = [this](bool reorganize, bool apply, bool closePeriod,
                                         const TSliceRunCallbacks& callbacks, TDateTime moment) {
            stock::TSliceCallbacks run;
            run.OnLog = callbacks.OnLog;
            run.OnRegisterStop = callbacks.OnRegisterStop;
            run.OnProgress = callbacks.OnProgress;
            return stock::MakeWareSlice(slices->Statements(), stock::ReplayDocuments(), slices->Host(), reorganize,
                                        apply, closePeriod, moment, run);
        };
        sliceHost.CheckReorganizingNeeded = [this] { ++bannerChecks; };
        sliceHost.NoteReorganizationNeeded = [this] { ++bannerNotes; };
        TJournalHost journal;
        journal.CheckReorganizingNeeded = sliceHost.CheckReorganizingNeeded;
        journal.NoteReorganizationNeeded = sliceHost.NoteReorganizationNeeded;
        journal.ReorganizeAndChangeRestsOnConfirm = [this] { ReorganizeAndChangeRestsOnConfirm(sliceHost, Show()); };
        previousJournal = SetJournalHost(std::move(journal));
    }
    void TearDown() override
    {
        SetJournalHost(std::move(previousJournal));
        stock::SetReplayDocuments(previousDocuments);
        SetSliceService(previousSlices);
        slices.reset();
        TradeDocsTest::TearDown();
    }

    static TShowSliceBuilding Show()
    {
        return [](TSliceBuildingLogic& logic, const std::function<void()>& run) {
            ShowSliceBuildingModal(logic, run, nullptr);
        };
    }
    // A document's window with the program's environment, its time stepped
    // back in the date box, the ware added and its quantity (and a posting's
    // cost) typed, then OK.
    void SaveBackDated(TWareOpForm& form, std::int32_t ware, const char* quantity, const char* cost = nullptr,
                       QDateTimeEdit::Section section = QDateTimeEdit::HourSection)
    {
        form.pickWare = [ware] { return ware; };
        form.Editor().NewDocument();
        // In midnight's hour the hour has no earlier one within the day to
        // step to: the document starts an hour before it, yesterday.
        if (section == QDateTimeEdit::HourSection && rtl::DecodeTime(form.Editor().createdAt).hour == 0)
            form.Editor().createdAt = form.Editor().createdAt - kHour;
        form.Refresh();
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        const TDateTime opened = form.Editor().createdAt;
        StepDown(*form.createdAtEdit, section);
        // Clicked as the user clicks it: the date box loses the focus and
        // hands its time to the editor.
        QTest::mouseClick(form.addButton, Qt::LeftButton);
        ASSERT_EQ(form.grid->rowCount(), 1);
        if (section == QDateTimeEdit::HourSection) {
            EXPECT_NEAR(form.Editor().createdAt.Value(), (opened - kHour).Value(), 1e-9)
                << "an hour back, the day and the year as they were: "
                << rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", form.Editor().createdAt);
        } else {
            EXPECT_EQ(rtl::FormatDateTime("dd.mm.hh:nn:ss", form.Editor().createdAt),
                      rtl::FormatDateTime("dd.mm.hh:nn:ss", opened));
            EXPECT_EQ(rtl::DecodeDate(form.Editor().createdAt).year, rtl::DecodeDate(opened).year - 1);
        }
        form.grid->item(0, 3)->setText(quantity);
        if (cost) form.grid->item(0, 4)->setText(cost);
        form.okButton->click();
        EXPECT_EQ(form.result(), QDialog::Accepted) << ::testing::PrintToString(prompts.shown);
    }
    // The write-off window with the program's environment.
    TWareOpEnv ProgramEnv()
    {
        TWareOpEnv env = ProgramWareOpEnv(TProgramMenuContext{});
        env.mainStore = true;
        env.now = [this] { return now; };
        env.historyDatabase = db.get();
        return env;
    }
    struct TWare {
        double quantity, price, cost;
    };
    TWare Ware(std::int32_t code)
    {
        return {Num("select MainQty from Wares where Code = ?", {code}), Num("select Price from Wares where Code = ?", {code}),
                Num("select AvgSelfPrice from Wares where Code = ?", {code})};
    }

    TDateTime now;
    TSliceFormsHost sliceHost;
    std::unique_ptr<stock::TStockSliceService> slices;
    ISliceService* previousSlices = nullptr;
    stock::TParaReplayDocuments documents;
    stock::IReplayDocuments* previousDocuments = nullptr;
    TJournalHost previousJournal;
    int bannerChecks = 0, bannerNotes = 0;
    testing::TFakePrompts prompts;
    TBoxes boxes;
};

TEST_F(BackDatedReposting, AWriteOffSteppedAnHourBackAsksBeforeRepostingAndTheDemosStockSurvivesIt)
{
    const std::vector<std::int32_t> wares{1001, 1003, 1008, 1011, 1012};
    std::map<std::int32_t, TWare> before;
    for (const std::int32_t w : wares) before[w] = Ware(w);
    ASSERT_DOUBLE_EQ(before[1001].quantity, 120);
    struct Row {
        const char* name;
        QDateTimeEdit::Section section;
        bool yes;
    };
    const Row rows[] = {
        {"an hour back, «Нет»: nothing re-posted, the banner told", QDateTimeEdit::HourSection, false},
        {"a year back, before the opening slice, «Да»: re-posted", QDateTimeEdit::YearSection, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        boxes.shown.clear();
        boxes.answers = {r.yes};
        bannerNotes = 0;
        TWareWriteOffForm form(prompts, ProgramEnv());
        SaveBackDated(form, 1001, "5", nullptr, r.section);
        EXPECT_TRUE(boxes.Shown(kRepostQuestion)) << ::testing::PrintToString(boxes.shown);
        if (!r.yes) {
            EXPECT_DOUBLE_EQ(Ware(1001).quantity, 120) << "stored without moving the stock, nothing re-posted";
            EXPECT_EQ(bannerNotes, 1) << "the main window shows the re-posting banner";
            EXPECT_TRUE(slices->IsReorganizingNeeded());
            continue;
        }
        EXPECT_TRUE(boxes.Shown("Срез успешно создан.")) << ::testing::PrintToString(boxes.shown);
        EXPECT_FALSE(slices->IsReorganizingNeeded());
    }
    // The two write-offs of five, the first one's re-posted with the second.
    for (const std::int32_t w : wares) {
        SCOPED_TRACE(w);
        const TWare after = Ware(w);
        EXPECT_DOUBLE_EQ(after.quantity, before[w].quantity - (w == 1001 ? 10 : 0));
        EXPECT_DOUBLE_EQ(after.price, before[w].price);
        EXPECT_NEAR(after.cost, before[w].cost, 1e-9);
    }
    EXPECT_EQ(Int("select count(*) from wareOps where opType = 2"), 1) << "no revaluation nobody made";
    EXPECT_EQ(Int("select count(*) from wslices where name = 'Начальные остатки' and is_active = 1"), 1);
}

// A back-dated posting (the goods came an hour ago), the offer declined,
// then "перепровести документы на момент времени" in the slice building
// window: the slice has the posted goods but mainQty keeps the old stock,
// which the run cleared the banner over in silence. The banner stays and
// the window's log says the current remainders were not re-posted; the
// re-posting with them brings mainQty in line.
TEST_F(BackDatedReposting, ARepostingUpToAMomentAfterABackDatedPostingSaysTheCurrentStockIsStillOld)
{
    boxes.answers = {false};
    TWareReceptionForm posting(prompts, ProgramEnv());
    SaveBackDated(posting, 1001, "4", "20");
    EXPECT_TRUE(boxes.Shown(kRepostQuestion)) << ::testing::PrintToString(boxes.shown);
    EXPECT_DOUBLE_EQ(Ware(1001).quantity, 120);

    TSliceBuildingLogic logic(sliceHost);
    TSliceBuildingForm window(logic, {});
    window.show();
    ASSERT_TRUE(window.ReorganizeRadioButton->isChecked()) << "re-posting is needed";
    QTest::mouseClick(window.CalcButton, Qt::LeftButton);
    ASSERT_GT(logic.Result(), 0) << window.LogMemo->toPlainText().toStdString();
    EXPECT_DOUBLE_EQ(Num("select quantity from wslice_items where slice_code = ? and ware_code = 1001", {logic.Result()}),
                     124)
        << "the slice has the posting";
    EXPECT_DOUBLE_EQ(Ware(1001).quantity, 120) << "up to a moment: the current stock is not rewritten";
    EXPECT_TRUE(slices->IsReorganizingNeeded()) << "the banner stays";
    EXPECT_NE(window.LogMemo->toPlainText().toStdString().find(
                  "Оперативные остатки и цены товаров не пересчитаны: для их расчёта перепроведите документы с "
                  "расчётом оперативных остатков на текущий момент"),
              std::string::npos)
        << window.LogMemo->toPlainText().toStdString();
    window.close();

    now = now + kHour / 60;  // a minute later
    ReorganizeAndChangeRests(sliceHost, Show());
    EXPECT_DOUBLE_EQ(Ware(1001).quantity, 124);
    EXPECT_FALSE(slices->IsReorganizingNeeded());
}

// Every editor whose back-dated save marks the stock data for re-posting
// offers it through the documents room's question, never re-posting by
// itself; without the documents room the main window's banner is told.
TEST(EditorsRepostingOffer, EveryEditorOffersTheRepostingThroughTheQuestion)
{
    const TProgramMenuContext context;
    const struct {
        const char* editor;
        std::function<void()> offer;
    } editors[] = {
        {"write-off, posting", ProgramWareOpEnv(context).reorganizeOnConfirm},
        {"stock count, surplus", ProgramInventoryEnv(context).reorganizeOnConfirm},
        {"return to supplier", ProgramProviderReturnEnv(context).reorganizeOnConfirm},
        {"cashless expenditure", ProgramCashlessEnv(context).reorganizeOnConfirm},
        {"supplier receipt", ProgramExtIncomeEnv(context).reorganizeOnConfirm},
    };
    testing::TFakeSlices slices;
    for (const auto& e : editors) {
        SCOPED_TRACE(e.editor);
        ASSERT_TRUE(e.offer) << "the editor has an offer";
        int offers = 0, banner = 0;
        TJournalHost withRoom;
        withRoom.ReorganizeAndChangeRestsOnConfirm = [&offers] { ++offers; };
        withRoom.CheckReorganizingNeeded = [&banner] { ++banner; };
        TJournalHost previous = SetJournalHost(std::move(withRoom));
        e.offer();
        EXPECT_EQ(offers, 1);
        TJournalHost withoutRoom;
        withoutRoom.CheckReorganizingNeeded = [&banner] { ++banner; };
        SetJournalHost(std::move(withoutRoom));
        e.offer();
        EXPECT_EQ(banner, 1) << "without the question the banner is told";
        SetJournalHost(std::move(previous));
        EXPECT_EQ(slices.reorganized, 0) << "never re-posted without the question";
    }
}

}  // namespace
}  // namespace warehouse::editors
