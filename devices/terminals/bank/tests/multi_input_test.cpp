// The multi-input dialog's logic: initial states, values read back on OK,
// and records disposed of whatever the outcome.
#include "devices/terminals/bank/multi_input.h"

#include <gtest/gtest.h>

#include "devices/terminals/bank/tests/bank_test_support.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"

#include <atomic>
#include <thread>

namespace terminals {
namespace {

// Feeds GetInputValue hand-made records and window states, so no window is needed. A state lists
// the check mark, the typed text and the index of the chosen item, with -1 for no choice.
TEST(MultiInput, ValuesReadBack)
{
    TInputRecord intList;
    intList.kind = TInputKind::IntegerList;
    intList.integers = {10, 20};
    TInputRecord objects;
    objects.kind = TInputKind::ObjectList;
    objects.strings = {"a", "b"};
    objects.objects = {111, 222};
    // The initial object differs from that of item 0 (111), so the fallback for "zz" cannot be
    // mistaken for the first item.
    objects.object = 222;
    TInputRecord values;
    values.kind = TInputKind::ValueList;
    // Texts and integers are paired by position: index 1 shows "y" and yields 6.
    values.strings = {"x", "y"};
    values.integers = {5, 6};
    TInputRecord fl;
    fl.kind = TInputKind::Float;
    struct Case {
        const char* name;
        // Points at the records above, which have to outlive the table.
        const TInputRecord* record;
        TInputState state;
        rtl::Variant expected;
    };
    const auto checkBox = NewBoolInput("Карта", true);
    const auto number = NewIntInput("Код", 0);
    const auto text = NewTextInput("РРН", "1");
    // 4294967296 is 2 to the power 32, whose low 32 bits are zero: a truncating conversion would
    // yield 0 where an empty value is expected. Blanks around a number are dropped, while a text
    // input keeps them.
    const Case cases[] = {
        {"check box", checkBox.get(), {true, "", -1}, rtl::Variant(true)},
        {"number", number.get(), {false, " 4353 ", -1}, rtl::Variant(4353)},
        {"not a number: empty", number.get(), {false, "12a", -1}, rtl::Variant()},
        {"number beyond 32 bits: empty", number.get(), {false, "4294967296", -1}, rtl::Variant()},
        {"float with a comma", &fl, {false, "1,5", -1}, rtl::Variant(1.5)},
        {"text as typed", text.get(), {false, " 12 ", -1}, rtl::Variant(" 12 ")},
        {"integer list typed", &intList, {false, "30", -1}, rtl::Variant(30)},
        {"object of the chosen item", &objects, {false, "a", 0}, rtl::Variant(std::int64_t{111})},
        {"object typed as a number", &objects, {false, "333", -1}, rtl::Variant(333)},
        {"object: initial when not a number", &objects, {false, "zz", -1}, rtl::Variant(std::int64_t{222})},
        {"value of the chosen item", &values, {false, "y", 1}, rtl::Variant(6)},
        {"value list without a choice: empty", &values, {false, "y", -1}, rtl::Variant()},
    };
    for (const Case& c : cases) {
        const rtl::Variant v = TMultiInputForm::GetInputValue(*c.record, c.state);
        EXPECT_EQ(v.IsEmpty(), c.expected.IsEmpty()) << c.name;
        if (!c.expected.IsEmpty()) {
            // Comparing as text leaves out the integer width, so 111 matches whether it is held in
            // 32 or 64 bits.
            EXPECT_EQ(rtl::VarToStr(v), rtl::VarToStr(c.expected)) << c.name;
        }
    }
}

TEST(MultiInput, OutcomesAndOwnership)
{
    struct Case {
        const char* name;
        bool window;
        bool ok;
        bool result;
    };
    const Case cases[] = {
        {"OK", true, true, true},
        {"cancelled", true, false, false},
        {"no window installed", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one iteration, so the last case does not inherit the window of the cases
        // before it.
        std::unique_ptr<testing::ScriptedDialogs> dialogs;
        if (c.window) {
            dialogs = std::make_unique<testing::ScriptedDialogs>();
            // Edits the states the way a user would, and the return value plays the OK or Cancel
            // button. The edits are made on Cancel too, yet no result may come back then.
            dialogs->answer = [&](std::vector<TInputState>& s) {
                s[0].checked = false;
                // Index 2, because the null record in the middle has a state of its own.
                s[2].text = "77";
                return c.ok;
            };
        }
        TMultiInputData data;
        data.title = "Чтение карты";
        data.records.push_back(NewBoolInput("Карта Сбербанка", true));
        data.records.push_back(nullptr);
        data.records.push_back(NewIntInput("Код возврата", 0));
        ExecMultiInput(data);
        // Checked ahead of the early continue, so it covers the cancelled and windowless cases as
        // well.
        EXPECT_TRUE(data.records.empty()) << "records disposed of";
        // An ASSERT, because the result is dereferenced below.
        ASSERT_EQ(data.result.has_value(), c.result);
        if (!c.result) continue;
        const auto& v = *data.result;
        ASSERT_EQ(v.size(), 3u);
        EXPECT_FALSE(rtl::VarToBool(v[0]));
        EXPECT_TRUE(v[1].IsEmpty()) << "a null record keeps its place";
        EXPECT_EQ(rtl::VarToInt(v[2]), 77);
    }
}

}  // namespace
}  // namespace terminals

namespace terminals {
namespace {

// A dialog asked for in a worker has to be shown by the main thread, which meanwhile runs the
// dispatcher in WaitUntil; the worker gets the answer back as its return value.
TEST(MultiInput, WorkerAsksThroughTheMainThread)
{
    rtl::HeadlessDispatcher dispatcher;
    // The previous dispatcher is put back before this local one goes out of scope.
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id shownIn;
    testing::ScriptedDialogs dialogs;
    dialogs.answer = [&](std::vector<TInputState>& s) {
        shownIn = std::this_thread::get_id();
        s[0].text = "42";
        return true;
    };
    // Atomic because the main thread reads it while the worker runs; result needs no lock, as it
    // is read after the join.
    std::atomic<bool> done{false};
    TMultiInputResult result;
    std::thread worker([&] {
        TInputRecords records;
        records.push_back(NewIntInput("Код возврата", 0));
        result = InputDialog("Чтение карты", std::move(records));
        done = true;
        // Comes after the flag is set, so that the woken wait finds it true.
        dispatcher.Wake();
    });
    // An EXPECT rather than an ASSERT: leaving here on a timeout would destroy a joinable thread,
    // which terminates the program, and would skip restoring the dispatcher.
    EXPECT_TRUE(dispatcher.WaitUntil([&] { return done.load(); }, 10000));
    worker.join();
    rtl::SetUiDispatcher(previous);
    EXPECT_EQ(shownIn, mainThread) << "the window runs in the main thread";
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(rtl::VarToInt((*result)[0]), 42);
}

}  // namespace
}  // namespace terminals
