// The reader test's logic: its line forms and the barcode escaping, a
// magnetic reader and a barcode reader on a pseudo-terminal with their
// events as log lines, poll errors that keep coming as the polling goes on,
// the refusals before anything runs, and the saved log.
#include "configurator/app/card_reader_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/tests/com_table.h"
#include "platform/os/tests/pty.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

constexpr int kCom = 52;  // COM53

// The test with its events counted, and a wait (bounded) for more of them.
struct TestRun {
    TCardReaderTest test;
    std::mutex lock;
    std::condition_variable changed;
    int events = 0;
    std::vector<std::string> lines;

    TestRun()
    {
        test.Clock = [] { return rtl::EncodeDateTime(2026, 12, 20, 9, 5, 7, 42); };
        test.SetOnEvent([this] {
            {
                std::lock_guard<std::mutex> guard(lock);
                ++events;
            }
            changed.notify_all();
        });
    }
    // The lines once at least count events came.
    const std::vector<std::string>& WaitLines(int count)
    {
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return events >= count; });
        }
        for (const std::string& l : test.TakeNew()) lines.push_back(l);
        return lines;
    }
};

std::string Error(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(CardReaderTest, LineFormsAndBarcodeEscaping)
{
    EXPECT_EQ(TCardReaderTest::LogLine(rtl::EncodeDateTime(2026, 1, 2, 13, 4, 5, 6), "данные: ;1?"),
              "[13:04:05.006] данные: ;1?");
    const std::pair<std::string, std::string> codes[] = {
        {"4607001234567", "4607001234567"},
        {"A B", "A<32>B"},
        {"a<b>", "a<60>b>"},
        {std::string("x\ty\x01", 4), "x<9>y<1>"},
        {"\x80\xFF!", "<128><255>!"},
    };
    for (const auto& [code, text] : codes) EXPECT_EQ(TCardReaderTest::BarcodeText(code), text) << code;
}

TEST(CardReaderTest, AMagneticReadersCardsAndErrorsBecomeLogLines)
{
    // The port is named by a link that goes with the device: by the freed
    // pseudo-terminal's number, the reader's reopen reached another test's
    // terminal (and held it, so that test's driver met EBUSY).
    auto pty = std::make_unique<os::testing::Pty>();
    const std::string link = os::testing::FreshTestFolder("crt_magnetic_dev") + "/ttyCOM53";
    pty->LinkAs(link);
    os::testing::ComTable com("crt_magnetic", kCom, link);
    TestRun run;
    run.test.StartMagnetic("COM53", "", 1, "");
    EXPECT_EQ(run.test.Caption(), "Тест считывателя магнитных карт");
    pty->Send(";4455=12?\r");
    EXPECT_EQ(run.WaitLines(1), (std::vector<std::string>{"[09:05:07.042] данные: ;4455=12?"}));
    // The device goes away: every poll fails, and the polling goes on.
    pty->CloseMaster();
    const std::vector<std::string>& lines = run.WaitLines(3);
    ASSERT_GE(lines.size(), 3u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("[09:05:07.042] ошибка: ", 0), 0u) << lines[i];
    run.test.Stop();

    const std::string path = os::testing::FreshTestFolder("crt_save") + "/test.log";
    run.test.TakeNew();
    run.test.SaveToFile(path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str().rfind("[09:05:07.042] данные: ;4455=12?\r\n[09:05:07.042] ошибка: ", 0), 0u);
}

TEST(CardReaderTest, ABarcodeReadersCodesAreEscaped)
{
    os::testing::Pty pty;
    os::testing::ComTable com("crt_barcode", kCom, pty.SlavePath());
    TestRun run;
    run.test.StartBarcode("COM53", "", "");
    EXPECT_EQ(run.test.Caption(), "Тест считывателя штрих-кодов");
    pty.Send("46<07 1\r");
    EXPECT_EQ(run.WaitLines(1), (std::vector<std::string>{"[09:05:07.042] 46<60>07<32>1"}));
    run.test.Stop();
}

TEST(CardReaderTest, NothingRunsWhenTheReaderCannotStart)
{
    struct Case {
        const char* name;
        std::function<void(TCardReaderTest&)> start;
        const char* error;  // the beginning of it
    };
    const Case cases[] = {
        {"another reader type", [](TCardReaderTest& t) { t.StartMagnetic("COM53", "", 3, ""); },
         "Недопустимый тип считывателя магнитных карт 3"},
        {"a port that cannot be opened", [](TCardReaderTest& t) { t.StartMagnetic("COM54", "", 2, ""); }, ""},
        {"a barcode reader's port that cannot be opened", [](TCardReaderTest& t) { t.StartBarcode("COM54", "", ""); },
         ""},
    };
    os::testing::Pty pty;
    os::testing::ComTable com("crt_refused", kCom, pty.SlavePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRun run;
        const std::string error = Error([&] { c.start(run.test); });
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        run.test.Stop();
        EXPECT_EQ(run.events, 0);
    }
}

}  // namespace
}  // namespace configurator
