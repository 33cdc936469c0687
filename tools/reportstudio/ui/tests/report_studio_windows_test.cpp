// The windows offscreen: the list window's wiring, the name prompt, the
// designer's editor, tree, property table, faults and preview (rendered
// once to PNG), and the program's run with and without a template file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "tools/reportstudio/station_preview.h"
#include "tools/reportstudio/template_designer_logic.h"
#include "tools/reportstudio/template_list_logic.h"
#include "tools/reportstudio/tests/studio_test_support.h"
#include "tools/reportstudio/ui/name_input_dialog.h"
#include "tools/reportstudio/ui/report_designer_form.h"
#include "tools/reportstudio/ui/report_studio.h"
#include "tools/reportstudio/ui/template_designer_form.h"

namespace tools::reportstudio {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScriptedBoxes;
using testing::WriteFile;

const char* const kTemplate = R"(<nr-report version="1" name="shift">
<page width="2100" height="2970"/>
<band kind="title" height="60">
  <text left="0" top="0" width="1900" height="50" size="14" bold="1" text="[ShiftHeading]"/>
</band>
<data source="frdsTankStatSrtByProduct" height="50">
  <text left="0" top="0" width="1000" height="50" frame="ltrb" text="[ProductName]"/>
</data>
</nr-report>
)";

// Drives the real list logic and window on a folder with two templates; only the designer port and
// the message boxes are replaced.
TEST(ReportStudioWindows, ListWindowFollowsTheLogicAndItsButtonsAct)
{
    // File names are appended to the folder directly, so it must end with a slash.
    const std::string folder = os::testing::FreshTestFolder("studio_list_window") + "/";
    WriteFile(folder + "a.frf", kTemplate);
    WriteFile(folder + "b.frf", kTemplate);
    ScriptedBoxes boxes;
    std::vector<std::string> designed;
    TTemplateListPorts ports;
    // Stands in for the designer: it records the file asked for and answers false, as a designer
    // closed without accepting does.
    ports.openDesigner = [&designed](const std::string& file, bool) {
        designed.push_back(file);
        return false;
    };
    TTemplateListLogic logic(folder, ports);
    TReportDesignerForm form(logic);
    logic.Refill();
    form.show();
    EXPECT_EQ(form.windowTitle(), "Дизайнер отчетов");
    ASSERT_EQ(form.List()->count(), 2);
    // The list shows the name without its extension.
    EXPECT_EQ(form.List()->item(1)->text(), "b");
    EXPECT_EQ(form.EditButton()->text(), "Изменить отчет");
    // The button is enabled before the test has chosen a row.
    EXPECT_TRUE(form.EditButton()->isEnabled());
    form.List()->setCurrentRow(1);
    EXPECT_EQ(logic.SelectedName(), "b");
    QTest::mouseClick(form.EditButton(), Qt::LeftButton);
    EXPECT_EQ(designed, (std::vector<std::string>{folder + "b.frf"}));
    // The scripted answer to the question that deleting asks; it must be set before the click, as
    // the box is answered inside it.
    boxes.answer = 1;
    QTest::mouseClick(form.DeleteButton(), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(folder + "b.frf"));
    ASSERT_EQ(form.List()->count(), 1);
    // Removed behind the logic's back, so the window learns of it only through Refill. With an
    // empty list only the button for a new template stays enabled.
    fs::remove(folder + "a.frf");
    logic.Refill();
    EXPECT_EQ(form.List()->count(), 0);
    EXPECT_FALSE(form.EditButton()->isEnabled());
    EXPECT_FALSE(form.CopyButton()->isEnabled());
    EXPECT_FALSE(form.DeleteButton()->isEnabled());
    EXPECT_TRUE(form.NewButton()->isEnabled());
}

TEST(ReportStudioWindows, NamePromptHoldsTheDefaultSelected)
{
    TNameInputDialog dialog("Новый отчет", "Введите наименование отчета", "НовыйОтчет");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Новый отчет");
    EXPECT_EQ(dialog.Edit()->text(), "НовыйОтчет");
    EXPECT_EQ(dialog.Edit()->selectedText(), "НовыйОтчет");
    EXPECT_EQ(dialog.Edit()->maxLength(), 255);
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_EQ(dialog.OkButton()->text(), "OK");
    EXPECT_EQ(dialog.CancelButton()->text(), "Отмена");
    // insert() deletes the selection before it adds its text, as typing does. Were the default not
    // selected, the value would hold both names.
    dialog.Edit()->insert("Итоги");
    EXPECT_EQ(dialog.Value(), "Итоги") << "typing replaces the selected default";
}

// Follows one template through the whole designer: loaded, rendered, broken, repaired, changed
// through the property table and saved with OK. The steps build on each other, so their order
// matters.
TEST(ReportStudioWindows, DesignerShowsFaultsTreePropertiesAndThePreview)
{
    // Fixes the local time zone, so that times worked out from the station's data do not depend on
    // the machine.
    setenv("TZ", "UTC0", 1);
    const std::string dir = os::testing::FreshTestFolder("studio_designer_window");
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(dir + "/station");
    {
        // The inner block closes this connection before the preview opens the same database.
        db::TSqliteDeskConnection writer(station.DbPath);
        writer.Exec("UPDATE Relay SET RelayOrder = 7, InProgress = 0");
    }
    const std::string file = dir + "/shift.frf";
    WriteFile(file, kTemplate);
    TStationPreview preview(station.DbPath);
    TTemplateDesignerLogic logic(file, preview.Runner());
    logic.LoadFile();
    TTemplateDesignerForm form(logic, false);
    form.show();
    EXPECT_FALSE(form.StartingPoint()->isVisible()) << "only a new template chooses its start";
    EXPECT_EQ(form.Editor()->toPlainText().toStdString(), kTemplate);
    EXPECT_EQ(form.Faults()->count(), 0);
    EXPECT_GT(form.Tree()->topLevelItemCount(), 0);

    // The preview, rendered once to PNG.
    const QImage image = form.PreviewImage(96);
    ASSERT_FALSE(image.isNull());
    const QString png = QString::fromStdString(dir + "/preview.png");
    ASSERT_TRUE(image.save(png, "PNG"));
    QImage back(png);
    ASSERT_FALSE(back.isNull());
    // Every second pixel of every second row is looked at, a quarter of the image. More than 50
    // dark samples show that something was drawn, where a blank white page would give 0.
    int dark = 0;
    for (int y = 0; y < back.height(); y += 2)
        for (int x = 0; x < back.width(); x += 2)
            if (qGray(back.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 50) << "texts and frames are painted";

    // A text that breaks: the fault with its line in the list.
    std::string broken = kTemplate;
    broken.replace(broken.find("</band>"), 7, "");
    form.Editor()->setPlainText(QString::fromStdString(broken));
    // Called directly, so the test need not wait for the typing pause.
    form.ApplyText();
    ASSERT_EQ(form.Faults()->count(), 1);
    EXPECT_TRUE(form.Faults()->item(0)->text().startsWith("строка 9, позиция 12: ошибка разбора XML: найден закрывающий тег </nr-report>")) << form.Faults()->item(0)->text().toStdString();
    // The tree no longer matches the text, so the table is locked.
    EXPECT_FALSE(form.Properties()->isEnabled());
    {
        // The message wraps inside the pane: no part of it lies beyond its width.
        QApplication::processEvents();
        QListWidget* faults = form.Faults();
        const QRect item = faults->visualItemRect(faults->item(0));
        const int oneLine = faults->fontMetrics().height();
        EXPECT_LE(item.right(), faults->viewport()->width()) << "within the pane";
        // Guards the check that follows: a message that fitted on one line would prove nothing
        // about wrapping.
        EXPECT_GT(faults->fontMetrics().horizontalAdvance(faults->item(0)->text()), faults->viewport()->width())
            << "the message is longer than the pane";
        EXPECT_GE(item.height(), 2 * oneLine) << "so it takes more than one line";
    }
    // The valid text must be back before the tree is used, since items of an outdated tree are
    // disabled.
    form.Editor()->setPlainText(kTemplate);
    form.ApplyText();
    EXPECT_EQ(form.Faults()->count(), 0);

    // The tree selects an element; its table writes back into the text.
    QTreeWidgetItem* root = form.Tree()->topLevelItem(0);
    QTreeWidgetItem* band = root->child(1);
    ASSERT_NE(band, nullptr);
    // Sends the same signal as a click in the tree, which selects the element in the logic. The
    // item pointers taken above are not used after this, as a refresh rebuilds the tree.
    form.Tree()->setCurrentItem(band);
    // One row is the blank one for a new attribute, so more than one means that at least one
    // property is listed.
    ASSERT_GT(form.Properties()->rowCount(), 1);
    int heightRow = -1;
    // The row is looked up by name, so the test does not rely on the order of the attributes.
    for (int r = 0; r < form.Properties()->rowCount(); ++r)
        if (form.Properties()->item(r, 0) && form.Properties()->item(r, 0)->text() == "height") heightRow = r;
    ASSERT_GE(heightRow, 0);
    // Raises cellChanged as a finished edit does. PropertyEdited only queues the change, so the
    // events must be processed before the editor's text shows it.
    form.Properties()->item(heightRow, 1)->setText("80");
    QApplication::processEvents();
    EXPECT_NE(form.Editor()->toPlainText().toStdString().find("height=\"80\""), std::string::npos)
        << form.Editor()->toPlainText().toStdString();

    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Compared with the logic's text and not with kTemplate, because the height was changed on the
    // way.
    EXPECT_EQ(ReadFile(file), logic.Text()) << "OK saves";
}

// Runs the three answers to the closing question, checking for each whether the window stays open
// and whether the file was written.
TEST(ReportStudioWindows, ClosingWithChangesAsksFirst)
{
    const std::string dir = os::testing::FreshTestFolder("studio_designer_close");
    const std::string file = dir + "/t.frf";
    struct Case {
        const char* name;
        int answer;  // 1 "Да", 2 "Нет", 0 "Отмена"
        bool open;
        bool saved;
    } cases[] = {{"Отмена stays", 0, true, false}, {"Нет closes unsaved", 2, false, false}, {"Да saves", 1, false, true}};
    for (const Case& c : cases) {
        // Written anew for each case, so that no case starts from a file an earlier one saved.
        WriteFile(file, kTemplate);
        ScriptedBoxes boxes;
        boxes.answer = c.answer;
        // An empty path gives a preview without a station database; closing does not need one.
        TStationPreview preview{std::string()};
        TTemplateDesignerLogic logic(file, preview.Runner());
        logic.LoadFile();
        TTemplateDesignerForm form(logic, false);
        form.show();
        // One added line break is enough to make the text differ from the file.
        form.Editor()->setPlainText(QString::fromStdString(std::string(kTemplate) + "\n"));
        // Called while the change is still inside the typing pause. The question appears only
        // because reject applies the text before it asks whether anything was modified.
        form.reject();
        // Exactly one box: a failed save would have shown an error as a second one.
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown[0], "Подтвердите|Шаблон изменен. Сохранить изменения?|Да/Нет/Отмена") << c.name;
        EXPECT_EQ(form.isVisible(), c.open) << c.name;
        // Compares the file with the changed text: after "Отмена" it still holds kTemplate, so the
        // comparison is false, as saved is.
        EXPECT_EQ(ReadFile(file) == std::string(kTemplate) + "\n", c.saved) << c.name;
    }
}

// Runs the program twice, with a file that exists and with one that does not; the second opens as
// a new template and so shows the starting point box.
TEST(ReportStudioWindows, ATemplateOnTheCommandLineOpensTheDesignerAndTheProgramEnds)
{
    const std::string dir = os::testing::FreshTestFolder("studio_run");
    const std::string file = dir + "/given.frf";
    WriteFile(file, kTemplate);
    struct Case {
        const char* name;
        std::string file;
        bool startShown;
    } cases[] = {{"an existing template", file, false}, {"a file still to make", dir + "/fresh.frf", true}};
    ScriptedBoxes boxes;
    boxes.answer = 2;  // "Нет": a new template closed without saving
    for (const Case& c : cases) {
        TStudioOptions options;
        options.folder = dir + "/ReportTemplates/";
        // Naming a database keeps the run from searching the machine for one. The test creates no
        // such file.
        options.stationDb = dir + "/none.db3";
        int shown = 0;
        bool listSeen = false;
        // Runs inside the designer's own event loop. Without the reject() at its end exec() would
        // not return and the test would hang.
        options.designerShown = [&](TTemplateDesignerForm& form) {
            ++shown;
            EXPECT_EQ(form.StartingPoint()->isVisible(), c.startShown) << c.name;
            if (!c.startShown) {
                EXPECT_EQ(form.Editor()->toPlainText().toStdString(), kTemplate) << c.name;
            }
            // Looks through the windows themselves as well, so a list window shown without its
            // callback is noticed too.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<TReportDesignerForm*>(w) && w->isVisible()) listSeen = true;
            form.reject();
        };
        options.listShown = [&listSeen](TReportDesignerForm&) { listSeen = true; };
        EXPECT_EQ(RunReportStudio({c.file}, options), 0) << c.name;
        EXPECT_EQ(shown, 1) << c.name;
        EXPECT_FALSE(listSeen) << c.name << ": the list window is never shown";
    }
    EXPECT_FALSE(fs::exists(dir + "/fresh.frf")) << "closed without saving";
}

// With no arguments no template is named, so the run takes the list window's path and returns only
// after the window reports that it was closed.
TEST(ReportStudioWindows, WithoutArgumentsTheListRunsUntilItIsClosed)
{
    const std::string dir = os::testing::FreshTestFolder("studio_run_list");
    fs::create_directories(dir + "/ReportTemplates");
    WriteFile(dir + "/ReportTemplates/Смена.frf", kTemplate);
    TStudioOptions options;
    options.folder = dir + "/ReportTemplates/";
    options.stationDb = dir + "/none.db3";
    // Starts at -1 to tell a callback that never ran from a list that is empty, which would give
    // 0.
    int names = -1;
    options.listShown = [&names](TReportDesignerForm& form) {
        names = form.List()->count();
        // Closing the window emits closed, which ends the event loop in RunReportStudio.
        form.close();
    };
    EXPECT_EQ(RunReportStudio({}, options), 0);
    EXPECT_EQ(names, 1);
}

}  // namespace
}  // namespace tools::reportstudio
