// The main window on the demo station at 1280x1024, offscreen, as a
// technician meets it: rows added through "Добавить" and typed into their
// cells, a row the rules refuse mended or cancelled, and the window and its
// pages on the screen.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/station_params_logic.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/dictionary_pages.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "configurator/app/ui/main_form.h"
#include "data/db/db_adapter.h"
#include "data/db/station_demo.h"
#include "platform/db/field.h"
#include "platform/os/folders.h"
#include "platform/ui/dataset_model.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

struct DemoWindow {
    explicit DemoWindow(const char* name) : station(name)
    {
        data::stationdb::FillDemoRows(station.Station());
        os::ForceFolders(station.folder.root + "/data");
        TDMSettings settings;
        settings.dataDir = station.folder.root + "/data";
        settings.dbDir = station.folder.dbDir;
        dm = std::make_unique<TDM>(station.Station(), settings);
        dm->DMCreate();
        form = std::make_unique<TMainForm>(*dm, password, station.folder.root + "/afsports.ini");
        form->resize(1280, 1024);
        form->show();
    }
    // The page's navigator button.
    static QPushButton* Nav(QWidget* page, const char* name) { return page->findChild<QPushButton*>(name); }
    // A click on the cell of the grid's row and field, as the mouse does.
    static void ClickCell(TConfigGrid& grid, int row, const std::string& field)
    {
        const QModelIndex cell = grid.Model().index(row, grid.GetFieldColumn(field));
        grid.scrollTo(cell);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
    }
    // Typing into the current cell: the first key opens its editor, the
    // rest go to the editor, and Enter ends it.
    static void Type(TConfigGrid& grid, const QString& text)
    {
        Keys(&grid, text.left(1));
        if (QLineEdit* editor = grid.Editor()) {
            Keys(editor, text.mid(1));
            QTest::keyClick(editor, Qt::Key_Return);
        }
    }
    // Key presses of the characters (Cyrillic ones too, which QTest's
    // key clicks do not take).
    static void Keys(QWidget* to, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(to, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(to, &release);
        }
    }

    std::string LastBox() const { return dialogs.boxes.empty() ? "" : dialogs.boxes.back().message; }
    bool ShownStarting(const std::string& text) const
    {
        for (const testing::ShownBox& b : dialogs.boxes)
            if (b.message.rfind(text, 0) == 0)
                return true;
        return false;
    }

    ScriptedDialogs dialogs;
    ConfigStation station;
    std::unique_ptr<TDM> dm;
    TAdminPassword password;
    std::unique_ptr<TMainForm> form;
};

// The regression: "Добавить" showed no new row, so the first row's cell
// took what was typed for the new one and operator 1 was renamed.
TEST(ConfigDemoStationWindow, AddedRowsAreShownSelectedAndEditedWhileOthersStay)
{
    DemoWindow w("demo_window_add");
    w.form->PageControl()->setCurrentIndex(kPersonnelPage);
    TDictionaryPage& operators = *w.form->PersonnelPage()->Operators();
    TConfigGrid& grid = *operators.Grid();
    const int before = grid.Model().rowCount();
    ASSERT_GE(before, 1);
    DemoWindow::Nav(&operators, "navAppend")->click();
    ASSERT_EQ(grid.Model().rowCount(), before + 1) << "the new row is shown";
    EXPECT_EQ(grid.currentIndex().row(), before) << "and selected";
    DemoWindow::ClickCell(grid, before, "OperatorName");
    DemoWindow::Type(grid, QStringLiteral("Сидоров Петр"));
    EXPECT_EQ(grid.Table().State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(dbx::SelectInt("select count(*) from operators where OperatorName = 'Сидоров Петр'", -1), 1);
    EXPECT_EQ(dbx::SelectInt("select count(*) from operators where OperatorID = 1 and "
                             "OperatorName = 'Иванов Иван Петрович'", -1),
              1)
        << "operator 1 keeps his name";

    // A table without rows takes its first one the same way.
    w.form->PageControl()->setCurrentIndex(kCouponsPage);
    TCouponsPage& coupons = *w.form->CouponsPage();
    TConfigGrid& couponGrid = *coupons.Grid();
    ASSERT_EQ(couponGrid.Model().rowCount(), 0);
    DemoWindow::Nav(&coupons, "navAppend")->click();
    ASSERT_EQ(couponGrid.Model().rowCount(), 1);
    DemoWindow::ClickCell(couponGrid, 0, "Name");
    DemoWindow::Type(couponGrid, QStringLiteral("Талон 10 л"));
    EXPECT_TRUE(w.dialogs.boxes.empty()) << w.LastBox();
    EXPECT_EQ(dbx::SelectInt("select count(*) from coupons where Name = 'Талон 10 л'", -1), 1);
}

// A row the rules refuse can be reached again and mended, or cancelled
// with "Отменить"; a text a number field cannot take stays in the editor.
TEST(ConfigDemoStationWindow, ARefusedRowIsMendedOrCancelled)
{
    DemoWindow w("demo_window_refused");
    w.form->PageControl()->setCurrentIndex(kCouponsPage);
    TCouponsPage& coupons = *w.form->CouponsPage();
    TConfigGrid& grid = *coupons.Grid();

    DemoWindow::Nav(&coupons, "navAppend")->click();
    DemoWindow::Nav(&coupons, "navPost")->click();
    ASSERT_TRUE(w.dialogs.Shown("Не введено наименование талона."));
    ASSERT_EQ(grid.Table().State(), db::TDataSetState::dsInsert);
    // The refused row's cell opens its editor and takes the name.
    w.dialogs.boxes.clear();
    DemoWindow::ClickCell(grid, 0, "Name");
    DemoWindow::Type(grid, QStringLiteral("Талон"));
    EXPECT_TRUE(w.dialogs.boxes.empty()) << w.LastBox();
    EXPECT_EQ(grid.Table().State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(dbx::SelectInt("select count(*) from coupons where Name = 'Талон'", -1), 1);

    // Refused again, then cancelled: the refusal is not repeated.
    DemoWindow::Nav(&coupons, "navAppend")->click();
    DemoWindow::Nav(&coupons, "navPost")->click();
    ASSERT_EQ(grid.Table().State(), db::TDataSetState::dsInsert);
    w.dialogs.boxes.clear();
    DemoWindow::Nav(&coupons, "navCancel")->click();
    EXPECT_TRUE(w.dialogs.boxes.empty()) << w.LastBox();
    EXPECT_EQ(grid.Table().State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(grid.Model().rowCount(), 1);

    // A bad number stays where it was typed and is mended there.
    DemoWindow::ClickCell(grid, 0, "EcrSection");
    DemoWindow::Keys(&grid, "x");
    QLineEdit* editor = grid.Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(w.ShownStarting("Неправильное значение поля \"Секция ККМ\": x")) << w.LastBox();
    ASSERT_EQ(grid.Editor(), editor) << "the text stays in its editor";
    EXPECT_EQ(editor->text(), QStringLiteral("x"));
    editor->selectAll();
    DemoWindow::Keys(editor, "2");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid.Table().State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(dbx::SelectInt("select EcrSection from coupons where Name = 'Талон'", -1), 2);

    // A refused row at the close: the close is refused, and after
    // "Отменить" the window closes.
    w.form->PageControl()->setCurrentIndex(kPersonnelPage);
    TConfigGrid& operators = *w.form->PersonnelPage()->Operators()->Grid();
    DemoWindow::Nav(w.form->PersonnelPage()->Operators(), "navAppend")->click();
    operators.SetCellText("OperatorID", "40000");
    EXPECT_FALSE(w.form->close());
    DemoWindow::Nav(w.form->PersonnelPage()->Operators(), "navCancel")->click();
    EXPECT_TRUE(w.form->close());
}

// The station sheets edit the configuration row: limits, identification,
// lists, the rounding kind and the lottery; the close stores them.
TEST(ConfigDemoStationWindow, StationSheetsEditTheConfigurationRow)
{
    DemoWindow w("demo_window_station");
    QTabWidget& sheets = *w.form->StationSheets();
    auto edit = [&](const char* field) { return sheets.findChild<QLineEdit*>(field); };
    for (const TStationFieldEdit& e : StationParamEdits())
        EXPECT_NE(edit(e.Field), nullptr) << e.Label;
    for (const TStationFieldEdit& e : IdentificationEdits())
        EXPECT_NE(edit(e.Field), nullptr) << e.Label;
    ASSERT_NE(edit("MaxDozeDigits"), nullptr);
    EXPECT_EQ(edit("RudID")->text().toStdString(), std::to_string(dbx::SelectInt("select RudID from afscfg", -1)));
    struct Typed {
        const char* field;
        const char* text;
    } typed[] = {{"MaxDozeDigits", "4"}, {"OrganizationName", "ООО Ромашка"}, {"ControlCenterPhone", "+74950000000"}};
    for (const Typed& t : typed) {
        QLineEdit* e = edit(t.field);
        e->setText(QString::fromUtf8(t.text));
        emit e->editingFinished();
    }
    auto* kind = sheets.findChild<QComboBox*>("RetCheckKind");
    ASSERT_NE(kind, nullptr);
    ASSERT_EQ(kind->count(), 3);
    kind->setCurrentIndex(2);
    emit kind->activated(2);
    auto* lottery = sheets.findChild<QCheckBox*>("LotteryInProgress");
    ASSERT_NE(lottery, nullptr);
    lottery->click();
    auto* rounding = sheets.findChild<QGroupBox*>("rgDozeRoundType");
    ASSERT_NE(rounding, nullptr);
    const QList<QRadioButton*> kinds = rounding->findChildren<QRadioButton*>();
    ASSERT_EQ(kinds.size(), 4);
    kinds[2]->click();  // "в пользу клиента", stored as 3
    EXPECT_TRUE(w.form->close()) << w.LastBox();
    EXPECT_EQ(dbx::SelectInt("select MaxDozeDigits from afscfg", -1), 4);
    EXPECT_EQ(dbx::SelectInt("select RetCheckKind from afscfg", -1), 2);
    EXPECT_EQ(dbx::SelectInt("select DozeRoundType from afscfg", -1), 3);
    EXPECT_EQ(dbx::SelectInt("select count(*) from afscfg where OrganizationName = 'ООО Ромашка' and "
                             "ControlCenterPhone = '+74950000000' and LotteryInProgress = 1", -1),
              1);
}

// On a 1280x1024 screen every page shows whole, no sheet needs its scroll
// bar and no column title is cut; on 1024x768 the window still fits and the
// pages scroll. The regression: the least size was 1111x1087.
TEST(ConfigDemoStationWindow, EveryPageFitsAUsualScreen)
{
    DemoWindow w("demo_window_sizes");
    const QSize least = w.form->minimumSizeHint();
    EXPECT_LE(least.width(), 1024);
    EXPECT_LE(least.height(), 768);
    QTabWidget& pages = *w.form->PageControl();
    auto fits = [](QScrollArea* scroll, const QString& name) {
        const QSize need = scroll->widget()->minimumSizeHint();
        const QSize room = scroll->viewport()->size();
        EXPECT_LE(need.width(), room.width()) << name.toStdString();
        EXPECT_LE(need.height(), room.height()) << name.toStdString();
    };
    for (int i = 0; i < pages.count(); ++i) {
        if (!pages.isTabVisible(i))
            continue;
        pages.setCurrentIndex(i);
        QApplication::processEvents();
        auto* scroll = qobject_cast<QScrollArea*>(pages.widget(i));
        ASSERT_NE(scroll, nullptr) << pages.tabText(i).toStdString();
        fits(scroll, pages.tabText(i));
        for (TConfigGrid* grid : scroll->findChildren<TConfigGrid*>()) {
            QHeaderView* header = grid->horizontalHeader();
            for (int c = 0; c < header->count(); ++c)
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                    << pages.tabText(i).toStdString() << ": "
                    << grid->Model().headerData(c, Qt::Horizontal).toString().toStdString();
        }
    }
    w.form->resize(1024, 768);
    QApplication::processEvents();
    EXPECT_EQ(w.form->size(), QSize(1024, 768));
}

}  // namespace
}  // namespace configurator
