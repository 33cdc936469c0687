// The stock windows as the workstation's menu opens them (TShopWindows),
// offscreen, over the shop storage fixture with the workstation's own ware
// picker installed: a key typed into the empty list opens the picker with
// that key as its search text, and the ware chosen there becomes the row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include "data/db/desk_db_adapter.h"
#include "data/shop/tests/shop_storage_fixture.h"
#include "data/shop/ui/shop_pick_forms.h"
#include "data/shop/ui/ware_op_form.h"
#include "data/shop/ui/ware_pick_form.h"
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

}  // namespace shop_windows_test
