// The stock room's windows offscreen: the menu item joins the menu, and a
// report computation runs under the real wait window to its end.
#include "warehouse/stock/ui/stock_menu_entries.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "data/db/mem_table.h"
#include "warehouse/shell/ui/check_box_param_form.h"
#include "warehouse/stock/ware_sales_report.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/qt_dispatcher.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/stock/report_maker.h"
#include "warehouse/stock/ui/stock_windows.h"

namespace warehouse {
namespace {

// The menu registry outlives a single test, so the test empties it, proves each id absent,
// registers, and proves each id present. The absence check gives the second loop its meaning: an
// entry left by another test would otherwise pass for one registered here.
TEST(StockMenuEntries, TheReportsJoinTheMenu)
{
    // An id added here must also be registered by RegisterStockMenuEntries. The number streamed
    // after each check is the enum's value, the only hint in a failure of which id broke the loop.
    const TMenuItemId items[] = {TMenuItemId::LoadReport,          TMenuItemId::WareSales,
                                 TMenuItemId::WareSalesForWorkstation, TMenuItemId::BalanceSheetSimple,
                                 TMenuItemId::BalanceSheetQuantity,    TMenuItemId::BalanceSheetRetail,
                                 TMenuItemId::BalanceSheetCost,        TMenuItemId::CheckStat,
                                 TMenuItemId::DscCardsReport,          TMenuItemId::ShopMReport,
                                 TMenuItemId::WareCatalogReport,       TMenuItemId::PriceList,
                                 TMenuItemId::BadBarcodesReport,       TMenuItemId::NoBarcodesReport,
                                 TMenuItemId::SameBarcodesReport,      TMenuItemId::NoDiscountReport,
                                 TMenuItemId::WarePropsReport,         TMenuItemId::WareScalesPosReport,
                                 TMenuItemId::AlcoRemaindersByPeriod,  TMenuItemId::CashlessReport,
                                 TMenuItemId::CashlessByGroupReport,   TMenuItemId::BestWares,
                                 TMenuItemId::WareSalesByGroups,       TMenuItemId::AlcoJournalReport};
    // Clears whatever an earlier test in the same process registered; without this the
    // EXPECT_FALSE loop would depend on the order of the tests.
    ClearMenuEntries();
    for (TMenuItemId id : items) EXPECT_FALSE(MenuEntryAvailable(id)) << static_cast<int>(id);
    // An empty context is enough here, because the entries are only registered and none of them is
    // run.
    RegisterStockMenuEntries(TProgramMenuContext{});
    for (TMenuItemId id : items) EXPECT_TRUE(MenuEntryAvailable(id)) << static_cast<int>(id);
    // Leaves the registry empty again, so that no entry made with this empty context reaches a
    // later test.
    ClearMenuEntries();
}

// Works like the test above for the remainder reports, and in addition runs one entry with the
// empty context.
TEST(StockMenuEntries, TheRemainderReportsJoinTheMenu)
{
    using Id = TMenuItemId;
    const Id items[] = {Id::Remainders,          Id::RemaindersInAltGroups,       Id::RemaindersAllStores,
                        Id::MinRemaindersBelow,  Id::MinRemaindersNotSet,         Id::MinRemaindersNotSetPositive,
                        Id::MinRemaindersSet,    Id::InventoryListRetail,         Id::InventoryListCost,
                        Id::RemaindersByPeriod,  Id::IlliquidWares};
    ClearMenuEntries();
    for (const Id id : items)
        EXPECT_FALSE(MenuEntryAvailable(id)) << static_cast<int>(id);
    RegisterStockMenuEntries(TProgramMenuContext{});
    for (const Id id : items)
        EXPECT_TRUE(MenuEntryAvailable(id)) << static_cast<int>(id);
    // Without the data module's storage a report has nothing to read and
    // shows nothing.
    MenuEntry(Id::InventoryListRetail)();
    ClearMenuEntries();
}

// Installs the Qt windows with an empty context and calls them. The period calls must return false
// and leave their arguments alone, and the two report calls must simply return.
TEST(StockWindows, ThePeriodCallsAnswerAsCancelledWithoutTheProgramsData)
{
    InstallStockWindows(TProgramMenuContext{});
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, so the same
    // expression shows here that the Qt windows are in place and, at the end, that they are gone.
    EXPECT_NE(dynamic_cast<TQtStockWindows*>(&StockWindows()), nullptr);
    // Two different nonzero values, so that a call which wrote a default or swapped the bounds
    // would show in the comparisons below.
    rtl::TDateTime start(1.0), end(2.0);
    EXPECT_FALSE(StockWindows().SelectPeriodByRelay(start, end, true));
    EXPECT_FALSE(StockWindows().SelectPeriodBySellIntervals(start, end));
    EXPECT_EQ(start, rtl::TDateTime(1.0));
    EXPECT_EQ(end, rtl::TDateTime(2.0));
    // These calls return nothing to compare; the test passes this point only if neither fails nor
    // waits for a user.
    StockWindows().ShowInventoryRep();
    StockWindows().ShowInventoryReport(-1, false, 0, false);
    // After removal StockWindows() still returns a reference, only no longer to a TQtStockWindows,
    // so callers need no null check.
    RemoveStockWindows();
    EXPECT_EQ(dynamic_cast<TQtStockWindows*>(&StockWindows()), nullptr);
}

// Two wares on the slices of both bounds.
class TTwoWares final : public IReportMakerData {
public:
    // A slice number comes back for every date, so neither bound of the period lacks one;
    // MakeWareSlice answers with a different number, -3, which keeps the two apart.
    std::optional<std::int32_t> SliceAt(rtl::TDateTime) override { return 1; }
    std::int32_t MakeWareSlice(rtl::TDateTime) override { return -3; }
    std::int64_t CountFlaggedItems(std::int32_t, std::int32_t) override { return 0; }
    std::vector<TBalanceWare> BalanceWares(std::int32_t, bool, bool) override
    {
        // The two wares share one group and differ in code and name. They are the source of the
        // two rows the test below expects in the table.
        return {{1, "Чай", 20, 1, "Бакалея", 0}, {2, "Кофе", 20, 1, "Бакалея", 0}};
    }
    std::optional<TWareBalance> BalanceOfWare(std::int32_t, bool, std::int32_t, std::int32_t, std::int32_t,
                                              bool) override
    {
        // The same balance for every ware and slice, and never an empty optional, so neither ware
        // lacks figures.
        return TWareBalance{1, 10, 0, 0, 0, 0, 1, 10, 0, 0};
    }
    bool IsWareABundling(std::int32_t) override { return false; }
    bool RelayInProgress() override { return false; }
    std::vector<TRemWare> RemWares(std::int32_t, bool) override { return {}; }
    std::string WareBarcode(std::int32_t, std::int32_t) override { return {}; }
    std::optional<double> SliceQuantity(std::int32_t, std::int32_t) override { return std::nullopt; }
    double IncomeQty(std::int32_t, rtl::TDateTime, rtl::TDateTime) override { return 0; }
    double SellQty(std::int32_t, rtl::TDateTime, rtl::TDateTime) override { return 0; }
    std::vector<TAlcoWare> AlcoWares() override { return {}; }
    std::vector<TAlcoImporter> AlcoImporters() override { return {}; }
};

// Runs a balance sheet through the report module with the real dispatcher and ports, and judges it
// by the returned flag and the rows left in the table.
TEST(StockWindows, AComputationRunsUnderTheWaitWindowToItsEnd)
{
    data::TMemTable table;
    // All the numeric columns are plain floats here, codes and flags included; only the two names
    // below are strings, and those need a size.
    for (const char* f : {"Code", "NDS", "GroupCode", "IsService", "QtyOnStartPeriod", "QtyOnEndPeriod", "IncomeQty",
                          "DebitQty", "SumBegin", "SumEnd", "SumIncome", "SumDebit", "DiscountSum", "DifferenceSum"})
        table.AddField(f, db::TFieldType::ftFloat);
    table.AddField("Name", db::TFieldType::ftString, 50);
    table.AddField("GroupName", db::TFieldType::ftString, 50);
    // The fields are all declared before the table is opened, and the maker receives it open.
    table.Open();
    TTwoWares stock;
    TReportMaker maker(table, stock, TReportMakerKind::BalanceSheet);
    maker.SetBalanceSheetVar(1, true, rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 2, 1), false, false);
    ::ui::QtDispatcher dispatcher;
    // The dispatcher is global while this one is a local, so the previous pointer is kept to be
    // put back before the local dies.
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    TQtReportModulePorts ports({});
    TReportModule module("", ports);
    // A plain EXPECT rather than an ASSERT: a failure here must not leave the test before the
    // dispatcher is restored.
    EXPECT_TRUE(module.RunComputation(maker, "Оборотно-сальдовая ведомость"));
    // One row for each ware of TTwoWares.
    EXPECT_EQ(table.GetRowCount(), 2);
    rtl::SetUiDispatcher(previous);
}

// Runs the action on the next modal window, once it is up.
void OnNextModalWindow(std::function<void(QWidget*)> action)
{
    // A modal dialog blocks its caller, so the action has to come from a timer that fires inside
    // the dialog's own event loop. The timer has no parent and outlives this function; it removes
    // itself once it has found a window.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        // Stopped before the action runs, so that the action happens once even if it lets further
        // events through. The timer is inside its own signal at this moment, hence deleteLater
        // instead of delete.
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start(5);
}

// Answers the same dialog once with OK and once with Cancel, and checks that AskParams returns
// true only for OK.
TEST(StockReportPorts, TheOptionsDialogOfAReport)
{
    TQtReportModulePorts ports({});
    struct TCase {
        const char* name;
        bool ok;
    };
    for (const TCase c : {TCase{"Ок with the juice's option ticked", true}, TCase{"Отмена", false}}) {
        SCOPED_TRACE(c.name);
        // The state starts with every option unticked; the flags are sized from the option texts
        // so that both lists keep the same length.
        TCheckBoxParamState state{kWareSalesCaption, kWareSalesPrompt, WareSalesOptionTexts(),
                                  std::vector<bool>(WareSalesOptionTexts().size(), false), false};
        std::string title;
        // Must be armed before AskParams, which does not return until the dialog closes. The
        // capture by reference relies on that too: title, state and c are still alive while the
        // dialog is up.
        OnNextModalWindow([&](QWidget* w) {
            auto* form = qobject_cast<TCheckBoxParamForm*>(w);
            if (!form) return;
            title = form->windowTitle().toStdString();
            // The tick goes to the state object directly, before the button is clicked.
            state.Click(2, true);
            (c.ok ? form->okButton : form->cancelButton)->click();
        });
        EXPECT_EQ(ports.AskParams(state), c.ok);
        EXPECT_EQ(title, kWareSalesCaption);
        // Holds in both cases: cancelling changes the returned value but does not take the tick
        // back out of the state.
        EXPECT_TRUE(state.checked[2]) << "the click reached the state";
    }
}

}  // namespace
}  // namespace warehouse
