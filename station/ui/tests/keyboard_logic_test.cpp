// The on-screen keyboard's rules: key names and captions, sticky Shift, the
// stroke queue on a test clock (pool of 100, one stroke a step, the close
// after the keys before it), dropped strokes told, the drag limit and the
// pad's transfer and quick-list keys.
#include <gtest/gtest.h>

#include "station/ui/keyboard_logic.h"

namespace station::ui {
namespace {

// Exercises the on-screen keyboard's rules as plain calls, with no window and no thread. Clicks
// given to TKeyHandler become events in a TKeyQueue, and each Step hands events on through
// OnInject or reports the close through OnClose; Drain repeats Step until the queue is empty. The
// drag and swipe tests feed bare coordinates to their rules, and the last test compares the key
// sequences and row heights worked out for the pad.
TEST(KeyboardLogic, KeyNamesAndCaptions)
{
    struct Row {
        const char* name;
        std::optional<TKeyName> key;
    } rows[] = {
        {"Vk_186Cpt_059Sh_058Ru_198", TKeyName{186, ";", ":", "Ж"}},
        {"vk_081Ru_201", TKeyName{81, "", "", "Й"}},
        {"pumpVK_013", TKeyName{13, "", "", ""}},
        {"Vk_192Cpt_096Sh_126", TKeyName{192, "`", "~", ""}},
        {"keyboardBtn3", std::nullopt},
        {"Vk_1x3", std::nullopt},
        {"Vk_08", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ParseKeyName(r.name), r.key);
    }

    // An empty caption means that the key keeps the text it has. Without a Cpt part the caption
    // comes from the key code itself: 81 gives "Q" and 49 gives "1".
    struct Caption {
        const char* name;
        bool russian, shift;
        std::optional<std::string> caption;
    } captions[] = {
        {"Vk_081Ru_201", false, false, "Q"},
        {"Vk_081Ru_201", false, true, "Q"},  // letters keep their capitals with Shift
        {"Vk_081Ru_201", true, false, "Й"},
        {"Vk_219Cpt_091Sh_123Ru_213", true, false, "Х"},
        {"Vk_219Cpt_091Sh_123Ru_213", false, false, "["},
        {"Vk_219Cpt_091Sh_123Ru_213", false, true, "{"},
        {"Vk_192Cpt_096Sh_126", true, false, "`"},  // no Russian caption: keeps its own
        {"Vk_049Sh_033", false, true, "!"},         // digits show their shifted characters
        {"Vk_049Sh_033", false, false, "1"},
        {"Vk_016", false, true, std::nullopt},  // Shift keeps its caption
        {"Vk_032", true, false, std::nullopt},
        {"Vk_038", false, false, std::nullopt},
    };
    for (const Caption& c : captions) {
        SCOPED_TRACE(std::string(c.name) + (c.russian ? " ru" : "") + (c.shift ? " shift" : ""));
        // The parsed name is dereferenced unchecked, so a name added to this table has to be one
        // that ParseKeyName accepts.
        EXPECT_EQ(KeyCaption(*ParseKeyName(c.name), c.russian, c.shift), c.caption);
    }
}

// Runs the queue to the end, a step at a time, as the key-press thread would.
std::vector<TKeyEvent> Drain(TKeyQueue& q, int* closedAt = nullptr)
{
    std::vector<TKeyEvent> injected;
    q.OnInject = [&](const TKeyEvent& e) { injected.push_back(e); };
    // Notes how many strokes had been injected when the close came. The caller's value stays
    // untouched if no close comes, which is why callers start it at -1.
    q.OnClose = [&] {
        if (closedAt) *closedAt = static_cast<int>(injected.size());
    };
    while (q.Step()) {}
    return injected;
}

// One handler is carried through all the clicks, so each expectation depends on the Shift and Caps
// state left by the clicks before it.
TEST(KeyboardLogic, StickyModifiersAndShiftEnter)
{
    TKeyQueue q;
    TKeyHandler keys(q);
    keys.KeyClicked(kVkShift);
    EXPECT_TRUE(keys.ShiftDown()) << "Shift stays down";
    keys.KeyClicked('A');
    keys.KeyClicked(kVkShift);
    EXPECT_FALSE(keys.ShiftDown()) << "until touched again";
    keys.KeyClicked(kVkCapital);
    EXPECT_TRUE(keys.CapsOn());
    // With the flag set and Shift up, one Enter becomes three events: Shift pressed, Enter, Shift
    // released. The flag is set again below so that the "1" is seen to clear it, and the last
    // Enter goes out alone.
    keys.EnterSendsShiftEnter = true;
    keys.KeyClicked(kVkReturn);
    keys.EnterSendsShiftEnter = true;
    keys.KeyClicked('1');
    EXPECT_FALSE(keys.EnterSendsShiftEnter) << "any stroke switches it off";
    keys.KeyClicked(kVkReturn);
    // After the key code comes the release flag, then the press flag: {kVkShift, false, true}
    // holds Shift down, {kVkShift, true, false} lets it go, and true for both is a whole stroke.
    const std::vector<TKeyEvent> expected{
        {kVkShift, false, true},  {'A', true, true},       {kVkShift, true, false},
        {kVkCapital, true, true}, {kVkShift, false, true}, {kVkReturn, true, true},
        {kVkShift, true, false},  {'1', true, true},       {kVkReturn, true, true},
    };
    EXPECT_EQ(Drain(q), expected);
}

TEST(KeyboardLogic, QueuePacesDropsAndCloses)
{
    TKeyQueue q;
    std::vector<TKeyEvent> dropped;
    q.OnDropped = [&](const TKeyEvent& e) { dropped.push_back(e); };
    // The codes 1000 to 1099 are only markers that make the order of the strokes visible later.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(q.AddKeyEvent(1000 + i, true, true)) << i;
    EXPECT_FALSE(q.AddKeyEvent(2000, true, true)) << "the 101st stroke";
    EXPECT_EQ(dropped, (std::vector<TKeyEvent>{{2000, true, true}})) << "told, not lost silently";
    EXPECT_EQ(q.Pending(), 100u);
    EXPECT_EQ(q.Free(), 0u);

    // One stroke a step, in order; the records come back to the pool.
    std::vector<TKeyEvent> injected;
    q.OnInject = [&](const TKeyEvent& e) { injected.push_back(e); };
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(injected, (std::vector<TKeyEvent>{{1000, true, true}}));
    EXPECT_EQ(q.Free(), 1u);
    // AddKeyEvent takes the press flag before the release flag, the reverse of TKeyEvent. This
    // press without a release is therefore compared below with {3000, false, true}.
    EXPECT_TRUE(q.AddKeyEvent(3000, true, false)) << "a freed record takes a new stroke";
    int closedAt = -1;
    q.AddKeyEvent(kCloseKeyboardCode, true, true);  // dropped: still full
    const std::vector<TKeyEvent> rest = Drain(q, &closedAt);
    // Of the first hundred, 1001 to 1099 remain, and 3000 makes it 100 again. Stroke 1000 is not
    // among them, as it was injected before Drain replaced OnInject.
    ASSERT_EQ(rest.size(), 100u);
    EXPECT_EQ(rest.front().vk, 1001);
    EXPECT_EQ(rest.back(), (TKeyEvent{3000, false, true}));
    EXPECT_EQ(closedAt, -1) << "the close found no record either";

    // A fresh queue has room, so here the close gets a record of its own and waits its turn behind
    // the three keys.
    TKeyQueue keysThenX;
    for (int vk : {'A', 'B', 'C'}) keysThenX.AddKeyEvent(vk, true, true);
    keysThenX.AddKeyEvent(kCloseKeyboardCode, true, true);
    int at = -1;
    EXPECT_EQ(Drain(keysThenX, &at).size(), 3u);
    EXPECT_EQ(at, 3) << "the keys are injected before the keyboard closes";
}

// The keyboard is 600 by 300 on a screen of 1024 by 768. The new place is the old one plus the
// finger's travel, then limited: in the left edge row 10 - 500 = -490 is held at -600 + 200 =
// -400, which leaves 200 pixels visible.
TEST(KeyboardLogic, DragStopsWithAThirdOnScreen)
{
    struct Row {
        const char* name;
        int left, top, fromX, fromY, x, y;
        TDragResult result;
    } rows[] = {
        {"within 5 pixels nothing moves", 100, 100, 500, 500, 505, 495, {100, 100, false}},
        {"follows the finger", 100, 100, 500, 500, 450, 540, {50, 140, true}},
        {"left edge: a third stays", 10, 100, 500, 500, 0, 500, {-600 + 200, 100, true}},
        {"right edge", 500, 100, 500, 500, 1500, 500, {1024 - 200, 100, true}},
        {"top edge", 100, 10, 500, 500, 500, 0, {100, -300 + 100, true}},
        {"bottom edge", 100, 500, 500, 500, 500, 1500, {100, 768 - 100, true}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TDragResult d = DragKeyboard(r.left, r.top, 600, 300, r.fromX, r.fromY, r.x, r.y, 0, 0, 1024, 768);
        EXPECT_EQ(d.left, r.result.left);
        EXPECT_EQ(d.top, r.result.top);
        EXPECT_EQ(d.moved, r.result.moved);
    }
}

// The first entry of moves is the press and the rest are moves. The flag belongs to the caller and
// is passed by reference: a swipe toggles it, while a press outside Enter clears it at once.
TEST(KeyboardLogic, EnterSwipe)
{
    struct Row {
        const char* name;
        bool flagBefore, onEnter;
        std::vector<int> moves;
        bool flagAfter;
    } rows[] = {
        {"80 pixels right turns it on", false, true, {100, 180}, true},
        {"79 pixels are not enough", false, true, {100, 179}, false},
        {"once per touch", false, true, {100, 200, 400}, true},
        {"a second swipe turns it off", true, true, {100, 200}, false},
        {"to the left nothing", false, true, {100, 0}, false},
        {"a touch elsewhere switches it off", true, false, {100, 300}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TEnterSwipe swipe;
        bool flag = r.flagBefore;
        swipe.Press(r.onEnter, r.moves.front(), flag);
        for (std::size_t i = 1; i < r.moves.size(); ++i) swipe.Move(r.moves[i], flag);
        swipe.Release();
        EXPECT_EQ(flag, r.flagAfter);
    }
}

// The distance counts along one axis at a time, so 20 right and 20 down do not add up to a swipe.
// Once 30 pixels are reached, moving back does not undo it.
TEST(KeyboardLogic, StripSwipe)
{
    struct Row {
        const char* name;
        bool inStrip;
        std::vector<std::pair<int, int>> moves;  // the press, then the moves
        bool swapped;
    } rows[] = {
        {"30 pixels to the right", true, {{100, 10}, {130, 10}}, true},
        {"29 pixels are a tap", true, {{100, 10}, {129, 10}}, false},
        {"30 pixels to the left", true, {{100, 10}, {70, 10}}, true},
        {"30 pixels down", true, {{100, 10}, {100, 40}}, true},
        {"30 pixels up", true, {{100, 40}, {100, 10}}, true},
        {"20 each way is no swipe", true, {{100, 10}, {120, 30}}, false},
        {"out and back is still a swipe", true, {{100, 10}, {160, 10}, {100, 10}}, true},
        {"a touch that started elsewhere", false, {{100, 10}, {200, 10}}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TStripSwipe swipe;
        swipe.Press(r.inStrip, r.moves.front().first, r.moves.front().second);
        for (std::size_t i = 1; i < r.moves.size(); ++i) swipe.Move(r.moves[i].first, r.moves[i].second);
        EXPECT_EQ(swipe.Release(), r.swapped);
        // A new TStripSwipe starts with the characters shown, so after a single touch SwitchShown
        // equals what Release returned.
        EXPECT_EQ(swipe.SwitchShown(), r.swapped);
    }

    // The strip chosen stays until the next swipe; a tap changes nothing.
    TStripSwipe swipe;
    // Move returns true at the moment the touch becomes a swipe, and Release tells whether it was
    // one. All strokes share one object, so the strip chosen carries over from call to call.
    auto stroke = [&](int dx) {
        swipe.Press(true, 0, 0);
        EXPECT_EQ(swipe.Move(dx, 0), dx > 29) << dx;
        return swipe.Release();
    };
    EXPECT_TRUE(stroke(50));
    EXPECT_TRUE(swipe.SwitchShown());
    EXPECT_FALSE(stroke(5));
    EXPECT_TRUE(swipe.SwitchShown()) << "a tap on the switch strip keeps it";
    EXPECT_TRUE(stroke(50));
    EXPECT_FALSE(swipe.SwitchShown()) << "the characters come back";
    swipe.Press(true, 0, 0);
    EXPECT_TRUE(swipe.Move(0, 40));
    EXPECT_FALSE(swipe.Move(0, 80)) << "one swipe per touch";
    // The swipe above was never released. That the switch strip is still not shown afterwards
    // proves that the strip changes at Release and not during Move.
    swipe.Press(false, 0, 0);
    EXPECT_FALSE(swipe.Release()) << "a new touch elsewhere drops the old one";
    EXPECT_FALSE(swipe.SwitchShown());
}

// Function keys have code 111 plus their number, so 3 gives 114. For 14 the ten turns into Ctrl
// and 4 gives 115; for 30 the twenty turns into Ctrl and Shift and 10 gives 121. A Backspace goes
// first, and the modifiers are let go in reverse order.
TEST(KeyboardLogic, PadKeys)
{
    using V = std::vector<TKeyEvent>;
    EXPECT_EQ(TransferKeys(3), (V{{kVkBack, true, true}, {114, true, true}}));
    EXPECT_EQ(TransferKeys(14),
              (V{{kVkBack, true, true}, {kVkControl, false, true}, {115, true, true}, {kVkControl, true, false}}))
        << "Ctrl+F4";
    EXPECT_EQ(TransferKeys(30), (V{{kVkBack, true, true},
                                   {kVkControl, false, true},
                                   {kVkShift, false, true},
                                   {121, true, true},
                                   {kVkShift, true, false},
                                   {kVkControl, true, false}}))
        << "Ctrl+Shift+F10";
    // Only the number is typed: the comma becomes key 110, while the unit and its full stop give
    // no key.
    EXPECT_EQ(QuickListKeys("20 Лит."), (V{{'2', true, true}, {'0', true, true}}));
    EXPECT_EQ(QuickListKeys("12,5 Руб."),
              (V{{'1', true, true}, {'2', true, true}, {110, true, true}, {'5', true, true}}));
    EXPECT_TRUE(QuickListKeys("Лит.").empty());

    // A row keeps its 52 pixels while all rows together stay below the page height less 52.
    // Otherwise it gets an equal share less 2: 300 / 9 = 33 in whole numbers, so 31. No rows also
    // gives 52.
    struct Row {
        int pageHeight, rows, height;
    } rows[] = {
        {300, 9, 31},   // 9 x 52 = 468 is not below 248: min(52, 33 - 2)
        {1000, 9, 52},  // room to spare
        {300, 0, 52},
        {900, 16, 52},  // 832 is below 848
    };
    for (const Row& r : rows) EXPECT_EQ(PadRowHeight(r.pageHeight, r.rows), r.height) << r.pageHeight << "/" << r.rows;
}

}  // namespace
}  // namespace station::ui
