// The scales' and terminals' windows shown offscreen once each: the
// widgets show what the logic decided and forward input to it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

#include "core/base/runtime/message_dialogs.h"
#include "data/report/prepared_report.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/income_doc_picker_seam.h"
#include "warehouse/stock/ui/dct_windows.h"
#include "warehouse/stock/ui/scales_windows.h"

namespace warehouse {
namespace {

// Builds the scale settings, position table, loading and terminal windows over plain values or a
// fresh SQLite file, works their widgets, and reads back the logic, the database or the messages
// raised. The message stub makes itself the dialog service for as long as it is in scope and then
// restores the former one. It has to be declared before the step that asks a question, which it
// answers at once and keeps for the checks. The database tests create the tables they need by hand
// and pass them to the windows through a storage adapter.
class Answers final : public core::IDialogService {
public:
    Answers() { previous_ = core::SetDialogService(this); }
    ~Answers() override { core::SetDialogService(previous_); }
    // Returns without opening a dialog, so a window that asks a question does not wait for a user.
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        return answer;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
    int answer = 1;

private:
    core::IDialogService* previous_ = nullptr;
};

TEST(ScalesWindows, TheSettingsDialogShowsEachKind)
{
    TScaleConfigForm vp;
    vp.SetFormKind(1);
    vp.SetParams("");
    // A child widget counts as visible only once its window is shown, so show() has to come before
    // the visibility checks.
    vp.show();
    EXPECT_EQ(vp.windowTitle(), QString::fromUtf8("Настройки весов"));
    EXPECT_TRUE(vp.serialPanel->isVisible());
    EXPECT_FALSE(vp.networkPanel->isVisible());
    EXPECT_FALSE(vp.seIBCPPrefix->isVisible());
    EXPECT_EQ(vp.cbComPortNumber->currentText(), "COM2");
    EXPECT_EQ(vp.edtBaudRate->text(), "9600");
    EXPECT_EQ(vp.cblblType->currentText(), QString::fromUtf8("Формат 3"));
    // The port number is the zero-based index: the COM2 above is port 1, and index 3 is kept as
    // PortNumber:3.
    vp.cbComPortNumber->setCurrentIndex(3);
    vp.accept();
    // The label type is zero-based as well: the third format in the combo is kept as LabelType:2.
    EXPECT_EQ(vp.Logic().KeptParams(), "PortNumber:3;BaudRate:9600;IBCPPrefix:20;IBCWPrefix:20;LabelLength:30;LabelType:2");
    // The demo devices' scale sits on COM16, the last port offered.
    ASSERT_EQ(vp.cbComPortNumber->count(), 16);
    vp.SetParams("PortNumber:15");
    EXPECT_EQ(vp.cbComPortNumber->currentText(), "COM16");

    TScaleConfigForm net;
    net.SetFormKind(2);
    // The two prefixes must differ; they start at 20 for weight and 21 for piece goods.
    net.SetParams("IBCWPrefix:20;IBCPPrefix:21;Password:45");
    net.show();
    EXPECT_TRUE(net.networkPanel->isVisible());
    EXPECT_TRUE(net.seIBCPPrefix->isVisible());
    EXPECT_EQ(net.edtPassword->echoMode(), QLineEdit::Password) << "the password is masked";
    EXPECT_EQ(net.cblblType->count(), 13);
    // Asks for the 20 that the weight prefix already holds, so the value ends on 21 again.
    net.seIBCPPrefix->setValue(20);
    EXPECT_EQ(net.seIBCPPrefix->value(), 21) << "the piece prefix moved off the weight prefix";
}

TEST(ScalesWindows, ThePositionTablesAndTheLoadingWindow)
{
    // The connection and the adapter are declared before the windows, which use them until they
    // are destroyed.
    db::TSqliteDeskConnection db(os::testing::FreshTestFolder("scales_windows") + "/trade.db3");
    data::TDeskShopStorageAdapter adapter(db);
    db.Exec("CREATE TABLE WaresScalesPos (Id INTEGER NOT NULL PRIMARY KEY, tableName VARCHAR(32))");
    db.Exec("CREATE TABLE WaresScalesPosDetails (id INTEGER PRIMARY KEY, tableID INTEGER, warecode INTEGER, "
            "wareScalesPos INTEGER, tareWeight FLOAT, bestBefore TIMESTAMP)");
    db.Exec("CREATE TABLE Wares (Code INTEGER PRIMARY KEY, Name VARCHAR(128), GroupCode INTEGER, Units INTEGER, "
            "Price FLOAT, Description VARCHAR(250), Is_Disabled INTEGER)");
    db.Exec("CREATE TABLE UnitDict (Code INTEGER PRIMARY KEY, IsPiece INTEGER)");
    // Unit 1 is sold by weight and unit 2 by the piece, which makes ware 5 a weighed ware and ware
    // 6 a piece ware.
    db.Exec("INSERT INTO UnitDict VALUES (1, 0), (2, 1)");
    db.Exec("INSERT INTO Wares VALUES (5, 'Сыр', 3, 1, 250.5, 'голландский', 0), (6, 'Хлеб', 3, 2, 0, NULL, 0)");
    db.Exec("INSERT INTO WaresScalesPos VALUES (1, 'Зал')");
    // Table 1 starts with one ware, the cheese at position 4.
    db.Exec("INSERT INTO WaresScalesPosDetails (tableID, warecode, wareScalesPos) VALUES (1, 5, 4)");
    TScalesList scales;
    TScalesWindowsContext context;
    context.db = &adapter;
    context.scales = &scales;
    // Fixed answers take the place of the selection windows: group 3, which holds both wares, and
    // ware 6.
    context.pickGroup = [](std::int32_t) { return 3; };
    context.pickWare = [] { return 6; };
    // Starts at the id already taken by the table in the database, so the inserted table gets 2.
    int generator = 1;
    context.nextTableId = [&generator] { return ++generator; };

    TWaresScalesPosFrm tables(context);
    tables.show();
    EXPECT_EQ(tables.windowTitle(), QString::fromUtf8("Таблицы позиций товаров в весах"));
    ASSERT_EQ(tables.grid->rowCount(), 1);
    EXPECT_EQ(tables.grid->item(0, 1)->text(), QString::fromUtf8("Зал"));
    const QHeaderView* tablesHeader = tables.grid->horizontalHeader();
    EXPECT_GE(tablesHeader->sectionSize(1),
              tablesHeader->fontMetrics().horizontalAdvance(QString::fromUtf8("Название таблицы")))
        << "the name column's caption is read whole";
    tables.btnInsert->click();
    ASSERT_EQ(tables.grid->rowCount(), 2);
    tables.grid->item(1, 1)->setText(QString::fromUtf8("Склад"));
    // Read through a new object and not from the window, so the edited name must have reached the
    // database without a separate save.
    EXPECT_EQ(TScalesPosTables(adapter).List().at(1).name, "Склад");

    // In place before the loading window, because closing that window with changes asks a
    // question.
    Answers answers;
    TLoadScalesForm load(context);
    load.SetTableId(1);
    load.show();
    EXPECT_EQ(load.windowTitle(), QString::fromUtf8("Загрузка Весов"));
    EXPECT_FALSE(load.btnLoad->isVisible()) << "no scale bound to the table";
    EXPECT_FALSE(load.btnSelectIncomeDoc->isVisible());
    ASSERT_EQ(load.grid->rowCount(), 1);
    EXPECT_EQ(load.grid->item(0, 2)->text(), QString::fromUtf8("Сыр"));
    EXPECT_EQ(load.grid->item(0, 1)->text(), "4");
    load.btnAddGroup->click();
    // Group 3 holds wares 5 and 6, but ware 5 is already in the table, so one row is added and not
    // two.
    ASSERT_EQ(load.grid->rowCount(), 2);
    EXPECT_EQ(load.grid->item(1, 4)->text(), QString::fromUtf8("Нет")) << "a piece ware";
    EXPECT_EQ(load.grid->item(1, 2)->foreground().color(), QColor(255, 0, 0)) << "no price, no position: red";
    load.btnAutoFill->click();
    EXPECT_EQ(load.Logic().Rows().at(0).wareName, "Сыр");
    // The cheese keeps position 4 and the new row gets the next one, 5.
    EXPECT_EQ(load.Logic().Rows().at(1).warePos, 5);
    // The weight is typed with a decimal comma and still has to be read as a quarter.
    load.grid->item(0, 6)->setText("0,25");
    EXPECT_DOUBLE_EQ(load.Logic().Rows().at(0).tareWeight, 0.25);
    {
        // The print shows the table's rows under its title.
        EXPECT_TRUE(load.btnPrint->isVisible());
        const std::unique_ptr<report::TPreparedReport> printed = load.PrepareTableReport();
        ASSERT_FALSE(printed->pages.empty());
        std::string text;
        for (const std::string& t : printed->PageTexts(0))
            text += t + "\n";
        EXPECT_NE(text.find("Загрузка Весов"), std::string::npos) << text;
        EXPECT_NE(text.find("Сыр"), std::string::npos) << text;
        EXPECT_NE(text.find("Годен до:"), std::string::npos) << text;
    }
    load.btnClose->click();
    ASSERT_EQ(answers.shown.size(), 1u);
    // A result of 0 means that the message begins with this text; what follows it is not checked.
    EXPECT_EQ(answers.shown[0].find("Сохранить изменения?"), 0u);
    // The answer to the question saved the table: one row was seeded and the added ware makes two.
    EXPECT_EQ(rtl::VarToInt(db.Query("SELECT COUNT(*) FROM WaresScalesPosDetails WHERE tableID = 1").Rows[0][0]), 2);
}

TEST(ScalesWindows, ASupplyDocumentsWaresJoinTheLoadingWindowWhileItsPickerIsThere)
{
    db::TSqliteDeskConnection db(os::testing::FreshTestFolder("scales_income_doc") + "/trade.db3");
    data::TDeskShopStorageAdapter adapter(db);
    db.Exec("CREATE TABLE WaresScalesPosDetails (id INTEGER PRIMARY KEY, tableID INTEGER, warecode INTEGER, "
            "wareScalesPos INTEGER, tareWeight FLOAT, bestBefore TIMESTAMP)");
    db.Exec("CREATE TABLE Wares (Code INTEGER PRIMARY KEY, Name VARCHAR(128), GroupCode INTEGER, Units INTEGER, "
            "Price FLOAT, Description VARCHAR(250), Is_Disabled INTEGER)");
    db.Exec("CREATE TABLE UnitDict (Code INTEGER PRIMARY KEY, IsPiece INTEGER)");
    db.Exec("CREATE TABLE WaresInComings (Code INTEGER PRIMARY KEY, WareComingCode INTEGER, WareCode INTEGER)");
    db.Exec("INSERT INTO UnitDict VALUES (1, 0)");
    db.Exec("INSERT INTO Wares VALUES (5, 'Сыр', 3, 1, 250.5, NULL, 0), (6, 'Хлеб', 3, 1, 40, NULL, 0)");
    // Document 12 lists ware 6 before ware 5, the reverse of their code order, so the grid's order
    // shows which one was followed.
    db.Exec("INSERT INTO WaresInComings VALUES (1, 12, 6), (2, 12, 5)");
    TScalesList scales;
    TScalesWindowsContext context;
    context.db = &adapter;
    context.scales = &scales;

    // Returns document 12 at once and notes the mode it was asked for, so the test can see what
    // the window requested.
    struct TPicker final : IIncomeDocPicker {
        bool Available() const override { return true; }
        std::optional<TIncomeDocChoice> SelectIncomeDoc(int mode, std::int32_t, std::int32_t) override
        {
            modes.push_back(mode);
            TIncomeDocChoice c;
            c.code = 12;
            return c;
        }
        std::vector<int> modes;
    } picker;
    {
        // Checked before a picker is set, in its own block so that this window is gone when the
        // next one opens.
        TLoadScalesForm without(context);
        without.SetTableId(1);
        without.show();
        EXPECT_FALSE(without.btnSelectIncomeDoc->isVisible()) << "no picker registered";
    }
    IIncomeDocPicker* previous = SetIncomeDocPicker(&picker);
    // Built after the picker is set, since its button is shown only when one is there.
    TLoadScalesForm load(context);
    load.SetTableId(1);
    load.show();
    EXPECT_TRUE(load.btnSelectIncomeDoc->isVisible());
    load.btnSelectIncomeDoc->click();
    EXPECT_EQ(picker.modes, std::vector<int>{3}) << "any posted receipt";
    ASSERT_EQ(load.grid->rowCount(), 2);
    EXPECT_EQ(load.grid->item(0, 2)->text(), QString::fromUtf8("Хлеб")) << "in the document's order";
    EXPECT_EQ(load.grid->item(1, 2)->text(), QString::fromUtf8("Сыр"));
    // The picker is a local object, so the former one goes back before this one is destroyed.
    SetIncomeDocPicker(previous);
    // The document's wares are unsaved changes, so the close below may ask and needs an answer
    // ready.
    Answers answers;
    load.btnClose->click();
}

TEST(DctWindows, TheChoiceAndTheTerminalDialog)
{
    TSelectDctToUseDialog choice({"Первый", "Второй"}, 1);
    choice.show();
    EXPECT_EQ(choice.windowTitle(), QString::fromUtf8("Выбор терминала сбора данных"));
    EXPECT_EQ(choice.list->currentRow(), 1);
    EXPECT_EQ(choice.Chosen(), 1u);
    // Index 7 is past the single line, so nothing is selected and Chosen falls back to 0.
    TSelectDctToUseDialog beyond({"Первый"}, 7);
    EXPECT_EQ(beyond.Chosen(), 0u) << "no line selected: the first";

    db::TSqliteDeskConnection db(os::testing::FreshTestFolder("dct_windows") + "/trade.db3");
    data::TDeskShopStorageAdapter adapter(db);
    db.Exec("CREATE TABLE dctterms (dctid INTEGER NOT NULL PRIMARY KEY, dctdll VARCHAR(100) NOT NULL, dctname "
            "VARCHAR(100) NOT NULL, dctactive INTEGER DEFAULT 1 NOT NULL, dctdescription VARCHAR(1000), wsid "
            "INTEGER NOT NULL)");
    // Stored as switched off for workstation 1, which is why the page first shows it unticked.
    db.Exec("INSERT INTO dctterms (dctid, dctdll, dctname, dctactive, wsid) VALUES (3, 'libdct_demo.so', 'Склад', 0, 1)");
    TDctTermsTable table(adapter);
    TDctTermsPage page(adapter, nullptr, 1, "/tmp");
    page.show();
    ASSERT_EQ(page.tree->topLevelItemCount(), 1);
    EXPECT_EQ(page.tree->headerItem()->text(0), QString::fromUtf8("Вкл"));
    EXPECT_EQ(page.tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(page.tree->topLevelItem(0)->text(2), QString::fromUtf8("Склад"));
    page.tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // Saves the tick; the read below goes through a separate table object, so it sees the database
    // and not the page's widgets.
    page.Save();
    EXPECT_EQ(table.Read(1, true).size(), 1u);

    TAddDctLogic logic(nullptr, table, 4, "", "", "/tmp");
    TAddDctForm dialog(logic);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Создание терминала"));
    Answers answers;
    // The stored name begins with a capital letter, so the refusal shows that names are compared
    // without regard to case, Cyrillic included.
    dialog.edtName->setText(QString::fromUtf8("склад"));
    dialog.accept();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].find("Терминал с именем склад уже имеется."), 0u);
    // A refused name must not close the dialog, so that the user can correct it.
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays";
}

TEST(DctWindows, TheWareTableLoadWithNoTerminalClosesSilently)
{
    Answers answers;
    // The module is a single shared instance, so it is reset to drop any terminal another test
    // left in it.
    TDctModule::Instance().Reset();
    TAddToDCTForm form({{1, "Сыр", 2}});
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Загрузка товаров"));
    form.Run();
    EXPECT_TRUE(answers.shown.empty());
    // One ware was passed in, so the bar's maximum is 1 even though no terminal took it.
    EXPECT_EQ(form.progress->maximum(), 1);
}

}  // namespace
}  // namespace warehouse
