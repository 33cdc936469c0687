// The demo register's tape without a window: caption, switches, ring order
// and the posts that carry every entry to the main thread.
#include "devices/station/fiscal/demo_ecr_tape.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/rtl/format_settings.h"
#include "devices/station/fiscal/tests/fiscal_test_support.h"

namespace devices {
namespace {

using testing::ScopedDispatcher;

using rtl::Currency;

// The caption is checked first as a pure formatting function over several decimals settings, then
// on a live tape through PostCash.
TEST(DemoEcrTapeTest, CaptionFromTheCash)
{
    struct Case {
        const char* name;
        std::int64_t raw;
        int decimals;
        const char* caption;
    };
    // Raw values hold ten-thousandths, so 10500000 is 1050.00 and 12345 is 1.2345, shown as 1.23.
    // The thousands separator is a no-break space. 125000 is 12.5, and with no decimals it must
    // give 13, so a half rounds away from zero; rounding to even would give 12.
    const Case cases[] = {
        {"empty drawer", 0, 2, "ККМ [0.00 р.]"},
        {"thousands", 10500000, 2, "ККМ [1\u00A0050.00 р.]"},
        {"kopecks", 12345, 2, "ККМ [1.23 р.]"},
        {"negative", -50000, 2, "ККМ [-5.00 р.]"},
        {"no decimals", 125000, 0, "ККМ [13 р.]"},
    };
    // The settings are shared by the whole process, so a copy is kept and put back after the loop.
    // The checks in between are EXPECTs, which do not leave the function, so a failed case cannot
    // skip the restore.
    const rtl::FormatSettings saved = rtl::DefaultFormatSettings();
    for (const Case& c : cases) {
        rtl::DefaultFormatSettings().currencyDecimals = c.decimals;
        EXPECT_EQ(FormatDemoCashText(Currency::FromRaw(c.raw)), c.caption) << c.name;
    }
    // The last case leaves zero decimals behind; without this line the captions below would lose
    // their ".00".
    rtl::DefaultFormatSettings() = saved;

    auto tape = TDemoEcrTape::Create();
    EXPECT_EQ(tape->Caption(), "ККМ");
    std::string seen;
    tape->SetOnCaption([&](const std::string& caption) { seen = caption; });
    // No dispatcher is installed in this test, and the new caption is in place as soon as PostCash
    // returns. The callback gets the same text that Caption gives.
    tape->PostCash(Currency::FromInt(7));
    EXPECT_EQ(tape->Caption(), "ККМ [7.00 р.]");
    EXPECT_EQ(seen, "ККМ [7.00 р.]");
}

TEST(DemoEcrTapeTest, Switches)
{
    auto tape = TDemoEcrTape::Create();
    EXPECT_FALSE(tape->Malfunction());
    EXPECT_FALSE(tape->HangUp());
    EXPECT_FALSE(tape->AcceptAnyMarks());
    tape->SetMalfunction(true);
    tape->SetAcceptAnyMarks(true);
    EXPECT_TRUE(tape->Malfunction());
    EXPECT_FALSE(tape->HangUp());
    EXPECT_TRUE(tape->AcceptAnyMarks());
    // One switch goes on while another goes off, to show that neither setter touches the other's
    // flag.
    tape->SetHangUp(true);
    tape->SetMalfunction(false);
    EXPECT_FALSE(tape->Malfunction());
    EXPECT_TRUE(tape->HangUp());
}

TEST(DemoEcrTapeTest, RingKeepsTheLast200InOrder)
{
    struct Case {
        const char* name;
        int entries;
        int lastIndex;
        std::size_t kept;
        const char* oldest;
        const char* newest;
    };
    // The last index is (entries - 1) modulo 200: 201 entries end in slot 0 and 205 in slot 4. An
    // unused ring reports 200, one past its last slot. The oldest kept entry is entries - 200, so
    // 205 entries leave e5 to e204.
    const Case cases[] = {
        {"nothing printed", 0, 200, 0, nullptr, nullptr},
        {"first entry goes to slot 0", 1, 0, 1, "e0", "e0"},
        {"full ring", 200, 199, 200, "e0", "e199"},
        {"one past the end wraps to 0", 201, 0, 200, "e1", "e200"},
        {"wrapped five", 205, 4, 200, "e5", "e204"},
    };
    for (const Case& c : cases) {
        auto tape = TDemoEcrTape::Create();
        for (int i = 0; i < c.entries; ++i)
            tape->AddEntry("e" + std::to_string(i));
        EXPECT_EQ(tape->LastRingIndex(), c.lastIndex) << c.name;
        const auto ring = tape->RingEntries();
        // A wrong size must stop the test here, because front and back below are undefined on an
        // empty vector.
        ASSERT_EQ(ring.size(), c.kept) << c.name;
        // The empty case has null expected texts, which must not reach a string comparison.
        if (c.kept == 0)
            continue;
        EXPECT_EQ(ring.front(), c.oldest) << c.name;
        EXPECT_EQ(ring.back(), c.newest) << c.name;
        // The tape itself keeps every entry.
        EXPECT_EQ(tape->TapeLines().size(), static_cast<std::size_t>(c.entries)) << c.name;
    }
}

TEST(DemoEcrTapeTest, EntrySplitting)
{
    struct Case {
        const char* name;
        const char* entry;
        std::vector<std::string> lines;
    };
    // Both CR LF and a bare LF end a line, while a CR without LF stays in the text. Splitting
    // never gives an empty list: an empty entry is one empty line.
    const Case cases[] = {
        {"one line", "ИТОГ", {"ИТОГ"}},
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"LF", "a\nb", {"a", "b"}},
        {"empty line kept", "a\r\n\r\nb", {"a", "", "b"}},
        {"empty entry", "", {""}},
        {"lone CR stays", "a\rb", {"a\rb"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitTapeEntry(c.entry), c.lines) << c.name;
}

// A worker prints far more than the ring holds before the main thread looks:
// every entry still reaches the tape, in order.
TEST(DemoEcrTapeTest, PostsCarryEveryEntryToTheMainThread)
{
    // With a dispatcher in place, entries added by the worker wait in its queue until this thread
    // processes them.
    ScopedDispatcher dispatcher;
    auto tape = TDemoEcrTape::Create();
    std::vector<std::string> appended;
    // The callback is set before the worker starts, so the two threads do not meet over it. It
    // collects the lines it is handed, in however many calls they come.
    tape->SetOnAppended([&](const std::vector<std::string>& lines) {
        appended.insert(appended.end(), lines.begin(), lines.end());
    });
    std::thread worker([&] {
        for (int i = 0; i < 450; ++i)
            tape->AddEntry("строка " + std::to_string(i) + "\r\nвторая");
        tape->PostCash(Currency::FromInt(3));
    });
    // Joining first makes the next two checks independent of timing: the worker has posted
    // everything, yet the tape and caption are unchanged until the queue is run.
    worker.join();
    EXPECT_TRUE(tape->TapeLines().empty());
    EXPECT_EQ(tape->Caption(), "ККМ");
    dispatcher->ProcessPending();
    const auto lines = tape->TapeLines();
    // 450 entries of two lines each make 900. The loop below indexes up to 899, so a shorter tape
    // has to stop the test.
    ASSERT_EQ(lines.size(), 900u);
    for (int i = 0; i < 450; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(2 * i)], "строка " + std::to_string(i));
        EXPECT_EQ(lines[static_cast<std::size_t>(2 * i + 1)], "вторая");
    }
    EXPECT_EQ(appended, lines);
    EXPECT_EQ(tape->Caption(), "ККМ [3.00 р.]");
    // The ring counts entries, not lines: of 450 two-line entries it keeps 200, while the tape
    // keeps all 900 lines.
    EXPECT_EQ(tape->RingEntries().size(), 200u);

    tape->ClearTape();
    EXPECT_TRUE(tape->TapeLines().empty());
}

TEST(DemoEcrTapeTest, PostsOfAFreedTapeAreDropped)
{
    ScopedDispatcher dispatcher;
    auto tape = TDemoEcrTape::Create();
    int calls = 0;
    tape->SetOnAppended([&](const std::vector<std::string>&) { ++calls; });
    tape->AddEntry("x");
    tape->PostCash(Currency::FromInt(1));
    // The tape goes away while its posts are still queued. Running them afterwards must neither
    // call the callback nor touch the freed object.
    tape.reset();
    dispatcher->ProcessPending();
    EXPECT_EQ(calls, 0);
}

// Records the calls in order. It keeps plain pointers for comparison only, so it does not prolong
// the life of a tape it was given.
class RecordingView final : public DemoEcrView {
public:
    void Open(std::shared_ptr<TDemoEcrTape> tape) override { opened.push_back(tape.get()); }
    void Close(const TDemoEcrTape* tape) override { closed.push_back(tape); }
    void Show(bool minimized) override { shows.push_back(minimized); }
    std::vector<const TDemoEcrTape*> opened, closed;
    std::vector<bool> shows;
};

TEST(DemoEcrTapeTest, WindowCallsGoThroughTheView)
{
    ShowDemoEcrForm(false);  // no view: nothing happens
    RecordingView view;
    // The view lives on this test's stack, so the previous one is put back before the function
    // ends and the global pointer never outlives its object.
    DemoEcrView* previous = SetDemoEcrView(&view);
    auto tape = TDemoEcrTape::Create();
    OpenDemoEcrWindow(tape);
    ShowDemoEcrForm(true);
    ShowDemoEcrForm(false);
    CloseDemoEcrWindow(tape.get());
    SetDemoEcrView(previous);
    EXPECT_EQ(view.opened, std::vector<const TDemoEcrTape*>{tape.get()});
    EXPECT_EQ(view.closed, std::vector<const TDemoEcrTape*>{tape.get()});
    // Only two calls are recorded; the first ShowDemoEcrForm(false) came before the view was set.
    EXPECT_EQ(view.shows, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace devices
