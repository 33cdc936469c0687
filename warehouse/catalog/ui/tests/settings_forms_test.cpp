// The settings room's windows offscreen on a current trade database: each
// window is built, shown and driven through its controls once, and what it
// stores or shows is read back.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <QRadioButton>
#include <QGroupBox>

#include <QDateEdit>
#include <QTimeEdit>

#include <fstream>
#include <optional>

#include "data/shop/shop_store.h"
#include "data/shop/ware_discounts.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/db_val_combo_box.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/catalog/ui/alt_groups_form.h"
#include "warehouse/catalog/ui/config_form.h"
#include "warehouse/catalog/ui/expiry_forms.h"
#include "warehouse/catalog/ui/import_wares_form.h"
#include "warehouse/catalog/ui/ware_discounts_forms.h"
#include "warehouse/catalog/ui/settings_menu_entries.h"
#include "warehouse/shell/config_window_seam.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/ui/config_form_pages.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {
namespace {

// Records what the windows tell and ask. Errors and information go to the lists below; questions
// go to the base fixture's list and get its answer, so a test can check the wording and see the
// reply take effect.
class SettingsFormsTest : public testing::WareCardTest {
public:
    void SetUp() override
    {
        WareCardTest::SetUp();
        errors.clear();
        infos.clear();
        dialogs.Error = [this](const std::string& t) { errors.push_back(t); };
        dialogs.Inform = [this](const std::string& t) { infos.push_back(t); };
        dialogs.Confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
    }
    TDictDialogs dialogs;
    std::vector<std::string> errors, infos;
};

// The scales room's page and dialog, as it would register them.
class TFakeTerminalsPage final : public IConfigFormPage {
public:
    // The label is given to its Qt parent, which deletes it. The counter belongs to the test and
    // has to outlive the page.
    explicit TFakeTerminalsPage(QWidget* parent, int* saves) : widget_(new QLabel("терминалы", parent)), saves_(saves) {}
    QWidget* Widget() override { return widget_; }
    // Counts the calls, so the test can tell that "OK" saves the page exactly once.
    void Save() override { ++*saves_; }

private:
    QWidget* widget_;
    int* saves_;
};

TEST_F(SettingsFormsTest, TheSettingsWindow)
{
    // A closed period and a slice period of 21 days: the first is for the cancel check, the second
    // for the wording that follows the number.
    Exec(*db, "UPDATE TradeConfig SET Close_Period_Slice_Code = 3, SMPeriod = 21");
    TConfigFormContext c;
    c.trade = storage.get();
    c.eventLog = &log;
    c.isAdmin = true;
    // The port is kept as its number less one: 4 is shown as COM5. The first entry of the list,
    // chosen in the second half of the test, is saved as -1.
    c.ini.sbcrPort = 4;
    c.scales = {{1, 1, "", "p", 0, true, ""}};
    std::vector<std::string> scalesDocs;
    // Keeps each scales document handed over and reports success, so their number and contents can
    // be checked at the end.
    c.loadScales = [&](const std::string& xml) {
        scalesDocs.push_back(xml);
        return true;
    };
    TConfigIniValues stored;
    // Catches the ini values on their way out, so they can be checked without a settings file.
    c.applyIni = [&](const TConfigIniValues& v) { stored = v; };
    c.confirm = dialogs.Confirm;
    TConfigFormServices s;
    s.dialogs = dialogs;
    {
        // Without the scales room: a label and a message.
        TConfigForm form(c, s);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.windowTitle(), "Настройки");
        EXPECT_EQ(form.BottomLabel()->text(), "Администраторский режим");
        EXPECT_EQ(form.FlagTree()->topLevelItemCount(), 33);
        // The word agrees with the number as Russian grammar asks: 21 takes the singular "Каждый",
        // 22 in the second half the plural "Каждые".
        EXPECT_EQ(form.SliceWords()->text(), "Каждый");
        EXPECT_EQ(form.ScannerPort()->currentText(), "COM5");
        EXPECT_NE(form.TerminalsTab()->findChild<QLabel*>(), nullptr);
        // The parameters belong to the current row, so a row is made current before the button is
        // pressed.
        form.ScalesGrid()->setCurrentCell(0, 0);
        form.ScalesParamsButton()->click();
        EXPECT_EQ(infos, (std::vector<std::string>{"Настройки весов недоступны"}));
        // The search, then the hidden page with the keys.
        form.FlagSearch()->setText("ЦЕН");
        QTest::keyClick(form.FlagSearch(), Qt::Key_Return);
        ASSERT_NE(form.FlagTree()->currentItem(), nullptr);
        EXPECT_EQ(form.FlagTree()->currentItem()->text(0), "Разрешить изменение розничных цен на товары");
        EXPECT_FALSE(form.InitPageVisible());
        // The initialisation page is kept out of sight until an administrator presses these keys
        // together.
        QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_TRUE(form.InitPageVisible());
        {
            QWidget* init = form.Page("Инициализация");
            ASSERT_NE(init, nullptr);
            const QList<QGroupBox*> groups = init->findChildren<QGroupBox*>();
            ASSERT_EQ(groups.size(), 1);
            EXPECT_EQ(groups[0]->title(), QString::fromUtf8("Инициализация торговой части БД"));
            EXPECT_EQ(groups[0]->findChildren<QCheckBox*>().size(), 2) << "both keeping boxes in the group";
        }
        // Changes only the window for now. The rejection that follows must drop the change, and
        // the stored code 3 is checked after the window is gone.
        form.CancelPeriodButton()->click();
        EXPECT_EQ(form.PeriodLabel()->text(), "Период не закрыт");
        form.reject();
    }
    EXPECT_EQ(Count("SELECT Close_Period_Slice_Code FROM TradeConfig"), 3) << "Отмена keeps the closing";

    // The factory and the editor are set for the whole process. Each setter returns the former
    // one, kept here to be put back after the window is destroyed.
    int pageSaves = 0;
    const auto oldFactory = SetDctTerminalsPageFactory(
        [&pageSaves](QWidget* parent) { return std::make_unique<TFakeTerminalsPage>(parent, &pageSaves); });
    const auto oldEditor = SetScalesParamsEditor(
        [](int type, const std::string& params, QWidget*) -> std::optional<std::string> {
            // Appends the type to the parameters, so both arguments can be followed: scales of
            // type 1 with "p" become "p;тип 1", first in the grid and later in the saved document.
            return params + ";тип " + std::to_string(type);
        });
    {
        // Built from the same context: the rejected window has written nothing, so this one starts
        // from the same stored values.
        TConfigForm form(c, s);
        form.show();
        EXPECT_EQ(qobject_cast<QLabel*>(form.TerminalsTab())->text(), "терминалы");
        form.ScalesGrid()->setCurrentCell(0, 0);
        form.ScalesParamsButton()->click();
        EXPECT_EQ(form.ScalesGrid()->item(0, 3)->text(), "p;тип 1");
        form.ScannerPort()->setCurrentIndex(0);
        form.FlagTree()->topLevelItem(0)->setSelected(true);
        // The first flag's bit is 0x800, that is 2048, the value read back below.
        form.ToggleFlag(0);  // 0x800 on
        form.SlicePeriod()->setValue(22);
        EXPECT_EQ(form.SliceWords()->text(), "Каждые");
        ASSERT_TRUE(form.SaveAndClose()) << ::testing::PrintToString(errors);
    }
    SetDctTerminalsPageFactory(oldFactory);
    SetScalesParamsEditor(oldEditor);
    EXPECT_EQ(pageSaves, 1);
    EXPECT_EQ(stored.sbcrPort, -1);
    EXPECT_EQ(Count("SELECT SMPeriod FROM TradeConfig"), 22);
    // BIN_AND picks out the one bit, so the other flags in the column don't matter to the check.
    EXPECT_EQ(Count("SELECT BIN_AND(flags, 2048) FROM TradeConfig"), 2048);
    // One document from two windows: the cancelled one must not have handed over any.
    ASSERT_EQ(scalesDocs.size(), 1u);
    EXPECT_NE(scalesDocs[0].find("p;тип 1"), std::string::npos);
}

TEST_F(SettingsFormsTest, AnExchangeFolderWithoutAPathStopsOk)
{
    // A second trade object beside the own one, 1, so that there is an exchange partner to give a
    // folder to.
    Exec(*db, "INSERT INTO TradeObjs (Code, Name) VALUES (2, 'Магазин 2')");
    TConfigFormContext c;
    c.trade = storage.get();
    c.isAdmin = true;
    c.ownTradeObject = 1;
    bool iniApplied = false;
    c.applyIni = [&](const TConfigIniValues&) { iniApplied = true; };
    TConfigFormServices s;
    s.dialogs = dialogs;
    TConfigForm form(c, s);
    form.show();
    // The row starts with its object chosen and its path empty, which is the state "OK" has to
    // refuse.
    form.AddExchangeRow(2);
    ASSERT_EQ(form.ExchangeGrid()->rowCount(), 1);
    EXPECT_EQ(qobject_cast<QComboBox*>(form.ExchangeGrid()->cellWidget(0, 0))->currentText(), "Магазин 2");
    // A valid edit on another page, there to show that the refusal comes before anything is
    // written.
    qobject_cast<QLineEdit*>(form.ColumnEditor("OrgName"))->setText("не сохранится");
    EXPECT_FALSE(form.SaveAndClose());
    EXPECT_EQ(errors, (std::vector<std::string>{"Пожалуйста укажите путь для объекта Магазин 2"}));
    // The window turns to the page with the empty path, so the user sees where to correct it.
    EXPECT_EQ(form.Pages()->currentWidget(), form.Page("Каталоги"));
    // Neither of the two targets may be touched by a refused "OK": not the ini values here, nor
    // the trade database in the next check.
    EXPECT_FALSE(iniApplied);
    EXPECT_NE(rtl::VarToStr(Value("SELECT OrgName FROM TradeConfig")), "не сохранится");
    // Once the path is there, the same window goes through, and only then are the ini values
    // applied.
    form.ExchangeGrid()->item(0, 1)->setText("/exchange/2");
    EXPECT_TRUE(form.SaveAndClose());
    EXPECT_TRUE(iniApplied);
}

TEST_F(SettingsFormsTest, TheSettingsWindowsControlsFollowTheirSwitches)
{
    // Both switches start off in the stored row, so the dependent fields have to be disabled from
    // the first showing and not only after a click.
    Exec(*db, "UPDATE TradeConfig SET useNDS = 0, AllowComplimentDocNo = 0");
    TConfigFormContext c;
    c.trade = storage.get();
    c.isAdmin = true;
    TConfigFormServices s;
    s.dialogs = dialogs;
    TConfigForm form(c, s);
    form.show();
    QWidget* rate = form.ColumnEditor("defNDS");
    // The cast gives null for an editor of another kind, so the check below also tests that the
    // column is edited by a check box.
    auto* vat = qobject_cast<QCheckBox*>(form.ColumnEditor("useNDS"));
    ASSERT_NE(rate, nullptr);
    ASSERT_NE(vat, nullptr);
    EXPECT_FALSE(rate->isEnabled());
    vat->setChecked(true);
    EXPECT_TRUE(rate->isEnabled());
    auto* allow = qobject_cast<QCheckBox*>(form.ColumnEditor("AllowComplimentDocNo"));
    auto* name = qobject_cast<QLineEdit*>(form.ColumnEditor("ComplimentDocNoName"));
    ASSERT_NE(allow, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->isEnabled());
    allow->setChecked(true);
    EXPECT_TRUE(name->isEnabled());
    EXPECT_EQ(name->placeholderText(), "<Дополнительный признак>");
}

// The documents page's groups and the two radio choices, the slice tabs:
// each writes its column on "OK", movBpRetail the other of movBpLast.
TEST_F(SettingsFormsTest, TheSettingsGroupsTabsAndRadioChoicesWriteTheirColumns)
{
    // The opposite of what the test leaves behind in each of the five columns, so every value read
    // at the end must come from the window.
    Exec(*db, "UPDATE TradeConfig SET movBpLast = 1, movBpRetail = 0, SMAutoCreateSlice = 1, "
              "SMCreateSliceWhenRelayClose = 1, SMShowWarning = 0");
    TConfigFormContext c;
    c.trade = storage.get();
    c.isAdmin = true;
    TConfigFormServices s;
    s.dialogs = dialogs;
    TConfigForm form(c, s);
    form.show();
    QStringList groups;
    for (const QGroupBox* g : form.findChildren<QGroupBox*>()) groups << g->title();
    // Titles are compared whole, and the two leading spaces of the last one belong to it.
    for (const char* title : {"Прием товара (значения по умолчанию):", "Номера исходящих документов",
                              "Период построения отчетов", "Округление в пределах 10", "Округление в пределах 1",
                              "  Создание срезов"})
        EXPECT_TRUE(groups.contains(QString::fromUtf8(title))) << title;
    auto* average = qobject_cast<QRadioButton*>(form.ColumnEditor("movBpLast"));
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(average->text(), QString::fromUtf8("по средней себестоимости"));
    EXPECT_TRUE(average->isChecked());
    QRadioButton* retail = nullptr;
    // Only one button of the pair is reachable by a column name; the other is found as its
    // neighbour under the same parent.
    for (QRadioButton* r : average->parentWidget()->findChildren<QRadioButton*>())
        if (r != average) retail = r;
    ASSERT_NE(retail, nullptr);
    EXPECT_EQ(retail->text(), QString::fromUtf8("по розничной цене"));
    ASSERT_NE(form.SliceTabs(), nullptr);
    EXPECT_EQ(form.SliceTabs()->tabText(0), QString::fromUtf8("Автоматически"));
    EXPECT_EQ(form.SliceTabs()->tabText(1), QString::fromUtf8("Вручную"));
    // SMAutoCreateSlice is 1 in the row, so the automatic tab comes first to view; the current tab
    // is what is written back to that column.
    EXPECT_EQ(form.SliceTabs()->currentIndex(), 0);
    auto* atClose = qobject_cast<QRadioButton*>(form.ColumnEditor("SMCreateSliceWhenRelayClose"));
    ASSERT_NE(atClose, nullptr);
    EXPECT_TRUE(atClose->isChecked());
    EXPECT_FALSE(form.SlicePeriod()->isEnabled()) << "at the shift's close: no period";
    QRadioButton* periodically = nullptr;
    for (QRadioButton* r : atClose->parentWidget()->findChildren<QRadioButton*>())
        if (r != atClose) periodically = r;
    ASSERT_NE(periodically, nullptr);
    EXPECT_EQ(periodically->text(), QString::fromUtf8("периодически при открытой смене"));
    // Exclusive with the button above: ticking it clears "at the shift's close", and a period
    // makes sense again.
    periodically->setChecked(true);
    EXPECT_TRUE(form.SlicePeriod()->isEnabled());
    // The manual tab: the period follows the warning box.
    form.SliceTabs()->setCurrentIndex(1);
    // The period was enabled a moment ago on the automatic tab; here it depends on SMShowWarning,
    // which is still 0.
    EXPECT_FALSE(form.SlicePeriod()->isEnabled());
    qobject_cast<QCheckBox*>(form.ColumnEditor("SMShowWarning"))->setChecked(true);
    EXPECT_TRUE(form.SlicePeriod()->isEnabled());
    // Ticking one radio button clears the other, so both columns have to change: movBpLast from 1
    // to 0 and movBpRetail from 0 to 1.
    retail->setChecked(true);
    ASSERT_TRUE(form.SaveAndClose()) << ::testing::PrintToString(errors);
    EXPECT_EQ(Count("SELECT movBpLast FROM TradeConfig"), 0);
    EXPECT_EQ(Count("SELECT movBpRetail FROM TradeConfig"), 1);
    EXPECT_EQ(Count("SELECT SMAutoCreateSlice FROM TradeConfig"), 0);
    EXPECT_EQ(Count("SELECT SMCreateSliceWhenRelayClose FROM TradeConfig"), 0);
    EXPECT_EQ(Count("SELECT SMShowWarning FROM TradeConfig"), 1);
}

// The documents page's auto-save and number-mark groups and the slice
// page's two times: each shows its column, follows its switch and writes
// its column on "OK"; a time left alone goes back with its seconds.
TEST_F(SettingsFormsTest, TheAutoSaveTheNumberMarkAndTheSliceTimesWriteTheirColumns)
{
    // The manual tab with its warning on, so that the period is enabled while the two times wait
    // for SMTimeBased. The times carry a second each, which the window does not show.
    Exec(*db, "UPDATE TradeConfig SET Autosave_Time = 5, AllowComplimentDocNo = 0, ComplimentDocNoPrefix = 1, "
              "ComplimentDocNoStr = 'К-', SMAutoCreateSlice = 0, SMShowWarning = 1, SMTimeBased = 0, "
              "SMStartTime = '21:01:01', SMEndTime = '22:01:01'");
    TConfigFormContext c;
    c.trade = storage.get();
    c.isAdmin = true;
    TConfigFormServices s;
    s.dialogs = dialogs;
    TConfigForm form(c, s);
    form.show();
    // Finds a group by its exact title; null if there is none, which the callers check.
    const auto groupOf = [&form](const char* title) -> QGroupBox* {
        for (QGroupBox* g : form.findChildren<QGroupBox*>())
            if (g->title() == QString::fromUtf8(title)) return g;
        return nullptr;
    };
    QGroupBox* autosave = groupOf("Автосохранение документов");
    ASSERT_NE(autosave, nullptr);
    // The group sits directly on the documents page, not inside another group.
    EXPECT_EQ(autosave->parentWidget(), form.Page("Документы"));
    auto* minutes = qobject_cast<QSpinBox*>(form.ColumnEditor("Autosave_Time"));
    ASSERT_NE(minutes, nullptr);
    EXPECT_TRUE(autosave->isAncestorOf(minutes));
    EXPECT_EQ(minutes->value(), 5);
    EXPECT_EQ(minutes->maximum(), 20);
    QStringList autosaveLabels;
    for (const QLabel* l : autosave->findChildren<QLabel*>()) autosaveLabels << l->text();
    EXPECT_TRUE(autosaveLabels.contains("Каждые:")) << autosaveLabels.join(" ").toStdString();
    EXPECT_TRUE(autosaveLabels.contains("мин.")) << autosaveLabels.join(" ").toStdString();

    QGroupBox* mark = groupOf("Дополнительный признак к номеру документа");
    ASSERT_NE(mark, nullptr);
    auto* allow = qobject_cast<QCheckBox*>(form.ColumnEditor("AllowComplimentDocNo"));
    auto* name = qobject_cast<QLineEdit*>(form.ColumnEditor("ComplimentDocNoName"));
    auto* prefix = qobject_cast<QRadioButton*>(form.ColumnEditor("ComplimentDocNoPrefix"));
    auto* value = qobject_cast<QLineEdit*>(form.ColumnEditor("ComplimentDocNoStr"));
    ASSERT_TRUE(allow && name && prefix && value);
    // The suffix button stands for value 0 of the prefix column and has no column name of its own,
    // so it is looked up as the other button of the pair.
    QRadioButton* suffix = nullptr;
    for (QRadioButton* r : prefix->parentWidget()->findChildren<QRadioButton*>())
        if (r != prefix) suffix = r;
    ASSERT_NE(suffix, nullptr);
    // All the parts have to lie within the group, the pair of radio buttons included, so that none
    // of them ends up elsewhere on the page.
    for (QWidget* w : std::initializer_list<QWidget*>{allow, name, prefix, suffix, value})
        EXPECT_TRUE(mark->isAncestorOf(w));
    EXPECT_EQ(prefix->text(), "Префикс");
    EXPECT_EQ(suffix->text(), "Суффикс");
    EXPECT_TRUE(prefix->isChecked());
    EXPECT_EQ(value->text(), "К-");
    for (QWidget* w : std::initializer_list<QWidget*>{name, prefix, suffix, value})
        EXPECT_FALSE(w->isEnabled()) << "only while \"Разрешить\" is ticked";
    allow->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{name, prefix, suffix, value}) EXPECT_TRUE(w->isEnabled());

    auto* start = qobject_cast<QTimeEdit*>(form.ColumnEditor("SMStartTime"));
    auto* end = qobject_cast<QTimeEdit*>(form.ColumnEditor("SMEndTime"));
    ASSERT_TRUE(start && end);
    // The stored 21:01:01 is shown to the minute; the hidden second matters when the time is
    // saved.
    EXPECT_EQ(start->text(), "21:01");
    EXPECT_EQ(end->text(), "22:01");
    EXPECT_TRUE(form.Page("Срезы")->isAncestorOf(start));
    QLabel* from = nullptr;
    QLabel* to = nullptr;
    // The two labels have no accessor, so they are known by their texts. They are checked because
    // they have to go grey together with the times.
    for (QLabel* l : start->parentWidget()->findChildren<QLabel*>()) {
        if (l->text() == "с") from = l;
        if (l->text() == "до") to = l;
    }
    ASSERT_TRUE(from && to);
    EXPECT_TRUE(form.SlicePeriod()->isEnabled()) << "the manual tab with the warning";
    for (QWidget* w : std::initializer_list<QWidget*>{start, end, from, to})
        EXPECT_FALSE(w->isEnabled()) << "only in the given time";
    // With the switch on, the times and their labels are enabled together.
    qobject_cast<QCheckBox*>(form.ColumnEditor("SMTimeBased"))->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{start, end, from, to}) EXPECT_TRUE(w->isEnabled());

    minutes->setValue(7);
    suffix->setChecked(true);
    value->setText("/Б");
    // Stepped as the user does: 21:01 (and the stored second) to 20:30.
    start->setTime(start->time().addSecs(-31 * 60));
    ASSERT_TRUE(form.SaveAndClose()) << ::testing::PrintToString(errors);
    EXPECT_EQ(Count("SELECT Autosave_Time FROM TradeConfig"), 7);
    EXPECT_EQ(Count("SELECT AllowComplimentDocNo FROM TradeConfig"), 1);
    EXPECT_EQ(Count("SELECT ComplimentDocNoPrefix FROM TradeConfig"), 0);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT ComplimentDocNoStr FROM TradeConfig")), "/Б");
    EXPECT_EQ(Count("SELECT SMTimeBased FROM TradeConfig"), 1);
    // Gives a time column as seconds since midnight, so the seconds can be compared too. The cast
    // is there because EXTRACT(SECOND ...) carries a fraction.
    const auto seconds = [this](const char* column) {
        const std::string c = column;
        return Count("SELECT CAST(EXTRACT(HOUR FROM " + c + ") * 3600 + EXTRACT(MINUTE FROM " + c + ") * 60 + " +
                     "EXTRACT(SECOND FROM " + c + ") AS INTEGER) FROM TradeConfig");
    };
    EXPECT_EQ(seconds("SMStartTime"), 20 * 3600 + 30 * 60);
    // The end was not touched, so 22:01:01 must come back as 79261 seconds, not cut to 79260
    // because the field shows only minutes.
    EXPECT_EQ(seconds("SMEndTime"), 22 * 3600 + 60 + 1) << "left alone";
}

// The modem's port and type are data-aware boxes over the station row: the
// port kept as its position, the type as its item's value; a stored type
// none of the values names shows nothing and goes back as it was.
TEST_F(SettingsFormsTest, TheModemPortAndTypeAreDataAwareBoxes)
{
    struct Case {
        const char* name;
        int port, type;           // stored
        const char *portShown, *typeShown;
        // Positions in the lists, not stored values. In the first case port position 1 is saved as
        // 1, but type position 3 is saved as 4: only the type has item values of its own.
        int choosePort, chooseType;  // -1: left alone
        int portSaved, typeSaved;
    };
    const Case cases[] = {
        {"shown, then both chosen", 3, 3, "COM4", "Нуль-модем", 1, 3, 1, 4},
        {"a type none of the values names", 0, 1, "COM1", "", -1, -1, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TConfigFormContext c;
        c.trade = storage.get();
        c.isAdmin = true;
        c.mainStore = true;
        c.ownTradeObject = 1;
        // Gives the station row of the current case; it is called while k is alive, since the
        // window is built and closed within the loop's pass.
        c.readStationRow = [&] {
            TConfigRow row;
            row["RudID"] = rtl::Variant(1);
            row["Name"] = rtl::Variant("АЗС 1");
            row["ModemComPort"] = rtl::Variant(k.port);
            row["ModemType"] = rtl::Variant(k.type);
            return row;
        };
        // Left empty until the window writes the row, so "not written" can be told from a row with
        // the old values.
        std::optional<TConfigRow> written;
        c.writeStationRow = [&](const TConfigRow& row) { written = row; };
        TConfigFormServices s;
        s.dialogs = dialogs;
        TConfigForm form(c, s);
        form.show();
        auto* port = qobject_cast<::ui::TPsDBComboBox*>(form.ColumnEditor("RudCfg.ModemComPort"));
        auto* type = qobject_cast<::ui::TPsDBComboBox*>(form.ColumnEditor("RudCfg.ModemType"));
        ASSERT_NE(port, nullptr);
        ASSERT_NE(type, nullptr);
        // The stored port 3 is position 3, shown as COM4. The type is looked up among the items'
        // values, so 1, which none of them has, shows an empty text.
        EXPECT_EQ(port->currentText().toStdString(), k.portShown);
        EXPECT_EQ(type->currentText().toStdString(), k.typeShown);
        if (k.choosePort >= 0)
            port->activated(k.choosePort);
        if (k.chooseType >= 0)
            type->activated(k.chooseType);
        ASSERT_TRUE(form.SaveAndClose()) << ::testing::PrintToString(errors);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(rtl::VarToInt((*written)["ModemComPort"]), k.portSaved);
        // In the second case nothing was picked, so the unknown type 1 has to go back unchanged
        // and not as an empty value.
        EXPECT_EQ(rtl::VarToInt((*written)["ModemType"]), k.typeSaved);
    }
}

TEST_F(SettingsFormsTest, ANonAdministratorsSettingsWindow)
{
    // isAdmin is not set here, and the window has to come up restricted.
    TConfigFormContext c;
    c.trade = storage.get();
    TConfigFormServices s;
    s.dialogs = dialogs;
    TConfigForm form(c, s);
    form.show();
    EXPECT_EQ(form.BottomLabel()->text(), "Некоторые параметры изменять нельзя");
    for (const char* page : {"Флаги", "Оборудование", "Каталоги"})
        EXPECT_FALSE(form.Pages()->isTabEnabled(form.Pages()->indexOf(form.Page(page)))) << page;
    EXPECT_FALSE(form.CancelPeriodButton()->isEnabled());
    // The same keys that show the page to an administrator must do nothing here.
    QTest::keyClick(&form, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_FALSE(form.InitPageVisible());
}

TEST_F(SettingsFormsTest, TheImportWindowRunsOnceShown)
{
    const std::string file = os::testing::FreshTestFolder("import_form") + "/dict.xml";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the import reads it.
    std::ofstream(file) << "<wareDict><groups><g name=\"Напитки\" parentName=\"\"><wares><w name=\"Квас\"/>"
                           "</wares></g></groups></wareDict>";
    TWareImportContext c;
    c.storage = storage.get();
    c.error = dialogs.Error;
    TImportWaresForm form(c, file);
    // Asked relative to the window, which is not shown yet: isVisible() would be false at this
    // point whatever the button's own state.
    EXPECT_FALSE(form.CloseButton()->isVisibleTo(&form));
    form.show();
    // The import starts by itself once the window is shown and works through the event loop; the
    // wait ends as soon as it has finished, after ten seconds at the latest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Finished(); }, 10000));
    EXPECT_TRUE(form.Succeeded());
    EXPECT_EQ(form.FileField()->text().toStdString(), file);
    EXPECT_TRUE(form.CloseButton()->isVisible());
    // The new ware's code follows from the wares the fixture has stored, so 8 changes if wares are
    // added there.
    EXPECT_TRUE(form.Memo()->toPlainText().contains("Создан товар \"Квас\" с кодом 8"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Name = 'Квас'"), 1);
}

TEST_F(SettingsFormsTest, TheAlternativeGroupsWindow)
{
    data::TWarehouseShopStorage ws(*db);
    TAltGroupsContext c;
    c.storage = &ws;
    c.eventLog = &log;
    c.confirm = dialogs.Confirm;
    TAltGroupsForm form(c, dialogs);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Альтернативные группы товаров и услуг");
    ASSERT_EQ(form.AltTree()->topLevelItemCount(), 1);
    EXPECT_EQ(form.AltTree()->topLevelItem(0)->text(0), "Все товары");
    // The root "Все товары" is no stored group, so it can't be renamed.
    EXPECT_FALSE(form.RenameButton()->isEnabled());

    form.AddButton()->click();
    QTreeWidgetItem* added = form.AltTree()->currentItem();
    ASSERT_NE(added, nullptr);
    // Changes the item's text as an edit in the tree would; the window has to carry it over to the
    // logic's row, which is checked next.
    added->setText(0, "Закуски");
    ASSERT_NE(form.Logic().Row(1), nullptr);
    EXPECT_EQ(form.Logic().Row(1)->name, "Закуски");
    EXPECT_EQ(form.CurrentAltNode(), 1);

    form.SelectBaseGroup(3);
    // The header's signal is emitted in place of a click. The first one sorts by name upwards,
    // with "Вода" on top; the second one turns the order round.
    emit form.BaseWares()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(form.BaseWares()->item(0, 1)->text(), "Вода");
    emit form.BaseWares()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(form.BaseWares()->item(0, 1)->text(), "Сок яблочный");
    // Attaching and detaching go by the tree used last. The test moves no focus, so it has to say
    // which tree that was.
    form.MarkUsed(TAltGroupsForm::TUsedLast::BaseTree);
    form.AttachButton()->click();
    // An attached base group stands in this tree under its negated code: base group 3 is -3.
    // Alternative groups keep positive codes, so the two kinds can't be mixed up.
    EXPECT_EQ(form.CurrentAltNode(), -3);
    EXPECT_EQ(form.AltWares()->rowCount(), 3);  // the wares of "Напитки"
    form.MarkUsed(TAltGroupsForm::TUsedLast::AltTree);
    form.DetachButton()->click();
    // Detaching removes the link that AttachButton made, so the map is empty again.
    EXPECT_TRUE(form.Logic().BaseGroupMap().empty());
    EXPECT_EQ(log.Types(), (std::vector<int>{120, 120, 120}));
}

// The legend's four buttons choose the colours the trees paint their
// groups in: an attached base group in both trees, the alternative groups,
// the free base groups; a cancelled dialog changes nothing.
TEST_F(SettingsFormsTest, TheAlternativeGroupsLegendChoosesTheColours)
{
    data::TWarehouseShopStorage ws(*db);
    Exec(*db, "INSERT INTO alt_groups (code, name, parent_code) VALUES (1, 'Закуски', 0)");
    // Base group 3, "Напитки", is attached to alternative group 1, while "Все" stays free, so each
    // of the four legend entries has an item to colour.
    Exec(*db, "INSERT INTO alt_groups_mapping (base_group_code, alt_group_code) VALUES (3, 1)");
    TAltGroupsContext c;
    c.storage = &ws;
    c.eventLog = &log;
    c.confirm = dialogs.Confirm;
    TAltGroupsForm form(c, dialogs);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto altItem = [&](std::int32_t code) -> QTreeWidgetItem* {
        // Walks the whole tree and compares the code kept in the item's data; null if no item has
        // it.
        for (QTreeWidgetItemIterator it(form.AltTree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 1).toInt() == code)
                return *it;
        return nullptr;
    };
    auto baseItem = [&](const char* name) -> QTreeWidgetItem* {
        for (QTreeWidgetItemIterator it(form.BaseTree()); *it; ++it)
            if ((*it)->text(0) == QString::fromUtf8(name))
                return *it;
        return nullptr;
    };
    ASSERT_NE(altItem(1), nullptr);
    ASSERT_NE(altItem(-3), nullptr);
    ASSERT_NE(baseItem("Напитки"), nullptr);
    ASSERT_NE(baseItem("Все"), nullptr);
    struct Case {
        TAltGroupsForm::TLegend legend;
        const char* button;
        // A function and not a pointer, so that the item is looked up again after the colours
        // change, when the old one may no longer exist.
        std::function<QTreeWidgetItem*()> item;
    } cases[] = {
        {TAltGroupsForm::lgAltGroup, "btnAltGroupColor", [&] { return altItem(1); }},
        {TAltGroupsForm::lgBaseInAltGroup, "btnBaseInAltGroupColor", [&] { return altItem(-3); }},
        {TAltGroupsForm::lgLinkedBaseGroup, "btnLinkedBaseGroupColor", [&] { return baseItem("Напитки"); }},
        {TAltGroupsForm::lgBaseGroup, "btnBaseGroupColor", [&] { return baseItem("Все"); }},
    };
    const QColor chosen(12, 34, 56);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button);
        QTreeWidgetItem* item = k.item();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->foreground(0).color(), form.Colour(k.legend));
        QColor offered;
        form.PickColour = [&](const QColor& current) {
            offered = current;
            // An invalid colour is what a cancelled colour dialog returns.
            return QColor();  // cancelled
        };
        QPushButton* b = form.findChild<QPushButton*>(k.button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b, form.ColourButton(k.legend));
        const QColor before = form.Colour(k.legend);
        b->click();
        // Also shows that the dialog was asked at all: without the call, offered would still be
        // the invalid colour it was created with.
        EXPECT_EQ(offered, before) << "the dialog starts on the current colour";
        EXPECT_EQ(form.Colour(k.legend), before) << "a cancel keeps it";
        form.PickColour = [&](const QColor&) { return chosen; };
        b->click();
        EXPECT_EQ(form.Colour(k.legend), chosen);
        EXPECT_EQ(k.item()->foreground(0).color(), chosen);
        // QColor::name() gives the colour in hexadecimal: 12, 34, 56 is "#0c2238", and this text
        // has to be in the button's style.
        EXPECT_NE(b->styleSheet().indexOf(chosen.name()), -1) << "the legend shows it";
    }
}

TEST_F(SettingsFormsTest, TheDiscountsWindowAndItsDialog)
{
    Exec(*db, "INSERT INTO WareDiscountGroups (Code, Name) VALUES (1, 'Праздничные')");
    station::TShopStorageStore store(*storage);
    station::TWareDiscounts model(store);
    // The model is filled before the window is built over it. Store and model are declared ahead
    // of the window, which holds pointers to them, and so outlive it.
    model.Load();
    TWareDiscountsContext c;
    c.storage = storage.get();
    c.model = &model;
    c.store = &store;
    c.rights.set(1).set(2).set(3);
    c.confirm = dialogs.Confirm;
    c.info = dialogs.Inform;
    TWareDiscountsContainerForm form(c, dialogs);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.GroupGrid()->rowCount(), 1);
    // The function plays the user in the properties dialog, and its result tells whether the
    // dialog was accepted.
    form.AddDiscount([&](TWareDiscountPropsForm& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Создание товарной скидки");
        EXPECT_EQ(dialog.OperationLabel()->text(), "Создание скидки");
        // The second type is a discount on a single ware, so the grid of wares appears and a row
        // of it has to be chosen below.
        dialog.TypeList()->setCurrentIndex(1);
        EXPECT_TRUE(dialog.WareGrid()->isVisibleTo(&dialog));
        dialog.NameField()->setText("Сок по пятницам");
        dialog.ValueField()->setText("7,5");
        for (QTreeWidgetItemIterator it(dialog.GroupTree()); *it; ++it)
            if ((*it)->text(0) == "Напитки")
                dialog.GroupTree()->setCurrentItem(*it);
        dialog.WareGrid()->setCurrentCell(0, 0);
        // Everything but the discount group is filled in, so the refusal can only be about the
        // group. The dialog stays usable, and the choice below completes it.
        EXPECT_FALSE(dialog.TryAccept());
        EXPECT_EQ(errors.back(), "Укажите группу скидок");
        dialog.DiscountGroups()->setCurrentIndex(1);
        EXPECT_TRUE(dialog.AppliedTo()->text().startsWith("Товар: "));
        return dialog.TryAccept();
    });
    ASSERT_EQ(form.DiscountGrid()->rowCount(), 1);
    EXPECT_EQ(form.DiscountGrid()->item(0, 2)->text(), "Сок по пятницам");
    EXPECT_EQ(form.DiscountGrid()->item(0, 5)->text(), "Праздничные");
    // "7,5" is typed with a decimal comma and stored as the number 7.5.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT dscValue FROM wareDiscounts")), 7.5);
    form.EditDiscount([&](TWareDiscountPropsForm& dialog) {
        EXPECT_EQ(dialog.OperationLabel()->text(), "Редактирование скидки");
        EXPECT_EQ(dialog.ValueField()->text(), "7,5");
        dialog.ValueField()->setText("30");
        return dialog.TryAccept();
    });
    // 30 lies above the limit of 20, so the window asks; the stored 30 below shows that the answer
    // was yes and that the edit replaced the value.
    EXPECT_EQ(questions.back(), "Внимание! Указана скидка больше 20%. Разрешить скидку?");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT dscValue FROM wareDiscounts")), 30);
    form.DeleteButton()->click();
    EXPECT_EQ(form.DiscountGrid()->rowCount(), 0);
}

// Takes the place of the report windows but runs the given statement on the test database, so the
// statement and its parameters are tested as well.
class TFakeExpiryWindows final : public IStockWindows {
public:
    explicit TFakeExpiryWindows(data::TShopStorage& s) : s_(s) {}
    std::vector<TExpiryReportRow> ShowExpiryDateReport(const TExpiryStatement& st) override
    {
        std::vector<TExpiryReportRow> rows;
        for (const auto& r : s_.OpenRecordSet(st.sql, st.params).Rows) {
            TExpiryReportRow row;
            // Columns are taken by position, so 0, 1, 2 and 12 have to keep their places in the
            // statement's column list.
            row.wareIncomingCode = rtl::VarToInt(r[0]);
            row.wareCode = rtl::VarToInt(r[1]);
            row.name = rtl::VarToStr(r[2]);
            row.opType = rtl::VarToInt(r[12]);
            rows.push_back(row);
        }
        return rows;
    }
    // Reports a saved document without writing a file; the window then goes on as after a real
    // one.
    bool SavePDFExpiryDateReport(std::int32_t, const std::string&, const std::string&) override { return true; }

private:
    data::TShopStorage& s_;
};

TEST_F(SettingsFormsTest, TheExpiryWindows)
{
    Exec(*db, "INSERT INTO Providers (ProviderCode, ProviderName) VALUES (1, 'Альфа')");
    Exec(*db, "INSERT INTO WareComings (Code, DocNo, DateTime, ProviderCode) VALUES (1, 'П-1', CURRENT_DATE, 1)");
    // The expiry date is counted from the current date, so ware 5 is one day past it whenever the
    // test runs.
    Exec(*db, "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncPrice, ExpiryDate) VALUES (1, 1, 5, 3, "
              "CURRENT_DATE - 1)");
    TFakeExpiryWindows reports(*storage);
    TExpiryFormsContext c;
    c.control.storage = storage.get();
    c.control.reports = &reports;
    c.control.error = dialogs.Error;
    c.providers = ExpiryProviderList({{1, "Альфа", true}});
    c.groups = {{0, "<все>"}, {3, "Напитки"}};
    TExpiryDateControlForm form(c, dialogs);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Отчет по спрокам годности");
    form.FormButton()->click();
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 1)->text(), "Сок яблочный");
    form.PdfButton()->click();
    // Once the report is saved its wares count as processed and leave the list; the processed
    // window below finds the row again.
    EXPECT_EQ(form.Grid()->rowCount(), 0);

    // Called with the built window in place of running it modally, so the test can work its
    // controls and return.
    form.runProcessed = [&](TProcessedExpiryDateWaresForm& processed) {
        processed.show();
        const QList<QDateEdit*> dates = processed.findChildren<QDateEdit*>();
        EXPECT_EQ(dates.size(), 4);
        for (QDateEdit* date : dates) {
            // A date whose day can't be read as a month, so the text shows the order as well as
            // the digits.
            date->setDate(QDate(2026, 12, 30));
            EXPECT_EQ(date->text(), "30.12.2026") << "no month name in the system's language";
        }
        ASSERT_EQ(processed.Grid()->rowCount(), 1);
        EXPECT_EQ(processed.Grid()->item(0, 7)->checkState(), Qt::Checked);
        // An unticked row is to go back to the unprocessed wares on "Apply". The user is told of
        // it once, and the ware is in the report again below.
        processed.Grid()->item(0, 7)->setCheckState(Qt::Unchecked);
        processed.ApplyButton()->click();
    };
    form.ProcessedButton()->click();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_NE(infos[0].find("\"Сок яблочный\""), std::string::npos);
    form.FormButton()->click();
    EXPECT_EQ(form.Grid()->rowCount(), 1);
}

TEST(SettingsMenuEntries, TheWindowsJoinTheMenuAndTheConfigurationSeam)
{
    ClearMenuEntries();
    // Entries and configuration window are kept for the whole process. The former window is
    // remembered here and put back at the end, so other tests find what they had.
    IConfigWindow* before = SetConfigWindow(nullptr);
    const std::vector<TMenuItemId> items{TMenuItemId::AltGroups, TMenuItemId::Discounts,
                                         TMenuItemId::ExpiryDateControl, TMenuItemId::ImportDictionaries};
    for (TMenuItemId id : items)
        EXPECT_FALSE(MenuEntryAvailable(id)) << static_cast<int>(id);
    // An empty context is enough: registering must not touch the context's objects, which are
    // needed only when a window is opened.
    RegisterSettingsMenuEntries(TProgramMenuContext{});
    for (TMenuItemId id : items)
        EXPECT_TRUE(MenuEntryAvailable(id)) << static_cast<int>(id);
    EXPECT_NE(ConfigWindow(), nullptr);
    ClearMenuEntries();
    SetConfigWindow(before);
}

}  // namespace
}  // namespace warehouse
