// Barcode input: the keyboard-wedge form driven by scripted keystrokes and
// timer ticks (no display, no sleeps), the serial reader on a pseudo-terminal, and the polling thread through a fake port
// and a recording waiter.
#include "core/channels/barcode_input.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/money/marking_codes.h"
#include "core/channels/com_port.h"
#include "core/channels/tests/serial_test_support.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/tests/watchdog.h"

namespace core {
namespace {

using Outcome = TKeyboardBarcodeInputForm::Outcome;

// One keystroke arriving delayMs after the previous event (or the window's
// appearance).
struct Key {
    int delayMs;
    char32_t key;
};

// Plays keystrokes against the form as the window would: the form's timer
// fires first when a pause reaches its interval.
class ScriptedWindow : public BarcodeInputWindow {
public:
    std::vector<Key> keys;
    bool russian = false;
    std::string clipboard;
    bool sawExecuting = false;

    Outcome ShowModal(TKeyboardBarcodeInputForm& form) override
    {
        sawExecuting = Executing();
        form.Show();
        for (const Key& k : keys) {
            if (form.TimerEnabled() && k.delayMs >= form.TimerIntervalMs())
                return form.TimerFired();
            const Outcome outcome = form.KeyPress(k.key, [this] { return clipboard; });
            if (outcome != Outcome::Continue)
                return outcome;
        }
        return form.TimerEnabled() ? form.TimerFired() : Outcome::Cancelled;
    }
    bool IsRussianLayout() override { return russian; }
};

std::vector<Key> Typed(const std::u32string& text, int gapMs, bool enter = true)
{
    std::vector<Key> keys;
    for (char32_t c : text)
        keys.push_back({gapMs, c});
    if (enter)
        keys.push_back({gapMs, U'\r'});
    return keys;
}

struct WindowScope {
    explicit WindowScope(BarcodeInputWindow* w) { SetBarcodeInputWindow(w); }
    ~WindowScope() { SetBarcodeInputWindow(nullptr); }
};

TEST(KeyboardWedge, ScannedCodes)
{
    struct Row {
        const char* name;
        std::vector<Key> keys;
        bool noTimer;
        bool russian;
        std::string clipboard;
        std::string code;
    };
    std::vector<Key> backspaceFirst{{50, 8}, {50, U'7'}, {50, 8}, {50, 8}, {50, U'9'}, {50, U'\n'}};
    std::vector<Key> pasted{{1000, U'A'}, {1000, 22}, {1000, U'\r'}};
    std::vector<Key> pasteWithTimer{{10, U'A'}, {10, 22}, {10, U'\r'}};
    const Row rows[] = {
        {"keys 100 ms apart then Enter", Typed(U"4600266011725", 100), false, false, "", "4600266011725"},
        {"LF ends the scan too", {{20, U'1'}, {20, U'\n'}}, false, false, "", "1"},
        {"a 300 ms gap cancels", {{100, U'1'}, {300, U'2'}, {100, U'\r'}}, false, false, "", ""},
        {"no key within 500 ms cancels", {{600, U'1'}, {10, U'\r'}}, false, false, "", ""},
        {"first key at 450 ms is in time", {{450, U'1'}, {10, U'\r'}}, false, false, "", "1"},
        {"ESC cancels", {{10, U'1'}, {10, 27}}, false, false, "", ""},
        {"no Enter before the end cancels", Typed(U"12", 10, false), false, false, "", ""},
        {"without the timer slow typing works", Typed(U"123", 5000), true, false, "", "123"},
        {"Ctrl+V pastes without line breaks", pasted, true, false, "12\r\n34", "A1234"},
        {"Ctrl+V ignored with the timer", pasteWithTimer, false, false, "1234", "A"},
        {"backspace on an empty text does nothing", backspaceFirst, false, false, "", "9"},
        {"Russian layout gives the Latin code", Typed(U"ЙЦУ123", 10), false, true, "", "QWE123"},
        {"Latin layout keeps the characters", Typed(U"йцу", 10), false, false, "", "йцу"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedWindow window;
        window.keys = row.keys;
        window.russian = row.russian;
        window.clipboard = row.clipboard;
        WindowScope scope(&window);
        EXPECT_EQ(ExecuteForBarcode("", row.noTimer), row.code);
        EXPECT_TRUE(window.sawExecuting);
        EXPECT_FALSE(Executing());
    }
}

TEST(KeyboardWedge, FormState)
{
    TKeyboardBarcodeInputForm form;
    form.Start(true, std::string("01") + kGroupSeparator + "93", false);
    EXPECT_EQ(form.Caption(), "Ввод магинтной карты (ESC - отмена)");
    EXPECT_EQ(form.PanelText(), "01<29>93");
    EXPECT_TRUE(form.Executing());
    form.Show();
    EXPECT_TRUE(form.TimerEnabled());
    EXPECT_EQ(form.TimerIntervalMs(), 500);
    EXPECT_EQ(form.KeyPress(U' ', {}), Outcome::Continue);
    EXPECT_EQ(form.PanelText(), "<32>");
    EXPECT_EQ(form.TimerIntervalMs(), 200);
    form.Finish();
    EXPECT_FALSE(form.Executing());
    EXPECT_FALSE(form.TimerEnabled());
    form.Start(false, "", true);
    EXPECT_EQ(form.Caption(), "Ввод штрих-кода (ESC - отмена)");
    form.Show();
    EXPECT_FALSE(form.TimerEnabled());
    EXPECT_EQ(StripCrLf("a\r\nb\n"), "ab");
}

TEST(KeyboardWedge, NoWindowRaises)
{
    SetBarcodeInputWindow(nullptr);
    EXPECT_THROW(ExecuteForBarcode("", false), rtl::Exception);
}

TEST(SerialBarcodeReader, PortSettingsFromParameters)
{
    struct Row {
        const char* name;
        const char* params;
        std::int32_t baud;
        std::uint8_t parity;
        std::uint8_t stopBits;
        std::int32_t dataBits;
    };
    const Row rows[] = {
        {"defaults", "", 9600, kParityNone, kStopBitsOne, 8},
        {"even parity, one and a half", "p:e;s:1,5", 9600, kParityEven, kStopBitsOnePointFive, 8},
        {"odd, two, seven bits", "baud:19200;p:o;s:2;bits:7", 19200, kParityOdd, kStopBitsTwo, 7},
        {"mark, 1.5", "p:m;s:1.5", 9600, kParityMark, kStopBitsOnePointFive, 8},
        {"space", "p:space", 9600, kParitySpace, kStopBitsOne, 8},
        {"baud not a number", "baud:fast;p:x;bits:9", 9600, kParityNone, kStopBitsOne, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* port = new TComPort();
        auto driver = TSerialBarCodeReaderDriver::CreateWithCommDriver(port, true, row.params);
        EXPECT_EQ(port->BaudRate(), row.baud);
        EXPECT_EQ(port->Parity(), row.parity);
        EXPECT_EQ(port->StopBits(), row.stopBits);
        EXPECT_EQ(port->DataBits(), row.dataBits);
        EXPECT_EQ(port->OwnerDriver(), driver.get());
        EXPECT_EQ(driver->DriverName(), "Считыватель штрих-кода");
    }
}

// Polls until a code comes or the attempts run out; each poll waits 50 ms
// per missing byte, so this bounds the wait without sleeping.
std::string PollUntilCode(TSerialBarCodeReaderDriver& driver, int attempts = 100)
{
    for (int i = 0; i < attempts; ++i) {
        std::string code = driver.Poll();
        if (!code.empty())
            return code;
    }
    return {};
}

TEST(SerialBarcodeReader, CodesOnAPseudoTerminal)
{
    constexpr std::int32_t kCom = 6;
    testing::RegistryScope registry("barcode_pty");
    testing::LinesScope lines;
    testing::PtyDevice device(kCom, testing::FreshTestFolder("barcode_pty_dev"));
    TSerialBarCodeReader reader;
    reader.Init(new TComPort(), kCom, true, "baud:9600");
    TSerialBarCodeReaderDriver& driver = *reader.Driver();
    EXPECT_TRUE(lines.lines->dtr) << "a plain port gets DTR";

    device.Send("123\r\n");
    EXPECT_EQ(PollUntilCode(driver), "123");
    EXPECT_EQ(driver.Poll(), "") << "the LF of the CR LF pair gives no code";

    device.Send("\n");
    EXPECT_EQ(driver.Poll(), "") << "a lone LF gives nothing";

    device.Send("45");
    ASSERT_TRUE(testing::WaitQueued(driver.Port()->GetHandle(), 2));
    EXPECT_EQ(driver.Poll(), "") << "half a code stays collected";
    device.Send("6\r");
    EXPECT_EQ(PollUntilCode(driver), "456");
}

// A port that delivers scripted bytes, or fails on every read once gone.
class FakePort : public TComPort {
public:
    std::string pending;
    bool gone = false;
    int reads = 0;
    void Open(std::int32_t) override {}
    void SetDTR() override {}
    void AcquireAccess(bool) override {}
    void ReleaseAccess() override {}
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        ++reads;
        if (gone)
            RaiseException(262);
        if (pending.empty() || count < 1)
            return 0;
        *static_cast<char*>(buffer) = pending[0];
        pending.erase(0, 1);
        return 1;
    }
};

TEST(SerialBarcodeReader, ThreadHandsCodesToTheMainThread)
{
    auto* port = new FakePort();
    port->pending = "AB\r\nCD\n";
    TSerialBarCodeReader reader;
    reader.Init(port, 0, true, "");
    std::vector<std::string> codes;
    int handOvers = 0;
    reader.SetOnBarCode([&](const std::string& code) { codes.push_back(code); });
    reader.SetHandOver([&](const std::function<void()>& call) {
        ++handOvers;
        call();
    });
    std::vector<int> waits;
    reader.SetWaiter([&](int ms) {
        waits.push_back(ms);
        return false;
    });
    reader.Execute();
    EXPECT_EQ(codes, (std::vector<std::string>{"AB", "CD"}));
    EXPECT_EQ(handOvers, 2);
    EXPECT_EQ(waits, std::vector<int>{TSerialBarCodeReader::kIdleWaitMs});
    EXPECT_EQ(reader.LastCode(), "CD");
}

// The reader stops from the main thread while a code it read waits there:
// the stop serves it, so the code reaches its handler and both threads end.
TEST(SerialBarcodeReader, StoppingWhileACodeWaitsForTheMainThread)
{
    rtl::testing::ScopedDispatcher dispatcher;
    std::string code;
    {
        rtl::testing::Watchdog watchdog("barcode reader");
        auto* port = new FakePort();
        port->pending = "AB\r";
        TSerialBarCodeReader reader;
        reader.Init(port, 0, true, "");
        std::atomic<bool> handing{false};
        reader.SetOnBarCode([&](const std::string& c) { code = c; });
        reader.SetHandOver([&](const std::function<void()>& call) {
            handing = true;
            DoInUI(call);  // as the reader's own hand-over
        });
        reader.Start();
        while (!handing) std::this_thread::yield();
        reader.Stop();
    }
    EXPECT_EQ(code, "AB");
}

TEST(SerialBarcodeReader, BacksOffWhileThePortIsGone)
{
    auto* port = new FakePort();
    port->gone = true;
    TSerialBarCodeReader reader;
    reader.Init(port, 0, true, "");
    std::vector<std::string> logged;
    const LogLineHook previous = SetOnLogLine([&](const std::string& line) { logged.push_back(line); });
    std::vector<int> waits;
    reader.SetWaiter([&](int ms) {
        waits.push_back(ms);
        if (waits.size() == 12)
            port->gone = false;  // the device is back
        return waits.size() < 13;
    });
    reader.Execute();
    SetOnLogLine(previous);
    const std::vector<int> expected{5, 10, 20, 40, 80, 160, 320, 640, 1280, 2000, 2000, 2000, 250};
    EXPECT_EQ(waits, expected);
    EXPECT_EQ(port->reads, 13);
    int errorLines = 0, backLines = 0;
    for (const auto& line : logged) {
        errorLines += line.find("ошибка опроса порта") != std::string::npos;
        backLines += line.find("порт снова доступен") != std::string::npos;
    }
    EXPECT_EQ(errorLines, 1) << "one line per outage, not one per retry";
    EXPECT_EQ(backLines, 1);
}

}  // namespace
}  // namespace core
