// The device parameter dialog offscreen: a Нирт pump's string shown in its
// three areas, "Гранит 2Н" clicked moving the maximum dose, the line form's
// settings written back, a cancelled edit and a refused save leaving the
// stored string to the caller, and a gauge without a form showing free text
// only.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "configurator/app/ui/add_params_dialog.h"
#include "platform/rtl/exceptions.h"

namespace add_params_dialog_test {

using namespace configurator;

// A context for pump 1, nozzle 1. The type is what the tests vary, and it decides which settings
// the dialog's frame offers.
TPumpContext Pump(int type)
{
    TPumpContext c;
    c.type = type;
    c.pumpNo = 1;
    c.nozzle = 1;
    return c;
}

// Follows one string through the dialog. "nm" goes to the line text, "zz:1" to the free text, and
// the frame starts from its defaults. The result is put together in the same order: line settings,
// the frame's keys, then the free text.
TEST(AddParamsDialog, ANirtPumpsStringInItsThreeAreas)
{
    TAddParamsDialog dialog(TAddParamsLogic::ForPump(Pump(8)));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Доп. параметры");
    // Stands in for the port settings form: it changes the speed and returns true, as if the user
    // had confirmed.
    dialog.editLine = [](serial::TLineParams& p) {
        p.BaudRate = 19200;
        return true;
    };
    // Replaces the modal loop. The lambda acts as the user while Execute is waiting, and its
    // return value is the dialog's result code.
    dialog.runDialog = [&dialog](QDialog&) {
        EXPECT_EQ(dialog.LineText()->text().toStdString(), "9600, 8, N, 1, [nm]");
        EXPECT_EQ(dialog.FreeText()->text().toStdString(), "zz:1");
        EXPECT_FALSE(dialog.TestButton()->isVisibleTo(&dialog)) << "no link test given";
        QCheckBox* psd = dialog.Frame()->Box("psd");
        EXPECT_NE(psd, nullptr);
        EXPECT_EQ(dialog.Frame()->Field("md")->text().toStdString(), "999");
        // One click has two effects checked below: the maximum dose goes from 999 to 999990 and
        // the "dm" field is disabled. Neither "md" nor "dm" turns up in the saved string.
        psd->click();
        EXPECT_EQ(dialog.Frame()->Field("md")->text().toStdString(), "999990");
        EXPECT_FALSE(dialog.Frame()->Field("dm")->isEnabled());
        QLineEdit* mu = dialog.Frame()->Field("mu");
        // Cleared first, because typed keys would otherwise be added to the text already there.
        // keyClicks sends real key events, so the edit also emits textEdited, which setText does
        // not.
        mu->clear();
        QTest::keyClicks(mu, "15");
        // The button is found by its caption among the dialog's children; clicking it calls
        // editLine, and the line text then shows 19200.
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text().toStdString() == "Изменить...")
                b->click();
        EXPECT_EQ(dialog.LineText()->text().toStdString(), "19200, 8, N, 1, [nm]");
        return static_cast<int>(QDialog::Accepted);
    };
    std::string params = "nm;zz:1";
    ASSERT_TRUE(dialog.Execute(params));
    EXPECT_EQ(params, "nm;b:19200;mu:15;psd;zz:1");
}

// The ground panel offscreen: its box enables the five lists and edits,
// which show the items of "gi" and write them back.
TEST(AddParamsDialog, TheNirtGroundPanelShowsAndWritesItsItems)
{
    // Starts from a string without "gi", so the panel is off until its box is clicked; "mu:15"
    // must come through untouched.
    TAddParamsDialog dialog(TAddParamsLogic::ForPump(Pump(8)));
    dialog.runDialog = [&dialog](QDialog&) {
        TParamsFrameWidget* frame = dialog.Frame();
        QCheckBox* box = frame->Box("gi");
        EXPECT_NE(box, nullptr);
        QComboBox* port = frame->Choice("gi.port");
        QComboBox* channel = frame->Choice("gi.ch");
        QComboBox* contact = frame->Choice("gi.ct");
        QComboBox* module = frame->Choice("gi.mt");
        EXPECT_TRUE(port && channel && contact && module);
        // The checks above do not end the test, and ASSERT macros cannot be used in a lambda that
        // returns a value. Leaving with Rejected avoids using a null list, and Execute then fails
        // the test.
        if (!port || !channel || !contact || !module)
            return static_cast<int>(QDialog::Rejected);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(port->isEnabled()) << "a missing item disables the panel";
        // The eight channels run from C4-4 to C4-11, so the list index is four less than the
        // channel's number.
        EXPECT_EQ(channel->count(), 8);
        EXPECT_EQ(channel->itemText(0).toStdString(), "C4-4");
        EXPECT_EQ(channel->itemText(7).toStdString(), "C4-11");
        EXPECT_EQ(port->count(), 255);
        EXPECT_EQ(module->currentText().toStdString(), "Гранит 2Г");
        box->click();
        EXPECT_TRUE(port->isEnabled());
        EXPECT_TRUE(frame->Field("gi.in")->isEnabled());
        // The port list also takes typed text, so a network address can stand where a COM port
        // name would.
        port->setEditText("10.1.1.4");
        // Index 2 is C4-6 and is written as 6, the channel's number and not its index.
        channel->setCurrentIndex(2);
        contact->setCurrentIndex(1);
        EXPECT_EQ(contact->currentText().toStdString(), "Нормально разомкнутый");
        // The fifth module in the list is written as "d2", the last item of "gi".
        module->setCurrentIndex(4);
        return static_cast<int>(QDialog::Accepted);
    };
    std::string params = "mu:15";
    ASSERT_TRUE(dialog.Execute(params));
    EXPECT_EQ(params, "mu:15;gi:10.1.1.4,6,1,0,d2");

    // The same panel read in the other direction, on another pump type: 9 selects C4-9, and the
    // module code "zz", which the list does not know, leaves nothing selected.
    TAddParamsDialog shown(TAddParamsLogic::ForPump(Pump(36)));
    shown.runDialog = [&shown](QDialog&) {
        TParamsFrameWidget* frame = shown.Frame();
        EXPECT_TRUE(frame->Box("gi")->isChecked());
        EXPECT_EQ(frame->Choice("gi.port")->currentText().toStdString(), "COM7");
        EXPECT_EQ(frame->Choice("gi.ch")->currentText().toStdString(), "C4-9");
        EXPECT_EQ(frame->Choice("gi.ct")->currentText().toStdString(), "Нормально замкнутый");
        EXPECT_EQ(frame->Choice("gi.mt")->currentIndex(), -1) << "an unknown module";
        return static_cast<int>(QDialog::Rejected);
    };
    std::string stored = "gi:COM7,9,2,1,zz";
    EXPECT_FALSE(shown.Execute(stored));
}

// Settings that are one of a few named variants are lists: the texts
// shown, the item the string selects, and what picking another writes.
TEST(AddParamsDialog, VariantListsShowTheirItemsAndWriteTheirKeys)
{
    // One case: the stored string must select shownIndex, and picking pickIndex must give the
    // saved string. The defaults differ between lists. "ver" writes "old" or "new" and nothing for
    // version 2. With "vo" alone "vochn" shows index 4, C4-4, so the dedicated port at index 0 has
    // to be written out as "vochn:0".
    struct Row {
        const char* name;
        int type;
        const char* key;
        const char* stored;
        // The complete list in order: a missing, added or moved text fails the comparison.
        std::vector<std::string> items;
        int shownIndex;
        int pickIndex;
        // Other keys of the stored string must survive the pick: "nc:4" stays in front of "pt60",
        // and "rt:90" remains when "prm" goes.
        const char* saved;
    } cases[] = {
        {"Bachmann start from the pump", 7, "pppt", "", {"PRESET=NONE", "PRESET=9999.99л"}, 0, 1, "pppt:1"},
        {"Bachmann back to no preset", 14, "pppt", "pppt:1", {"PRESET=NONE", "PRESET=9999.99л"}, 1, 0, ""},
        {"Nuovo Pignone version 3 from new", 21, "ver", "new", {"Версия 1", "Версия 2", "Версия 3"}, 2, 0, "old"},
        {"Nuovo Pignone version 2 writes none", 21, "ver", "old", {"Версия 1", "Версия 2", "Версия 3"}, 0, 1, ""},
        {"Wayne Dresser LJ86x second start type", 22, "start", "nc:4", {"Вариант 1", "Вариант 2"}, 0, 1,
         "nc:4;pt60"},
        {"Wayne Dresser LJ86x back to the first", 22, "start", "pt60", {"Вариант 1", "Вариант 2"}, 1, 0, ""},
        {"Tokheim version 2 picked", 30, "prm", "", {"Версия 1 (QUANTIUM)", "Версия 2 (PREMIER)"}, 0, 1, "prm"},
        {"Tokheim back to version 1", 30, "prm", "prm;rt:90", {"Версия 1 (QUANTIUM)", "Версия 2 (PREMIER)"}, 1, 0,
         "rt:90"},
        {"Tokheim shift totals picked", 30, "pc", "prm", {"Нет", "MPD RUNNING TOTALS", "MPD SHIFT TOTALS", "SPD"}, 0, 2,
         "prm;pc:2"},
        {"Tokheim totals off", 30, "pc", "pc:3", {"Нет", "MPD RUNNING TOTALS", "MPD SHIFT TOTALS", "SPD"}, 3, 0, ""},
        {"Tenzo valve unit on a shared port's channel", 40, "vochn", "vo",
         {"Выделенный", "C3-1", "C3-2", "C3-3", "C4-4", "C4-5", "C4-6", "C4-7", "C4-8", "C4-9", "C4-10", "C4-11"}, 4, 2,
         "vo;vochn:2"},
        {"Tenzo valve unit on a dedicated port", 40, "vochn", "vo;vochn:7",
         {"Выделенный", "C3-1", "C3-2", "C3-3", "C4-4", "C4-5", "C4-6", "C4-7", "C4-8", "C4-9", "C4-10", "C4-11"}, 7, 0,
         "vo;vochn:0"},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        TAddParamsDialog dialog(TAddParamsLogic::ForPump(Pump(c.type)));
        dialog.runDialog = [&dialog, &c](QDialog&) {
            QComboBox* list = dialog.Frame()->Choice(c.key);
            EXPECT_NE(list, nullptr);
            // A missing list ends the case with Rejected, so the code below does not use a null
            // pointer.
            if (!list)
                return static_cast<int>(QDialog::Rejected);
            std::vector<std::string> items;
            for (int i = 0; i < list->count(); ++i)
                items.push_back(list->itemText(i).toStdString());
            EXPECT_EQ(items, c.items);
            EXPECT_EQ(list->currentIndex(), c.shownIndex);
            // Set after the shown index has been checked, since it replaces the selection that
            // came from the string.
            list->setCurrentIndex(c.pickIndex);
            return static_cast<int>(QDialog::Accepted);
        };
        std::string params = c.stored;
        ASSERT_TRUE(dialog.Execute(params));
        EXPECT_EQ(params, c.saved);
    }
}

// The version list of the Tokheim frame is the PREMIER box in another
// form: picking a version enables and disables the flags that follow it.
TEST(AddParamsDialog, TheTokheimVersionListEnablesThePremierFlags)
{
    TAddParamsDialog dialog(TAddParamsLogic::ForPump(Pump(30)));
    dialog.runDialog = [&dialog](QDialog&) {
        TParamsFrameWidget* frame = dialog.Frame();
        // Box returns null for a key shown as a list, so callers have to ask Choice for it.
        EXPECT_EQ(frame->Box("prm"), nullptr) << "a list, not a box";
        QComboBox* version = frame->Choice("prm");
        EXPECT_NE(version, nullptr);
        if (!version)
            return static_cast<int>(QDialog::Rejected);
        EXPECT_FALSE(frame->Box("spd")->isEnabled());
        version->setCurrentIndex(1);
        EXPECT_TRUE(frame->Box("spd")->isEnabled());
        // The flag is ticked under version 2, then the version goes to 1 and back. The tick
        // outlives the time the box is disabled, so the result is "prm;spd".
        frame->Box("spd")->setChecked(true);
        version->setCurrentIndex(0);
        EXPECT_FALSE(frame->Box("spd")->isEnabled());
        version->setCurrentIndex(1);
        return static_cast<int>(QDialog::Accepted);
    };
    std::string params;
    ASSERT_TRUE(dialog.Execute(params));
    EXPECT_EQ(params, "prm;spd");
}

// The drivers' frames say what their settings do in the drivers' own words:
// the caption of each control (a box's text, a field's label) and, where the
// caption alone says too little, its tool tip.
TEST(AddParamsDialog, DriverFramesShowTheirCaptionsAndHints)
{
    // For a check box the caption is its own text; for an edit it is the text of some label in the
    // frame. The tool tip is compared for both.
    struct Row {
        int type;
        const char* key;
        const char* caption;
        const char* tip;
    } cases[] = {
        {19, "snn", "Пистолет-сателлит:", "Пистолет-сателлит:"},
        {55, "meks", "Meksan", "Установить для ТРК \"Meksan\""},
        {55, "csv", "Доза запуска с ТРК, л:", "Доза запуска с ТРК, л:"},
        {19, "csc", "Сумма запуска с ТРК, руб:", "Сумма запуска с ТРК, руб:"},
        {19, "ict", "Завершать транзакцию не дожидаясь, когда пистолет будет повешен",
         "Завершать транзакцию не дожидаясь, когда пистолет будет повешен"},
        {39, "gnk_l", "ГНК (КУП-20 с отсчетом в л.)", "ГНК (КУП-20 с отсчетом в л.)"},
        {39, "gnk_kg", "ГНК (КУП-20 с отсчестом в кг.)", "ГНК (КУП-20 с отсчестом в кг.)"},
        {46, "new", "Версия 2.0", "Активизирует усовершенствованную версию драйвера."},
        {46, "rt", "Таймаут ожидания ответа, мс", "Таймаут ожидания ответа, мс"},
        {41, "mnstd", "Минимальная доза запуска, мл:", "Минимальная доза запуска, мл:"},
        {35, "fm", "Код основного режима заправки:", "Код основного режима заправки:"},
        {30, "bt", "Межбайтовый таймаут, мс:", "Межбайтовый таймаут, мс:"},
        {30, "sfo", "Порог замедления, мл:", "Порог замедления, мл:"},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.key);
        TAddParamsDialog dialog(TAddParamsLogic::ForPump(Pump(c.type)));
        dialog.runDialog = [&dialog, &c](QDialog&) {
            TParamsFrameWidget* frame = dialog.Frame();
            // The kind of control is found by asking for a box first and a field second, so the
            // table need not say which one a key has.
            if (QCheckBox* box = frame->Box(c.key)) {
                EXPECT_EQ(box->text().toStdString(), c.caption);
                EXPECT_EQ(box->toolTip().toStdString(), c.tip);
            } else if (QLineEdit* field = frame->Field(c.key)) {
                EXPECT_EQ(field->toolTip().toStdString(), c.tip);
                // An edit has no caption of its own, so the texts of all labels in the frame are
                // gathered and the caption has to be among them.
                std::vector<std::string> labels;
                for (QLabel* label : frame->findChildren<QLabel*>())
                    labels.push_back(label->text().toStdString());
                EXPECT_NE(std::find(labels.begin(), labels.end(), c.caption), labels.end());
            } else {
                // Without this branch a key that has neither control would pass unnoticed.
                ADD_FAILURE() << "no control for the key";
            }
            // The case just looks at the controls, so it cancels and Execute returns false.
            return static_cast<int>(QDialog::Rejected);
        };
        std::string params;
        EXPECT_FALSE(dialog.Execute(params));
    }
}

// The two ways of not saving leave the string in different states. A cancel returns false with the
// string cut down to its free text, so the caller must keep its own copy of the stored value. A
// refused save throws and leaves the string as it was.
TEST(AddParamsDialog, CancelAndARefusedSaveLeaveTheStringToTheCaller)
{
    TAddParamsDialog cancelled(TAddParamsLogic::ForPump(Pump(2)));
    cancelled.runDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    // "old" is a key of this pump type's frame and is taken out on the way in; "zz:1" is not, and
    // stays as free text.
    std::string params = "old;zz:1";
    EXPECT_FALSE(cancelled.Execute(params));
    EXPECT_EQ(params, "zz:1") << "only the free text comes back";

    TAddParamsDialog refused(TAddParamsLogic::ForPump(Pump(2)));
    refused.runDialog = [&refused](QDialog&) {
        // The bad amount is put both in the edit and in the logic's frame, so the save meets it in
        // either place.
        refused.Frame()->Field("csc")->setText("x");
        refused.Logic().Frame()->SetValue("csc", "x");
        // The dialog itself accepts; the refusal comes from the save that follows, as an exception
        // out of Execute.
        return static_cast<int>(QDialog::Accepted);
    };
    std::string stored = "css;csc:5";
    EXPECT_THROW(refused.Execute(stored), rtl::Exception);
    EXPECT_EQ(stored, "css;csc:5");
}

TEST(AddParamsDialog, AGaugeWithoutAFormAndTheLineForm)
{
    // This gauge type has no frame, so "ch:2" counts as free text and comes back unchanged. The
    // line text shows the type's default speed, 19200, which is not written to the string.
    TAddParamsDialog gauge(TAddParamsLogic::ForGauge(5));
    EXPECT_EQ(gauge.windowTitle().toStdString(), "Параметры уровнемера");
    gauge.runDialog = [&gauge](QDialog&) {
        EXPECT_EQ(gauge.LineText()->text().toStdString(), "19200, 8, N, 1");
        EXPECT_EQ(gauge.Frame(), nullptr);
        return static_cast<int>(QDialog::Accepted);
    };
    std::string params = "ch:2";
    ASSERT_TRUE(gauge.Execute(params));
    EXPECT_EQ(params, "ch:2");

    // The form gets default parameters, 9600 among them. The unreadable speed does not stop the
    // other fields from being taken: Mirror still changes to false.
    serial::TLineParams p;
    TComParamsForm form(p);
    EXPECT_EQ(form.windowTitle().toStdString(), "Параметр СОМ-порта");
    EXPECT_NE(form.BaudRate()->findText("5907"), -1);
    form.BaudRate()->setCurrentText("скоро");
    form.Mirror()->setChecked(false);
    EXPECT_EQ(form.Params().BaudRate, 9600) << "an unreadable speed keeps the old one";
    EXPECT_FALSE(form.Params().Mirror);
}

}  // namespace add_params_dialog_test

#include <QTableWidget>

#include "configurator/app/ui/price_display_editor.h"

namespace add_params_dialog_test {

// The grid has one row per product. In the string "n2:1" joins the number 2 from the first column
// to product 1, and "*2" marks number 2. Giving the second row number 5 and a tick therefore adds
// "n5:2;*5".
TEST(PriceDispParamsEditor, GroupsAndMarksEditedAndSaved)
{
    TPriceDispParamsEditor editor({{1, "АИ-92"}, {2, "ДТ"}});
    EXPECT_EQ(editor.windowTitle().toStdString(), "Параметры дисплея цен");
    editor.LoadParams("ТКЦ4;n2:1;*2");
    EXPECT_EQ(editor.DisplayTypeCombo()->currentText().toStdString(), "ТКЦ4");
    EXPECT_FALSE(editor.Grid()->isColumnHidden(3));
    ASSERT_EQ(editor.Grid()->rowCount(), 2);
    EXPECT_EQ(editor.Grid()->item(0, 0)->text().toStdString(), "2");
    editor.Grid()->item(1, 0)->setText("5");
    editor.Grid()->item(1, 3)->setCheckState(Qt::Checked);
    editor.NoDateTimeCheck()->setChecked(true);
    EXPECT_EQ(editor.SaveParams(), "ТКЦ4;ndt;n2:1;*2;n5:2;*5");
    // The first display type hides the mark column, and saving then leaves out the marks as well
    // as the type's name; the numbers and "ndt" stay.
    editor.DisplayTypeCombo()->setCurrentIndex(0);
    EXPECT_TRUE(editor.Grid()->isColumnHidden(3));
    EXPECT_EQ(editor.SaveParams(), "ndt;n2:1;n5:2");
}

}  // namespace add_params_dialog_test

#include "configurator/app/ui/proto_frame.h"

namespace add_params_dialog_test {

// Records the calls the dialog makes to its frame, and can refuse OK on demand.
class CountingFrame : public configurator::TProtoFrame {
public:
    void DialogAttach() override { ++attached; }
    void DialogShow() override { ++shown; }
    void DialogOk() override
    {
        // Throws before the counter is raised, so oks counts accepted confirmations and not
        // clicks.
        if (refuse)
            throw rtl::Exception("Неверное значение");
        ++oks;
    }
    void DialogCancel() override { ++cancels; }
    // Keeps the flags in order, so a test sees how often the dialog closed and with which outcome.
    void DialogClose(bool accepted) override { closes.push_back(accepted); }
    int attached = 0, shown = 0, oks = 0, cancels = 0;
    bool refuse = false;
    std::vector<bool> closes;
};

// Runs one frame through two dialogs in turn. The counters are not reset between them, so the
// second group of checks includes the first run: closes goes from {true} to {true, false}.
TEST(FrameOkCancelDialog, OkRefusedThenAcceptedAndACloseBox)
{
    CountingFrame frame;
    std::vector<std::string> errors;
    const bool ok = frame.ExecuteDialog("Расписание", [&](QDialog& d) {
        auto& dialog = dynamic_cast<configurator::TFrameOkCancelDialog&>(d);
        // Collects the message instead of opening a box, which would wait for a user.
        dialog.showError = [&errors](const std::string& text) { errors.push_back(text); };
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Расписание");
        dialog.show();
        // The first click makes DialogOk throw: the text lands in errors and the dialog stays
        // open. The second click is accepted and closes it.
        frame.refuse = true;
        dialog.OkButton()->click();
        EXPECT_TRUE(dialog.isVisible()) << "a refusing frame keeps the dialog open";
        frame.refuse = false;
        dialog.OkButton()->click();
        return dialog.result();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(errors, std::vector<std::string>{"Неверное значение"});
    EXPECT_EQ(frame.attached, 1);
    EXPECT_EQ(frame.shown, 1);
    EXPECT_EQ(frame.oks, 1);
    EXPECT_EQ(frame.cancels, 0);
    EXPECT_EQ(frame.closes, std::vector<bool>{true});
    // The frame is a local variable of the test. A parent left over would try to delete it
    // together with the dialog, so the frame has to be detached each time.
    EXPECT_EQ(frame.parentWidget(), nullptr) << "the frame survives its host";

    const bool closed = frame.ExecuteDialog("Расписание", [&](QDialog& d) {
        d.show();
        d.close();  // the window's close box
        return d.result();
    });
    EXPECT_FALSE(closed);
    // The close box counts as a cancel: DialogCancel is called once, and DialogClose then gets
    // false.
    EXPECT_EQ(frame.cancels, 1);
    EXPECT_EQ(frame.closes, (std::vector<bool>{true, false}));
    EXPECT_EQ(frame.parentWidget(), nullptr);
}

}  // namespace add_params_dialog_test

#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/pump_test_dialog.h"
#include "platform/os/tests/test_folder.h"
#include "devices/pumps/pump_driver_table.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/ui/qt_dispatcher.h"

namespace add_params_dialog_test {

TEST(PumpTestDialog, TheDemoPumpStartedReadAndStopped)
{
    // The dispatcher and the driver registry are shared by the whole process. The test installs
    // its own and at the end clears the registry and puts the previous dispatcher back.
    ui::QtDispatcher qt;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&qt);
    // Emptied before registering, so that drivers left by other tests do not mix with the
    // configurator's set.
    pumps::ClearPumpDriverRegistry();
    pumps::RegisterPumpDrivers(pumps::kDriverInConfigurator);
    TPumpContext c = Pump(0);
    c.port = "COM1";
    {
        // The inner block destroys the dialog before the registry is cleared and the dispatcher
        // replaced, both of which it may still need while closing.
        configurator::TPumpTestDialog dialog(c, "");
        std::vector<std::string> infos, errors;
        // Messages are collected instead of shown; a real box would halt the test.
        dialog.showInfo = [&infos](const std::string& t, const std::string&) { infos.push_back(t); };
        dialog.showError = [&errors](const std::string& t, const std::string&) { errors.push_back(t); };
        dialog.show();
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Тест соединения с ТРК");
        // The counter can be read only while the test runs: the button is disabled here and
        // enabled once the state is Running.
        EXPECT_FALSE(dialog.ReadCounterButton()->isEnabled());
        dialog.StartStopButton()->click();
        EXPECT_FALSE(dialog.StartStopButton()->isEnabled()) << "starting";
        rtl::UiDispatcher& ui = rtl::CurrentUiDispatcher();
        // The start finishes later, not within the click, so the test waits through the dispatcher
        // until the state changes, with a limit on the wait.
        ASSERT_TRUE(ui.WaitUntil([&] { return dialog.Test().State() == TPumpLinkTest::TState::Running; }, 10000));
        EXPECT_EQ(dialog.StartStopButton()->text().toStdString(), "Стоп");
        EXPECT_TRUE(dialog.ReadCounterButton()->isEnabled());
        dialog.ReadCounterButton()->click();
        // The answer is there as soon as the click returns, so no second wait is needed.
        EXPECT_EQ(infos.size(), 1u);
        EXPECT_TRUE(errors.empty());
        static_cast<QDialog&>(dialog).reject();  // closing stops the test first
        // Checked straight after reject with no wait: the stop is complete by the time the dialog
        // has closed.
        EXPECT_EQ(dialog.Test().State(), TPumpLinkTest::TState::Idle);
    }
    pumps::ClearPumpDriverRegistry();
    rtl::SetUiDispatcher(previous);
}

// Saving the log: a new file is written at once; an existing one only
// after the window's own question, which "Нет" answers by keeping it.
TEST(PumpTestDialog, SavingTheLogAsksBeforeOverwriting)
{
    // A fresh folder, so the "new file" case really starts without a file.
    const std::string dir = os::testing::FreshTestFolder("pump_test_log") + "/";
    // Each case has its own file name. The expected question follows from answer: 0 means that
    // none may appear.
    const struct {
        const char* name;
        bool exists;
        int answer;  // 1 "Да", 2 "Нет"; 0: no question expected
        bool written;
    } cases[] = {
        {"new file", false, 0, true},
        {"existing file kept", true, 2, false},
        {"existing file overwritten", true, 1, true},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so the answers and recorded boxes of one case do not reach the
        // next.
        configurator::testing::ScriptedDialogs dialogs;
        const std::string file = dir + c.name + ".log";
        if (c.exists)
            os::testing::WriteFileBytes(file, "old log");
        configurator::TPumpTestDialog dialog(Pump(0), "");
        std::vector<std::string> infos;
        dialog.showInfo = [&infos](const std::string& t, const std::string&) { infos.push_back(t); };
        // No case expects an error, so one reported here fails the test with its text.
        dialog.showError = [](const std::string& t, const std::string&) { ADD_FAILURE() << t; };
        dialog.chooseLogFile = [&file] { return file; };
        // The answer is queued before the click, because the question is asked and answered while
        // the click is being handled.
        if (c.answer)
            dialogs.answers.push_back(c.answer);
        dialog.SaveLogButton()->click();
        const std::string question = "Перезаписать файл " + file + "?";
        EXPECT_EQ(dialogs.Shown(question), c.answer != 0) << c.name;
        if (c.answer) {
            ASSERT_FALSE(dialogs.boxes.empty()) << c.name;
            EXPECT_EQ(dialogs.boxes.front().caption, "Подтвердите") << c.name;
        }
        // "old log" serves as the mark: an existing file still holding exactly these bytes was not
        // written.
        EXPECT_EQ(os::testing::ReadFileBytes(file) != "old log", c.written) << c.name;
        // The success message must appear when the file was written and must be absent after
        // "Нет".
        EXPECT_EQ(infos, c.written ? std::vector<std::string>{"Лог успешно записан в файл " + file}
                                   : std::vector<std::string>{})
            << c.name;
    }
}

}  // namespace add_params_dialog_test
