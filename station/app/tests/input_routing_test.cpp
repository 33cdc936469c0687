// Keys, scans and strips through the workstation's input routing as one
// table: the reader keys and pump selection of the key filter, and the way
// a scanned code takes from the reader thread to the window or routing
// step that takes it.
#include <gtest/gtest.h>

#include <thread>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/app/input_routing.h"
#include "station/data/barcode_input.h"

namespace {

using namespace station;

// Records what each target was given.
struct Targets : IBarcodeTargets {
    bool pumpView = false, shopVisible = false, coupon = false, plugin = false, discount = false;
    std::vector<std::string> got;
    bool PumpViewActive() override { return pumpView; }
    // A target that refuses a code leaves no entry in got, so the recorded list names the one that
    // took it. The same holds for PluginTakesBeforeShop below, which writes its line only when it
    // also answers true.
    bool PumpViewTakesDiscountBarcode(const std::string& c) override
    {
        if (discount) got.push_back("discount " + c);
        return discount;
    }
    void PumpViewCardNumber(const std::string& c) override { got.push_back("card number " + c); }
    void PumpViewMagneticCard(const std::string& c) override { got.push_back("magnetic card " + c); }
    bool ShopWindowVisible() override { return shopVisible; }
    bool ShopWindowTakesBarcode(const std::string&) override { return false; }
    void ShopWindowAddBarcode(const std::string& c) override { got.push_back("shop adds " + c); }
    bool CouponKindsAccept(const std::string&) override { return coupon; }
    void ApplyCouponBarcode(const std::string& c) override { got.push_back("coupon " + c); }
    bool PluginTakesBeforeShop(const std::string& c) override
    {
        if (plugin) got.push_back("plugin " + c);
        return plugin;
    }
    void RingBell(const std::string& text) override { got.push_back("bell " + text); }
};

// kind decides which of the other two fields is read: key for 'k', text for 'b' and 'm'. The
// helpers below fill the unused one with an empty value.
struct Input {
    char kind;  // 'k' key, 'b' scan, 'm' strip
    TKeyInput key;
    std::string text;
};
// repeat defaults to 1, a first press. The table passes 2 once, to show that a held F12 must not
// open the entry window again.
Input Key(int code, bool isChar, bool ctrl = false, bool shift = false, int repeat = 1)
{
    TKeyInput k;
    k.code = code;
    k.isChar = isChar;
    k.ctrl = ctrl;
    k.shift = shift;
    k.repeat = repeat;
    return {'k', k, {}};
}
Input Scan(const std::string& s) { return {'b', {}, s}; }
Input Strip(const std::string& s) { return {'m', {}, s}; }

// The defaults describe the ordinary case: shift open, pump view active, application in front, no
// shop support. A row therefore names only what differs from it. Designated initialisers must
// follow the order of declaration here, so moving a field can stop rows that set several of them
// from compiling.
struct Conditions {
    bool f11Select = false, f12Select = false, entryRunning = false;
    bool shop = false, shift = true, ignoreType = false;
    bool pumpView = true, coupon = false, plugin = false, active = true;
    int inactiveAnswer = 2;
    bool listener = false;
};

TEST(InputRouting, KeysScansAndStrips)
{
    // The codes are valid EANs, so a changed digit needs a new check digit. In the fuel cards the
    // type is the twelfth digit: 991234567891 has odd places summing to 34 and even places to 30,
    // 34 + 3 * 30 = 124, check digit 6, giving 9912345678916 for type 1. Types 2 and 6 end in 23
    // and 61 by the same sum.
    struct Row {
        const char* name;
        Input input;
        Conditions setup;
        // Compared as a whole list, so an extra target that also receives the code fails the row
        // just as a missing one does. An empty list means that the input is swallowed or ignored
        // without any visible effect.
        std::vector<std::string> outcome;
    } rows[] = {
        // The key filter.
        {"Ctrl with 0x1C opens the barcode entry", Key(0x1C, true, true), {}, {"barcode entry"}},
        {"0x1C without Ctrl does not", Key(0x1C, true), {}, {}},
        {"0x1D opens the strip entry with Ctrl", Key(0x1D, true, true), {}, {"strip entry"}},
        {"0x1D opens it without Ctrl", Key(0x1D, true), {}, {"strip entry"}},
        {"F12 opens the barcode entry", Key(kVkF12, false), {}, {"barcode entry"}},
        {"F12 with UseF12ToSelect selects pump 12", Key(kVkF12, false), {.f12Select = true}, {"pump 12"}},
        {"Shift+F12 with UseF12ToSelect does neither", Key(kVkF12, false, false, true), {.f12Select = true}, {}},
        {"Shift+F12 without it does neither", Key(kVkF12, false, false, true), {}, {}},
        {"F11 with UseF11ToSelect selects pump 11", Key(kVkF11, false), {.f11Select = true}, {"pump 11"}},
        {"a repeated F12 counts for nothing", Key(kVkF12, false, false, false, 2), {}, {}},
        {"no second entry window", Key(0x1C, true, true), {.entryRunning = true}, {}},
        // Scans through the data module.
        {"a one-character scan is ignored", Scan("7"), {}, {}},
        {"a scan waited for by a window goes to it", Scan("4601234567893"), {.listener = true},
         {"holder 4601234567893"}},
        {"in the background with plug-in answer 0: other workstations only", Scan("4601234567893"),
         {.active = false, .inactiveAnswer = 0}, {"other workstations 4601234567893"}},
        {"in the background with plug-in answer 3: dropped", Scan("4601234567893"),
         {.active = false, .inactiveAnswer = 3}, {}},
        {"wedge prefix and EAN-13: routed as 13 digits", Scan("`9912345678916"), {}, {"card number 9912345678916"}},
        {"fuel card type 1 without a pump view: consumed", Scan("9912345678916"), {.pumpView = false}, {}},
        {"fuel card type 2: magnetic card", Scan("9912345678923"), {}, {"magnetic card 9912345678923"}},
        {"fuel card type 6 falls through to coupons", Scan("9912345678961"), {.coupon = true},
         {"coupon 9912345678961"}},
        {"fuel card type 6 falls through to the plug-ins", Scan("9912345678961"), {.plugin = true},
         {"plugin 9912345678961"}},
        {"IgnoreBarcodeCardType makes type 6 a card number", Scan("9912345678961"), {.ignoreType = true},
         {"card number 9912345678961"}},
        {"wedge EAN-8 with 000: card number", Scan("~12340002"), {}, {"card number 12340002"}},
        {"nobody takes it, no shop support", Scan("4601234567893"), {}, {"bell ШТРИХ-КОД НЕ ПРИНЯТ"}},
        {"nobody takes it, shop and shift open: the shop adds it", Scan("4601234567893"), {.shop = true},
         {"shop adds 4601234567893"}},
        {"nobody takes it, shift closed, shop support on", Scan("4601234567893"), {.shop = true, .shift = false},
         {"bell Смена не открыта"}},
        // Strips.
        {"a strip goes to the active form", Strip(";1234=5?"), {}, {"strip ;1234=5?"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> outcome;
        // Keys need only the filter's decision, so they are checked without targets or services. A
        // decision that matches none of the three actions adds nothing, which is what the rows
        // with an empty outcome expect.
        if (r.input.kind == 'k') {
            TKeyOptions o;
            o.useF11ToSelect = r.setup.f11Select;
            o.useF12ToSelect = r.setup.f12Select;
            o.entryRunning = r.setup.entryRunning;
            const TKeyDecision d = ClassifyKey(r.input.key, o);
            if (d.action == TKeyAction::BarcodeEntry) outcome.push_back("barcode entry");
            if (d.action == TKeyAction::MagneticEntry) outcome.push_back("strip entry");
            if (d.action == TKeyAction::SelectPump) outcome.push_back("pump " + std::to_string(d.pump));
        } else {
            // Two records are kept: the service callbacks write straight into outcome, while the
            // routing steps write into t.got. They are joined after the call, so service entries
            // come first in the list whatever the real order was.
            Targets t;
            t.pumpView = r.setup.pumpView;
            t.coupon = r.setup.coupon;
            t.plugin = r.setup.plugin;
            TRouteOptions ro;
            ro.shopSupport = r.setup.shop;
            ro.shiftOpen = r.setup.shift;
            ro.ignoreBarcodeCardType = r.setup.ignoreType;
            // The callbacks capture the row, the options, the targets and outcome by reference.
            // All of these are declared before input and so outlive it within one pass of the
            // loop.
            TBarcodeServices s;
            s.appActive = [&] { return r.setup.active; };
            s.inactiveAnswer = [&](const std::string&) { return r.setup.inactiveAnswer; };
            s.sendToOtherWorkstations = [&](const std::string& c) { outcome.push_back("other workstations " + c); };
            s.route = [&](const std::string& c) { RouteBarcode(c, ro, t); };
            s.applyStrip = [&](const std::string& c) { outcome.push_back("strip " + c); };
            TBarcodeInput input(s);
            // Declared after input and therefore destroyed before it, while the holder that the
            // window may be attached to still exists. Keep this order: the callback reads input
            // too.
            core::TDependent window;
            window.OnUpdate = [&](core::TDependent*, void*) {
                outcome.push_back("holder " + rtl::VarToStr(input.BarCodeHolder.Value()));
            };
            // Only the listener row attaches the window. Its expected list holds the holder entry
            // alone, so a code taken by a waiting window must not go on to the pump view, the shop
            // or the bell.
            if (r.setup.listener) window.SetModel(&input.BarCodeHolder);
            if (r.input.kind == 'b')
                input.HandleBarcode(r.input.text);
            else
                input.HandleMagneticStrip(r.input.text);
            outcome.insert(outcome.end(), t.got.begin(), t.got.end());
        }
        EXPECT_EQ(outcome, r.outcome);
    }
}

TEST(InputRouting, ScansFromReaderThreadsAreQueuedAndLogged)
{
    rtl::HeadlessDispatcher dispatcher;
    // The dispatcher is global state for the process. The earlier one is kept and put back at the
    // end, because this one is a local object and later tests must not post to it after it is
    // gone.
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    std::vector<std::string> lines;
    const int level = core::GetLogLevel();
    core::SetLogLevel(core::kLogLevelExtraLog);
    // The hook is global as well and captures lines by reference, so the earlier hook has to be
    // restored before this function returns.
    auto hook = core::SetOnLogLine([&](const std::string& l) { lines.push_back(l); });
    std::vector<std::string> routed, errors;
    TBarcodeServices s;
    s.route = [&](const std::string& c) { routed.push_back(c); };
    s.showError = [&](const std::string& t) { errors.push_back(t); };
    TBarcodeInput input(s);
    // One input of each sort comes from a foreign thread: a full scan, a scan too short to count,
    // and a strip reader failure, where the flag is true and the text is the reason for the
    // failure instead of strip data.
    std::thread reader([&] {
        input.QueueBarcode("4601234567893");
        input.QueueBarcode("1");
        input.QueueMagneticStrip(true, "таймаут");
    });
    // Joining first means that the vectors are read only after the reader thread has ended, so
    // they need no lock. It also makes the next check exact: all three inputs have been handed
    // over, yet none is routed until ProcessPending runs on this thread.
    reader.join();
    EXPECT_TRUE(routed.empty()) << "nothing before the main thread runs the queue";
    dispatcher.ProcessPending();
    EXPECT_EQ(routed, (std::vector<std::string>{"4601234567893"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"Ошибка при работе с картой: таймаут"}));
    int barcodeLines = 0;
    // The comparison is evaluated before the addition, so each matching line adds 1 and any other
    // adds 0.
    for (const std::string& l : lines) barcodeLines += l.find("Barcode input: ") != std::string::npos;
    EXPECT_EQ(barcodeLines, 1) << "the one-character scan leaves no log line";
    core::SetOnLogLine(hook);
    core::SetLogLevel(level);
    rtl::SetUiDispatcher(previous);
}

// A shop storage with a few wares.
struct Store : IWareStore {
    bool initialised = true, firebird = true;
    int hotKeyLookups = 0;
    // The operator's answer when several wares share a barcode; -1 stands for a cancelled choice.
    std::int32_t pick = -1;
    bool Initialised() override { return initialised; }
    std::vector<std::int32_t> FindWaresByBarcode(const std::string& b) override
    {
        if (b == "one") return {10};
        if (b == "two") return {20, 21};
        if (b == "off") return {30};
        return {};
    }
    std::int32_t PickWare(const std::string&, const std::vector<std::int32_t>&) override { return pick; }
    bool MarksDisabledWares() override { return firebird; }
    // Ware 30 is found by the barcode "off" but is marked as disabled, so the search has a hit and
    // the result must still be -1.
    bool WareDisabled(std::int32_t code) override { return code == 30; }
    // Counts the calls that get past the cache. Key 5, used below, has no ware here, so the test
    // covers the caching of a negative answer, which is easy to lose if -1 is read as "not cached
    // yet".
    std::int32_t WareByHotKey(std::int32_t key) override
    {
        ++hotKeyLookups;
        return key == 1 ? 10 : -1;
    }
};

TEST(InputRouting, WaresByBarcodeAndHotKey)
{
    struct Row {
        const char* name;
        std::string barcode;
        bool initialised;
        std::int32_t pick;
        std::int32_t ware;
    } rows[] = {
        {"found", "one", true, -1, 10},
        {"not found", "none", true, -1, -1},
        {"no shop storage", "one", false, -1, -1},
        {"several: the operator picks", "two", true, 21, 21},
        {"several: cancelled", "two", true, -1, -1},
        {"disabled ware", "off", true, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Store store;
        store.initialised = r.initialised;
        store.pick = r.pick;
        EXPECT_EQ(FindWareByBarcode(store, r.barcode), r.ware);
    }
    Store store;
    THotKeyCache cache;
    EXPECT_EQ(cache.GetWareCodeByHotKey(store, 5), -1);
    EXPECT_EQ(cache.GetWareCodeByHotKey(store, 5), -1);
    EXPECT_EQ(store.hotKeyLookups, 1) << "a key without a ware is cached as -1";
    cache.ClearWareCodeCache();
    // Only the number of lookups matters here, so the result is dropped. The count going from 1 to
    // 2 shows that clearing also removes the cached -1.
    cache.GetWareCodeByHotKey(store, 5);
    EXPECT_EQ(store.hotKeyLookups, 2) << "until the next reload";
}

}  // namespace
