// What the main window lends the card terminals: the colour of their
// messages by style, and the scanner's wait form on the running
// workstation's card host.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <string>

#include "core/channels/barcode_input.h"
#include "core/drivers/observable_model.h"
#include "data/ui/wait_message_form.h"
#include "data/ui/wait_stack.h"
#include "station/app/card_host_station.h"
#include "station/app/tests/services_test_support.h"
#include "station/forecourt/start/main_window_joins.h"

namespace {

TEST(MainWindowJoins, CardTerminalMessageColourByItsStyle)
{
    struct ColourCase {
        std::int32_t style;
        std::uint32_t colour;
    };
    const ColourCase cases[] = {
        {1, station::kButtonFace},  // information
        {2, 0x0000FFFFu},           // warning: yellow
        {0, 0x000000FFu},           // anything else: red
        {3, 0x000000FFu},
        {7, 0x000000FFu},
        // Only the low three bits are the style.
        {0x09, station::kButtonFace},
        {0x12, 0x0000FFFFu},
        {-1, 0x000000FFu},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(forecourt::CardHostMessageColour(c.style), c.colour);
    }
}

// A driver asks the workstation to scan a code (its "read through the
// scanner" request): the wait form takes the station reader's next code,
// the operator's cancel gives none, and without a reader nothing waits.
class CardHostScanner : public station::testing::ServicesFixture {
protected:
    // Ends the open wait form as the operator would.
    static void CancelOpenWaitForm()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<station::ui::TWaitMessageForm*>(w); form && form->isVisible())
                form->Done(true);
    }
};

TEST_F(CardHostScanner, TheWaitFormTakesTheReadersNextCodeOrTheOperatorsCancel)
{
    station::TDataCardHostStation* host = services->CardHost();
    ASSERT_NE(host, nullptr);
    core::TVariantHolder reader;
    forecourt::TCardHostWindowsInstalled windows(*services, nullptr);
    std::string code = "before";
    EXPECT_FALSE(host->ReadBarcode(false, "Считайте штрихкод", code)) << "no reader: nothing to wait for";
    EXPECT_EQ(code, "before");

    windows.SetBarcodeReader(&reader);
    QTimer::singleShot(0, [&reader] { reader.SetValue(rtl::Variant("4600000000017")); });
    EXPECT_TRUE(host->ReadBarcode(false, "Считайте штрихкод", code));
    EXPECT_EQ(code, "4600000000017");

    code = "before";
    QTimer::singleShot(0, [] { CancelOpenWaitForm(); });
    EXPECT_FALSE(host->ReadBarcode(false, "Считайте штрихкод", code));
    EXPECT_EQ(code, "before");
    // A code read after the form closed reaches nobody.
    reader.SetValue(rtl::Variant("4600000000024"));
    EXPECT_EQ(code, "before");
}

// A driver asks for a code typed by a keyboard-wedge scanner: while the
// card host's windows are up, the wedge window takes the keys up to Enter
// (Escape gives none); before them no window exists and nothing is read.
// The workstation had no such window, so every keyboard scan failed.
TEST_F(CardHostScanner, AKeyboardScanIsTypedIntoTheWedgeWindow)
{
    station::TDataCardHostStation* host = services->CardHost();
    ASSERT_NE(host, nullptr);
    std::string code = "before";
    EXPECT_FALSE(host->ReadBarcode(true, "Считайте штрихкод", code)) << "no windows yet";
    EXPECT_EQ(code, "before");

    const struct {
        const char* name;
        const char* keys;
        Qt::Key last;
        bool read;
    } rows[] = {
        {"a scan ended by Enter", "4607001234567", Qt::Key_Return, true},
        {"Escape gives no code", "46070", Qt::Key_Escape, false},
    };
    {
        forecourt::TCardHostWindowsInstalled windows(*services, nullptr);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            std::string caption;
            auto* timer = new QTimer;
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                QWidget* w = QApplication::activeModalWidget();
                if (!w) return;
                timer->stop();
                timer->deleteLater();
                caption = w->windowTitle().toStdString();
                QTest::keyClicks(w, row.keys);
                QTest::keyClick(w, row.last);
            });
            timer->start(5);
            code = "before";
            EXPECT_EQ(host->ReadBarcode(true, "Считайте штрихкод", code), row.read);
            EXPECT_EQ(caption, "Ввод штрих-кода (ESC - отмена)");
            EXPECT_EQ(code, row.read ? row.keys : "");
            EXPECT_FALSE(core::Executing());
        }
    }
    code = "before";
    EXPECT_FALSE(host->ReadBarcode(true, "Считайте штрихкод", code)) << "the window goes with the card host's windows";
}

}  // namespace
