// The request window offscreen over a trade database: a new request's
// caption and receiver, a ware added once, the checks before saving, the
// save with a request file that fails (the request stays stored, OK again
// stores no second one and writes the file once a folder is there), the
// plain-text file on demand, and the stored request shown read-only.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest/QTest>

#include <map>
#include <tuple>

#include "core/ui/tests/cell_typing.h"
#include "data/report/report_templates.h"
#include "platform/os/folders.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ware_catalog_seam.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/ui/request_form.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

// Each test builds its window from Env(), whose callbacks write into this fixture: messages go to
// shown, a printed report to printed. The callbacks hold this, so a form must not outlive the
// test. Settings and planningDays are read when a callback runs, so a test can change them while a
// form is open and the next click sees the new value.
class RequestWindow : public warehouse::testing::KindsTest {
protected:
    // Returns a fresh environment on each call, so a test can alter its copy (restricted,
    // numReadOnly, saveChecks) without touching another form's. No save checks, ware pickers or
    // barcode lookup are set here; tests that need them add their own.
    TRequestWindowEnv Env()
    {
        TRequestWindowEnv env;
        // A fixed clock keeps the date arithmetic exact: with 14 planning days the analysis has to
        // begin on 15.12.2026, and two months back is 29.10.2026.
        env.now = [] { return rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0); };
        env.ownObject = 7;
        env.autocreateFile = true;
        // Returns a copy of settings as it is at the moment of the call. That lets a save fail for
        // want of a folder and then succeed in the same window once ioLongPath is filled in.
        env.folders = [this](std::int32_t) { return settings; };
        // The question is recorded and answered yes; a test that needs a no replaces this callback
        // with its own.
        env.confirm = [this](const std::string& t) {
            shown.push_back("confirm: " + t);
            return true;
        };
        env.info = [this](const std::string& t) { shown.push_back("info: " + t); };
        env.error = [this](const std::string& t) { shown.push_back("error: " + t); };
        env.warning = [this](const std::string& t) { shown.push_back("warning: " + t); };
        // One provider, with code 3. The tests pick it at position 1 of the provider lists,
        // position 0 standing for no provider, so list position and provider code differ.
        env.providers = [] { return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}}; };
        env.provider = [](std::int32_t code) -> std::optional<TProviderContractor> {
            if (code == 3) return TProviderContractor{"Поставщик", "ООО Поставщик", "г. Тула"};
            return std::nullopt;
        };
        env.planningPeriod = [this](std::int32_t) { return planningDays; };
        env.print.templates = [](const char*, const char* layout) { return report::ResolveTemplate({}, layout).tmpl; };
        // Takes over the report instead of opening a preview, so a test can search its text. A
        // later print replaces the earlier report.
        env.print.show = [this](std::unique_ptr<report::TPreparedReport> r) { printed = std::move(r); };
        return env;
    }
    void Receipt(int code, const char* at, int provider, int ware, double amount)
    {
        Sql("insert into wareComings (code, docNo, dateTime, providerCode, isInternal, flags, isComplete, fMainStore) "
            "values (" +
            std::to_string(code) + ", 'П', '" + at + "', " + std::to_string(provider) + ", 0, 0, 1, 0)");
        Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice) values (" +
            std::to_string(code * 10) + ", " + std::to_string(code) + ", " + std::to_string(ware) + ", " +
            std::to_string(amount) + ", 10)");
    }
    static std::vector<std::pair<int, double>> LinesOf(const TRequestForm& f)
    {
        std::vector<std::pair<int, double>> out;
        for (int i = 0; i < f.Lines()->rowCount(); ++i)
            out.emplace_back(f.Lines()->item(i, 0)->text().toInt(), f.Lines()->item(i, 2)->text().toDouble());
        return out;
    }
    // The planning period given for whichever provider is asked about; 0 makes the form warn that
    // there is none.
    int planningDays = 0;
    std::unique_ptr<report::TPreparedReport> printed;
    // Requests and receipts share the wareComings table and differ here by flags = 1. This count
    // shows whether a click stored something, whatever the click returned.
    int Requests() { return Int("select count(*) from wareComings where flags = 1"); }
    std::vector<std::string> shown;
    TExchangeSettings settings;
};

// Checks the layout at the narrowest supported width: the form must be able to shrink to 1260
// pixels (1280 less 20 for the frame), and at that width no visible button may reach past the
// right edge.
TEST_F(RequestWindow, TheWindowFitsA1280PixelScreenWithEveryButtonOnIt)
{
    TRequestForm form(-1, false, Env());
    form.show();
    constexpr int kScreen = 1280, kFrame = 20;
    EXPECT_LE(form.minimumSizeHint().width(), kScreen - kFrame) << "it can be as narrow as the screen";
    // The limit is the larger of the screen and the form's own minimum plus its frame. On a screen
    // 800 wide with a minimum of 1100 the window may take 1120, since it can't be made narrower
    // than its contents.
    EXPECT_LE(form.frameGeometry().width(),
              std::max(QGuiApplication::primaryScreen()->availableGeometry().width(), form.minimumSizeHint().width() + kFrame))
        << "opened no wider than the screen where it can be";
    form.resize(kScreen - kFrame, 700);
    QApplication::processEvents();
    // Qt holds a resize to the minimum size, so a form that is too wide would stay wider than
    // asked. The button check below means something only at exactly this width.
    ASSERT_EQ(form.width(), kScreen - kFrame);
    int buttons = 0;
    for (QPushButton* b : form.findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        ++buttons;
        // The button's last pixel column, x = width - 1, in the form's coordinates. Buttons sit in
        // nested pages and panels, so their own x can't be compared with the form's width.
        const QPoint right = b->mapTo(&form, QPoint(b->width() - 1, 0));
        EXPECT_LT(right.x(), form.width()) << b->text().toStdString() << " is cut";
    }
    // Guards against a loop that passes because it found hardly a visible button to check.
    EXPECT_GT(buttons, 3);
}

// "Ок" asks about the shift and the request's moment again: the window may
// stay open past the shift's close. A new request is made now, a stored
// one keeps its time; each refusal stores nothing more.
TEST_F(RequestWindow, OkRefusesOutsideAShiftOrInTheClosedPeriod)
{
    // With a folder set, a refusal below can't come from the request file, which also makes
    // OkClick return false.
    settings.ioLongPath = folder_ + "/exchange";
    const rtl::TDateTime now = Env().now();
    const struct {
        const char* name;
        bool inProgress;
        bool closedPeriod;
        bool outsideShifts;
        // The text expected last in shown. Where it is empty, the case checks just that OK refuses
        // and stores nothing.
        std::optional<std::string> shown;
    } cases[] = {
        {"the shift closed meanwhile", false, false, false,
         "error: Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену."},
        {"in the closed period", true, true, false, "error: Нельзя редактировать документ в закрытом периоде"},
        {"in no shift", true, false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TFakeSlices slices;
        slices.outsideShifts = c.outsideShifts;
        TRequestWindowEnv env = Env();
        env.saveChecks.relayInProgress = [&c] { return c.inProgress; };
        // Collects the moments the form asks about. With a shift in progress there must be exactly
        // one question, about the form's clock, even when the refusal then comes from the shift
        // slices.
        std::vector<rtl::TDateTime> asked;
        env.saveChecks.inClosedPeriod = [&c, &asked](rtl::TDateTime t) {
            asked.push_back(t);
            return c.closedPeriod;
        };
        shown.clear();
        TRequestForm form(-1, false, env);
        form.show();
        ASSERT_TRUE(form.AddWare(101, 3));
        EXPECT_FALSE(form.OkClick());
        if (c.shown) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), *c.shown);
        }
        if (c.inProgress) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], now);
        }
        EXPECT_EQ(Requests(), 0);
    }
    // The same ware without the refusing checks is stored, which shows that the refusals above
    // came from the checks and not from the request itself.
    TRequestWindowEnv env = Env();
    TRequestForm form(-1, false, env);
    form.show();
    ASSERT_TRUE(form.AddWare(101, 3));
    ASSERT_TRUE(form.OkClick()) << ::testing::PrintToString(shown);
    ASSERT_EQ(Requests(), 1);
    // The stored request is asked about at the time it was made.
    const rtl::TDateTime stored = data::MomentOf(Value("select DateTime from wareComings where flags = 1"));
    std::vector<rtl::TDateTime> asked;
    env.saveChecks.inClosedPeriod = [&asked](rtl::TDateTime t) {
        asked.push_back(t);
        return true;
    };
    // Opened by code, so this window edits the stored row. Its period check answers "closed", and
    // the one question it gets must carry the stored moment.
    TRequestForm edit(form.Code(), false, env);
    edit.show();
    shown.clear();
    EXPECT_FALSE(edit.OkClick());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], stored);
    EXPECT_EQ(shown.back(), "error: Нельзя редактировать документ в закрытом периоде");
}

// Follows one request through its life: refused while empty, stored although its file fails,
// written on the second OK, then reopened for a receipt and for viewing. The later windows use
// form.Code(), so the steps depend on the save having worked.
TEST_F(RequestWindow, SaveWithAFailedFileThenOkAgain)
{
    TRequestForm form(-1, false, Env());
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Заявка [создание]"));
    EXPECT_EQ(form.Receiver()->currentIndex(), 0) << "the only trade object";
    EXPECT_FALSE(form.Number()->isReadOnly());
    {
        TRequestWindowEnv fixed = Env();
        fixed.numReadOnly = true;
        TRequestForm numbered(-1, false, fixed);
        EXPECT_TRUE(numbered.Number()->isReadOnly()) << "numReadOnly";
    }
    EXPECT_FALSE(form.OkClick());
    EXPECT_EQ(shown.back(), "error: В заявке нет товаров");
    ASSERT_TRUE(form.AddWare(101, 3));
    EXPECT_FALSE(form.AddWare(101, 5)) << "a ware once";
    EXPECT_EQ(form.Lines()->rowCount(), 1);
    // False here doesn't mean that nothing was stored. The row is written first and the file after
    // it, so the missing folder leaves one request in the database and only the file still to be
    // made.
    EXPECT_FALSE(form.OkClick()) << "no exchange folder";
    EXPECT_EQ(shown.back(), std::string("error: ") + kNoExchangePath);
    EXPECT_EQ(Requests(), 1);
    // The form now holds the code of its stored row. That makes the next OK update this request
    // instead of adding a second one, and turns the caption from creation to editing.
    EXPECT_GE(form.Code(), 0);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Заявка [редактирование]"));
    // The open form picks this up at its next click, because the folders callback reads settings
    // anew.
    settings.ioLongPath = folder_ + "/exchange";
    EXPECT_TRUE(form.OkClick());
    EXPECT_EQ(Requests(), 1) << "not stored twice";
    EXPECT_EQ(shown.back(), "info: Заявка успешно сформирована.");
    const std::string docId = rtl::VarToStr(Value("select docID from wareComings where flags = 1"));
    // Keeps the index size() - 2 below from wrapping around when fewer than two messages were
    // shown.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], "info: Заявка успешно сохранена в файл " + docId + ".4")
        << "the file written is named before the request is reported formed";
    EXPECT_TRUE(os::FileExists(folder_ + "/exchange/" + docId + ".4"));
    // The copy made on demand goes to the Copy folder under the exchange folder, with "Заявка "
    // before the document number, so it doesn't overwrite the exchange file of the same number.
    const std::string name = form.SaveToTextFile();
    EXPECT_EQ(name, "Заявка " + docId + ".4");
    EXPECT_TRUE(os::FileExists(folder_ + "/exchange/Copy/" + name));

    EXPECT_FALSE(form.CreateReceiptButton()->isEnabled()) << "no shift";
    TRequestWindowEnv inShift = Env();
    inShift.receiptAllowed = true;
    // Starts at -1, which is no stored code, so a click that never reaches the callback fails the
    // comparison below.
    std::int32_t receiptFrom = -1;
    inShift.createReceipt = [&receiptFrom](std::int32_t code) { receiptFrom = code; };
    TRequestForm edit(form.Code(), false, inShift);
    edit.show();
    EXPECT_TRUE(edit.CreateReceiptButton()->isVisible());
    ASSERT_TRUE(edit.CreateReceiptClick());
    EXPECT_EQ(receiptFrom, form.Code());
    // receiptAllowed is still true here: the disabling setting wins over it and hides the button,
    // where a missing shift merely greys it out.
    inShift.receiptsDisabled = true;
    TRequestForm disabled(form.Code(), false, inShift);
    disabled.show();
    EXPECT_FALSE(disabled.CreateReceiptButton()->isVisible());
    TRequestForm fresh(-1, false, inShift);
    fresh.show();
    EXPECT_FALSE(fresh.CreateReceiptButton()->isVisible()) << "a new request";

    TRequestForm view(form.Code(), true, Env());
    view.show();
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Заявка [просмотр]"));
    EXPECT_FALSE(view.Proposals()->isVisible()) << "nothing is proposed in view mode";
    // Page 1 isn't the current one, so isVisible would be false in either mode. isVisibleTo asks
    // whether the table would show if its page did, which is what view mode changes.
    EXPECT_FALSE(view.Analysis()->isVisibleTo(view.Pages()->widget(1)));
    EXPECT_TRUE(view.NotesClick()) << "the notes still show";
    EXPECT_TRUE(view.NotesMemo(view.Pages()->currentIndex())->isReadOnly());
    ASSERT_EQ(view.Lines()->rowCount(), 1);
    EXPECT_EQ(view.Lines()->item(0, 1)->text(), QString::fromUtf8("Товар 101"));
    EXPECT_TRUE(view.Number()->isReadOnly());
}

// Proposals come from norms and stock: a ware below its minimum is proposed up to its optimal
// quantity, or up to the minimum where it has no optimal one. Both ways into the request are
// tried, moving the whole list and dragging a single row.
TEST_F(RequestWindow, ProposalsByMinimumRemaindersMovedAndDraggedIn)
{
    // 101: ten in stock, minimum 12 -> 2; 102: none, minimum 3, optimal 8
    // -> 8, in a subgroup of "Напитки"; only 101 came from provider 3.
    Sql("insert into wareGroups (groupCode, parentGroupCode, groupName) values (1, 0, 'Напитки')");
    Sql("insert into wareGroups (groupCode, parentGroupCode, groupName) values (2, 1, 'Соки')");
    Sql("update Wares set MinRemainder = 12, GroupCode = 1 where Code = 101");
    Sql("update Wares set MinRemainder = 3, GroupCode = 2 where Code = 102");
    Sql("insert into WareAttrs (WareCode, OptimalQty) values (102, 8)");
    Receipt(1, "2026-12-20 10:00:00", 3, 101, 5);

    TRequestForm form(-1, false, Env());
    form.show();
    ASSERT_EQ(form.Pages()->count(), 2);
    EXPECT_EQ(form.Pages()->tabText(0), QString::fromUtf8("Подбор по минимальным остаткам"));
    form.Count()->setValue(0);
    // -1 marks a refused run, as opposed to the number of wares proposed, which could be 0.
    EXPECT_EQ(form.ProposeClick(), -1);
    EXPECT_EQ(shown.back(), "error: Укажите количество подбираемых товаров");
    form.Count()->setValue(20);
    form.Groups()->setCurrentIndex(form.Groups()->findText(QString::fromUtf8("Напитки")));
    ASSERT_EQ(form.ProposeClick(), 2) << "the subgroup's ware counts for its parent";
    EXPECT_EQ(form.Proposals()->item(1, 4)->text(), "8");
    // Entered by hand above the proposed 8, so the move has two quantities to choose from: 102
    // keeps max(10, 8) = 10, while 101 comes in new with 12 - 10 = 2.
    ASSERT_TRUE(form.AddWare(102, 10));
    ASSERT_TRUE(form.MoveProposalsClick());
    EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{101, 2}, {102, 10}}))
        << "the larger quantity per ware, in code order";

    // Dragging one proposal: its ware comes in and it leaves the list.
    TRequestForm drag(-1, false, Env());
    drag.show();
    // The first entry of the group list sets no group, and the same two wares are proposed.
    drag.Groups()->setCurrentIndex(0);
    ASSERT_EQ(drag.ProposeClick(), 2);
    ASSERT_TRUE(drag.DropProposalRow(1));
    EXPECT_EQ(LinesOf(drag), (std::vector<std::pair<int, double>>{{102, 8}}));
    ASSERT_EQ(drag.Proposals()->rowCount(), 1);
    EXPECT_EQ(drag.Proposals()->item(0, 0)->text(), "101");
    // One row is left after the drag, so row 3 doesn't exist; it is refused and not read.
    EXPECT_FALSE(drag.DropProposalRow(3));

    // By provider: only its wares, and the request takes the provider.
    drag.MinProvider()->setCurrentIndex(1);
    ASSERT_EQ(drag.ProposeClick(), 1);
    ASSERT_TRUE(drag.MoveProposalsClick());
    EXPECT_EQ(LinesOf(drag), (std::vector<std::pair<int, double>>{{101, 2}, {102, 8}}));
    ASSERT_TRUE(drag.PrintClick(false)) << shown.back();
    ASSERT_TRUE(printed);
    EXPECT_FALSE(printed->FindText("ООО Поставщик", false).empty()) << "the supplier taken from the page";
    EXPECT_TRUE(printed->FindText("По анализу продаж", false).empty()) << "no analysis ran";

    TRequestForm view(-1, true, Env());
    EXPECT_EQ(view.ProposeClick(), -1);
}

// Runs the analysis on data whose result can be worked out by hand, then checks how its quantities
// reach the request, the printout and the ware motion window, and last what happens when the
// provider has no wares.
TEST_F(RequestWindow, SalesAnalysisOnItsPageMovesItsAmountsIn)
{
    // The worked example: 30 sold in December's first 30 days, ten of them
    // at a zero balance, five in stock, 14 days planned: 16 requested.
    Sql("update Wares set Amount = 5 where Code = 102");
    Receipt(1, "2026-11-30 12:00:00", 3, 102, 30);
    // Ten days at 3 a day make the 30 sold. The last sale on 11.12 at noon brings the balance to
    // zero, and the receipt on 21.12 at noon ends that, which gives exactly ten days without
    // stock. The day number serves as CheckID, so the sales fall on separate checks.
    for (int d = 2; d <= 11; ++d)
        Sql("insert into WareSell (WsID, CheckID, \"TIMESTAMP\", WareCode, Amount) values (1, " + std::to_string(d) +
            ", '2026-12-" + (d < 10 ? "0" : "") + std::to_string(d) + " 12:00:00', 102, 3)");
    Receipt(2, "2026-12-21 12:00:00", 3, 102, 5);

    TRequestForm form(-1, false, Env());
    form.show();
    form.Pages()->setCurrentIndex(1);
    EXPECT_FALSE(form.StartAnalysisClick());
    EXPECT_EQ(shown.back(), "error: Не выбран поставщик товаров");
    form.ChooseAnalysisProvider(1);
    EXPECT_EQ(shown.back(), std::string("warning: ") + kNoPlanningPeriodWarning);
    // The period is looked up when a provider is chosen, so the same provider is chosen again to
    // take the new value. The dates follow from it: 29.12 less 14 days is 15.12.
    planningDays = 14;
    form.ChooseAnalysisProvider(1);
    EXPECT_EQ(form.PlanningDays()->value(), 14);
    EXPECT_EQ(form.AnalysisBegin()->date(), QDate(2026, 12, 15));
    EXPECT_EQ(form.AnalysisEnd()->date(), QDate(2026, 12, 29));
    // Begin after end: the run has to be refused before it analyses anything.
    form.AnalysisBegin()->setDate(QDate(2026, 12, 31));
    form.AnalysisEnd()->setDate(QDate(2026, 12, 1));
    EXPECT_FALSE(form.StartAnalysisClick());
    EXPECT_EQ(shown.back(), "error: Дата начала периода анализа не может быть меньше ");
    form.AnalysisBegin()->setDate(QDate(2026, 12, 1));
    form.AnalysisEnd()->setDate(QDate(2026, 12, 31));
    // Growth is switched off first so that the plain result can be checked without a percentage in
    // it.
    form.Growth()->setChecked(false);
    // The ware already has a line with 1. Starting the analysis raises it to the 16 found, without
    // a separate move.
    ASSERT_TRUE(form.AddWare(102, 1));
    ASSERT_TRUE(form.StartAnalysisClick());
    ASSERT_EQ(form.Analysis()->rowCount(), 1);
    // 30 days in the period less 10 at zero leave 20 days available. From there 30 sold / 20 = 1.5
    // a day, 1.5 x 14 planned days = 21 needed, and 21 - 5 in stock = 16 to request.
    EXPECT_EQ(form.Analysis()->item(0, 3)->data(Qt::DisplayRole).toInt(), 20) << "days available";
    EXPECT_DOUBLE_EQ(form.Analysis()->item(0, 5)->data(Qt::DisplayRole).toDouble(), 1.5);
    EXPECT_EQ(form.Analysis()->item(0, 6)->data(Qt::DisplayRole).toInt(), 21);
    EXPECT_EQ(form.Analysis()->item(0, 7)->data(Qt::DisplayRole).toInt(), 16);
    EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{102, 16}})) << "the request's line follows";

    // With 10 % growth: 17; the operator raises it to 20 and moves it in,
    // still one line for the ware.
    form.GrowthPercent()->setValue(10);
    form.Growth()->setChecked(true);
    ASSERT_TRUE(form.StartAnalysisClick());
    EXPECT_EQ(form.Analysis()->item(0, 7)->data(Qt::DisplayRole).toInt(), 17);
    EXPECT_EQ(Int("select GrowthDeclineSalesPercentIsOn from TradeConfig"), 1) << "the configuration's own setting";
    // Written into the cell as the operator would do it. The move takes the quantity from the
    // table as it stands, so the edited 20 goes in and not the computed 17.
    form.Analysis()->item(0, 7)->setData(Qt::DisplayRole, 20);
    ASSERT_TRUE(form.MoveAnalysisClick());
    EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{102, 20}}));
    ASSERT_TRUE(form.PrintClick(false));
    ASSERT_TRUE(printed);
    EXPECT_FALSE(printed->FindText("По анализу продаж с 01.12.2026 по 31.12.2026, период планирования 14 дн.", false)
                     .empty());

    // "Движения товара" of the row over the period, to the day after its end.
    struct TMotion final : IStockWindows {
        bool ShowWareMotionWithoutPeriodSelect(std::int32_t ware, rtl::TDateTime b, rtl::TDateTime e) override
        {
            asked = {ware, b.Value(), e.Value()};
            return true;
        }
        std::tuple<std::int32_t, double, double> asked{-1, 0, 0};
    } motion;
    // The stock windows are shared by the whole program, so the earlier ones are kept and put back
    // before motion goes out of scope.
    IStockWindows* previous = SetStockWindows(&motion);
    form.Analysis()->setCurrentCell(0, 1);
    EXPECT_TRUE(form.WareMotionClick());
    SetStockWindows(previous);
    // The end passed on is 01.01.2027 at midnight, so the sales of 31.12, the last day of the
    // period, still fall inside it.
    EXPECT_EQ(motion.asked, std::make_tuple(102, rtl::EncodeDate(2026, 12, 1).Value(), rtl::EncodeDate(2027, 1, 1).Value()));

    // Another provider's wares: none received, so the analysis says so.
    form.ChooseAnalysisProvider(0);
    EXPECT_FALSE(form.StartAnalysisClick());
    // Moves the receipts to provider 5, so provider 3, chosen next, has delivered nothing.
    Sql("update wareComings set providerCode = 5");
    form.ChooseAnalysisProvider(1);
    // The dates are set again after the choice, because choosing a provider puts in a period taken
    // from its planning days.
    form.AnalysisBegin()->setDate(QDate(2026, 12, 1));
    form.AnalysisEnd()->setDate(QDate(2026, 12, 31));
    // An analysis that finds no wares still counts as run: it returns true, warns and leaves the
    // table empty. False is kept for a run that couldn't start.
    ASSERT_TRUE(form.StartAnalysisClick());
    EXPECT_EQ(shown.back(), std::string("warning: ") + kNoProviderWaresWarning);
    EXPECT_EQ(form.Analysis()->rowCount(), 0);
}

// A data terminal held in memory: a test fills read (quantity by ware code) and unknown, and
// counts how often the form empties the device.
class FakeTerminal final : public IStockWindows {
public:
    bool IsDctAvailable() override { return true; }
    bool ReadDctData(std::map<std::int32_t, double>& quantities, std::vector<std::string>& unrecognised) override
    {
        quantities = read;
        unrecognised = unknown;
        return true;
    }
    void ClearDctData() override { ++clears; }
    std::map<std::int32_t, double> read;
    std::vector<std::string> unknown;
    int clears = 0;
};

TEST_F(RequestWindow, TerminalWaresGetOptimalMinusRemainderOrOne)
{
    FakeTerminal terminal;
    // The scanned counts 7 and 2 differ from the expected 5 and 1 on purpose: the terminal tells
    // which wares to request, and the quantity comes from the norm and the stock.
    terminal.read = {{101, 7}, {102, 2}};
    terminal.unknown = {"4600000000001", "4600000000002"};
    IStockWindows* previous = SetStockWindows(&terminal);
    // 101: optimal 15, ten in stock -> 5; 102: optimal 0, none -> 1.
    Sql("insert into WareAttrs (WareCode, OptimalQty) values (101, 15)");
    {
        TRequestForm form(-1, false, Env());
        form.show();
        EXPECT_TRUE(form.ReadTerminalButton()->isVisible());
        // A line that was there before the reading. It must be gone afterwards, since the
        // terminal's wares replace the request's lines.
        ASSERT_TRUE(form.AddWare(103, 4));
        ASSERT_TRUE(form.ReadTerminalClick());
        EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{101, 5}, {102, 1}})) << "cleared first";
        EXPECT_EQ(shown.back(), "warning: С ТСД принято неизвестных штрих-кодов: 2\r\nОни проигнорированы");
        // The device is emptied once, so the same scans aren't read into another request.
        EXPECT_EQ(terminal.clears, 1);
        TRequestForm view(-1, true, Env());
        view.show();
        EXPECT_FALSE(view.ReadTerminalButton()->isVisible());
    }
    SetStockWindows(previous);
}

// A requested quantity typed and left with Tab: the correction of a refused
// one (its one message) goes into the refused cell, not into the next one
// Tab moved to.
TEST_F(RequestWindow, TheCorrectionOfARefusedQuantityGoesIntoItsCell)
{
    TRequestForm form(-1, false, Env());
    form.show();
    ASSERT_TRUE(form.AddWare(101, 5));
    QTableWidget& grid = *form.Lines();
    const int quantity = 2;
    const struct {
        const char* name;
        const char* typed;
        bool refused;
        const char* cell;
    } steps[] = {
        {"no quantity", "0", true, "5"},
        {"a quantity", "2", false, "2"},
        {"a negative one", "-1", true, "2"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        shown.clear();
        core::ui::testing::TypeIntoCell(grid, 0, quantity, QString::fromUtf8(s.typed));
        // Lets queued events run, so that a return to the cell which the form puts off until after
        // Tab is done before the checks.
        QApplication::processEvents();
        // Exactly one message for a refusal: returning to the cell must not check and report the
        // same value again.
        EXPECT_EQ(shown.size(), s.refused ? 1u : 0u) << ::testing::PrintToString(shown);
        EXPECT_EQ(grid.item(0, quantity)->text().toStdString(), s.cell);
        if (s.refused) {
            EXPECT_EQ(grid.currentColumn(), quantity) << "the correction goes into the refused cell";
            // The form's own focusWidget is asked because it gives the child that would have the
            // focus even when the window isn't active, as can happen offscreen.
            EXPECT_EQ(form.focusWidget(), &grid);
        }
    }
}

TEST_F(RequestWindow, TypedQuantitiesAndTheRestrictedOperator)
{
    settings.ioLongPath = folder_ + "/exchange";
    TRequestForm form(-1, false, Env());
    form.show();
    ASSERT_TRUE(form.AddWare(101, 5));
    // setText changes the item much as a finished edit does, so the form's check runs at once and
    // the result can be read on the next line.
    form.Lines()->item(0, 2)->setText("0");
    EXPECT_EQ(shown.back(), "error: Укажите запрашиваемое количество (положительное число)");
    EXPECT_EQ(form.Lines()->item(0, 2)->text(), "5") << "the previous quantity comes back";
    form.Lines()->item(0, 2)->setText("2");
    EXPECT_EQ(form.Lines()->item(0, 2)->text(), "2") << "an operator without the restriction lowers freely";
    form.Lines()->item(0, 2)->setText("5");
    // A piece unit takes whole quantities only.
    Sql("insert into UnitDict (Code, Name, IsPiece) values (1, 'шт', 1)");
    Sql("update Wares set Units = 1 where Code = 101");
    // The comma must be read as a decimal separator: the refusal names the fraction, not a missing
    // positive number.
    form.Lines()->item(0, 2)->setText("2,5");
    EXPECT_EQ(shown.back(), "error: Колличество товара \"Товар 101\" не может быть дробным");
    EXPECT_EQ(form.Lines()->item(0, 2)->text(), "5");
    ASSERT_TRUE(form.OkClick()) << ::testing::PrintToString(shown);

    // Editing the stored request restricted: its ware cannot go below the
    // stored 5; a ware added since can.
    TRequestWindowEnv env = Env();
    // Restriction sets a floor only for the wares the request was stored with: 101 can go from 5
    // to 7 but not to 3, while 102, added in this window, can fall from 4 to 1.
    env.restricted = true;
    TRequestForm edit(form.Code(), false, env);
    edit.show();
    ASSERT_EQ(edit.Lines()->rowCount(), 1);
    edit.Lines()->item(0, 2)->setText("3");
    EXPECT_EQ(shown.back(), std::string("error: ") + kRequestLoweringRefused);
    EXPECT_EQ(edit.Lines()->item(0, 2)->text(), "5");
    edit.Lines()->item(0, 2)->setText("7");
    EXPECT_EQ(edit.Lines()->item(0, 2)->text(), "7");
    ASSERT_TRUE(edit.AddWare(102, 4));
    edit.Lines()->setCurrentCell(1, 2);  // where the user types (the refusal left the first line's cell current)
    edit.Lines()->item(1, 2)->setText("1");
    EXPECT_EQ(edit.Lines()->item(1, 2)->text(), "1") << "not in the stored request";
    edit.Lines()->setCurrentCell(0, 2);
    // Edit triggers belong to the whole grid, so the form has to switch them as the current line
    // changes. They stop typing, not setText, which is why the refusal above could still be
    // provoked from code.
    EXPECT_EQ(edit.Lines()->editTriggers(), QAbstractItemView::NoEditTriggers) << "a stored ware's line";
    edit.Lines()->setCurrentCell(1, 2);
    EXPECT_NE(edit.Lines()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Stands in for the catalogue window: it notes the ware it was asked to open at and returns
// chosen, where -1 means that the user picked nothing.
class PickingCatalogue final : public IWareCatalog {
public:
    bool ShowWareCatalog(const std::string&) override { return false; }
    std::int32_t PickFromWareCatalog(std::int32_t current) override
    {
        positioned.push_back(current);
        return chosen;
    }
    std::vector<std::int32_t> positioned;
    std::int32_t chosen = -1;
};

TEST_F(RequestWindow, TheCatalogueFromALineAddsTheChosenWare)
{
    PickingCatalogue catalogue;
    IWareCatalog* previous = SetWareCatalog(&catalogue);
    {
        TRequestForm form(-1, false, Env());
        form.show();
        ASSERT_TRUE(form.AddWare(101, 3));
        catalogue.chosen = 102;
        // True is returned when a line was added. A ware already requested, a cancelled choice and
        // a row that doesn't exist each give false and leave the lines as they were.
        EXPECT_TRUE(form.LineCatalogue(0));
        EXPECT_EQ(catalogue.positioned, (std::vector<std::int32_t>{101})) << "opened at the line's ware";
        EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{101, 3}, {102, 0}}));
        EXPECT_EQ(form.Lines()->item(1, 2)->text(), "") << "102 is not below its norm: no quantity proposed";
        EXPECT_FALSE(form.LineCatalogue(1)) << "a ware already requested only moves the grid";
        EXPECT_EQ(form.Lines()->rowCount(), 2);
        catalogue.chosen = -1;
        EXPECT_FALSE(form.LineCatalogue(0)) << "nothing chosen";
        EXPECT_FALSE(form.LineCatalogue(5));
    }
    // A ware below its norm proposes the norm minus its remainder.
    Sql("update Wares set MinRemainder = 12 where Code = 101");
    Sql("insert into WareAttrs (WareCode, OptimalQty) values (102, 4)");
    // Needs no form, just the database: 101 has minimum 12 and ten in stock, so 2; 102 has optimal
    // 4 and none in stock, so 4. 103 has no norm to fall below and 999 is no ware, so both give no
    // quantity, which isn't the same as 0.
    EXPECT_EQ(TRequestForm::HandQuantity(101), 2);
    EXPECT_EQ(TRequestForm::HandQuantity(102), 4);
    EXPECT_EQ(TRequestForm::HandQuantity(103), std::nullopt);
    EXPECT_EQ(TRequestForm::HandQuantity(999), std::nullopt);
    SetWareCatalog(previous);
}

// The journal opens from a real receipt and not from a round date. Two months before 29.12 is
// 29.10, and the latest receipt up to then is that of 20.10; the one of 01.12 is too recent to be
// the start.
TEST_F(RequestWindow, ComingsJournalOfTheAnalysisProvider)
{
    Receipt(1, "2026-10-20 12:00:00", 3, 101, 5);
    Receipt(2, "2026-12-01 12:00:00", 3, 101, 5);
    std::vector<std::tuple<std::int32_t, double, double>> opened;
    TRequestWindowEnv env = Env();
    env.providerComings = [&opened](std::int32_t provider, rtl::TDateTime from, rtl::TDateTime to) {
        opened.emplace_back(provider, from.Value(), to.Value());
    };
    TRequestForm form(-1, false, env);
    form.show();
    form.Pages()->setCurrentIndex(1);
    EXPECT_FALSE(form.ProviderComingsButton()->isEnabled()) << "no provider chosen";
    // Called directly, past the disabled button: the handler checks for a provider itself.
    EXPECT_FALSE(form.ProviderComingsClick());
    form.ChooseAnalysisProvider(1);
    ASSERT_TRUE(form.ProviderComingsButton()->isEnabled());
    QTest::mouseClick(form.ProviderComingsButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    // The provider's code 3 is passed on, not its position 1 in the list.
    EXPECT_EQ(std::get<0>(opened[0]), 3);
    EXPECT_DOUBLE_EQ(std::get<1>(opened[0]), rtl::EncodeDateTime(2026, 10, 20, 12, 0, 0, 0).Value())
        << "the latest receipt two months back, not the December one";
    EXPECT_DOUBLE_EQ(std::get<2>(opened[0]), rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0).Value());
}

// One lookup serves the reader and direct input. The result tells whether a line was added, so
// moving to an existing line returns false, just as an unknown code does.
TEST_F(RequestWindow, BarcodesJoinTheRequestOrMoveToTheirLine)
{
    AddWare(104, 0, 10, 5);
    AddWare(105, 0, 10, 5);
    Sql("update Wares set IsService = 1 where Code = 103");
    // Barcode to ware code, with true where several wares share the code and the operator has to
    // choose. The callbacks hold this map and choice by reference, so later changes reach forms
    // already open.
    std::map<std::string, std::pair<std::int32_t, bool>> barcodes{
        {"111", {101, false}}, {"222", {102, true}}, {"333", {103, false}}};
    std::int32_t choice = 104;
    TRequestWindowEnv env = Env();
    env.findWareByBarcode = [&barcodes](const std::string& b) {
        const auto it = barcodes.find(b);
        return it == barcodes.end() ? std::make_pair(-1, false) : it->second;
    };
    env.pickMultiBarcodeWare = [&choice](const std::string&) { return choice; };
    TBarCodeHolder holder;
    SetProgramBarCodeHolder(&holder);
    {
        TRequestForm form(-1, false, env);
        form.show();
        holder.SetValue("111", true);
        EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{101, 0}})) << "through the reader";
        // The ware chosen in the window, 104, goes in, not the 102 that the lookup found.
        EXPECT_TRUE(form.InputBarcode("222")) << "several wares: the chosen one";
        EXPECT_FALSE(form.InputBarcode("111"));
        EXPECT_EQ(form.Lines()->currentRow(), 0) << "moved to its line, no second one";
        choice = -1;
        EXPECT_FALSE(form.InputBarcode("222")) << "the choice cancelled";
        EXPECT_FALSE(form.InputBarcode("999"));
        EXPECT_EQ(shown.back(), "error: Товар со штрих-кодом 999 не найден");
        EXPECT_FALSE(form.InputBarcode("333"));
        EXPECT_EQ(shown.back(), "error: Услуга не может участвовать в заявке (код услуги: 103)");
        EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{101, 0}, {104, 0}}));
        form.hide();
        holder.SetValue("222", true);
        EXPECT_EQ(form.Lines()->rowCount(), 2) << "a hidden window hears no scans";
        ASSERT_TRUE(form.AddWare(105, 2));
        // Wares that came in by barcode have an empty quantity, so each line gets one before the
        // save.
        for (int i = 0; i < form.Lines()->rowCount(); ++i) form.Lines()->item(i, 2)->setText("1");
        settings.ioLongPath = folder_ + "/exchange";
        ASSERT_TRUE(form.OkClick());
        TRequestForm view(form.Code(), true, env);
        view.show();
        // In view mode a scan only finds: it moves to the ware's line, or says that the request
        // has no such ware, and the three lines stay as they are.
        EXPECT_FALSE(view.InputBarcode("111"));
        EXPECT_EQ(view.Lines()->currentRow(), 0);
        barcodes["444"] = {102, false};
        EXPECT_FALSE(view.InputBarcode("444"));
        EXPECT_EQ(shown.back(), "error: В заявке нет товара \"Товар 102\" с кодом 102");
        EXPECT_EQ(view.Lines()->rowCount(), 3);
    }
    // The forms are gone by now; the program's holder is cleared before the local one it points to
    // is destroyed.
    SetProgramBarCodeHolder(nullptr);
}

// Keys that spare the operator the mouse: Down or Tab on the last line first arms and, pressed
// again, opens the pick window. The test then goes through the notes and the moves from a list to
// its button.
TEST_F(RequestWindow, KeyboardAppendNotesAndFocusKeys)
{
    std::vector<std::int32_t> picks{102, 101, -1};
    int asked = 0;
    TRequestWindowEnv env = Env();
    // Each opening takes the next entry of picks, so asked is both the count of openings and the
    // index. A step that opens the window more often than planned would read past the end.
    env.pickWare = [&picks, &asked]() { return picks[static_cast<std::size_t>(asked++)]; };
    TRequestForm form(-1, false, env);
    form.show();
    ASSERT_TRUE(form.AddWare(101, 3));
    form.Lines()->setFocus();
    form.Lines()->setCurrentCell(0, 0);
    QTest::keyClick(form.Lines(), Qt::Key_Down);
    EXPECT_EQ(asked, 0) << "the first Down on the last line only arms";
    QTest::keyClick(form.Lines(), Qt::Key_Down);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{101, 3}, {102, 0}}));
    EXPECT_EQ(form.Lines()->currentRow(), 1);
    EXPECT_EQ(form.Lines()->currentColumn(), 2) << "the quantity takes the focus";
    // This Tab arms the last line. Going to row 0 and back must cancel that, so the next Tab arms
    // anew and the one after it opens the window.
    QTest::keyClick(form.Lines(), Qt::Key_Tab);
    form.Lines()->setCurrentCell(0, 0);
    form.Lines()->setCurrentCell(1, 0);
    QTest::keyClick(form.Lines(), Qt::Key_Tab);
    EXPECT_EQ(asked, 1) << "leaving the last line disarmed it";
    QTest::keyClick(form.Lines(), Qt::Key_Tab);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(form.Lines()->rowCount(), 2) << "a requested ware: no second line";
    EXPECT_EQ(form.Lines()->currentRow(), 0) << "the grid moved to its line, which disarms";
    // From row 0 the first Down only moves to the last line and the second arms it, so nothing
    // opens until the third, where the pick is -1 and adds no line.
    QTest::keyClick(form.Lines(), Qt::Key_Down);
    QTest::keyClick(form.Lines(), Qt::Key_Down);
    EXPECT_EQ(asked, 2);
    QTest::keyClick(form.Lines(), Qt::Key_Down);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(form.Lines()->rowCount(), 2) << "nothing picked";
    // "Добавить" without a typed code opens the pick window too.
    picks.push_back(103);
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("Добавить")) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(form.Lines()->rowCount(), 3);
    for (int i = 0; i < form.Lines()->rowCount(); ++i) form.Lines()->item(i, 2)->setText("1");

    // "Примечания" shows and hides the active page's notes; both pages
    // keep the one note that is saved.
    form.Pages()->setCurrentIndex(0);
    EXPECT_FALSE(form.NotesMemo(0)->isVisible());
    QPushButton* notes = nullptr;
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("Примечания")) notes = b;
    ASSERT_NE(notes, nullptr);
    QTest::mouseClick(notes, Qt::LeftButton);
    EXPECT_TRUE(form.NotesMemo(0)->isVisible());
    EXPECT_EQ(form.focusWidget(), form.NotesMemo(0));
    // Put in on page 0 and read back on page 1: the two memos show one text, so it doesn't matter
    // which page is active when the request is saved.
    form.NotesMemo(0)->insertPlainText(QString::fromUtf8("срочно"));
    form.Pages()->setCurrentIndex(1);
    EXPECT_FALSE(form.NotesMemo(1)->isVisible());
    EXPECT_TRUE(form.NotesClick());
    EXPECT_EQ(form.NotesMemo(1)->toPlainText(), QString::fromUtf8("срочно"));
    EXPECT_FALSE(form.NotesClick());
    form.Pages()->setCurrentIndex(0);
    // NotesClick returns whether the notes are now shown. Page 0's were left open, so this click
    // hides them: each page keeps its own open or closed state.
    EXPECT_FALSE(form.NotesClick());
    EXPECT_FALSE(form.NotesMemo(0)->isVisible());
    settings.ioLongPath = folder_ + "/exchange";
    ASSERT_TRUE(form.OkClick());
    EXPECT_EQ(rtl::VarToStr(Value("select Notes from wareComings where flags = 1")), "срочно");

    // Tab past the last proposal goes to the move into the request; Enter
    // in the planning period to "Начать анализ".
    Sql("update Wares set MinRemainder = 50 where Code in (101, 102)");
    TRequestForm next(-1, false, Env());
    next.show();
    next.Pages()->setCurrentIndex(0);
    ASSERT_EQ(next.ProposeClick(), 2);
    next.Proposals()->setFocus();
    next.Proposals()->setCurrentCell(0, 0);
    // On a row before the last, Tab must not jump to the button; it does so only from row 1, the
    // last one.
    QTest::keyClick(next.Proposals(), Qt::Key_Tab);
    EXPECT_NE(next.focusWidget(), next.MoveProposalsButton());
    next.Proposals()->setCurrentCell(1, 0);
    QTest::keyClick(next.Proposals(), Qt::Key_Tab);
    EXPECT_EQ(next.focusWidget(), next.MoveProposalsButton());
    next.Pages()->setCurrentIndex(1);
    next.PlanningDays()->setFocus();
    QTest::keyClick(next.PlanningDays(), Qt::Key_Return);
    EXPECT_EQ(next.focusWidget(), next.StartAnalysisButton());
}

// Covers the two changes to the line order, sorting and deleting, and who may delete: the question
// is answered by the answer variable, so a refusal can be told apart from a no.
TEST_F(RequestWindow, LinesDeletedAfterTheQuestionAndSortedByCode)
{
    bool answer = false;
    TRequestWindowEnv env = Env();
    env.confirm = [this, &answer](const std::string& t) {
        shown.push_back("confirm: " + t);
        return answer;
    };
    TRequestForm form(-1, false, env);
    form.show();
    ASSERT_TRUE(form.AddWare(102, 2));
    ASSERT_TRUE(form.AddWare(101, std::nullopt));
    ASSERT_TRUE(form.AddWare(103, 4));
    // The click goes to the header's viewport, which is what receives mouse events, five pixels
    // into the first section so that it hits the code column. The lines, added as 102, 101, 103,
    // come out ascending.
    QTest::mouseClick(form.Lines()->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(form.Lines()->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{101, 0}, {102, 2}, {103, 4}}));
    EXPECT_EQ(form.Lines()->item(0, 2)->text(), "") << "an empty quantity stays empty";
    // A second sort turns the order round. Quantities have to travel with their wares, and the
    // empty one of 101 reads as 0.
    form.SortLinesByCode();
    EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{103, 4}, {102, 2}, {101, 0}}));
    form.Lines()->setCurrentCell(1, 0);
    QTest::keyClick(form.Lines(), Qt::Key_Delete);
    EXPECT_EQ(shown.back(), "confirm: Удалить позицию?");
    EXPECT_EQ(form.Lines()->rowCount(), 3) << "answered no";
    // Held by reference in the callback, so the same open form now gets a yes and the same key
    // deletes 102 from row 1.
    answer = true;
    QTest::keyClick(form.Lines(), Qt::Key_Delete);
    EXPECT_EQ(LinesOf(form), (std::vector<std::pair<int, double>>{{103, 4}, {101, 0}}));
    for (int i = 0; i < form.Lines()->rowCount(); ++i) form.Lines()->item(i, 2)->setText("1");
    settings.ioLongPath = folder_ + "/exchange";
    ASSERT_TRUE(form.OkClick());

    // The view deletes nothing; a restricted operator keeps the stored lines.
    TRequestForm view(form.Code(), true, env);
    view.show();
    view.Lines()->setCurrentCell(0, 0);
    // The question would be answered yes by now, so this refusal comes from view mode itself; the
    // same goes for the restricted operator below.
    EXPECT_FALSE(view.DeleteLineClick());
    env.restricted = true;
    TRequestForm restricted(form.Code(), false, env);
    restricted.show();
    // The request was stored with 103 and 101, so this ware gets row 2 and is the one line here
    // that a restricted operator may delete again.
    ASSERT_TRUE(restricted.AddWare(102, 1));
    restricted.Lines()->setCurrentCell(0, 0);
    EXPECT_FALSE(restricted.DeleteLineClick()) << "a stored line";
    restricted.Lines()->setCurrentCell(2, 0);
    EXPECT_TRUE(restricted.DeleteLineClick()) << "a line added since";
    EXPECT_EQ(restricted.Lines()->rowCount(), 2);
}

}  // namespace
}  // namespace warehouse::editors

