// The warehouse plug-in manager over test plug-ins built beside the tests
// (tests/ware_plugin_lib): which libraries load, the merged answers newest
// first, the reports, and the answer reader on malformed runs.
#include "warehouse/shell/plugin_manager.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/tests/noted_dialogs.h"
#include "data/events/event_log.h"
#include "platform/os/tests/build_paths.h"
#include "platform/rtl/codec.h"

namespace warehouse {
namespace {

using namespace std::string_literals;

// An installation folder of its own per test, whose plugins folder holds
// copies of the test plug-ins (writable by their owner only).
struct InstallFolder {
    std::string root;
    std::string plugins;

    explicit InstallFolder(const std::string& name)
    {
        const char* tmp = std::getenv("NR_TEST_TMP");
        // The build may name the scratch folder through the environment, otherwise a fixed one is
        // used. Tests need different names, because the folder is emptied next.
        root = std::string(tmp ? tmp : "/tmp/nrt-ware-plugins") + "/" + name;
        plugins = root + "/plugins";
        // Clears what an earlier run left behind; a stale library in the plugins folder would be
        // loaded along with the test's own.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(plugins);
        // The modes are set explicitly because those of newly created folders depend on the umask
        // of whoever runs the tests.
        chmod(root.c_str(), 0755);
        chmod(plugins.c_str(), 0755);
    }
    // The variant picks the built library to copy, and the second name is the one it gets in the
    // plugins folder. The manager judges files by that name, so one variant can serve under
    // several.
    std::string Add(const std::string& variant, const std::string& as,
                    std::filesystem::perms perms = std::filesystem::perms(0755)) const
    {
        const std::string source =
            std::string(nr_testing::BuildPath("NR_TEST_WARE_PLUGIN_DIR")) + "/test_ware_plugin_" + variant + ".so";
        const std::string target = plugins + "/" + as;
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        // Set after the copy, which carries over the mode of the built file. A test passes 0775 to
        // get a library its group may write to.
        std::filesystem::permissions(target, perms);
        return target;
    }
};

// What the manager reported, per sink.
struct Reports {
    std::vector<std::string> log, events, boxes;
    // The sinks hold a pointer to this object, so a Reports has to be declared before the manager
    // that uses it and must not be moved or copied in between.
    TSkPluginSinks Sinks()
    {
        return {[this](const std::string& t) { log.push_back(t); }, [this](const std::string& t) { events.push_back(t); },
                [this](const std::string& t) { boxes.push_back(t); }};
    }
};

// Tells whether the library is in the process at this moment. RTLD_NOLOAD hands out a handle only
// for a library that is already mapped and loads nothing itself.
bool IsMapped(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    // A successful probe raises the library's reference count. Without this close the probe itself
    // would keep the library mapped, and the later checks that it is gone would fail.
    dlclose(handle);
    return true;
}

// Asks the mapped plug-in for its own count of initialisations. The result is -1 when the library
// is not mapped or does not export the counter, so it cannot be confused with a count of zero.
int InitCalls(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1;
    auto fn = reinterpret_cast<std::int32_t (*)()>(dlsym(handle, "TestPluginInitCalls"));
    const int calls = fn ? fn() : -1;
    dlclose(handle);
    return calls;
}

TEST(WarePluginManager, AnEmptyOrMissingFolderLoadsNothingAndAnswersFalse)
{
    InstallFolder empty("empty");
    // The first folder has an empty plugins folder, the second does not exist at all; both must
    // end the same way.
    for (const std::string& install : {empty.root, empty.root + "/absent"}) {
        Reports r;
        TSkPluginManager manager(r.Sinks());
        manager.LoadPlugins(install);
        // Loaded means that the search has been done, not that it found something.
        EXPECT_TRUE(manager.Loaded());
        EXPECT_TRUE(manager.LoadedPaths().empty());
        TWareInfo info;
        EXPECT_FALSE(manager.GetWareInfoByBarcode("4600000000001", info));
        EXPECT_TRUE(info.names.empty());
        EXPECT_TRUE(r.boxes.empty());
    }
}

TEST(WarePluginManager, TwoPluginsAnswerNewestFirstInAnyCaseSkippingQuietFailures)
{
    InstallFolder install("two");
    const std::string alpha = install.Add("Alpha", "libSPFalpha.so");
    const std::string beta = install.Add("Beta", "libSPFbeta.so");
    install.Add("Alpha", "SPFnotalib.so");  // not a plug-in name
    Reports r;
    {
        // The inner block ends the manager before the reports and paths, so the unmapping can be
        // checked afterwards.
        TSkPluginManager manager(r.Sinks());
        manager.LoadPlugins(install.root);
        // The newest comes first. The events below show that alpha was loaded before beta, so beta
        // heads the list and is also asked first.
        EXPECT_EQ(manager.LoadedPaths(), (std::vector<std::string>{beta, alpha}));
        EXPECT_EQ(InitCalls(alpha), 1);
        TWareInfo info;
        ASSERT_TRUE(manager.GetWareInfoByBarcode("4600000000001", info));
        // Beta was loaded last: its name first; its element after the
        // failure with a message is never read.
        EXPECT_EQ(info.names, (std::vector<std::string>{"Молоко Бета", "Молоко Альфа", "4600000000001"}));
        EXPECT_EQ(info.descriptions, (std::vector<std::string>{"Описание"}));  // Alpha's is empty
        EXPECT_EQ(info.producers, (std::vector<std::string>{"Альфа-Завод"}));
        EXPECT_EQ(info.countries, (std::vector<std::string>{"Россия"}));
        // The manager adds the path of the plug-in to its message. Neither failure of beta stops
        // the query, since alpha's values are merged all the same.
        EXPECT_EQ(r.boxes, (std::vector<std::string>{"Бета: нет цены " + beta, "Бета: каталог недоступен " + beta}));
        EXPECT_EQ(r.events.size(), 4u);  // two loads, two errors
        // Loads are recorded in loading order, the reverse of LoadedPaths. A library without a
        // file version gets a remark in the brackets instead of a number.
        EXPECT_EQ(r.events[0], "Загружен модуль расширения " + alpha + " (вер. 1.2.3.4)");
        EXPECT_EQ(r.events[1], "Загружен модуль расширения " + beta + " (версия файла не указана)");
        EXPECT_EQ(r.events[2], "Не удалось загрузить модуль расширения: Бета: нет цены " + beta);
        EXPECT_EQ(r.log.front(), "Попытка загрузки модуля расширения " + alpha);
        EXPECT_NE(std::find(r.log.begin(), r.log.end(), "ОШИБКА: Бета: каталог недоступен " + beta), r.log.end());
        // Loaded once per process: a second load maps and initialises
        // nothing again.
        manager.LoadPlugins(install.root);
        EXPECT_EQ(manager.LoadedPaths().size(), 2u);
        EXPECT_EQ(InitCalls(alpha), 1);
        EXPECT_TRUE(IsMapped(alpha));
    }
    // The manager's end closes the libraries.
    EXPECT_FALSE(IsMapped(alpha));
    EXPECT_FALSE(IsMapped(beta));
}

TEST(WarePluginManager, WhichLibrariesStayLoaded)
{
    InstallFolder install("kinds");
    const std::string refuses = install.Add("Refuses", "libSPFrefuses.so");
    const std::string noService = install.Add("NoService", "libSPFnoservice.so");
    // The library itself is sound, but group write permission is enough to refuse it, and the
    // check comes before anything is mapped.
    const std::string open = install.Add("Beta", "libSPFopen.so", std::filesystem::perms(0775));
    // A folder whose name fits the plug-in pattern, so it has to be turned away for its file type.
    std::filesystem::create_directories(install.plugins + "/libSPFfolder.so");
    const std::string broken = install.plugins + "/libSPFbroken.so";
    {
        // This one is a regular file with an acceptable mode, so it gets as far as the system
        // loader and fails there.
        std::FILE* f = std::fopen(broken.c_str(), "w");
        std::fputs("not a library", f);
        std::fclose(f);
        chmod(broken.c_str(), 0755);
    }
    Reports r;
    TSkPluginManager manager(r.Sinks());
    manager.LoadPlugins(install.root);
    // Only the one without the service stays, and it is never asked.
    EXPECT_EQ(manager.LoadedPaths(), (std::vector<std::string>{noService}));
    // Refusing initialisation means that the library had been mapped to be asked, so it has to be
    // closed again.
    EXPECT_FALSE(IsMapped(refuses));
    EXPECT_FALSE(IsMapped(open));
    TWareInfo info;
    // Nobody offers the service, so the answer is false. A plug-in that offers it and fails gives
    // true instead.
    EXPECT_FALSE(manager.GetWareInfoByBarcode("1", info));
    const auto logged = [&](const std::string& text) {
        return std::find(r.log.begin(), r.log.end(), text) != r.log.end();
    };
    EXPECT_TRUE(logged("Модуль расширения " + open + " не загружен: файл доступен для записи другим пользователям"));
    EXPECT_TRUE(logged("Модуль расширения " + install.plugins + "/libSPFfolder.so не загружен: это не обычный файл"));
    // Only the start of the line is compared, as the text after LastError= is the system's own and
    // may vary.
    bool brokenLogged = false;
    for (const auto& line : r.log)
        brokenLogged = brokenLogged || line.rfind("Не удалось загрузить модуль расширения " + broken + "\r\nLastError=", 0) == 0;
    EXPECT_TRUE(brokenLogged);
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "Не удалось проинициализировать модуль расширения " + refuses),
              r.events.end());
    // Trouble while loading goes to the log and the events only; boxes are kept for failed
    // queries.
    EXPECT_TRUE(r.boxes.empty());
}

TEST(WarePluginManager, FailedAndMalformedAnswersAreReported)
{
    InstallFolder install("failures");
    const std::string fails = install.Add("Fails", "libSPFfails.so");
    const std::string malformed = install.Add("Malformed", "libSPFmalformed.so");
    const std::string call = "Ошибка при вызове PluginGetWareInfoByBarcode в модуле расширения ";
    struct Case {
        const char* name;
        // The barcode selects how the two plug-ins fail. With 1 one of them gives an error text
        // and the other a broken run; with 2 there is no text at all and the reported length
        // exceeds the buffer.
        const char* barcode;
        std::vector<std::string> boxes;  // the malformed plug-in was loaded last
    };
    const Case cases[] = {
        {"an error text and a value without its zero", "1",
         {call + malformed + ": ответ искажен: у ключа WareNames нет значения", "Альфа: нет связи " + fails}},
        {"no error text and a length past the buffer", "2",
         {call + malformed + ": длина ответа больше буфера",
          "Ошибка при вызове PluginGetWareInfoByBarcode не определена, обратитесь к разработчикам " + fails}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reports r;
        // Each case has a manager of its own, which loads both libraries anew after the previous
        // one has closed them.
        TSkPluginManager manager(r.Sinks());
        manager.LoadPlugins(install.root);
        TWareInfo info;
        // True says that a plug-in with the service was asked, not that data came back. Callers
        // have to look at the lists, which stay empty here.
        EXPECT_TRUE(manager.GetWareInfoByBarcode(c.barcode, info));
        EXPECT_TRUE(info.names.empty());
        EXPECT_EQ(r.boxes, c.boxes);
    }
}

TEST(WareAnswerReader, WellFormedRuns)
{
    const TWareAnswer none = ReadWareAnswer({});
    EXPECT_TRUE(none.wellFormed);
    EXPECT_TRUE(none.elements.empty());
    // Each key and value ends with a zero, and one more zero closes the element. After b the first
    // extra zero closes the element with a and b, and the second closes an empty one. The literal
    // is split before the 1 because \01 would be read as a single octal escape, and the s suffix
    // keeps the embedded zeros.
    const std::string run = "WareNames\0a\0wareNAMES\0b\0\0\0ServiceSuccess\0" "1\0\0"s;
    const TWareAnswer read = ReadWareAnswer(run);
    ASSERT_TRUE(read.wellFormed) << read.error;
    ASSERT_EQ(read.elements.size(), 3u);  // the middle one is empty
    EXPECT_EQ(read.elements[0].All("warenames"), (std::vector<std::string>{"a", "b"}));
    // Get returns the first value under a key, while All returns each of them in order. Both
    // ignore case.
    EXPECT_EQ(*read.elements[0].Get("WARENAMES"), "a");
    EXPECT_TRUE(read.elements[1].pairs.empty());
    // A missing key gives a null pointer, so a result may be dereferenced only after a check.
    EXPECT_EQ(read.elements[2].Get("WareDesc"), nullptr);
    // Values are 1251 bytes, read as UTF-8.
    EXPECT_EQ(*ReadWareAnswer("WareCountry\0\xd0\xee\xf1\xf1\xe8\xff\0\0"s).elements[0].Get("warecountry"), "Россия");
}

TEST(WareAnswerReader, MalformedRuns)
{
    struct Case {
        const char* name;
        // A std::string, since a plain C string would end at its first embedded zero and several
        // of these runs would look alike.
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"a key without its zero", "WareNames"s, "ключ без завершающего нуля"},
        {"a key without a value", "WareNames\0"s, "у ключа WareNames нет значения"},
        {"a value without its zero", "WareNames\0abc"s, "у ключа WareNames нет значения"},
        {"an element left open", "WareNames\0a\0"s, "последний элемент ответа не закрыт"},
        {"an open element after a closed one", "WareNames\0a\0\0WareDesc\0d\0"s, "последний элемент ответа не закрыт"},
        {"a lone byte", "\x01"s, "ключ без завершающего нуля"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TWareAnswer read = ReadWareAnswer(c.bytes);
        EXPECT_FALSE(read.wellFormed);
        EXPECT_EQ(read.error, c.error);
        // A malformed run yields nothing at all. Even where a complete element precedes the open
        // one, that element is dropped too.
        EXPECT_TRUE(read.elements.empty());
    }
}

// The program's event log as the manager reaches it: each record's bytes.
class TRecordedEventLog final : public data::TEventLog {
public:
    TRecordedEventLog() : data::TEventLog(1) {}
    void StoreDataRec(const void* record, std::size_t size) override
    {
        // The size is given because a record is binary and may contain zeros, which would cut a C
        // string short.
        records.emplace_back(static_cast<const char*>(record), size);
    }
    // Whether a record holds the text (in the records' code page).
    bool Holds(const std::string& text) const
    {
        // The expected text is UTF-8 in the source, so it is converted before the search; its
        // Cyrillic letters have other bytes in the records.
        const std::string bytes = rtl::codec::FromUtf8(text);
        return std::any_of(records.begin(), records.end(),
                           [&bytes](const std::string& r) { return r.find(bytes) != std::string::npos; });
    }
    std::vector<std::string> records;
};

using TRecordedBoxes = core::testing::TNotedDialogs;

// skladarFB's sinks: what a plug-in reports reaches the event log as
// information records and the errors a box captioned "Ошибка"; without an
// event log only the box and the program log remain.
TEST(WarePluginManager, TheProgramsSinksWriteItsEventLogAndShowItsErrorBox)
{
    InstallFolder install("program_sinks");
    const std::string refuses = install.Add("Refuses", "libSPFrefuses.so");
    const std::string fails = install.Add("Fails", "libSPFfails.so");
    for (const bool withLog : {true, false}) {
        SCOPED_TRACE(withLog ? "with the event log" : "before the event log exists");
        TRecordedEventLog log;
        TRecordedBoxes boxes;
        // The log is fetched through a function, so it may come into being after the sinks do, and
        // null stands for no log yet. The log and the boxes are declared before the manager
        // because they have to outlive it.
        TSkPluginManager manager(ProgramPluginSinks([&log, withLog]() -> data::TEventLog* {
            return withLog ? &log : nullptr;
        }));
        manager.LoadPlugins(install.root);
        TWareInfo info;
        EXPECT_TRUE(manager.GetWareInfoByBarcode("1", info));
        const std::string report = "Альфа: нет связи " + fails;
        // The box ends its text with a full stop, as every error box does.
        EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Ошибка: " + report + "."}));
        if (withLog) {
            // Three kinds of report have to arrive: the refused library, the loaded one, and the
            // query error, which carries a prefix here that the box does not show.
            EXPECT_TRUE(log.Holds("Не удалось проинициализировать модуль расширения " + refuses));
            EXPECT_TRUE(log.Holds("Загружен модуль расширения " + fails));
            EXPECT_TRUE(log.Holds("Не удалось загрузить модуль расширения: " + report));
        } else {
            EXPECT_TRUE(log.records.empty());
        }
    }
}

}  // namespace
}  // namespace warehouse
