// The stock windows as the workstation's menu opens them (TShopWindows),
// offscreen, over the shop storage fixture with the workstation's own ware
// picker installed: a key typed into the empty list opens the picker with
// that key as its search text, and the ware chosen there becomes the row.
// The catalogue as the menu opens it: a scanned barcode goes to its ware,
// a ware added elsewhere shows up, "Печать" previews the catalogue from the
// station's own template or the built-in layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "core/drivers/observable_model.h"
#include "data/db/desk_db_adapter.h"
#include "data/report/report_output_service.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "data/shop/ui/shop_pick_forms.h"
#include "data/shop/ui/ware_catalog_form.h"
#include "data/shop/ui/ware_op_form.h"
#include "data/shop/ui/ware_pick_form.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"
#include "station/shop/ui/shop_windows.h"

namespace shop_windows_test {

using station::TWareOpMode;

class ShopWindows : public data::testing::ShopStorageTest {
protected:
    // The picker reads the process's station tables, as in the program.
    void SetUp() override
    {
        ShopStorageTest::SetUp();
        adapter = std::make_unique<data::TDeskDbAdapter>(*connection);
        saved = data::GlobalDbAdapter();
        data::SetGlobalDbAdapter(adapter.get());
    }
    void TearDown() override { data::SetGlobalDbAdapter(saved); }

    station::ui::TShopWindowsParts Parts()
    {
        station::ui::TShopWindowsParts parts;
        parts.connection = connection.get();
        parts.storage = storage.get();
        parts.parent = &mainWindow;
        return parts;
    }

    station::ui::TWareOpForm* OpenForm(station::ui::TShopWindows& windows, TWareOpMode mode)
    {
        windows.ShowWareOpForm(mode);
        // The windows declare no meta-object of their own: found by their C++ type.
        station::ui::TWareOpForm* form = nullptr;
        for (QDialog* d : mainWindow.findChildren<QDialog*>())
            if (auto* f = dynamic_cast<station::ui::TWareOpForm*>(d); f && f->isVisible())
                form = f;
        if (form) {
            form->showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
            form->Grid()->setFocus();
        }
        return form;
    }

    std::unique_ptr<data::TDeskDbAdapter> adapter;
    data::TDbAdapter* saved = nullptr;
    QWidget mainWindow;
    std::vector<std::string> errors;
};

// One key as the keyboard gives it (QTest types Latin keys only).
void TypeKey(QWidget* widget, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// What the picker window showed when it came up, and what was chosen in it.
struct TPickerSeen {
    bool shown = false;
    std::string search;
    int found = 0;
};

// Takes the picker window once it is up: notes its search text and list,
// then chooses the first ware listed (or cancels when none is).
void AnswerThePicker(TPickerSeen& seen)
{
    QTimer::singleShot(0, [&seen] {
        auto* picker = qobject_cast<data::ui::TWarePickForm*>(QApplication::activeModalWidget());
        if (!picker)
            return;
        seen.shown = true;
        seen.search = picker->SearchField()->text().toStdString();
        seen.found = picker->List()->rowCount();
        if (seen.found > 0) {
            picker->List()->setCurrentCell(0, 0);
            if (picker->Choose())
                return;
        }
        picker->reject();
    });
}

TEST_F(ShopWindows, TheKeyTypedIntoTheListBecomesThePickersSearchText)
{
    storage->SetWarePicker(data::ui::ShopWarePicker(*storage, data::TWarePickHost::Forecourt, false,
                                                    [this]() -> QWidget* { return &mainWindow; }));
    struct Case {
        TWareOpMode mode;
        const char* typed;
        const char* search;
        std::int32_t ware;  // the row the pick gives, -1 none
    } cases[] = {
        {TWareOpMode::Receipt, "л", "л", 13},
        {TWareOpMode::Moving, "Ч", "Ч", 10},
        {TWareOpMode::Correction, "ф", "ф", 11},
        {TWareOpMode::Receipt, "я", "я", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        station::ui::TShopWindows windows(Parts());
        station::ui::TWareOpForm* form = OpenForm(windows, c.mode);
        ASSERT_NE(form, nullptr);
        TPickerSeen seen;
        AnswerThePicker(seen);
        TypeKey(form->Grid(), QString::fromUtf8(c.typed));
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.search, c.search);
        ASSERT_EQ(form->Logic().Lines().size(), c.ware < 0 ? 0u : 1u) << "found " << seen.found;
        if (c.ware >= 0) {
            EXPECT_EQ(form->Logic().Lines()[0].wareCode, c.ware);
        }
        EXPECT_TRUE(errors.empty());
        form->close();
    }
}

// The touch picker has no search text: what follows the kind would be read
// as a group, so it is asked with the kind alone.
TEST_F(ShopWindows, TheTouchPickerIsAskedWithTheKindAlone)
{
    station::ui::TShopWindows windows(Parts());
    windows.InstallTouchPicker();
    station::ui::TtsWarePickForm* touch = nullptr;
    for (QDialog* d : mainWindow.findChildren<QDialog*>())
        if (auto* t = dynamic_cast<station::ui::TtsWarePickForm*>(d))
            touch = t;
    ASSERT_NE(touch, nullptr);
    std::vector<std::string> asked;
    const auto picker = [&](const std::string& arguments) {
        asked.push_back(arguments);
        return touch->PickWareTouch(arguments);
    };
    storage->SetWarePicker(picker);
    bool shown = false;
    touch->runDialog = [&](QDialog&) {
        shown = true;
        return static_cast<int>(QDialog::Rejected);
    };
    station::ui::TWareOpForm* form = OpenForm(windows, TWareOpMode::Moving);
    ASSERT_NE(form, nullptr);
    TypeKey(form->Grid(), "5");
    EXPECT_TRUE(shown);
    EXPECT_EQ(asked, std::vector<std::string>{"3"});
    EXPECT_TRUE(form->Logic().Lines().empty());
    form->close();
    storage->SetWarePicker(nullptr);
}

// The previews the catalogue asks for, kept instead of shown.
class TKeptPreviews : public report::IReportOutput {
public:
    bool Print(const report::TPreparedReport&, const report::TPrintRequest&) override { return false; }
    void Preview(const report::TPreparedReport& report, const report::TPreviewRequest&) override
    {
        previews.push_back(report);
    }
    void Export(const report::TPreparedReport&, const std::string&) override {}
    std::vector<report::TPreparedReport> previews;
};

class ShopCatalogue : public ShopWindows {
protected:
    void SetUp() override
    {
        ShopWindows::SetUp();
        if (!station::Evts())
            hub = std::make_unique<station::TEvts>();
        output = std::make_shared<TKeptPreviews>();
        report::SetReportOutput(output);
        Exec("INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
             "('4600000000022', 13, 1, 1, 0), ('4600000000039', 12, 1, 1, 0)");
    }
    void TearDown() override
    {
        report::SetReportOutput(nullptr);
        ShopWindows::TearDown();
    }

    // Opens the catalogue as the menu does and runs the steps in it while
    // it is up; closes it afterwards.
    void WithCatalogue(station::ui::TShopWindows& windows, const std::function<void(station::ui::TWareCatalogForm&)>& steps)
    {
        bool reached = false;
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<station::ui::TWareCatalogForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            reached = true;
            form->showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
            steps(*form);
            form->accept();
        });
        windows.ShowCatalog();
        EXPECT_TRUE(reached) << "the catalogue did not come up";
    }

    static void Print(station::ui::TWareCatalogForm& form)
    {
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("П&ечать"))
                return b->click();
        ADD_FAILURE() << "no print button";
    }

    std::unique_ptr<station::TEvts> hub;
    std::shared_ptr<TKeptPreviews> output;
    core::TVariantHolder holder;
};

TEST_F(ShopCatalogue, AScannedBarcodeGoesToItsWare)
{
    station::ui::TShopWindows windows(Parts());
    windows.SetBarcodeReader(&holder);
    struct Case {
        const char* scanned;
        std::int32_t group, ware;  // where the catalogue stands afterwards
        const char* error;
    } cases[] = {
        {"4600000000022", 2, 13, ""},
        {"4600000000039", 0, 12, ""},
        {"4600000000046", 0, 12, ""},  // no ware has it: the list stays
        {"нет-кода", 0, 12, "неизвестный штрих-код"},
        {"", 0, 12, "неизвестный штрих-код"},
    };
    std::vector<std::string> seen;
    WithCatalogue(windows, [&](station::ui::TWareCatalogForm& form) {
        for (const Case& c : cases) {
            errors.clear();
            holder.SetValue(rtl::Variant(std::string(c.scanned)));
            seen.push_back(std::string(c.scanned) + " -> " + std::to_string(form.CurrentGroup()) + "/" +
                           std::to_string(form.CurrentWare()) + " " + (errors.empty() ? "" : errors.front()));
        }
    });
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(std::string(c.scanned) + " -> " + std::to_string(c.group) + "/" + std::to_string(c.ware) +
                           " " + c.error);
    EXPECT_EQ(seen, expected);
    // Closed, the catalogue no longer follows the reader.
    EXPECT_EQ(holder.DependentCount(), 0);
}

TEST_F(ShopCatalogue, AWareAddedElsewhereShowsUp)
{
    station::ui::TShopWindows windows(Parts());
    int rowsBefore = -1, rowsAfter = -1;
    std::int32_t current = -1;
    WithCatalogue(windows, [&](station::ui::TWareCatalogForm& form) {
        form.Locate(2, 11);
        rowsBefore = form.Grid()->rowCount();
        Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, AvgSelfPrice, Amount) VALUES "
             "(20, 'Какао', 2, 1, 0, 90, 0, 1)");
        station::Evts()->WareTableChanged.Signal(nullptr);
        rowsAfter = form.Grid()->rowCount();
        current = form.CurrentWare();
    });
    EXPECT_EQ(rowsBefore, 3);
    EXPECT_EQ(rowsAfter, 4);
    EXPECT_EQ(current, 11) << "the ware the operator stood on stays current";
}

TEST_F(ShopCatalogue, PrintPreviewsTheCatalogue)
{
    station::ui::TShopWindows windows(Parts());
    WithCatalogue(windows, [](station::ui::TWareCatalogForm& form) { Print(form); });
    ASSERT_EQ(output->previews.size(), 1u);
    const report::TPreparedReport& built = output->previews.front();
    ASSERT_FALSE(built.pages.empty());
    const std::vector<std::string> texts = built.PageTexts(0);
    auto at = [&texts](const std::string& text) {
        return static_cast<int>(std::find(texts.begin(), texts.end(), text) - texts.begin());
    };
    const int size = static_cast<int>(texts.size());
    EXPECT_LT(at("Каталог товаров и услуг"), size);
    // Each group by name, its wares after it.
    EXPECT_LT(at("<Без группы>"), at("Мойка"));
    EXPECT_LT(at("Мойка"), at("Напитки"));
    EXPECT_LT(at("Напитки"), at("Кофе"));
    EXPECT_LT(at("Кофе"), at("Соль"));
    EXPECT_LT(at("Соль"), at("Чай"));
    EXPECT_LT(at("Чай"), size);
    EXPECT_LT(at("80,00"), size);
    EXPECT_LT(at("2"), size) << "the tea's remainder";
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShopCatalogue, TheStationsOwnTemplateWins)
{
    const std::filesystem::path templates = std::filesystem::path(folder) / "ReportTemplates";
    std::filesystem::create_directories(templates);
    std::ofstream(templates / "warecat.frf") << R"(<nr-report version="1" name="warecat" title="Прайс АЗС">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="60"><text left="0" top="0" width="1800" height="50" text="Прайс АЗС"/></band>
  <data name="WareGroups" source="WareGroups" height="50">
    <text left="0" top="0" width="1800" height="50" text="Группа [GroupName]"/>
    <data name="Wares" source="Wares" master-fields="GroupCode=GroupCode" height="50">
      <text left="0" top="0" width="1800" height="50" text="[Code] [Name] [Price * 2]"/>
    </data>
  </data>
</nr-report>)";
    station::ui::TShopWindowsParts parts = Parts();
    parts.programDir = folder;
    station::ui::TShopWindows windows(parts);
    WithCatalogue(windows, [](station::ui::TWareCatalogForm& form) { Print(form); });
    ASSERT_EQ(output->previews.size(), 1u);
    ASSERT_FALSE(output->previews.front().pages.empty());
    const std::vector<std::string> texts = output->previews.front().PageTexts(0);
    EXPECT_EQ(texts, (std::vector<std::string>{"Прайс АЗС", "Группа <Без группы>", "12 Мойка 600", "Группа Напитки",
                                               "11 Кофе 160", "13 Соль 20", "10 Чай 100"}));
}

}  // namespace shop_windows_test
