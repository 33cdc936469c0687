// The plug-in manager against real test libraries copied into a plugins
// folder: load order, refused and failing libraries, the walks.
#include "station/plugins/plugin_manager.h"
#include "station/plugins/tests/test_plugin_support.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using station::testing::PluginFolder;
using station::testing::PluginFunction;

// Gives -1 when the copy at path is not resident in the process, so 0 means "loaded but not
// called" and -1 means "not loaded".
int Calls(const std::string& path, int which) { return station::testing::PluginCalls(path, which); }

// These are the selectors passed to TestPluginCalls, so their values are a contract with the test
// libraries: C_INIT is 0 and the names run on to C_FINI at 7. C_LAST_MENU does not select a
// counter; it returns the id the last menu call received.
enum { C_INIT, C_BARCODE, C_INACTIVE, C_DISCOUNT, C_MENU, C_EVENT, C_RELAY, C_FINI, C_MAINFORM = 10, C_LAST_MENU = 100 };

// Collects what the manager reports through its three sinks. The sinks capture this, so a Recorder
// must stay at its address and outlive the manager that was given them.
struct Recorder {
    std::vector<std::string> log, events, boxes;
    station::TPluginSinks Sinks()
    {
        return {[this](const std::string& t) { log.push_back(t); },
                [this](const std::string& t) { events.push_back(t); },
                [this](const std::string& t) { boxes.push_back(t); }};
    }
    // Matches a part of any line since the Recorder was made. It tells neither how often nor when
    // the line was written, so counts have to be taken from the vectors themselves.
    bool Logged(const std::string& part) const
    {
        for (const auto& line : log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// The standard set: a, b, c, d load in that order (d without an init
// export), e fails its init, f raises, and a forbidden name is skipped.
struct Loaded {
    // Member order matters here: the recorder has to exist before its sinks go to the manager, and
    // as members die in reverse order the manager is gone before the recorder and the folder.
    PluginFolder folder;
    Recorder recorder;
    station::TRudPluginManager manager;
    std::string a, b, c, d, e, f;

    // The name becomes the installation folder, which PluginFolder wipes first. Two tests sharing
    // a name would delete each other's libraries, so each test passes its own.
    explicit Loaded(const std::string& name) : folder(name), manager(recorder.Sinks())
    {
        // The first argument picks the behaviour, the second the file name. The letters a to f
        // give the load order the tests rely on, and the walks then go the other way, from f down
        // to a.
        a = folder.Add("Alpha", "libAFPa.so");
        b = folder.Add("Beta", "libAFPb.so");
        c = folder.Add("Gamma", "libAFPc.so");
        d = folder.Add("NoInit", "libAFPd.so");
        e = folder.Add("Fails", "libAFPe.so");
        f = folder.Add("Throws", "libAFPf.so");
        // Both of these are copies of the working Alpha library, so their file names are the only
        // thing that can keep them out of the list.
        folder.Add("Alpha", "libAFPWareStat.so");
        folder.Add("Alpha", "AFPnot_a_plugin.so");
        manager.LoadPlugins({folder.install, true, 0, false, folder.install, nullptr});
    }
};

TEST(PluginManager, LoadsInOrderSkipsForbiddenAndFailingInit)
{
    Loaded set("load");
    EXPECT_TRUE(set.manager.Loaded());
    // Most recently loaded first; e failed its init and is not in the list.
    EXPECT_EQ(set.manager.Paths(), (std::vector<std::string>{set.f, set.d, set.c, set.b, set.a}));
    EXPECT_TRUE(set.recorder.Logged("Пропуск запрещенного модуля расширения libAFPWareStat.so"));
    EXPECT_TRUE(set.recorder.Logged("Загружен модуль расширения " + set.a));
    // Compared as a whole event, unlike Logged, which accepts a part of a line.
    EXPECT_NE(std::find(set.recorder.events.begin(), set.recorder.events.end(),
                        "Не удалось проинициализировать модуль расширения " + set.e),
              set.recorder.events.end());
    EXPECT_EQ(Calls(set.e, C_INIT), -1) << "a library that failed its init is unloaded";
    EXPECT_EQ(Calls(set.a, C_INIT), 1);
    EXPECT_EQ(Calls(set.b, C_INIT), 1) << "the older init form";

    // The library without init exports is loaded and receives events.
    const char record[] = "event";
    // sizeof counts the terminating zero too, so six bytes are passed for "event".
    set.manager.RecordEvent(record, sizeof record);
    EXPECT_EQ(Calls(set.d, C_EVENT), 1);
    EXPECT_EQ(Calls(set.a, C_EVENT), 1);

    // Drops the failure reported for e during loading, so that the size check below counts only
    // the summary.
    set.recorder.events.clear();
    set.manager.LogLoadedPlugins();
    ASSERT_EQ(set.recorder.events.size(), 1u);
    // The summary lists plug-ins in walk order. f, d and b stand without brackets because a
    // plug-in with no version gets none here, although the load message for b says so in words. A
    // version that cannot be read puts the error text in its place.
    EXPECT_EQ(set.recorder.events[0], "Загруженные модули расширений:\r\n  " + set.f + "\r\n  " + set.d + "\r\n  " +
                                          set.c +
                                          " (вер. <ошибка получения версии модуля: текст версии длиннее 64 знаков>)"
                                          "\r\n  " +
                                          set.b + "\r\n  " + set.a + " (вер. 1.2.3.4)");

    set.manager.UnloadPlugins();
    EXPECT_FALSE(set.manager.Loaded());
    EXPECT_TRUE(set.manager.Paths().empty());
    // A count of 1 instead of -1 also shows that the library is still resident after
    // UnloadPlugins, in contrast to e above, whose failed init removed it.
    EXPECT_EQ(Calls(set.a, C_FINI), 1);
    EXPECT_EQ(Calls(set.d, C_FINI), 1);
}

TEST(PluginManager, WalksFirstWinsCallAllAndOutOfRange)
{
    Loaded set("walks");

    // First wins: the raising one counts as not answering, c answers, b and a are not asked.
    station::TPluginBarcodeAnswer answer;
    // The walk asks f, which raises, then goes on past d to c. The answer found there ends it,
    // which is why the counters of b and a are still 0 below.
    EXPECT_TRUE(set.manager.HandleBarcode("111", 92, answer));
    EXPECT_EQ(answer.answer, "gamma");
    EXPECT_EQ(answer.paymentType, -3);
    EXPECT_EQ(Calls(set.b, C_BARCODE), 0);
    EXPECT_EQ(Calls(set.a, C_BARCODE), 0);
    EXPECT_TRUE(set.recorder.Logged("ОШИБКА: Ошибка при вызове PluginHandleBarcode в модуле расширения " + set.f +
                                    ": сбой модуля"));
    station::TPluginBarcodeAnswer none;
    // The count for a comes to 1 and not 2, as the "111" walk above stopped before reaching it.
    EXPECT_FALSE(set.manager.HandleBarcode("222", 92, none));
    EXPECT_EQ(Calls(set.a, C_BARCODE), 1) << "nobody answered, so everyone was asked";

    // Call all: two plug-ins answer a quantity discount, a raising one is reported.
    const auto discounts = set.manager.GetDiscountByQty(95, 25000, 520000);
    ASSERT_EQ(discounts.size(), 2u);
    EXPECT_EQ(discounts[0].type, 2);
    EXPECT_DOUBLE_EQ(discounts[0].value, 1.5);
    EXPECT_EQ(discounts[1].type, 1);
    EXPECT_DOUBLE_EQ(discounts[1].value, 3);
    // The same product with 1000 in place of 25000 draws no answer, and that yields an empty
    // vector.
    EXPECT_TRUE(set.manager.GetDiscountByQty(95, 1000, 520000).empty());

    // c answers 7: reported, counts as 0; b answers 2; a is not asked.
    EXPECT_EQ(set.manager.HandleBarcodeWhenInactive("333"), 2);
    EXPECT_EQ(Calls(set.a, C_INACTIVE), 0);
    EXPECT_TRUE(set.recorder.Logged("Функция PluginHandleBarcodeWhenInactive вернула результат 7 вне допустимого "
                                    "диапазона из модуля расширения " + set.c));

    // A notification that raises in one plug-in still reaches the others.
    const auto boxes = set.recorder.boxes.size();
    // The result is true although f raised, because other plug-ins took the call. It is false only
    // when the walk finds no taker, as with RelayClosed below.
    EXPECT_TRUE(set.manager.OpeningRelay());
    EXPECT_EQ(Calls(set.a, C_RELAY), 1);
    EXPECT_EQ(Calls(set.d, C_RELAY), 1);
    EXPECT_EQ(set.recorder.boxes.size(), boxes + 1);
    EXPECT_FALSE(set.manager.RelayClosed()) << "nobody exports it";
    EXPECT_TRUE(set.manager.ShiftNotice(station::TShiftNotice::OpeningRelay));
    EXPECT_EQ(Calls(set.a, C_RELAY), 2) << "the shift hooks reach the same walk";
}

// The main window's handle reaches every plug-in that exports the call; one
// that raises is reported and the walk goes on.
TEST(PluginManager, EveryPluginLearnsTheMainWindowsHandle)
{
    Loaded set("main_form");
    // Any non-null value will do: it is compared as a pointer and never dereferenced by the test.
    void* const handle = reinterpret_cast<void*>(std::uintptr_t{0x4a00017});
    set.manager.SetMainFormHandle(handle);
    // e is left out because it was unloaded, and f because it raises. f comes first in the walk,
    // so a call counted in these four proves that the walk continued after the exception.
    for (const std::string* plugin : {&set.a, &set.b, &set.c, &set.d}) {
        EXPECT_EQ(Calls(*plugin, C_MAINFORM), 1) << *plugin;
        auto kept = station::testing::PluginFunction<void* (*)()>(*plugin, "TestPluginMainForm");
        // ASSERT leaves the test at once, which keeps the next line from calling a null function
        // pointer.
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept(), handle) << *plugin;
    }
    EXPECT_TRUE(set.recorder.Logged("ОШИБКА: Ошибка при вызове SetMainFormHandle в модуле расширения " + set.f +
                                    ": сбой модуля"));
}

TEST(PluginManager, ReceiptAndRegisterReport)
{
    Loaded set("receipt");
    // The expected text is built from the kind, the number of wares, the sum of their last fields
    // and the total passed in. For the sale 19.5 + 5 gives 24.50, equal to the total; the return
    // has no wares, hence 0 and 0.00, but still shows the total 24.50.
    struct Case {
        const char* name;
        bool isReturn;
        std::vector<station::TRudPluginManager::TWareLine> wares;
        std::string message;
    } cases[] = {
        {"a sale of two wares", false, {{1, 2, 10, 19.5}, {2, 1, 5, 5}}, "sale 2 24.50 24.50"},
        {"a return without wares", true, {}, "return 0 0.00 24.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(set.manager.BeforeSellOrRetWares(c.isReturn, 0, 24.5, c.wares), c.message) << c.name;

    // The first two rows send the same strip and differ only in the product: 95 is answered as
    // "pump" and -1 as "shop".
    struct Strip {
        const char* name;
        std::string strip;
        std::int32_t product;
        bool handled;
        std::string answer;
    } strips[] = {
        {"second form preferred, pump panel", ";123=", 95, true, "pump"},
        {"shop window context", ";123=", -1, true, "shop"},
        {"nobody handles it", ";999=", 95, false, ""},
    };
    for (const auto& c : strips) {
        // Made anew for each row, so the empty answer expected in the last one cannot be hidden by
        // text left from the row before.
        station::TPluginBarcodeAnswer answer;
        EXPECT_EQ(set.manager.HandleMagneticStrip(c.strip, c.product, answer), c.handled) << c.name;
        EXPECT_EQ(answer.answer, c.answer) << c.name;
    }

    set.manager.RecordDoze(45000.5, 1, 95, 2, 1, 3, -12.5, 520000, 1000, 0.745, true, 0, "Карта", 0);
    auto volume = PluginFunction<double (*)()>(set.a, "TestDozeVolume");
    ASSERT_NE(volume, nullptr);
    EXPECT_DOUBLE_EQ(volume(), -12.5) << "the journal's negated volume, the text in 1251";

    std::vector<std::string> lines;
    // The report comes back split into separate entries, one for each line of text, without line
    // ends.
    EXPECT_TRUE(set.manager.GetEcrReport2("Смена", 36, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"Смена/36", "Итого"}));
}

// A tag holds the plug-in's position in the walk above the low 16 bits and the plug-in's own item
// id in them: 0x21234 is position 2, id 0x1234. Without the position the equal ids of c and a
// would collide.
TEST(PluginManager, MenuTagsCarryThePosition)
{
    Loaded set("menu");
    const auto items = set.manager.GetMenuItems();
    // Positions: f 0, d 1 (neither has a menu), c 2, b 3, a 4.
    struct Case {
        const char* name;
        std::int32_t tag;
        std::string caption;
    } cases[] = {
        {"third plug-in, id 0x1234", 0x21234, "Первый"},
        {"third plug-in, second item", 0x20007, "Второй"},
        {"fifth plug-in", 0x41234, "Первый"},
    };
    for (const auto& c : cases) {
        const auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.tag == c.tag; });
        ASSERT_NE(found, items.end()) << c.name;
        EXPECT_EQ(found->caption, c.caption) << c.name;
    }
    EXPECT_EQ(items.size(), 6u);
    // The tag is taken apart again: position 2 selects c, which must receive the bare 0x1234 and
    // not the whole tag.
    set.manager.MenuFunction(0x21234);
    EXPECT_EQ(Calls(set.c, C_LAST_MENU), 0x1234);
    EXPECT_EQ(Calls(set.b, C_MENU), 0);
    // Position 7 lies beyond the last one, 4, so the call must be dropped without indexing the
    // list; the count of c stays at 1.
    set.manager.MenuFunction(0x71234);  // no such position: nothing happens
    EXPECT_EQ(Calls(set.c, C_MENU), 1);
}

// Covers the three outcomes of asking for a version: a text, none at all, and one too long to
// accept. A library is loaded in each of these cases.
TEST(PluginManager, VersionsInTheLoadedMessage)
{
    Loaded set("version");
    EXPECT_TRUE(set.recorder.Logged("Загружен модуль расширения " + set.a + " (вер. 1.2.3.4)"));
    EXPECT_TRUE(set.recorder.Logged("Загружен модуль расширения " + set.b + " (версия файла не указана)"));
    EXPECT_TRUE(set.recorder.Logged("Загружен модуль расширения " + set.c +
                                    " (вер. <ошибка получения версии модуля: текст версии длиннее 64 знаков>)"));
}

TEST(PluginManager, CumulativeDiscountAndStripTransformFirstWins)
{
    Loaded set("cumulative");
    // With card 77 two plug-ins have an answer and the walk takes 3 and 1.5 from the one loaded
    // later. With card 78 that one declines, and 2 and 3 come from the earlier one.
    struct Case {
        const char* name;
        std::int32_t product;
        std::int32_t card;
        bool answered;
        std::uint8_t type;
        double value;
    } cases[] = {
        {"both answer: the later loaded wins", 95, 77, true, 3, 1.5},
        {"only the older one answers", 95, 78, true, 2, 3},
        {"nobody answers: the values stay", 92, 77, false, 9, 9},
    };
    for (const auto& c : cases) {
        // Both start at 9, which no plug-in returns here, so the last row can tell values left
        // alone from values overwritten.
        std::uint8_t type = 9;
        double value = 9;
        EXPECT_EQ(set.manager.GetCumulativeDiscount(c.product, c.card, type, value), c.answered) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_DOUBLE_EQ(value, c.value) << c.name;
    }

    // Holds a recognisable text, so that a call returning false can be seen to leave the caller's
    // string as it was.
    std::string strip = "unchanged";
    EXPECT_FALSE(set.manager.TransformMagneticStrip(";999=", strip));
    EXPECT_EQ(strip, "unchanged") << "a plug-in's scribble without a change is not taken";
    EXPECT_TRUE(set.manager.TransformMagneticStrip(";555=", strip));
    EXPECT_EQ(strip, ";777=");
}

// The hook is a plain function pointer that can carry no context, so the manager and the result of
// the inner call have to be reached through globals.
station::TRudPluginManager* g_hotKeyManager = nullptr;
// Starts as true so that finding false later proves two things: PressAgain did run, and its call
// was turned down.
bool g_reentered = true;
void PressAgain() { g_reentered = g_hotKeyManager->RunHotKey(0); }

TEST(PluginManager, HotKeysAndASecondPressWhileOneRuns)
{
    Loaded set("hotkeys");
    const auto keys = set.manager.HotKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].shortcut, "Ctrl+Shift+F5");
    EXPECT_EQ(keys[1].shortcut, "Del");
    EXPECT_EQ(keys[1].index, 1);

    // The modifiers come before the key's name. Letters and digits use their character code, and
    // F24 is 0x87 as F1 is 0x70. A key without a name gives an empty text even with a modifier
    // set, not a bare "Ctrl+".
    struct Case {
        const char* name;
        std::int16_t key;
        std::uint8_t modifiers;
        std::string text;
    } names[] = {
        {"letter with Alt", 'K', NR_HOTKEY_ALT, "Alt+K"},
        {"digit", '7', 0, "7"},
        {"F24", 0x87, NR_HOTKEY_CTRL, "Ctrl+F24"},
        {"a key without a name", 0x5B, NR_HOTKEY_CTRL, ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(station::HotKeyShortcut(c.key, c.modifiers), c.text) << c.name;

    auto setHook = PluginFunction<void (*)(void (*)())>(set.a, "TestSetHotKeyHook");
    auto hotKeyCalls = PluginFunction<int32_t (*)()>(set.a, "TestHotKeyCalls");
    ASSERT_NE(setHook, nullptr);
    // Has to be set before RunHotKey, because the hook runs inside the plug-in's key function and
    // goes through this pointer straight away.
    g_hotKeyManager = &set.manager;
    setHook(PressAgain);
    EXPECT_TRUE(set.manager.RunHotKey(0));
    EXPECT_EQ(hotKeyCalls(), 1) << "the press inside the running function was ignored";
    EXPECT_FALSE(g_reentered);
    // Without the hook the next press runs plainly, so it checks that the running mark was cleared
    // when the first call ended.
    setHook(nullptr);
    EXPECT_TRUE(set.manager.RunHotKey(0)) << "once it has ended the key works again";
    EXPECT_EQ(hotKeyCalls(), 2);
    EXPECT_FALSE(set.manager.RunHotKey(1)) << "a key without a function";
    // The list has two keys, so index 5 is out of range and must be answered with false, the same
    // as a key without a function.
    EXPECT_FALSE(set.manager.RunHotKey(5));
}

TEST(PluginManager, RefusesUnsafeFiles)
{
    PluginFolder folder("unsafe");
    Recorder recorder;
    // Each make puts one file into the plugins folder and returns its path; why is the part of the
    // log text that gives the reason. In the permission rows 0775 adds the group's write bit and
    // 0757 that of others to an otherwise ordinary library.
    struct Case {
        const char* name;
        std::function<std::string()> make;
        const char* why;
    } cases[] = {
        {"group-writable file", [&] { return folder.Add("Alpha", "libAFPg.so", fs::perms(0775)); },
         "доступен для записи"},
        {"world-writable file", [&] { return folder.Add("Alpha", "libAFPw.so", fs::perms(0757)); },
         "доступен для записи"},
        {"symbolic link",
         [&] {
             // The link's target is a proper library outside the plugins folder, so the link
             // itself is the only ground for refusing it.
             const std::string target = folder.install + "/elsewhere.so";
             fs::copy_file(std::string(NR_TEST_PLUGIN_DIR) + "/test_plugin_Alpha.so", target);
             fs::create_symlink(target, folder.plugins + "/libAFPl.so");
             return folder.plugins + "/libAFPl.so";
         },
         "не обычный файл"},
        {"foreign owner",
         [&] {
             const std::string path = folder.Add("Alpha", "libAFPo.so");
             if (chown(path.c_str(), 12345, 12345) != 0)
                 return std::string();
             return path;
         },
         "владелец"},
        {"folder", [&] {
             fs::create_directory(folder.plugins + "/libAFPdir.so");
             return folder.plugins + "/libAFPdir.so";
         },
         "не обычный файл"},
    };
    std::vector<std::string> refused;
    // Runs before the manager loads, since the files must be in place by then. The paths are
    // stored in the order of cases and share its index below.
    for (const auto& c : cases)
        refused.push_back(c.make());
    const std::string good = folder.Add("Alpha", "libAFPz.so");
    station::TRudPluginManager manager(recorder.Sinks());
    manager.LoadPlugins({folder.install, false, 0, false, {}, nullptr});
    EXPECT_EQ(manager.Paths(), std::vector<std::string>{good});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (refused[i].empty())
            continue;  // chown not permitted here
        EXPECT_TRUE(recorder.Logged("Модуль расширения " + refused[i] + " не загружен: ")) << cases[i].name;
        // Searches the whole log, and some rows share a reason; the check before it is the one
        // that ties a refusal to this file.
        EXPECT_TRUE(recorder.Logged(cases[i].why)) << cases[i].name;
        EXPECT_EQ(Calls(refused[i], C_INIT), -1) << cases[i].name;
    }
}

TEST(PluginManager, NoFolderLoadsNothing)
{
    station::TRudPluginManager manager;
    // The folder object is needed only for its path, and the subfolder named here is never
    // created. The manager is built without sinks, so this also covers running with none given.
    manager.LoadPlugins({PluginFolder("empty").install + "/no-such-install", false, 0, false, {}, nullptr});
    // Loaded tells that LoadPlugins has run, not that it found something, so it is true with an
    // empty list.
    EXPECT_TRUE(manager.Loaded());
    EXPECT_TRUE(manager.Paths().empty());
    EXPECT_FALSE(manager.OpeningRelay());
    // With no plug-in to change it, the barcode comes back as it was passed.
    EXPECT_EQ(manager.TransformBarcode("123"), "123");
}

}  // namespace
