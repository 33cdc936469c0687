// The forecourt's pages of the configurator, offscreen: on each a row is
// edited in its grid and posted, and a refused post shows its message,
// brings its page forward and leaves the row in edit; the products' order,
// the bulk driver settings and the calibration import through the units
// dialog.
#include "configurator/app/ui/forecourt_pages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTest>

#include <fstream>
#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/forecourt_rules.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/cal_table_param_form.h"
#include "configurator/app/ui/collect_grad_data_params_form.h"
#include "configurator/app/ui/dow_list_edit_form.h"
#include "core/base/money/fiscal_defs.h"
#include "configurator/app/ui/main_form.h"
#include "data/db/db_adapter.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/dataset_model.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

// A station of one product, tank and pump (and a closed shift), the data
// module and the main window over it.
struct Window {
    explicit Window(const char* name, bool shiftOpen = false) : station(name)
    {
        if (shiftOpen)
            dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress) values (1, 0, true)");
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar, SortOrder) values (92, 'АИ-92', 'A', 0)");
        dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar, SortOrder) values (95, 'АИ-95', 'B', 1)");
        dbx::ExecSQL("insert into tanks (TankNo, ProductCode, CCDChannel, TankType) values (1, 92, 3, 0)");
        dbx::ExecSQL("insert into pumps (PumpNo, NozzleNo, TankNo) values (1, 1, 1)");
        dbx::ExecSQL("insert into ctbl (TankNo, Level, Volume) values (1, 100, 1000)");
        dbx::ExecSQL("insert into ctbl (TankNo, Level, Volume) values (1, 200, 3000)");
        dm = std::make_unique<TDM>(station.Station(), TDMSettings{});
        dm->DMCreate();
        form = std::make_unique<TMainForm>(*dm, password, station.folder.root + "/afsports.ini");
        form->show();
    }
    // Selects a row of the grid and edits its fields in place, the last
    // one through the cell editor and Enter; true when the row was posted.
    static bool EditRow(TConfigGrid& grid, int row, const std::vector<std::pair<std::string, std::string>>& cells)
    {
        if (row >= 0)
            grid.Model().SetCurrentRow(row);
        for (std::size_t i = 0; i + 1 < cells.size(); ++i)
            if (!grid.SetCellText(cells[i].first, cells[i].second))
                return false;
        const auto& [field, text] = cells.back();
        grid.setCurrentIndex(grid.Model().index(std::max(0, grid.Model().CurrentRow()), grid.GetFieldColumn(field)));
        QLineEdit* editor = grid.OpenEditor();
        if (!editor)
            return false;
        editor->setText(QString::fromStdString(text));
        emit editor->returnPressed();
        const auto state = grid.Table().State();
        return state == db::TDataSetState::dsBrowse;
    }

    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
    TAdminPassword password;
    std::unique_ptr<TMainForm> form;
};

void SendCtrl(QWidget* to, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(to, &press);
}

TEST(ConfigForecourtPages, ProductsPage)
{
    Window w("pages_products");
    TProductsPage& page = *w.form->ProductsPage();
    TConfigGrid& grid = *page.Grid();
    EXPECT_EQ(grid.objectName(), QStringLiteral("ProductsGrid"));
    EXPECT_EQ(grid.Model().rowCount(), 2);
    EXPECT_EQ(grid.Model().headerData(grid.GetFieldColumn("VAT"), Qt::Horizontal).toString(), QStringLiteral("НДС"));
    EXPECT_EQ(page.SortBox()->count(), 2);

    // A new product, its choice key typed in its cell.
    ASSERT_TRUE(page.AppendRow());
    EXPECT_TRUE(Window::EditRow(grid, -1, {{"ProductCode", "80"}, {"ProductName", "АИ-80"}, {"ChoiceChar", "C"}}));
    EXPECT_EQ(dbx::SelectInt("select count(*) from products where ProductCode = 80 and ChoiceChar = 'C'", -1), 1);
    ASSERT_EQ(page.SortBox()->count(), 3) << "the new product joins the order";
    EXPECT_EQ(page.SortBox()->item(2)->text(), QStringLiteral("АИ-80"));

    // A refusal: the page comes forward, the message is shown, the row stays.
    w.form->PageControl()->setCurrentIndex(kPumpPage);
    ASSERT_TRUE(page.AppendRow());
    EXPECT_FALSE(Window::EditRow(grid, -1, {{"ProductCode", "0"}, {"ProductName", "ДТ"}, {"ChoiceChar", "D"}}));
    EXPECT_TRUE(w.dialogs.Shown("Код нефтепродукта должен быть целым числом от 1 до 255"));
    EXPECT_EQ(w.form->PageControl()->currentIndex(), kProductPage);
    EXPECT_EQ(grid.Table().State(), db::TDataSetState::dsInsert);
    page.CancelRow();
    EXPECT_EQ(dbx::SelectInt("select count(*) from products", -1), 3);

    // Ctrl+Up on the first item keeps the order; Ctrl+Down moves it.
    page.SortBox()->setCurrentRow(0);
    SendCtrl(page.SortBox(), Qt::Key_Up);
    EXPECT_EQ(page.SortedCodes(), (std::vector<std::int32_t>{92, 95, 80}));
    SendCtrl(page.SortBox(), Qt::Key_Down);
    EXPECT_EQ(page.SortedCodes(), (std::vector<std::int32_t>{95, 92, 80}));
    EXPECT_EQ(page.SortBox()->currentRow(), 1) << "the moved item stays selected";
    EXPECT_TRUE(w.form->close());
    EXPECT_EQ(dbx::SelectInt("select SortOrder from products where ProductCode = 95", -1), 0) << "stored at the close";
    EXPECT_EQ(dbx::SelectInt("select SortOrder from products where ProductCode = 80", -1), 2);
}

TEST(ConfigForecourtPages, TanksPage)
{
    Window w("pages_tanks");
    TTanksPage& page = *w.form->TanksPage();
    TConfigGrid& grid = *page.Grid();
    EXPECT_EQ(grid.Model().headerData(grid.GetFieldColumn("TankNo"), Qt::Horizontal).toString(), QStringLiteral("№"));
    EXPECT_EQ(grid.CellText(0, "TankType"), QStringLiteral("Емкость")) << "named from the start";

    // A pipeline: its water, dead remainder and own volume cells grey.
    ASSERT_TRUE(page.AppendRow());
    ASSERT_TRUE(grid.SetCellText("ProductCode", "95"));
    ASSERT_TRUE(grid.SetCellText("CCDChannel", "4"));
    grid.setCurrentIndex(grid.Model().index(std::max(0, grid.Model().CurrentRow()), grid.GetFieldColumn("TankType")));
    EXPECT_TRUE(grid.PickChoice(QStringLiteral("Трубопровод")));
    EXPECT_EQ(dbx::SelectInt("select TankType from tanks where TankNo = 2", -1), 1);
    const int pipeline = grid.Model().CurrentRow();
    ASSERT_GE(pipeline, 0);
    EXPECT_TRUE(grid.GreyCell(pipeline, "DeadRemainder"));
    EXPECT_FALSE(grid.GreyCell(pipeline, "LmCorrection"));
    EXPECT_FALSE(grid.GreyCell(1 - pipeline, "DeadRemainder")) << "a tank keeps its colours";
    EXPECT_EQ(grid.CellText(pipeline, "TankType"), QStringLiteral("Трубопровод"));

    // A tank without a product is refused and stays in edit.
    ASSERT_TRUE(page.AppendRow());
    EXPECT_FALSE(Window::EditRow(grid, -1, {{"CCDChannel", "5"}, {"TankNo", "3"}}));
    EXPECT_TRUE(w.dialogs.Shown("Не выбран НП"));
    EXPECT_EQ(w.form->PageControl()->currentIndex(), kTankPage);
    EXPECT_NE(grid.Table().State(), db::TDataSetState::dsBrowse);
    page.CancelRow();
    EXPECT_FALSE(dbx::ExistsInTable("tanks", "TankNo = 3"));

    // One tank's level meter settings for every tank.
    grid.Table().Locate("TankNo", rtl::Variant(1), {});
    ASSERT_TRUE(grid.SetCellText("LmParams", "Addr='7'"));
    page.PropagateLmDriverParams();
    EXPECT_EQ(dbx::SelectInt("select count(*) from tanks where LmParams = 'Addr=''7'''", -1), 2);
    EXPECT_EQ(grid.Table().FieldByName("TankNo").AsInteger(), 1) << "back on the tank";
}

TEST(ConfigForecourtPages, CalibrationTablesPage)
{
    Window w("pages_caltables");
    TCalTablesPage& page = *w.form->CalTablesPage();
    TConfigGrid& points = *page.PointsGrid();
    ASSERT_EQ(points.Model().rowCount(), 2);
    EXPECT_EQ(points.CellText(1, "DeltaHV"), QStringLiteral("20,0")) << "litres a millimetre";

    // A point edited in its cell.
    EXPECT_TRUE(Window::EditRow(points, 1, {{"Volume", "2500"}}));
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 200", -1), 2500);
    EXPECT_EQ(w.dm->ForecourtRules()->CalTable().Points().back().Volume, 2500);

    // A point whose volume falls is refused.
    EXPECT_FALSE(Window::EditRow(points, 1, {{"Volume", "500"}}));
    EXPECT_FALSE(w.dialogs.boxes.empty());
    EXPECT_NE(points.Table().State(), db::TDataSetState::dsBrowse);
    points.Table().Cancel();
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 200", -1), 2500);

    // Export, then import in centimetres through the units dialog.
    const std::string folder = os::testing::FreshTestFolder("pages_caltables_files");
    QString proposed;
    page.AskFile = [&](const QString&, const QString& name, bool save) {
        proposed = name;
        return save ? folder + "/out.txt" : folder + "/in.txt";
    };
    page.ExportTable();
    EXPECT_EQ(proposed, QStringLiteral("Резервуар1 - Градуировочная таблица.txt"));
    std::ifstream exported(folder + "/out.txt");
    EXPECT_TRUE(exported.good());
    std::ofstream(folder + "/in.txt", std::ios::binary) << "10 1000\n20 2000\n30 3000\n";
    TCalTableParamForm& units = *w.form->CalTableParamForm();
    QTimer::singleShot(0, &units, [&units] {
        units.HeightUnits()->button(1)->setChecked(true);
        units.OkButton()->click();
    });
    page.ImportTable();
    EXPECT_EQ(dbx::SelectInt("select count(*) from ctbl where TankNo = 1", -1), 3);
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 300", -1), 3000);
    EXPECT_EQ(points.Model().rowCount(), 3);

    // Enter posts a point and goes on to the next one.
    EXPECT_TRUE(Window::EditRow(points, 0, {{"Volume", "900"}}));
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 100", -1), 900);
    EXPECT_EQ(points.Table().FieldByName("Level").AsInteger(), 200);
}

// The page's one navigator: points of the selected tank added, changed
// and deleted by hand, through the points' rules; on the tank list, which
// only selects, it changes nothing.
TEST(ConfigForecourtPages, CalibrationPointsByTheNavigator)
{
    Window w("pages_caltables_nav");
    w.form->PageControl()->setCurrentIndex(kCalTablePage);
    TCalTablesPage& page = *w.form->CalTablesPage();
    TGridNavigator* nav = page.Navigator();
    ASSERT_NE(nav, nullptr);
    TConfigGrid& points = *page.PointsGrid();
    auto button = [&](const char* name) { return nav->findChild<QPushButton*>(name); };
    for (const char* name : {"navAppend", "navDelete", "navPost", "navCancel"})
        ASSERT_NE(button(name), nullptr) << name;
    EXPECT_EQ(nav->Grid(), &points) << "the points until the list is entered";

    // Added: the next level is the rule's (the highest + 10), the volume typed.
    button("navAppend")->click();
    ASSERT_EQ(points.Table().State(), db::TDataSetState::dsInsert);
    EXPECT_EQ(points.Table().FieldByName("Level").AsInteger(), 210);
    ASSERT_TRUE(points.SetCellText("Volume", "3200"));
    button("navPost")->click();
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 210", -1), 3200);
    EXPECT_EQ(w.dm->ForecourtRules()->CalTable().Count(), 3);

    // Changed, then refused where its volume falls below the one before.
    ASSERT_TRUE(points.Table().Locate("Level", rtl::Variant(210), {}));
    ASSERT_TRUE(points.SetCellText("Volume", "2000"));
    button("navPost")->click();
    EXPECT_FALSE(w.dialogs.boxes.empty()) << "the points' rule refuses";
    EXPECT_NE(points.Table().State(), db::TDataSetState::dsBrowse);
    button("navCancel")->click();
    EXPECT_EQ(points.Table().State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 210", -1), 3200);

    // Deleted, once confirmed.
    ASSERT_TRUE(points.Table().Locate("Level", rtl::Variant(210), {}));
    button("navDelete")->click();
    EXPECT_TRUE(w.dialogs.Shown("Удалить запись?"));
    EXPECT_EQ(dbx::SelectInt("select count(*) from ctbl where TankNo = 1", -1), 2);
    EXPECT_EQ(w.dm->ForecourtRules()->CalTable().Count(), 2);

    // The tank list entered: the navigator is its, and adds no tank.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(page.TankGrid(), &in);
    EXPECT_EQ(nav->Grid(), page.TankGrid());
    button("navAppend")->click();
    button("navDelete")->click();
    EXPECT_EQ(page.TankGrid()->Table().State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(dbx::SelectInt("select count(*) from tanks", -1), 1);
}

// Points typed one after the other as the keyboard does it: a volume,
// Enter (posted, on to the next point), the next volume, Enter. The Enter
// that closed the editor once went on to the grid and opened an editor on
// the next row with its old text, so the next volume was typed after it.
TEST(ConfigForecourtPages, PointsTypedWithEnterOneAfterTheOther)
{
    Window w("pages_caltables_enter");
    w.form->PageControl()->setCurrentIndex(kCalTablePage);
    TConfigGrid& points = *w.form->CalTablesPage()->PointsGrid();
    points.setFocus();
    points.Model().SetCurrentRow(0);
    points.setCurrentIndex(points.Model().index(0, points.GetFieldColumn("Volume")));
    // Each key where the keyboard's focus is: the open editor, else the grid.
    const auto type = [&points](const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(points.Editor() ? static_cast<QWidget*>(points.Editor()) : &points, *c);
    };
    type("900");
    ASSERT_NE(points.Editor(), nullptr);
    QTest::keyClick(points.Editor(), Qt::Key_Return);
    EXPECT_EQ(points.Editor(), nullptr) << "Enter closes the editor and opens none";
    EXPECT_EQ(points.Table().FieldByName("Level").AsInteger(), 200) << "on the next point";
    EXPECT_EQ(points.ColumnField(points.currentIndex().column())->FieldName, "Volume") << "in the same column";
    type("3100");
    ASSERT_NE(points.Editor(), nullptr);
    QTest::keyClick(points.Editor(), Qt::Key_Return);
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 100", -1), 900);
    EXPECT_EQ(dbx::SelectInt("select Volume from ctbl where TankNo = 1 and Level = 200", -1), 3100);
    EXPECT_EQ(points.Editor(), nullptr);
}

TEST(ConfigForecourtPages, PumpsPage)
{
    Window w("pages_pumps");
    TPumpsPage& page = *w.form->PumpsPage();
    TConfigGrid& grid = *page.Grid();
    EXPECT_FALSE(page.CancelBlockButton()->isVisible()) << "no blocked sides";

    ASSERT_TRUE(page.AppendRow());
    EXPECT_TRUE(Window::EditRow(grid, -1, {{"CounterDigits", "7"}, {"PhysAddr", "2"}}));
    EXPECT_EQ(dbx::SelectInt("select PhysAddr from pumps where PumpNo = 2", -1), 2);

    // A pump number out of range is refused.
    ASSERT_TRUE(page.AppendRow());
    EXPECT_FALSE(Window::EditRow(grid, -1, {{"CounterDigits", "7"}, {"PumpNo", "0"}}));
    EXPECT_TRUE(w.dialogs.Shown("Номер ТРК должен быть целым числом от 1 до 255"));
    EXPECT_EQ(w.form->PageControl()->currentIndex(), kPumpPage);
    EXPECT_NE(grid.Table().State(), db::TDataSetState::dsBrowse);
    page.CancelRow();
    EXPECT_EQ(dbx::SelectInt("select count(*) from pumps", -1), 2);

    // One pump's driver settings, an apostrophe and all, for every pump.
    grid.Table().Locate("PumpNo", rtl::Variant(2), {});
    ASSERT_TRUE(grid.SetCellText("DriverParams", "Name='x'"));
    page.PropagateDriverParams();
    EXPECT_EQ(dbx::SelectInt("select count(*) from pumps where DriverParams = 'Name=''x'''", -1), 2);

    // The parameter dialog needs the row's link fields and its tank's
    // product: a missing one is named and the dialog stays closed.
    ASSERT_TRUE(grid.EditButton);
    dbx::ExecSQL("update pumps set ComChannel = null where PumpNo = 2");
    grid.Table().Refresh();
    ASSERT_TRUE(grid.Table().Locate("PumpNo", rtl::Variant(2), {}));
    const std::string channel = grid.Table().FieldByName("ComChannel").DisplayName();
    EXPECT_TRUE(grid.EditButton("DriverParams"));
    EXPECT_TRUE(w.dialogs.Shown("Не задано значение поля " + channel)) << channel;
    dbx::ExecSQL("update pumps set ComChannel = 1, TankNo = 99 where PumpNo = 2");
    grid.Table().Refresh();
    ASSERT_TRUE(grid.Table().Locate("PumpNo", rtl::Variant(2), {}));
    EXPECT_TRUE(grid.EditButton("DriverParams"));
    EXPECT_TRUE(w.dialogs.Shown("Не задан резервуар"));
}

TEST(ConfigForecourtPages, CalibrationDataGatheringDialog)
{
    Window w("pages_grad_data");
    // The station row must name the station to be posted.
    dbx::ExecSQL("update afscfg set RudID = 7, OrganizationName = 'ООО Нефть', Name = 'АЗС 7', "
                     "ModemTermSpeed = 9600, DriveLetter = 'A', NextOutDocNo = 1");
    w.dm->Table("tblRudConfig")->Refresh();
    const struct {
        const char* minutes;
        bool closes;
    } cases[] = {{"0", false}, {"45", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TCollectGradDataParamsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->TanksGrid()->rowCount(), 1);
            EXPECT_EQ(form->CalmLevelMinutesEdit()->text(), QStringLiteral("20"));
            form->TanksGrid()->item(0, 2)->setCheckState(Qt::Checked);
            form->TanksGrid()->item(0, 4)->setText("300");
            form->CalmLevelMinutesEdit()->setText(c.minutes);
            form->SaveButton()->click();
            EXPECT_EQ(form->isVisible(), !c.closes) << "a refused time keeps what was typed";
            if (form->isVisible())
                form->CancelButton()->click();
        });
        w.form->TanksPage()->CollectGradDataButton()->click();
        EXPECT_EQ(dbx::SelectInt("select count(*) from tanks where CollectGradData = 1 and MaxRealizationForCGD = 300",
                                 -1),
                  c.closes ? 1 : 0);
    }
    EXPECT_TRUE(w.dialogs.Shown(kBadCalmLevelTimeText));
    EXPECT_EQ(dbx::SelectInt("select CbrCalmLevelMinutes from afscfg", -1), 45);
}

// Leaving the tanks or pumps page with a row the checks refuse shows the
// reason and keeps the user on the page, the row selected and the column
// focused; so does an unposted row the rules refuse, and the close.
TEST(ConfigForecourtPages, LeavingAPageRunsItsChecks)
{
    const char* const soundPump = "update pumps set SideNumber = 1, PhysAddr = 1, Driver = 2, ComNumber = 0";
    const struct {
        const char* name;
        std::vector<std::string> sql;
        int page;
        const char* message;  // "" for a question answered "Нет"
        int key;
        const char* column;
    } cases[] = {
        {"gauge without a port",
         {"update tanks set LmType = 2, LmComChannel = 1"},
         kTankPage, "Для резервуара №1 не задан СОМ-порт уровнемера", 1, "LmComName"},
        {"two tanks on one gauge channel",
         {"update tanks set LmType = 2, LmComNumber = 0, LmComChannel = 1",
          "insert into tanks (TankNo, ProductCode, CCDChannel, LmType, LmComNumber, LmComChannel, LmChannelNo) "
          "values (2, 95, 4, 2, 0, 1, 1)"},
         kTankPage, "Резервуары 2 и 1 не могут быть подключены к одному каналу уровнемера", 2, "LmChannelNo"},
        {"pump without a side", {}, kPumpPage, "Не задано значение для поля \"Сто- рона\"", 1, "SideNumber"},
        {"further tank the same as the main one",
         {soundPump, "update pumps set ExtraTankNumbersEx = '1'"},
         kPumpPage, "Номер дополнительного резервуара такой же, как и у основного", 1, "ExtraTankNumbersEx"},
        {"same side and tank, not confirmed",
         {soundPump, "insert into pumps (PumpNo, NozzleNo, TankNo, SideNumber, PhysAddr, Driver, ComNumber) values "
                     "(2, 2, 1, 1, 1, 2, 0)"},
         kPumpPage, "", 1, "SideNumber"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w("pages_leave");
        for (const std::string& sql : c.sql)
            dbx::ExecSQL(sql);
        TConfigGrid& grid = *w.form->PageGrid(c.page);
        grid.Table().Refresh();
        w.form->PageControl()->setCurrentIndex(c.page);
        ASSERT_EQ(w.form->PageControl()->currentIndex(), c.page) << "entering is free";
        // The other row first, so that the check has to find the offender.
        grid.Table().Last();
        w.dialogs.answers = {2, 2};  // "Нет" to a question, on leaving and on closing
        w.form->PageControl()->setCurrentIndex(kProductPage);
        EXPECT_EQ(w.form->PageControl()->currentIndex(), c.page);
        if (*c.message) {
            ASSERT_FALSE(w.dialogs.boxes.empty());
            EXPECT_EQ(w.dialogs.boxes.back().message, core::CloseSentence(c.message));
            EXPECT_EQ(w.dialogs.boxes.back().caption, "Ошибка");
        } else {
            ASSERT_EQ(w.dialogs.boxes.size(), 1u);
            EXPECT_EQ(w.dialogs.boxes.back().caption, "Подтвердите");
        }
        EXPECT_EQ(grid.Table().FieldByName(TMainWindowLogic::PageKeyField(c.page)).AsInteger(), c.key);
        if (db::TField* f = grid.ColumnField(grid.currentIndex().column()))
            EXPECT_EQ(f->FieldName, c.column);
        else
            ADD_FAILURE() << "no column focused";
        EXPECT_FALSE(w.form->close()) << "the close posts the active page too";
        EXPECT_EQ(w.form->PageControl()->currentIndex(), c.page);
    }
}

TEST(ConfigForecourtPages, AnUnpostedRowTheRulesRefuseKeepsThePage)
{
    Window w("pages_leave_unposted");
    TProductsPage& page = *w.form->ProductsPage();
    w.form->PageControl()->setCurrentIndex(kProductPage);
    ASSERT_TRUE(page.AppendRow());
    ASSERT_TRUE(page.Grid()->SetCellText("ProductCode", "0"));
    ASSERT_TRUE(page.Grid()->SetCellText("ProductName", "ДТ"));
    ASSERT_TRUE(page.Grid()->SetCellText("ChoiceChar", "D"));
    w.form->PageControl()->setCurrentIndex(kTankPage);
    EXPECT_EQ(w.form->PageControl()->currentIndex(), kProductPage);
    EXPECT_TRUE(w.dialogs.Shown("Код нефтепродукта должен быть целым числом от 1 до 255"));
    EXPECT_EQ(page.Grid()->Table().State(), db::TDataSetState::dsInsert) << "nothing typed is lost";
    ASSERT_TRUE(page.Grid()->SetCellText("ProductCode", "80"));
    w.form->PageControl()->setCurrentIndex(kTankPage);
    EXPECT_EQ(w.form->PageControl()->currentIndex(), kTankPage) << "a sound row is posted on leaving";
    EXPECT_TRUE(dbx::ExistsInTable("products", "ProductCode = 80"));
}

TEST(ConfigForecourtPages, ViewOnlyPagesAreLeftFreely)
{
    ConfigStation station("pages_leave_view_only");
    dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar, SortOrder) values (92, 'АИ-92', 'A', 0)");
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode, CCDChannel) values (1, 92, 3)");
    dbx::ExecSQL("insert into pumps (PumpNo, NozzleNo, TankNo) values (1, 1, 1)");
    ScriptedDialogs dialogs;
    TDMSettings settings;
    settings.otherProgramRuns = true;
    TDM dm(station.Station(), settings);
    dm.DMCreate();
    TAdminPassword password;
    TMainForm form(dm, password, station.folder.root + "/afsports.ini");
    form.show();
    const std::size_t before = dialogs.boxes.size();
    form.PageControl()->setCurrentIndex(kPumpPage);
    form.PageControl()->setCurrentIndex(kTankPage);
    EXPECT_EQ(form.PageControl()->currentIndex(), kTankPage);
    EXPECT_EQ(dialogs.boxes.size(), before) << "nothing could be mended there";
}

// Codes are shown by their names, in the page's column order, and a name
// picked from its list writes the code; pick lists offer their numbers.
TEST(ConfigForecourtPages, NameColumnsAndPickLists)
{
    Window w("pages_names");
    dbx::ExecSQL("update products set FuelType = 1, TaxSystem = 2 where ProductCode = 92");
    dbx::ExecSQL("update tanks set LmComNumber = 2");
    dbx::ExecSQL("update pumps set Driver = 2, ComChannel = 3");
    for (const char* c : {"tblProducts", "tblTanks", "tblPumps"})
        w.dm->Table(c)->Refresh();
    TConfigGrid& products = *w.form->ProductsPage()->Grid();
    TConfigGrid& tanks = *w.form->TanksPage()->Grid();
    TConfigGrid& pumps = *w.form->PumpsPage()->Grid();
    std::string pumpDriver;
    ASSERT_TRUE(w.dm->LookupName("mtPumpDrivers", 2, pumpDriver));
    const struct {
        TConfigGrid* grid;
        const char* column;
        int visual;  // the place the page gives it
        const char* text;
    } shown[] = {
        {&products, "FuelTypeName", 1, "Бензин"},
        {&products, "TaxSystemName", 6, "УСН Доход"},
        {&products, "AgentAttributeNames", 14, "Нет"},
        {&tanks, "ProductName", 2, "АИ-92"},
        {&tanks, "LmComName", 12, "COM3"},
        {&pumps, "ProductName", 7, "АИ-92"},
        {&pumps, "DriverName", 13, pumpDriver.c_str()},
        {&pumps, "ChannelName", 15, "C3-3"},
    };
    for (const auto& c : shown) {
        SCOPED_TRACE(c.column);
        const int column = c.grid->GetFieldColumn(c.column);
        EXPECT_EQ(c.grid->horizontalHeader()->visualIndex(column), c.visual);
        EXPECT_EQ(c.grid->CellText(0, c.column), QString::fromUtf8(c.text));
    }

    // A tank's product picked by name writes its code; the pumps follow.
    tanks.setCurrentIndex(tanks.Model().index(0, tanks.GetFieldColumn("ProductName")));
    ASSERT_TRUE(tanks.PickChoice(QStringLiteral("АИ-95")));
    EXPECT_EQ(dbx::SelectInt("select ProductCode from tanks where TankNo = 1", -1), 95);
    EXPECT_EQ(tanks.CellText(0, "ProductName"), QStringLiteral("АИ-95"));
    EXPECT_FALSE(tanks.PickChoice(QStringLiteral("АИ-80"))) << "a name column takes only its items";
    pumps.Table().Refresh();
    EXPECT_EQ(pumps.CellText(0, "ProductName"), QStringLiteral("АИ-95"));

    // A port by its name.
    pumps.setCurrentIndex(pumps.Model().index(0, pumps.GetFieldColumn("ComName")));
    ASSERT_TRUE(pumps.PickChoice(QStringLiteral("COM5")));
    EXPECT_EQ(dbx::SelectInt("select ComNumber from pumps where PumpNo = 1", -1), 4);

    // The nozzle's pick list 1..6, which also takes a typed number.
    pumps.setCurrentIndex(pumps.Model().index(0, pumps.GetFieldColumn("NozzleNo")));
    QLineEdit* typed = pumps.OpenEditor();
    ASSERT_NE(pumps.ChoiceEditor(), nullptr);
    EXPECT_EQ(pumps.ChoiceEditor()->count(), 6);
    ASSERT_NE(typed, nullptr);
    typed->setText("3");
    emit typed->returnPressed();
    EXPECT_EQ(dbx::SelectInt("select NozzleNo from pumps where PumpNo = 1", -1), 3);

    // Entering the pumps page with the shift closed lists the tanks.
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode, CCDChannel) values (2, 92, 4)");
    w.dm->Table("tblTanks")->Refresh();
    w.form->PageControl()->setCurrentIndex(kPumpPage);
    pumps.setCurrentIndex(pumps.Model().index(0, pumps.GetFieldColumn("TankNo")));
    pumps.OpenEditor();
    ASSERT_NE(pumps.ChoiceEditor(), nullptr);
    EXPECT_EQ(pumps.ChoiceEditor()->count(), 2);
    EXPECT_EQ(pumps.ChoiceEditor()->itemText(1), QStringLiteral("2"));
}

TEST(ConfigForecourtPages, AnOpenShiftKeepsTheTanksAndPumpsProducts)
{
    Window w("pages_names_shift", true);
    for (TConfigGrid* grid : {w.form->TanksPage()->Grid(), w.form->PumpsPage()->Grid()}) {
        grid->setCurrentIndex(grid->Model().index(0, grid->GetFieldColumn("ProductName")));
        EXPECT_EQ(grid->OpenEditor(), nullptr);
        EXPECT_EQ(grid->ChoiceEditor(), nullptr) << "no list while the shift is open";
    }
    EXPECT_EQ(dbx::SelectInt("select ProductCode from tanks where TankNo = 1", -1), 92);
}

// The selected product's discounts under its grid, the navigator on the
// grid last entered, the week days through their editor and the agent kind
// through its panel.
TEST(ConfigForecourtPages, ProductDiscountsAgentAndWeekDays)
{
    Window w("pages_product_discounts");
    dbx::ExecSQL("insert into Contractors (ID, Name) values (7, 'ООО Агент')");
    dbx::ExecSQL("update products set AgentAttribute = 4, AgentOwnerContractorID = 7 where ProductCode = 92");
    dbx::ExecSQL("insert into QtyDsc (ProductCode, StartQty, WeekDaysMask, StartTime, EndTime, DiscountValue) values (92, 10, 3, 0.375, 0.5, 2)");
    dbx::ExecSQL("insert into pdiscounts (ProductCode, DiscountGroup, DiscountType, DiscountValue) values (95, 1, 1, 2)");
    for (const char* c : {"tblProducts", "tblPropDiscounts", "tblGrpDiscounts"})
        w.dm->Table(c)->Refresh();
    w.form->PageControl()->setCurrentIndex(kProductPage);
    TProductsPage& page = *w.form->ProductsPage();
    TConfigGrid& products = *page.Grid();
    TConfigGrid& qty = *page.PropDiscountGrid();
    TConfigGrid& groups = *page.GroupDiscountGrid();
    ASSERT_TRUE(products.Table().Locate("ProductCode", rtl::Variant(92), {}));
    EXPECT_EQ(page.PropDiscountTitle()->text(), QStringLiteral("Пропорциональные скидки на АИ-92"));
    ASSERT_EQ(qty.Model().rowCount(), 1);
    EXPECT_EQ(qty.CellText(0, "DowNames"), QStringLiteral("пн, вт"));
    EXPECT_EQ(qty.CellText(0, "StartTime"), QStringLiteral("09:00"));
    EXPECT_EQ(groups.Model().rowCount(), 0);
    EXPECT_EQ(products.CellText(products.Model().CurrentRow(), "AgentOwnerContractorName"), QStringLiteral("ООО Агент"));

    // The week days: the editor's mask is stored and shown.
    int asked = -1;
    page.AskDaysOfWeek = [&](int& mask) {
        asked = mask;
        mask = kWeekendMask;
        return true;
    };
    qty.setCurrentIndex(qty.Model().index(0, qty.GetFieldColumn("DowNames")));
    EXPECT_EQ(qty.OpenEditor(), nullptr) << "the column has its own editor";
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(dbx::SelectInt("select WeekDaysMask from QtyDsc where ProductCode = 92", -1), kWeekendMask);
    EXPECT_EQ(qty.CellText(0, "DowNames"), QStringLiteral("сб, вс"));

    // The agent kind: the product's own selected; "Нет" takes the supplier away.
    const int row = products.Model().CurrentRow();
    products.setCurrentIndex(products.Model().index(row, products.GetFieldColumn("AgentAttributeNames")));
    EXPECT_EQ(products.OpenEditor(), nullptr);
    ASSERT_NE(page.AgentPanel(), nullptr);
    EXPECT_TRUE(page.AgentPanel()->isVisible());
    ASSERT_EQ(page.AgentList()->count(), core::kAgentAttributeIndexCount);
    EXPECT_EQ(page.AgentList()->currentIndex(), 3) << "mask 4 is the third attribute";
    page.AgentList()->setCurrentIndex(0);
    page.LeaveAgentPanel();
    EXPECT_FALSE(page.AgentPanel()->isVisible());
    EXPECT_EQ(products.Table().State(), db::TDataSetState::dsEdit);
    EXPECT_TRUE(products.PostRow());
    EXPECT_EQ(dbx::SelectInt("select AgentAttribute from products where ProductCode = 92", -1), 0);
    EXPECT_EQ(dbx::SelectInt("select count(*) from products where ProductCode = 92 and AgentOwnerContractorID is null",
                             -1),
              1);
    dbx::ExecSQL("update products set AgentAttribute = 3 where ProductCode = 92");
    products.Table().Refresh();
    products.Table().Locate("ProductCode", rtl::Variant(92), {});
    page.ShowAgentPanel();
    EXPECT_EQ(page.AgentList()->currentIndex(), -1) << "two attributes are no single kind";
    page.LeaveAgentPanel();
    products.Table().Cancel();

    // The other product: its titles and discounts; the navigator appends
    // to the grid last entered, the row taking the product's code.
    ASSERT_TRUE(products.Table().Locate("ProductCode", rtl::Variant(95), {}));
    EXPECT_EQ(page.GroupDiscountTitle()->text(), QStringLiteral("Группы скидок на АИ-95"));
    ASSERT_EQ(groups.Model().rowCount(), 1);
    EXPECT_EQ(groups.CellText(0, "DiscountTypeName"), QStringLiteral("Фиксированная"));
    EXPECT_EQ(qty.Model().rowCount(), 0);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&groups, &in);
    EXPECT_EQ(page.NavigatorGrid(), &groups);
    ASSERT_TRUE(page.AppendRow());
    ASSERT_TRUE(groups.SetCellText("DiscountGroup", "2"));
    ASSERT_TRUE(groups.SetCellText("DiscountValue", "3"));
    EXPECT_TRUE(groups.PostRow());
    EXPECT_TRUE(dbx::ExistsInTable("pdiscounts", "ProductCode = 95 and DiscountGroup = 2"));
}

TEST(ConfigDowListEditForm, PresetsAndCancel)
{
    TDowListEditForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Дни недели"));
    ASSERT_EQ(form.Days()->count(), 7);
    EXPECT_EQ(form.Days()->item(0)->text(), QStringLiteral("Понедельник"));
    EXPECT_EQ(form.Days()->item(6)->text(), QStringLiteral("Воскресенье"));
    form.SetMask(5);
    EXPECT_EQ(form.Mask(), 5);
    const struct {
        QPushButton* button;
        int mask;
    } presets[] = {{form.WeekendButton(), 0x60}, {form.WorkingDaysButton(), 0x1F}, {form.AllButton(), 0x7F}};
    for (const auto& p : presets) {
        p.button->click();
        EXPECT_EQ(form.Mask(), p.mask);
    }
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Отмена");
        int mask = 1;
        QTimer::singleShot(0, [ok] {
            auto* f = qobject_cast<TDowListEditForm*>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            f->Days()->item(6)->setCheckState(Qt::Checked);
            (ok ? f->OkButton() : f->CancelButton())->click();
        });
        EXPECT_EQ(EditDaysOfWeek(nullptr, mask), ok);
        EXPECT_EQ(mask, ok ? 0x41 : 1);
    }
}

// The station configuration's fields under the tanks and pumps grids are
// stored with the station parameters when the window closes.
TEST(ConfigForecourtPages, StationFieldsUnderTheGrids)
{
    Window w("pages_station_fields");
    dbx::ExecSQL("update afscfg set RudID = 7, OrganizationName = 'ООО Нефть', Name = 'АЗС 7', "
                 "ModemTermSpeed = 9600, DriveLetter = 'A', NextOutDocNo = 1, LmDataPeriodSeconds = 30");
    w.dm->Table("tblRudConfig")->Refresh();
    TTanksPage& tanks = *w.form->TanksPage();
    TPumpsPage& pumps = *w.form->PumpsPage();
    ASSERT_NE(tanks.LmDataPeriodEdit(), nullptr);
    tanks.LmDataPeriodEdit()->Load();
    EXPECT_EQ(tanks.LmDataPeriodEdit()->text(), QStringLiteral("30"));

    // A text the number field refuses is shown and stays.
    tanks.LmDataPeriodEdit()->setText("полминуты");
    EXPECT_FALSE(tanks.LmDataPeriodEdit()->Store());
    ASSERT_FALSE(w.dialogs.boxes.empty());
    EXPECT_EQ(w.dialogs.boxes.back().message,
              core::CloseSentence("Неправильное значение поля \"Интервал регистрации данных уровнемера, сек\": полминуты"));
    EXPECT_EQ(tanks.LmDataPeriodEdit()->text(), QStringLiteral("полминуты"));

    const struct {
        TConfigFieldEdit* edit;
        const char* field;
        const char* text;
    } cases[] = {
        {tanks.MeasureTimesEdit(), "TankMeasureTimes", "08:00;20:00"},
        {tanks.LmDataPeriodEdit(), "LmDataPeriodSeconds", "60"},
        {pumps.RestartTimeoutEdit(), "DisableRestartTimeout", "45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_NE(c.edit, nullptr);
        c.edit->setText(QString::fromUtf8(c.text));
        EXPECT_TRUE(c.edit->Store());
    }
    EXPECT_TRUE(w.form->close());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        rtl::Variant v;
        dbx::SelectTableValue("afscfg", c.field, "", v);
        EXPECT_EQ(rtl::VarToStr(v), c.text);
    }
}

// As the user does it: a click on a cell, a typed digit, Enter.
TEST(ConfigForecourtPages, ACellClickedAndTypedIsPosted)
{
    Window w("pages_click_type");
    dbx::ExecSQL("insert into pumps (PumpNo, NozzleNo, TankNo) values (2, 2, 1)");
    w.dm->Table("tblPumps")->Refresh();
    w.form->PageControl()->setCurrentIndex(kPumpPage);
    TConfigGrid& grid = *w.form->PumpsPage()->Grid();
    const QRect cell = grid.visualRect(grid.Model().index(0, grid.GetFieldColumn("PhysAddr")));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(&grid, Qt::Key_7);
    ASSERT_NE(grid.Editor(), nullptr);
    QTest::keyClick(grid.Editor(), Qt::Key_Return);
    EXPECT_EQ(dbx::SelectInt("select PhysAddr from pumps where PumpNo = 1", -1), 7);
    // A row below in the same column, then down with the arrow: the column stays.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.Model().index(1, grid.GetFieldColumn("CounterDigits"))).center());
    EXPECT_EQ(grid.Table().FieldByName("PumpNo").AsInteger(), 2);
    EXPECT_EQ(grid.ColumnField(grid.currentIndex().column())->FieldName, "CounterDigits");
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.Table().FieldByName("PumpNo").AsInteger(), 1);
    EXPECT_EQ(grid.ColumnField(grid.currentIndex().column())->FieldName, "CounterDigits");
}

// A list cell that takes only its items, typed into as a user does: the
// key that opens the list is the item's first letter, the keys after it
// the rest, Tab takes the item and moves on.
TEST(ConfigForecourtPages, AListCellTakesTheItemTypedIntoIt)
{
    Window w("pages_type_choice");
    w.form->PageControl()->setCurrentIndex(kPumpPage);
    TConfigGrid& grid = *w.form->PumpsPage()->Grid();
    const struct {
        const char* typed;
        int port;  // the ComNumber stored
    } cases[] = {
        {"COM5", 4},
        {"com3", 2},   // either case
        {"COM3X", 2},  // a key no item goes on with is passed over
        {"COM5<3", 2},  // Backspace ("<") takes the last key back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QRect cell = grid.visualRect(grid.Model().index(0, grid.GetFieldColumn("ComName")));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        const std::string typed = c.typed;
        for (std::size_t i = 0; i < typed.size(); ++i) {
            QWidget* to = grid.ChoiceEditor() ? static_cast<QWidget*>(grid.ChoiceEditor()) : &grid;
            if (typed[i] == '<') {
                QTest::keyClick(to, Qt::Key_Backspace);
                continue;
            }
            QTest::keyClicks(to, QString(QChar(typed[i])));
        }
        ASSERT_NE(grid.ChoiceEditor(), nullptr);
        QTest::keyClick(grid.ChoiceEditor(), Qt::Key_Tab);
        EXPECT_EQ(grid.ChoiceEditor(), nullptr) << "Tab closes the list";
        QTest::keyClick(&grid, Qt::Key_Return);
        EXPECT_EQ(dbx::SelectInt("select ComNumber from pumps where PumpNo = 1", -1), c.port);
        EXPECT_EQ(grid.CellText(0, "ComName"), QString::fromUtf8(c.port == 4 ? "COM5" : "COM3"));
    }
}

TEST(ConfigForecourtPages, CancellingTheBlock)
{
    ConfigStation station("pages_block");
    dbx::ExecSQL("insert into relay (RelayID, WSID, BlockedSides) values (1, 0, '1;2')");
    ScriptedDialogs dialogs;
    TDM dm(station.Station(), TDMSettings{});
    dm.DMCreate();
    TAdminPassword password;
    TMainForm form(dm, password, station.folder.root + "/afsports.ini");
    form.show();
    form.PageControl()->setCurrentIndex(kPumpPage);
    QPushButton* button = form.PumpsPage()->CancelBlockButton();
    EXPECT_TRUE(button->isVisible());
    button->click();
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(dbx::SelectInt("select count(*) from relay where BlockedSides is not null", -1), 0);
}

}  // namespace
}  // namespace configurator
