#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/shell/barcode_routing.h"

namespace warehouse {
namespace {

using Kind = TWedgeMessage::Kind;

TEST(BarcodeWedge, StartMessages)
{
    struct Case {
        const char* name;
        TWedgeMessage message;
        bool start;
    };
    const Case cases[] = {
        {"character 28", {Kind::Char, 28, false, false, false, false}, true},
        {"character 28 with Shift held", {Kind::Char, 28, false, true, false, false}, true},
        {"another character", {Kind::Char, 'A', false, false, false, false}, false},
        {"F12 as a character code is no key", {Kind::Char, kVkF12, false, false, false, false}, false},
        {"F12 pressed", {Kind::KeyDown, kVkF12, false, false, false, false}, true},
        {"F12 held down (repeat)", {Kind::KeyDown, kVkF12, true, false, false, false}, false},
        {"Shift+F12", {Kind::KeyDown, kVkF12, false, true, false, false}, false},
        {"Ctrl+F12", {Kind::KeyDown, kVkF12, false, false, true, false}, false},
        {"Alt+F12", {Kind::KeyDown, kVkF12, false, false, false, true}, false},
        {"F11 pressed", {Kind::KeyDown, 0x7A, false, false, false, false}, false},
        {"key-down of 28 is no character", {Kind::KeyDown, 28, false, false, false, false}, false},
        {"another message", {Kind::Other, kVkF12, false, false, false, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBarcodeWedgeStart(c.message), c.start) << c.name;
}

TEST(BarCodeHolder, WhoGetsTheValue)
{
    struct Case {
        const char* name;
        std::vector<bool> listening;  // by registration order
        bool modal;
        std::vector<int> receivers;  // registration indexes
    };
    const Case cases[] = {
        {"no modal: every listening window", {true, true, true}, false, {0, 1, 2}},
        {"no modal: a window not listening is skipped", {true, false, true}, false, {0, 2}},
        {"modal: only the newest", {true, true, true}, true, {2}},
        {"modal: the newest not listening gets nothing", {true, true, false}, true, {}},
        {"one listener under a modal", {true}, true, {0}},
    };
    for (const Case& c : cases) {
        TBarCodeHolder holder;
        std::vector<int> got;
        std::vector<std::int32_t> ids;
        for (std::size_t i = 0; i < c.listening.size(); ++i) {
            ids.push_back(holder.Attach([&got, i](const std::string& value) {
                EXPECT_EQ(value, "4600001");
                got.push_back(static_cast<int>(i));
            }));
            holder.SetListening(ids.back(), c.listening[i]);
        }
        holder.SetValue("4600001", c.modal);
        EXPECT_EQ(got, c.receivers) << c.name;
        EXPECT_EQ(holder.Value(), "4600001") << c.name;
    }
}

TEST(BarCodeHolder, ADetachedListenerIsNotTheNewest)
{
    TBarCodeHolder holder;
    std::vector<std::string> first, second;
    holder.Attach([&](const std::string& v) { first.push_back(v); });
    const std::int32_t editor = holder.Attach([&](const std::string& v) { second.push_back(v); });
    holder.Detach(editor);
    holder.SetValue("1", true);
    EXPECT_EQ(first, std::vector<std::string>{"1"});
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(holder.DependentCount(), 1u);
}

class BarCodeRouterTest : public ::testing::Test {
protected:
    rtl::HeadlessDispatcher dispatcher_;
    TBarCodeHolder holder_;
    bool modal_ = false;
    std::vector<std::string> catalogue_;
    TBarCodeRouter router_{dispatcher_, holder_, [this] { return modal_; },
                           [this](const std::string& b) { catalogue_.push_back(b); }};
};

TEST(BarCodeScanner, ListensBetweenStartAndStopAndDetachesWhenGone)
{
    TBarCodeHolder holder;
    std::vector<std::string> got;
    {
        TBarCodeScanner scanner(holder, [&got](const std::string& s) { got.push_back(s); });
        EXPECT_EQ(holder.DependentCount(), 1u);
        EXPECT_FALSE(holder.HasListeningDependents());
        holder.SetValue("1", false);
        scanner.Start();
        EXPECT_TRUE(scanner.Listening());
        holder.SetValue("2", false);
        scanner.Stop();
        EXPECT_FALSE(holder.HasListeningDependents());
        holder.SetValue("3", false);
        scanner.Start();
        holder.SetValue("4", true);
    }
    EXPECT_EQ(holder.DependentCount(), 0u);
    holder.SetValue("5", false);
    EXPECT_EQ(got, (std::vector<std::string>{"2", "4"}));
}

TEST(BarCodeScanner, TheProgramHolderIsAbsentUntilSetAndAfterCleared)
{
    EXPECT_EQ(ProgramBarCodeHolder(), nullptr);
    TBarCodeHolder holder;
    SetProgramBarCodeHolder(&holder);
    EXPECT_EQ(ProgramBarCodeHolder(), &holder);
    SetProgramBarCodeHolder(nullptr);
    EXPECT_EQ(ProgramBarCodeHolder(), nullptr);
}

TEST_F(BarCodeRouterTest, CodesFromAWorkerReachOnlyTheNewestListenerWhileAModalIsActive)
{
    std::vector<std::string> journal, editor;
    holder_.Attach([&](const std::string& v) { journal.push_back(v); });
    holder_.Attach([&](const std::string& v) {
        EXPECT_TRUE(dispatcher_.InMainThread());
        editor.push_back(v);
    });
    modal_ = true;
    std::thread reader([this] {
        for (int i = 0; i < 50; ++i)
            router_.BarCodeReady("code" + std::to_string(i));
    });
    reader.join();
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return editor.size() == 50; }, 60000));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(catalogue_.empty());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(editor[i], "code" + std::to_string(i)) << "codes keep their order";
    EXPECT_EQ(router_.Queued(), 0u);
}

TEST_F(BarCodeRouterTest, NoListenerOpensTheCatalogue)
{
    const std::int32_t id = holder_.Attach([](const std::string&) { ADD_FAILURE() << "not listening"; });
    holder_.SetListening(id, false);
    router_.BarCodeReady("4600002");
    dispatcher_.ProcessPending();
    EXPECT_EQ(catalogue_, std::vector<std::string>{"4600002"});
}

TEST_F(BarCodeRouterTest, AnEmptyCodeGoesNowhere)
{
    router_.BarCodeReady("");
    dispatcher_.ProcessPending();
    EXPECT_TRUE(catalogue_.empty());
    EXPECT_EQ(router_.Queued(), 0u);
}

TEST(BarCodeRouter, CallsPostedBeforeTheRouterWentAreDropped)
{
    rtl::HeadlessDispatcher dispatcher;
    TBarCodeHolder holder;
    int caught = 0;
    {
        TBarCodeRouter router(dispatcher, holder, [] { return false; }, [&](const std::string&) { ++caught; });
        router.BarCodeReady("late");
    }
    dispatcher.ProcessPending();
    EXPECT_EQ(caught, 0);
}

}  // namespace
}  // namespace warehouse
