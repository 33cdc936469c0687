// The windows of the shift's figures offscreen over a demo station: the
// starting figures' entry, the information pane, the work-time table, the
// closing window's cash and report buttons, and the opening window's
// "И&зменить остатки" and inventory password.
#include <gtest/gtest.h>
#include <QTest>
#include <QScrollBar>
#include <QHeaderView>

#include <deque>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QPointer>
#include <filesystem>
#include "platform/os/registry.h"
#include "platform/ui/form_placement.h"
#include <QtTest/QTest>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/touch_dialogs.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "devices/serial/app_utils.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/station/fiscal/ui/print_check_form.h"
#include "data/report/report_output_service.h"
#include "data/report/tests/recording_output.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"
#include "station/pumppanel/ui/cash_forms.h"
#include "station/pumppanel/ui/end_relay_form.h"
#include "station/pumppanel/ui/new_relay_form.h"
#include "station/pumppanel/ui/relay_info_form.h"
#include "station/pumppanel/ui/shift_windows.h"
#include "station/pumppanel/ui/tank_measuring_form.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace {

using station::ui::testing::DemoStation;
using station::ui::testing::RecordedBoxes;

// Reads the first column of the first row straight from the demo database, past the windows and
// their logic. An empty result throws from at(), so a missing row fails the test and is not taken
// for zero.
double StoredNumber(DemoStation& demo, const std::string& sql)
{
    return rtl::VarToDouble(demo.db->Query(sql).Rows.at(0).at(0));
}

TEST(ShiftDataWindows, StartFiguresEntry)
{
    DemoStation demo("tank_measuring_form");
    station::TData& data = demo.Open();
    // Each stretch of the table gives 10 units of volume per unit of level, which makes the
    // expected remainder easy to work out: level 2500 is 25000, water 200 is 2000, and the
    // difference is 23000.
    data.Forecourt().tanks.Find(1)->SetGradTable({{0, 0.0}, {1000, 10000.0}, {3000, 30000.0}});
    RecordedBoxes boxes;
    pumppanel::TTankMeasuring logic(data);
    logic.Load();
    station::ui::TTankMeasuringForm form(logic);
    EXPECT_EQ(form.windowTitle().toStdString(), "Ввод результата замера в резервуарах");
    ASSERT_EQ(form.Grid()->rowCount(), 3);
    // Columns are found by field name, so the test does not depend on their order in the grid.
    const int level = station::ui::TTankMeasuringForm::ColumnOf("InitialLevel");
    const int water = station::ui::TTankMeasuringForm::ColumnOf("InitialWaterLevel");
    const int remainder = station::ui::TTankMeasuringForm::ColumnOf("InitialRemainder");
    // The remainder of a tank with a calibration table is worked out from its levels, so the cell
    // must not take typed input.
    EXPECT_FALSE(form.Grid()->item(0, remainder)->flags() & Qt::ItemIsEditable) << "a calibrated tank's remainder";
    form.Grid()->item(0, water)->setText("200");
    form.Grid()->item(0, level)->setText("2500");
    EXPECT_EQ(form.Grid()->item(0, remainder)->text().toStdString(), "23000") << "follows the levels";

    // Water at 2600 stands above the whole level of 2500. OK must refuse this, put the cursor on
    // the water cell and leave the window unaccepted.
    form.Grid()->item(0, water)->setText("2600");
    form.OkButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Неправильное значение уровня воды.");
    EXPECT_EQ(form.Grid()->currentRow(), 0);
    EXPECT_EQ(form.Grid()->currentColumn(), water);
    // Rejected is also a dialog's initial result, so this proves that OK did not accept, not that
    // the window was closed.
    EXPECT_EQ(form.result(), QDialog::Rejected);

    form.Grid()->item(0, water)->setText("200");
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The figure is read from the table and not from the grid, which proves that accepting the
    // window stored it.
    EXPECT_EQ(StoredNumber(demo, "SELECT InitialRemainder FROM tankstat WHERE TankNo = 1"), 23000.0);
    EXPECT_FALSE(station::ui::EnterTankMeasuring(data, 1, nullptr)) << "a single tank is the logistics' window";
}

TEST(ShiftDataWindows, InformationPane)
{
    DemoStation demo("relay_info_form");
    // The pane is given the data alone and yet answers the hub's signals, so the hub is created
    // ahead of it and outlives it.
    station::TEvts hub;
    station::TData& data = demo.Open();
    station::ui::TRelayInfoForm pane(data);
    EXPECT_EQ(pane.windowTitle().toStdString(), "Информационная панель");
    // The interval is in milliseconds. The test does not wait for this timer: the price redraw
    // below must come from the signal.
    EXPECT_EQ(pane.Timer()->interval(), 5000);
    ASSERT_EQ(pane.Grid()->rowCount(), static_cast<int>(data.Forecourt().products.Items().size()));
    EXPECT_FALSE(pane.Grid()->isColumnHidden(1)) << "prices with cash payments allowed";
    pumps::TProductState* product = data.Forecourt().products.Find(
        rtl::VarToInt(demo.db->Query("SELECT ProductCode FROM Products ORDER BY ProductCode").Rows.at(0).at(0)));
    ASSERT_NE(product, nullptr);
    // The row is searched by product name, as the grid's order is not assumed. It stays -1 when
    // the product is not listed, and the assertion then stops the test before a cell is touched.
    int row = -1;
    for (int r = 0; r < pane.Grid()->rowCount(); ++r)
        if (pane.Grid()->item(r, 0)->text().toStdString() == product->ProductName)
            row = r;
    ASSERT_GE(row, 0);
    product->SetPrice(rtl::Currency::FromDouble(77.7));
    // No events are processed between the signal and the check, so the five-second timer cannot be
    // what redrew the price.
    hub.ProductPricesChanged.Signal(nullptr);
    EXPECT_EQ(pane.Grid()->item(row, 1)->text().toStdString(),
              core::utils::CurrStr(rtl::Currency::FromDouble(77.7), true))
        << "redrawn at once when prices change";

    // The pane opens showing every product and column (it opened at
    // 100 x 70).
    pane.show();
    // Sizes are settled only once the window is really shown, so the test waits for exposure and
    // then lets the pending layout events run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QCoreApplication::processEvents();
    QTableWidget& grid = *pane.Grid();
    // A scroll bar whose maximum is 0 has nowhere to scroll, which means that the whole content
    // fits in the viewport.
    EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0) << "no column cut";
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 0) << "no product out of view";
    for (int c = 0; c < grid.columnCount(); ++c)
        if (!grid.isColumnHidden(c)) {
            // The header's size hint is the width its caption needs, so a narrower column would
            // cut the caption.
            EXPECT_GE(grid.columnWidth(c), grid.horizontalHeader()->sectionSizeHint(c)) << "column " << c;
        }
    pane.resize(100, 70);
    EXPECT_GT(pane.width(), 100) << "not narrower than its columns";
    pane.hide();

    // Program options are global to the process. A second pane is built after the switch to check
    // the hidden columns on a fresh window, and the option is switched off again at the end so
    // that later tests do not inherit it.
    core::EnableProgOpt(0x00080000);  // cash payments disabled
    station::ui::TRelayInfoForm noCash(data);
    EXPECT_TRUE(noCash.Grid()->isColumnHidden(1));
    EXPECT_TRUE(noCash.Grid()->isColumnHidden(5));
    core::DisableProgOpt(0x00080000);
}

// The pane redraws when the shift's state or its sales change, as the main
// window's cash panels do; "Toggele info menu" closes it as a child of the
// main window and hides or shows it as a window of its own; a pane still
// open when the program stops keeps its placement.
TEST(ShiftDataWindows, InformationPaneFollowsTheStation)
{
    DemoStation demo("relay_info_follows");
    station::TEvts hub;
    station::TData& data = demo.Open();
    pumps::TProductState* product = data.Forecourt().products.Items().front();
    // Gives an empty string when the product is not listed, which cannot equal a formatted price,
    // so a missing row fails the comparison.
    auto priceShown = [&](station::ui::TRelayInfoForm& pane) {
        for (int r = 0; r < pane.Grid()->rowCount(); ++r)
            if (pane.Grid()->item(r, 0)->text().toStdString() == product->ProductName)
                return pane.Grid()->item(r, 1)->text().toStdString();
        return std::string();
    };
    {
        station::ui::TRelayInfoForm pane(data);
        // Each row refers to a model inside the hub and does not copy it, so notifying the row
        // notifies the hub's own subscribers.
        struct Row {
            const char* name;
            core::TModel& model;
        } rows[] = {
            {"the shift's state", hub.RelayStateChanged},
            {"the main workstation's shift", hub.MainRelayStateChanged},
            {"a sale in the journal", hub.FuelSellJournalChanged},
            {"the information panes' refresh", hub.MustRefreshMainInfoPane},
        };
        // The price grows by 1 in each round, 62.1 first and 65.1 last, so a pane that missed a
        // notification would still show the previous price and fail.
        double price = 61.1;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            price += 1;
            product->SetPrice(rtl::Currency::FromDouble(price));
            r.model.Notify();
            EXPECT_EQ(priceShown(pane), core::utils::CurrStr(rtl::Currency::FromDouble(price), true));
        }

        pane.show();
        // This pane has no parent, so the flag hides the same object and shows it again. Contrast
        // the child pane below, which is deleted.
        hub.ShowingInfoFlag.SetValue(rtl::Variant(false));
        EXPECT_TRUE(pane.isHidden()) << "a window of its own hides";
        hub.ShowingInfoFlag.SetValue(rtl::Variant(true));
        EXPECT_TRUE(pane.isVisible()) << "and shows again";
    }
    {
        QWidget main;
        // A QPointer becomes null when its object is deleted, so the test can ask about the pane
        // after it is gone.
        QPointer<station::ui::TRelayInfoForm> child = station::ui::ShowRelayInfoPane(data, &main);
        ASSERT_TRUE(child);
        hub.ShowingInfoFlag.SetValue(rtl::Variant(false));
        // Deferred deletion waits for an event loop, and none is running here, so the deletion
        // events are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(child) << "the main window's child closes";
        // The hub serves the rest of the test too, so the flag goes back to showing before the
        // next pane is opened.
        hub.ShowingInfoFlag.SetValue(rtl::Variant(true));
    }

    const std::string folder =
        std::string(std::getenv("NR_TEST_TMP") ? std::getenv("NR_TEST_TMP") : "/tmp") + "/relay_info_placement";
    // Values left by an earlier run would make the checks below pass with nothing saved, so the
    // folder is emptied first.
    std::filesystem::remove_all(folder);
    // The registry is pointed at the test's folder before a pane is opened, which keeps the
    // placement out of the user's own settings.
    os::SetRegistryFolders(folder + "/user", folder + "/machine");
    ::ui::SetPlacementKey("Software\\Nirtek Systems\\Test");
    // Declared outside the block because the pane is already destroyed when its size is compared.
    QSize size;
    {
        QWidget main;
        station::ui::TRelayInfoForm* pane = station::ui::ShowRelayInfoPane(data, &main);
        pane->setGeometry(QRect(QPoint(30, 20), QSize(420, 240)));
        // The minimum width may widen the requested 420, so the size actually given is what the
        // stored value is compared with.
        size = pane->size();  // not narrower than its columns
        // The program stops with the pane open: the main window goes, and
        // its child with it, without a close.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // The loop ends at the queued quit while the pane is still open. The main window then
        // leaves the block and destroys the pane as its child.
        qApp->exec();
    }
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Nirtek Systems\\Test"));
    EXPECT_TRUE(reg.ValueExists("InfoPane.3.FormExtent")) << "the placement is kept";
    // Width and height are kept together in one 32-bit value. The number read back is cast to
    // unsigned before it is compared with the packed pair.
    EXPECT_EQ(static_cast<std::uint32_t>(reg.ReadInteger("InfoPane.3.FormExtent")), ::ui::PackPlacementPair(size.width(), size.height()));
    EXPECT_TRUE(reg.ValueExists("InfoPaneCols.2")) << "and the column widths";
    ::ui::SetPlacementKey("");
    // The folders and the placement key hold for the whole process, so they are changed again here
    // and later tests do not go on using this folder.
    os::SetRegistryFolders("", "");
}

TEST(ShiftDataWindows, WorkTimeTable)
{
    DemoStation demo("work_time_form");
    station::TData& data = demo.Open();
    RecordedBoxes boxes;
    const auto ops = demo.db->Query("SELECT OperatorID FROM Operators ORDER BY OperatorID");
    ASSERT_GE(ops.Rows.size(), 2u);
    const std::int32_t first = rtl::VarToInt(ops.Rows[0][0]), second = rtl::VarToInt(ops.Rows[1][0]);
    pumppanel::TWorkTimeTable table(data);
    station::ui::TWorkTimeEditForm form(table);
    EXPECT_EQ(form.windowTitle().toStdString(), "Заполнение табеля рабочего времени");
    // Answers for the record window, one taken per call: the insert, the edit and the second
    // insert. The queue must not run dry, as front() on an empty deque is undefined, so a further
    // answer is pushed before the further call.
    std::deque<std::pair<std::int32_t, std::int32_t>> typed{{first, 135}, {first, 480}, {second, 60}};
    // Stands in for the record window. Returning true means that the operator confirmed the
    // employee and the minutes.
    form.editRecord = [&](std::int32_t, std::int32_t& persId, std::int32_t& minutes) {
        persId = typed.front().first;
        minutes = typed.front().second;
        typed.pop_front();
        return true;
    };
    QTest::keyClick(&form, Qt::Key_Insert);
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    // 135 minutes are 2 hours and 15 minutes.
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "02:15");
    form.Grid()->setCurrentCell(0, 0);
    // Return edits the current record, and the answer names the employee it already has. The check
    // for duplicates must not count the record against itself, and 480 minutes then read as 08:00.
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "08:00") << "the same employee's own record changed";
    form.AddRecord();
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    // The first employee again, this time as a new record: it must be refused with a message and
    // add no row.
    typed.push_back({first, 30});
    form.AddRecord();
    EXPECT_EQ(boxes.shown.back(), "Запись для данного сотрудника уже введена.");
    EXPECT_EQ(form.Grid()->rowCount(), 2);
    // The second row is chosen and deleted after the question. Grid and table must then agree on
    // one record.
    form.Grid()->setCurrentCell(1, 0);
    form.DeleteRecord();
    EXPECT_EQ(boxes.shown.back(), "Удалить запись?");
    EXPECT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(table.Records().size(), 1u);
}

// A register that is present, accepts each request and reports whatever sum the test sets. The sum
// is in the units of CurrToUnits, not in a Currency.
struct CashRegister : pumps::IFiscalRegister {
    std::int64_t cashSum = -1;
    bool Present() override { return true; }
    bool RequestSums(bool) override { return true; }
    std::int64_t CashSum() override { return cashSum; }
};

// Plays an operator who accepts the free receipt as proposed: the initial amount comes back
// unchanged with section 1, and the calls are counted.
struct FreeReceipts : station::IShiftDialogs {
    int opened = 0;
    bool EcrFreeReceipt(rtl::Currency initial, rtl::Currency, std::int64_t, std::int64_t, rtl::Currency& amount,
                        std::int32_t& section) override
    {
        ++opened;
        amount = initial;
        section = 1;
        return true;
    }
};

// Keeps the order of print and preview requests in place of real output. Exports are accepted but
// leave no trace in the list.
struct Reports : report::IReportOutput {
    std::vector<std::string> asked;
    bool Print(const report::TPreparedReport&, const report::TPrintRequest&) override
    {
        asked.push_back("print");
        return true;
    }
    void Preview(const report::TPreparedReport&, const report::TPreviewRequest&) override
    {
        asked.push_back("preview");
    }
    void Export(const report::TPreparedReport&, const std::string&) override {}
};

TEST(ShiftDataWindows, ClosingWindowCashAndReportButtons)
{
    DemoStation demo("end_relay_buttons");
    station::TData& data = demo.Open();
    data.LoadRelayState();
    CashRegister ecr;
    FreeReceipts receipts;
    // The services hold plain pointers to locals of this test, so they are set back to null at the
    // end, after the form that uses them has gone.
    data.Forecourt().services.fiscal = &ecr;
    data.ShiftServices().dialogs = &receipts;
    // The register is set 500 units short of the drawer, so that the closing window has a
    // difference to offer for correction.
    ecr.cashSum = core::utils::CurrToUnits(data.GetCashInDrawer()) - 500;
    auto reports = std::make_shared<Reports>();
    report::SetReportOutput(reports);
    RecordedBoxes boxes;
    {
        pumppanel::TEndRelayLogic logic(data);
        station::ui::TEndRelayForm form(logic);
        int deposits = 0;
        // The comma expression counts the call and then returns true, as a deposit that went
        // through.
        form.cashIncome = [&] { return ++deposits, true; };
        form.Prepare();
        EXPECT_TRUE(form.ViewButton()->isEnabled()) << "the intermediate report views and prints";
        EXPECT_FALSE(form.CorrectionButton()->isHidden());
        EXPECT_FALSE(form.DepositButton()->isHidden());
        form.CorrectionButton()->click();
        EXPECT_EQ(receipts.opened, 1);
        form.DepositButton()->click();
        EXPECT_EQ(deposits, 1);
        form.ViewButton()->click();
        form.PrintButton()->click();
        // The two buttons take separate ways to the output: the view button previews, the print
        // button prints, one request for each click.
        EXPECT_EQ(reports->asked, (std::vector<std::string>{"preview", "print"}));

        const int remainder = station::ui::TEndRelayForm::ColumnOf("FinalRemainder");
        // The level is emptied before the remainder is typed, so that the -3 is judged as a typed
        // figure and not beside a measured level.
        form.TankGrid()->item(0, station::ui::TEndRelayForm::ColumnOf("FinalLevel"))->setText("");
        form.TankGrid()->item(0, remainder)->setText("-3");
        form.ViewButton()->click();
        // The count is still 2, so the click was stopped by the check of the figures before a
        // report was asked for.
        EXPECT_EQ(reports->asked.size(), 2u) << "no report over refused figures";
        EXPECT_EQ(boxes.shown.back(), "Неправильное значение фактического остатка.");
        EXPECT_EQ(form.TankGrid()->currentRow(), 0);
        EXPECT_EQ(form.TankGrid()->currentColumn(), remainder);
    }
    // The output is global and would otherwise keep receiving the reports of later tests.
    report::SetReportOutput(nullptr);
    data.Forecourt().services.fiscal = nullptr;
    data.ShiftServices().dialogs = nullptr;
}

// Puts itself in place as the process's touch dialogs while it lives and hands back the previous
// ones when destroyed. Nested instances must therefore go in reverse order of creation, as locals
// do.
class Passwords : public core::ITouchDialogs {
public:
    Passwords() : previous_(core::SetTouchDialogs(this)) {}
    ~Passwords() override { core::SetTouchDialogs(previous_); }
    void WWarn(const std::string&, const std::string&) override {}
    void ShowBigError(const std::string&, const std::string&) override {}
    // Answers with the text in typed and always confirms, so a wrong password is tested by setting
    // typed and not by cancelling. Caption and prompt are logged as one string joined by a bar.
    bool InputPassword(const std::string& caption, const std::string& prompt, std::string& password) override
    {
        asked.push_back(caption + "|" + prompt);
        password = typed;
        return true;
    }
    // Logs the question alone and answers with confirm, which a test may change between clicks.
    bool WConfirm(const std::string& text, const std::string&, bool) override
    {
        asked.push_back(text);
        return confirm;
    }
    std::vector<std::string> asked;
    std::string typed;
    bool confirm = true;

private:
    core::ITouchDialogs* previous_;
};

TEST(ShiftDataWindows, OpeningWindowStartFiguresAndInventoryPassword)
{
    DemoStation demo("new_relay_buttons");
    // The password hash is written before the station is opened, so that the station starts with
    // it.
    demo.db->Exec("UPDATE afscfg SET InvPwHash = ?", {rtl::Variant(serial::SaltedHashPass("склад"))});
    core::EnableProgOpt(0x08000000);  // the inventory is offered
    station::TData& data = demo.Open();
    RecordedBoxes boxes;
    Passwords touch;
    station::ui::TNewRelayForm form(data, {false});
    form.Prepare();
    std::vector<std::int32_t> entered;
    // Records the mode asked for in place of opening the measuring window and reports success.
    form.enterTankMeasuring = [&](std::int32_t mode) { return entered.push_back(mode), true; };
    touch.confirm = false;
    form.EditButton()->click();
    EXPECT_TRUE(entered.empty()) << "the operator said no";
    touch.confirm = true;
    form.EditButton()->click();
    // One entry after two clicks: the declined click added nothing, and the confirmed one asked
    // for the start of the shift.
    EXPECT_EQ(entered, (std::vector<std::int32_t>{pumppanel::kMeasureShiftStart}));
    EXPECT_EQ(touch.asked.front(), "Внимание! Изменяется фактический остаток на начало смены! Продолжить?");

    touch.typed = "не тот";
    form.InventoryButton()->click();  // a wrong password ends the command: no inventory window opens
    EXPECT_EQ(touch.asked.back(), "Инвентаризация|Введите пароль");
    EXPECT_EQ(boxes.shown.back(), "Неправильный пароль.");
    // The option is global to the process and is switched off once the inventory button has been
    // tried.
    core::DisableProgOpt(0x08000000);

    // From here on, printed output is captured by this scope and can be read back page by page.
    report::testing::TRecordingOutputScope out;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The key press is meant for a window in use, so the form is shown, activated and its crew
    // grid focused before Ctrl+P is sent.
    form.activateWindow();
    form.CrewGrid()->setFocus();
    QTest::keyClick(form.CrewGrid(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(out.output->shown.size(), 1u) << "Ctrl+P prints the window's grids";
    const auto& printed = out.output->shown[0];
    EXPECT_EQ(printed.title, "Открытие смены");
    ASSERT_EQ(printed.pages.size(), 3u) << "crew, pump counters and tanks, each from a page of its own";
    EXPECT_EQ(printed.pages[0].front(), "Смена");
    EXPECT_EQ(printed.pages[1].front(), "Счетчики ТРК");
    EXPECT_EQ(printed.pages[2].front(), "Начальный замер в резервуарах");
    form.hide();
}

}  // namespace

namespace {

// The register's free receipt from the shift windows, over the demo
// register: a product chosen in the window brings its price and its VAT,
// and a product without VAT none.
TEST(ShiftDataWindows, FreeReceiptProductsBringTheirVat)
{
    // The VAT values are changed in the database before demo.Open, so that the station loads its
    // products with them. The two products differ in nothing else that the test sets.
    DemoStation demo("free_receipt_vat");
    const db::TDeskRows codes = demo.db->Query("SELECT ProductCode, ProductName FROM Products ORDER BY ProductCode");
    ASSERT_GE(codes.Rows.size(), 2u);
    demo.db->Exec("UPDATE Products SET VAT = 20 WHERE ProductCode = ?", {codes.Rows[0][0]});
    demo.db->Exec("UPDATE Products SET VAT = NULL WHERE ProductCode = ?", {codes.Rows[1][0]});
    station::TData& data = demo.Open();
    devices::RegisterEcrDrivers();
    devices::TEcrServices services;
    services.dataDir = demo.folders.StationFolder + "data/";
    devices::TEcr ecr(services);
    ecr.Start(1, 1, "", 0, 0);
    ASSERT_TRUE(ecr.IsPresent()) << ecr.LastError();
    data.Forecourt().services.fiscal = &ecr;
    station::ui::TShiftWindows windows(data, nullptr);
    // The expected VAT is compared as text: a NULL rate must leave the field empty and not show a
    // zero.
    struct Case {
        const char* name;
        std::string product;
        const char* vat;
    } cases[] = {
        {"a product with VAT", rtl::VarToStr(codes.Rows[0][1]), "20"},
        {"a product without VAT", rtl::VarToStr(codes.Rows[1][1]), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case expects an empty VAT, the same as the variable's initial value. This
        // flag is what tells a window that opened from one that did not.
        bool seen = false;
        QString vat, price;
        // The receipt window is modal and blocks the call below, so the operator's part is queued
        // beforehand and runs while the window is open.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<devices::TPrintCheckForm*>(QApplication::activeModalWidget());
            if (!form) return;
            seen = true;
            // The operator picks the product in the list.
            const int item = form->wareNameEdit->findText(QString::fromStdString(c.product));
            form->wareNameEdit->setCurrentIndex(item);
            // Setting the index from code does not emit activated, which a combo box sends on a
            // user's choice, so the test emits it itself.
            emit form->wareNameEdit->activated(item);
            vat = form->vatEdit->text();
            price = form->priceEdit->text();
            form->reject();
        });
        rtl::Currency amount;
        std::int32_t section = 1;
        // The window is dismissed with reject, so the call must report that no receipt was
        // confirmed.
        EXPECT_FALSE(windows.EcrFreeReceipt(rtl::Currency(), rtl::Currency(), -1, -1, amount, section));
        ASSERT_TRUE(seen) << "the free receipt window opened";
        EXPECT_EQ(vat.toStdString(), c.vat);
        EXPECT_FALSE(price.isEmpty()) << "the product's price";
    }
    // The station lets go of the register before it is stopped. The wait for its thread, at most
    // 10 seconds, then comes before the local object is destroyed.
    data.Forecourt().services.fiscal = nullptr;
    ecr.Stop();
    EXPECT_TRUE(ecr.WaitForThread(10000));
}

}  // namespace
