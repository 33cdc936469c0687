// The bill acceptor emulator's logic without a window: notes only while
// accepting, the cash box button, idleness, diagnostics and the window's
// showing through a recording window.
#include "devices/station/cash/bill_acceptor_emulator.h"

#include <gtest/gtest.h>

#include "devices/station/cash/tests/cash_test_support.h"

namespace devices {
namespace {

struct RecordingWindow : IBillAcceptorEmulatorWindow {
    explicit RecordingWindow(std::vector<std::string>& calls) : calls(calls) {}
    void ShowAtOrigin() override { calls.push_back("show"); }
    void HideWindow() override { calls.push_back("hide"); }
    void Refresh() override { calls.push_back("refresh"); }
    std::vector<std::string>& calls;
};

class Emulator : public ::testing::Test {
protected:
    Emulator()
    {
        TBillAcceptorEmulator::SetWindowFactory(
            [this](TBillAcceptorEmulator&) { return std::make_unique<RecordingWindow>(windowCalls); });
        emulator = std::make_unique<TBillAcceptorEmulator>();
        emulator->SetEventHandler(log.Handler());
    }
    ~Emulator() override
    {
        emulator.reset();
        TBillAcceptorEmulator::SetWindowFactory(nullptr);
    }
    std::vector<std::string> windowCalls;
    testing::EventLog log;
    std::unique_ptr<TBillAcceptorEmulator> emulator;
};

TEST_F(Emulator, NotesOnlyWhileAccepting)
{
    struct Case {
        const char* name;
        bool accepting;
        std::int32_t note;
        std::size_t events;
    };
    const Case cases[] = {
        {"500 while off: nothing", false, 500, 0},
        {"500 while on", true, 500, 1},
        {"5000 while on", true, 5000, 1},
        {"10 after switching off", false, 10, 0},
    };
    for (const Case& c : cases) {
        log.events.clear();
        c.accepting ? emulator->EnableAcceptance() : emulator->DisableAcceptance();
        emulator->ClickNote(c.note);
        ASSERT_EQ(log.events.size(), c.events) << c.name;
        if (c.events) {
            EXPECT_EQ(log.events[0].what, "stacked") << c.name;
            EXPECT_EQ(log.events[0].value, c.note) << c.name;
            EXPECT_EQ(log.events[0].thread, std::this_thread::get_id()) << c.name;
        }
    }
}

TEST_F(Emulator, CassetteButtonTwice)
{
    EXPECT_EQ(emulator->CassetteCaption(), "Снять ДЯ");
    emulator->ClickCassette();
    EXPECT_EQ(emulator->CassetteCaption(), "Одеть ДЯ");
    TDeviceDiagnosticsList list;
    emulator->AddDiagnostics(list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.At(0).Description, "Кассета купюроприемника отсутствует");
    EXPECT_EQ(list.At(0).SrcName, "<Эмуляция>");
    EXPECT_EQ(list.At(0).SrcID, "1");
    emulator->ClickCassette();
    EXPECT_EQ(emulator->CassetteCaption(), "Снять ДЯ");
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_TRUE(log.events[0].removed);
    EXPECT_FALSE(log.events[1].removed);
    EXPECT_EQ(log.events[1].removalTime, log.events[0].removalTime) << "put back keeps the removal time";
    TDeviceDiagnosticsList after;
    emulator->AddDiagnostics(after);
    EXPECT_EQ(after.Count(), 0u);
}

TEST_F(Emulator, IdleAsSoonAsDisableReturnsAndWindowFollows)
{
    EXPECT_TRUE(emulator->IsIdle());
    EXPECT_TRUE(emulator->IsReady());
    EXPECT_TRUE(emulator->IsConnected());
    EXPECT_FALSE(emulator->HasError());
    emulator->EnableAcceptance();
    EXPECT_FALSE(emulator->IsIdle());
    EXPECT_FALSE(emulator->MayCloseWindow());
    emulator->DisableAcceptance();
    EXPECT_TRUE(emulator->IsIdle());
    EXPECT_TRUE(emulator->MayCloseWindow());
    emulator->DisableAcceptance();
    EXPECT_EQ(windowCalls, (std::vector<std::string>{"show", "hide"}));
}

}  // namespace
}  // namespace devices
