// libVimo.so as the driver manager sees it: loaded by name, its exports,
// the terminal record's entries, the start-up failures and their texts, the
// host's pumps for an empty pump list, the setup entry around its dialog;
// and the terminal object: ports shared per line, information before
// Start, a terminal started on a closed shift, ShutDown and a fresh Start
// on the simulated terminal, and the host's card status answers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/xml/xml_document.h"
#include "core/xml/xml_node_path.h"
#include "devices/terminals/base/tests/fake_host.h"
#include "devices/terminals/simulators/vimo_simulator.h"
#include "drivers/vimo/vimo_connection.h"
#include "drivers/vimo/vimo_entries.h"
#include "drivers/vimo/vimo_log.h"
#include "drivers/vimo/vimo_term.h"
#include "devices/terminals/vimo/vimo_texts.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/abi/host_callbacks_abi.h"
#include "platform/os/command_line.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"

namespace vimo {
namespace {

using os::testing::FreshTestFolder;
using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

// Loads the driver by the path the build gives and looks up six exports by name, so these tests
// enter it as the host does. An export that is not found leaves its pointer null, which the first
// test asserts for each one. The tests also call TermLib() directly and expect to find there the
// terminals that the loaded library created.
struct Library {
    void* handle = nullptr;
    NrGetCardReaderDriverInfoFunc info = nullptr;
    NrInitTermFunc init = nullptr;
    NrFiniTermFunc fini = nullptr;
    NrRemoveTermFunc remove = nullptr;
    NrSetupTermFunc setup = nullptr;
    NrGetDriverRemarksFunc remarks = nullptr;

    Library()
    {
        // RTLD_NOW resolves the library's function references during the load, so an unresolved
        // one fails here with the text of dlerror and not later at the first call. RTLD_LOCAL
        // keeps its symbols from serving the lookups of libraries loaded afterwards.
        handle = dlopen(nr_testing::BuildPath("NR_VIMO_LIBRARY"), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        info = reinterpret_cast<NrGetCardReaderDriverInfoFunc>(dlsym(handle, NR_CARD_DRIVER_INFO_EXPORT));
        init = reinterpret_cast<NrInitTermFunc>(dlsym(handle, NR_CARD_INIT_TERM_EXPORT));
        fini = reinterpret_cast<NrFiniTermFunc>(dlsym(handle, NR_CARD_FINI_TERM_EXPORT));
        remove = reinterpret_cast<NrRemoveTermFunc>(dlsym(handle, NR_CARD_REMOVE_TERM_EXPORT));
        setup = reinterpret_cast<NrSetupTermFunc>(dlsym(handle, NR_CARD_SETUP_TERM_EXPORT));
        remarks = reinterpret_cast<NrGetDriverRemarksFunc>(dlsym(handle, NR_CARD_DRIVER_REMARKS_EXPORT));
    }
    ~Library()
    {
        if (handle) dlclose(handle);
    }
};

// One complete entry for terminal 7. Port is the number as written in the file, so the setup test
// sees 3 in the configuration. Several tests compare the file with this text byte for byte, so
// even a rewrite with equal content would show.
const char* const kOneTerminal =
    "<Vimo><common><version>1</version><params/></common><terminals>"
    "<terminal id=\"7\"><Port>3</Port><IP/><Channel>0</Channel><Address>1</Address>"
    "<KeyMap><AvailPumps>1,2</AvailPumps></KeyMap></terminal></terminals></Vimo>";

// A folder with a Vimo.xml of the given text (none for nullptr).
std::string HostFolder(const std::string& name, const char* xml)
{
    const std::string dir = FreshTestFolder(name);
    // With nullptr the folder stays empty, which gives the missing-file cases. The returned path
    // ends in a slash, because callers append the file name directly and hand the same string to
    // the library.
    if (xml) WriteFileBytes(dir + "/Vimo.xml", xml);
    return dir + "/";
}

// The host enumerates fuelling points 3 and 5.
int32_t EnumTwoPumps(NrPhPumpCallback callback)
{
    // The pump ids are 103 and 105 while the fuelling points are 3 and 5. The two differ on
    // purpose for the check below: the expected list "3,5" can come from the fuelling points
    // alone, not from the ids.
    for (int32_t fp : {3, 5}) {
        NrPumpJobRecord r{};
        r.header = {sizeof r, 1};
        r.pumpId = 100 + fp;
        r.fuelingPoint = fp;
        // A zero from the callback ends the enumeration early.
        if (callback(&r) == 0) break;
    }
    return 0;
}

TEST(VimoLibrary, ExportsAndTheDriverDescriptor)
{
    Library lib;
    ASSERT_NE(lib.info, nullptr);
    ASSERT_NE(lib.init, nullptr);
    ASSERT_NE(lib.fini, nullptr);
    ASSERT_NE(lib.remove, nullptr);
    ASSERT_NE(lib.setup, nullptr);
    ASSERT_NE(lib.remarks, nullptr);

    NrCardDriverInfo d{};
    d.header = {sizeof d, NR_CARD_INTERFACE_VERSION};
    // The name is filled with 'x' first, so the loop below proves that the entry writes zeros
    // through the whole tail of the field and not just one terminator.
    std::memset(d.name, 'x', sizeof d.name);
    // Success is -1 here, unlike InitTerm and Start, which answer 0.
    EXPECT_EQ(lib.info(0, &d), -1);
    EXPECT_EQ(rtl::codec::ToUtf8(d.name), "Вимо-1");
    for (std::size_t i = std::strlen(d.name); i < sizeof d.name; ++i) ASSERT_EQ(d.name[i], 0) << i;
    // The major number is in the high byte and the minor in the low one: 1 * 256 + 44 = 300.
    EXPECT_EQ(d.version, 300u);  // 1.44
    EXPECT_EQ(d.flags, 0x1021);
    EXPECT_NE(d.initOnLoad, 0);

    char remark[8] = "x";
    EXPECT_EQ(lib.remarks(1, "/", remark, sizeof remark), 0);
    // A null folder and a null buffer of length 0 are accepted and give the same answer as a real
    // buffer.
    EXPECT_EQ(lib.remarks(0, nullptr, nullptr, 0), 0);

    // RemoveTerm leaves the terminal's entry.
    const std::string dir = HostFolder("vimo_lib_remove", kOneTerminal);
    EXPECT_EQ(lib.remove(7, dir.c_str()), -1);
    EXPECT_EQ(ReadFileBytes(dir + "Vimo.xml"), kOneTerminal);
}

TEST(VimoLibrary, InitTermRefusalsAndTheirTexts)
{
    Library lib;
    terminals::testing::FakeHostTables host(NR_HOST_CALLBACKS_VERSION);
    struct Case {
        const char* name;
        std::uint32_t level;
        const char* xml;
        std::int32_t buffer;
        std::int32_t code;
        const char* text;
    };
    // Level 303 is refused although its file is good, so -17 depends on the level alone; 304
    // passes that check and the -21 rows fail on the file. The buffer length counts the terminator
    // and the text is in a single-byte code page: 5 bytes hold the four letters of "Файл" and the
    // zero.
    const Case cases[] = {
        {"old_host", 303, kOneTerminal, 200, -17,
         "Версия вызывающей программы меньше версии драйвера. Произведите обновление программного обеспечения"},
        {"no_file", 304, nullptr, 200, -21, "Файл не найден"},
        {"no_file_cut", 304, nullptr, 5, -21, "Файл"},
        {"damaged", 304, "<Vimo><comm", 200, -21, "Файл поврежден"},
        {"other_root", 304, "<Other><common><version>1</version></common></Other>", 200, -21,
         "Неправильный заголовок файла"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = HostFolder(std::string("vimo_lib_init_") + c.name, c.xml);
        NrCardInterface r = host.pci;
        r.header.level = c.level;
        r.termId = 7;
        char buffer[200];
        // The filling leaves no zero in the buffer, so the text compares equal only if the library
        // ends it itself, also when it has to cut it.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(lib.init(7, &r, dir.c_str(), buffer, c.buffer), c.code);
        EXPECT_EQ(rtl::codec::ToUtf8(buffer), c.text);
        // A refused InitTerm leaves the record without a terminal and without entries, so there is
        // nothing to finish and the loop calls no FiniTerm.
        EXPECT_EQ(r.driverTerm, nullptr);
        EXPECT_EQ(r.Start, nullptr);
    }
}

TEST(VimoLibrary, InitTermFillsTheSupportedEntries)
{
    Library lib;
    terminals::testing::FakeHostTables host(NR_HOST_CALLBACKS_VERSION);
    const std::string dir =
        HostFolder("vimo_lib_entries", "<Vimo><common><version>1</version><params/></common><terminals/></Vimo>");
    NrCardInterface r = host.pci;
    r.termId = 8;
    char error[100] = "";
    ASSERT_EQ(lib.init(8, &r, dir.c_str(), error, sizeof error), 0) << error;
    ASSERT_NE(r.driverTerm, nullptr);
    // The record carries the address of the very object held in the library's list. FindTerm
    // answers null for an unknown number, while GetTerm throws, as the end of this test shows.
    EXPECT_EQ(r.driverTerm, TermLib().FindTerm(8));
    EXPECT_NE(r.Start, nullptr);
    EXPECT_NE(r.ShutDown, nullptr);
    EXPECT_NE(r.OpenShift, nullptr);
    EXPECT_NE(r.CloseShift, nullptr);
    EXPECT_NE(r.RefundFuelWithoutCard, nullptr);
    EXPECT_NE(r.QueryCheckLines, nullptr);
    EXPECT_NE(r.GetLastErrorDescription, nullptr);
    EXPECT_NE(r.FinalizeTermTran, nullptr);
    EXPECT_NE(r.SetProductPrices, nullptr);
    EXPECT_NE(r.QueryTermInfo, nullptr);
    EXPECT_NE(r.OrderFinished, nullptr);
    // Operations that the driver does not support have null entries. Adding one to the driver
    // means moving its line to the group above.
    EXPECT_EQ(r.DebitFuelByQty, nullptr);
    EXPECT_EQ(r.PreDebitFuelByQty, nullptr);
    EXPECT_EQ(r.RefundFuel, nullptr);
    EXPECT_EQ(r.DebitMoneyCard, nullptr);
    EXPECT_EQ(r.AbortOperation, nullptr);
    EXPECT_EQ(r.QueryCardInfo, nullptr);
    EXPECT_EQ(r.MakeCollection, nullptr);
    EXPECT_EQ(r.DoCashCardTransaction, nullptr);

    // Before Start the information is the version line alone; the shift
    // entries and OrderFinished do nothing with the absent driver.
    const char* info = nullptr;
    // A start value other than 0 shows that the entry really writes the flag. The pointer may also
    // be null, as in the test with the simulated terminal.
    std::uint8_t formatted = 9;
    ASSERT_EQ(r.QueryTermInfo(&r, &info, &formatted), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(rtl::codec::ToUtf8(info), "Версия драйвера: 1.44\r\n");
    EXPECT_EQ(formatted, 0);
    const char* lines = nullptr;
    EXPECT_EQ(r.OpenShift(&r, 5, nullptr, 0, &lines), 0);
    NrFinishedOrder order{};
    order.header = {sizeof order, NR_CARD_INTERFACE_VERSION};
    NrOrderResult result{};
    result.header = {sizeof result, NR_CARD_INTERFACE_VERSION};
    result.price = 50;
    EXPECT_EQ(r.OrderFinished(&r, 501, nullptr, &order, &result), 0);
    EXPECT_STREQ(result.checkLines, "");

    // The configuration had no pumps: the host's, not written to the file.
    const std::string before = ReadFileBytes(dir + "Vimo.xml");
    // The pump source must be in place before InitTerm, since the list is already expected in the
    // configuration when that call returns. Terminal 9 has no entry in the file, so its pumps can
    // come from nowhere but the host.
    NrPluginHost plugin{};
    plugin.header = {sizeof plugin, NR_PLUGIN_HOST_VERSION};
    plugin.EnumPumps = EnumTwoPumps;
    host.intf.serialPorts = &plugin;
    NrCardInterface r2 = host.pci;
    r2.termId = 9;
    ASSERT_EQ(lib.init(9, &r2, dir.c_str(), error, sizeof error), 0) << error;
    EXPECT_EQ(TermLib().GetTerm(9).Config().Settings.AvailPumps.SaveToString(), "3,5");
    EXPECT_EQ(ReadFileBytes(dir + "Vimo.xml"), before);
    host.intf.serialPorts = nullptr;

    // FiniTerm both clears the record and removes the terminal from the list; the checks below
    // cover the two effects separately.
    lib.fini(8, &r);
    lib.fini(9, &r2);
    EXPECT_EQ(r.driverTerm, nullptr);
    EXPECT_EQ(r.Start, nullptr);
    EXPECT_EQ(TermLib().FindTerm(8), nullptr);
    // Written as a try block because the text of the exception is checked too; ADD_FAILURE is
    // reached only if GetTerm returns.
    try {
        TermLib().GetTerm(8);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Терминал с кодом 8 не найден");
    }
}

TEST(VimoLibrary, TheSwitchVflInAnyCaseSetsTheLibrarysOwnLevel)
{
    Library lib;
    terminals::testing::FakeHostTables host(NR_HOST_CALLBACKS_VERSION);
    const std::string dir = HostFolder("vimo_lib_vfl", kOneTerminal);
    char error[100] = "";
    // The argument has to match as a whole, with case ignored: "vfl" gives level 3, while "vflx"
    // and "-vfl" stay at 2. The level is taken again at each InitTerm, so the rows do not depend
    // on their order.
    for (const auto& [arg, level] : std::vector<std::pair<std::string, int>>{{"VFL", 3}, {"vfl", 3}, {"vflx", 2},
                                                                            {"-vfl", 2}, {"", 2}}) {
        os::SetCommandLine(std::vector<std::string>{"vimo_tests", arg});
        NrCardInterface r = host.pci;
        r.termId = 7;
        ASSERT_EQ(lib.init(7, &r, dir.c_str(), error, sizeof error), 0) << error;
        EXPECT_EQ(VimoLogLevel(), level) << arg;
        lib.fini(7, &r);
    }
    // The command line and the log level belong to the whole process, so both are put back for the
    // tests that follow.
    os::SetCommandLine(std::vector<std::string>{"vimo_tests"});
    ReadVimoLogLevel();
    EXPECT_NE(VimoLogFileName().find("vimo.log"), std::string::npos);
}

TEST(VimoLibrary, SetupTermSavesOnlyAConfirmedDialog)
{
    Library lib;
    const std::string dir = HostFolder("vimo_lib_setup", kOneTerminal);
    NrCardProductEntry products[2] = {};
    products[0].code = 92;
    std::strcpy(products[0].name, rtl::codec::FromUtf8("АИ-92").c_str());
    products[1].code = 95;
    std::strcpy(products[1].name, rtl::codec::FromUtf8("АИ-95").c_str());

    std::vector<std::string> boxes;
    // The box and the dialog below are replaced by lambdas that hold references to locals of this
    // test. Both must be unset before it returns, or a later setup call would write to dead
    // variables.
    SetSetupErrorBox([&](const std::string& text, const std::string& caption) { boxes.push_back(caption + ": " + text); });
    enum { kSave, kCancel, kFail } answer = kCancel;
    int seenProducts = 0;
    std::int32_t seenPort = 0;
    SetSetupDialog([&](TVimoTermConfig& config, const terminals::TProductList& list) {
        seenProducts = list.GetCount();
        seenPort = config.Port;
        if (answer == kFail) throw rtl::Exception("Ошибка окна");
        // The port is changed before the answer is given, so a cancelled dialog also leaves an
        // edited configuration behind. The unchanged file then proves that the edit was dropped.
        config.Port = 4;
        return answer == kSave;
    });
    // The entry answers -1 whether the dialog was cancelled, failed, was confirmed or is absent.
    // The outcome can be told only from the file and the error box.
    EXPECT_EQ(lib.setup(7, "T", dir.c_str(), 2, products), -1);
    EXPECT_EQ(seenProducts, 2);
    EXPECT_EQ(seenPort, 3);
    EXPECT_EQ(ReadFileBytes(dir + "Vimo.xml"), kOneTerminal);
    answer = kFail;
    // The exception from the dialog does not leave the entry: it becomes one message box, and the
    // file is not touched.
    EXPECT_EQ(lib.setup(7, "T", dir.c_str(), 2, products), -1);
    EXPECT_EQ(ReadFileBytes(dir + "Vimo.xml"), kOneTerminal);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Ошибка настройки терминала: Ошибка окна");
    answer = kSave;
    EXPECT_EQ(lib.setup(7, "T", dir.c_str(), 2, products), -1);
    // Read back through a new data set, so the values come from the file. The port is the edited
    // one, while the pump list, which the dialog did not touch, survives the save.
    TVimoTermConfig saved;
    ASSERT_TRUE(CreateVimoDataSet(dir)->GetTermConfig(7, saved));
    EXPECT_EQ(saved.Port, 4);
    EXPECT_EQ(saved.Settings.AvailPumps.SaveToString(), "1,2");
    // A terminal without an entry (and a folder without the file) starts
    // from the defaults and gets its entry.
    const std::string empty = HostFolder("vimo_lib_setup_new", nullptr);
    // The answer is still kSave. The dialog first sees the default port -1 and an empty product
    // list, and a null name and null products are accepted with a count of 0.
    EXPECT_EQ(lib.setup(3, nullptr, empty.c_str(), 0, nullptr), -1);
    EXPECT_EQ(seenPort, -1);
    EXPECT_EQ(seenProducts, 0);
    ASSERT_TRUE(CreateVimoDataSet(empty)->GetTermConfig(3, saved));
    // Without a dialog the setup reports it.
    SetSetupDialog({});
    EXPECT_EQ(lib.setup(7, "T", dir.c_str(), 0, nullptr), -1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Ошибка настройки терминала: Окно настройки терминала недоступно");
    SetSetupErrorBox({});
}

// ---- ports ----

struct PortRecorder {
    std::vector<std::string> calls;
};
// The port services are plain function pointers without a context argument, so they reach the
// recorder of the running test through this global. It must be set before a port is opened.
PortRecorder* gPorts = nullptr;
// A made-up value that is not null and must not be dereferenced. Every opening returns it, so a
// shared port is recognised by its TComPort object and not by the handle.
NrHostPort* const kHandle = reinterpret_cast<NrHostPort*>(0x1234);

NrHostPort* OpenPort(int32_t com, int32_t ch, int32_t, int32_t baud, int32_t, int32_t bits, int32_t stop)
{
    gPorts->calls.push_back("com " + std::to_string(com) + " ch " + std::to_string(ch) + " " + std::to_string(baud) +
                            " " + std::to_string(bits) + " " + std::to_string(stop));
    return kHandle;
}
NrHostPort* OpenVexa7(const char* address, int32_t port, int32_t ch, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    gPorts->calls.push_back(std::string("net ") + address + ":" + std::to_string(port) + " ch " + std::to_string(ch));
    return kHandle;
}
int32_t ClosePort(NrHostPort*) { return 0; }

TEST(VimoTerminalObject, TerminalsOnOneLineShareOnePort)
{
    PortRecorder rec;
    gPorts = &rec;
    NrPortServices services{};
    services.header = {sizeof services, NR_PORT_SERVICES_VERSION};
    services.OpenPort = OpenPort;
    services.OpenVexa7Port = OpenVexa7;
    services.ClosePort = ClosePort;
    struct Terminal {
        std::int32_t index;
        const char* host;
        std::int32_t channel;
    };
    struct Case {
        const char* name;
        Terminal a, b;
        bool shared;
        std::vector<std::string> opened;
    };
    // Without an address the key is the index and the channel. With an address the index no longer
    // counts: -2 and 6 share one port at the same address and channel. An address also separates
    // terminals whose index and channel are equal, as the last row shows. Index 0 is opened as COM
    // 1.
    const Case cases[] = {
        {"two lines", {0, "", 4}, {1, "", 4}, false, {"com 1 ch 4 9600 8 0", "com 2 ch 4 9600 8 0"}},
        {"two channels", {0, "", 4}, {0, "", 5}, false, {"com 1 ch 4 9600 8 0", "com 1 ch 5 9600 8 0"}},
        {"one channel", {0, "", 6}, {0, "", 6}, true, {"com 1 ch 6 9600 8 0"}},
        {"network", {-2, "10.0.0.5", 0}, {6, "10.0.0.5", 0}, true, {"net 10.0.0.5:3000 ch 0"}},
        {"two addresses", {-2, "10.0.0.5", 0}, {-2, "10.0.0.6", 0}, false,
         {"net 10.0.0.5:3000 ch 0", "net 10.0.0.6:3000 ch 0"}},
        {"network and line", {0, "10.0.0.5", 4}, {0, "", 4}, false, {"net 10.0.0.5:3000 ch 4", "com 1 ch 4 9600 8 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.calls.clear();
        // The list of ports outlives a row. Without this call the second row would find index 0,
        // channel 4 still open from the first one, and its opening would be missing from the
        // record.
        CloseOpenedPorts();
        core::TComPort* a = FindOrCreatePort(c.a.index, c.a.host, c.a.channel, &services);
        core::TComPort* b = FindOrCreatePort(c.b.index, c.b.host, c.b.channel, &services);
        EXPECT_EQ(a == b, c.shared);
        EXPECT_EQ(OpenedPortCount(), c.shared ? 1u : 2u);
        EXPECT_EQ(rec.calls, c.opened);
    }
    // The ports were opened through the local services table, so they are closed while the table
    // and the recorder still exist.
    CloseOpenedPorts();
    gPorts = nullptr;
}

// ---- a terminal on the simulated terminal ----

constexpr int kCom = 45;  // zero-based index; Vimo.xml counts from 1

// Brings up terminal 7 on a simulated serial device and leaves it initialised but not started, so
// each test chooses its own Start. The members are destroyed in reverse order, which keeps the
// simulator and the host tables alive until the library handle is closed.
class SimulatedTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestFolder("vimo_lib_sim") + "/";
        os::SetRegistryFolders(dir + "user", dir + "machine");
        // COM numbers count from 1, so index 45 is COM 46, both here and in the file. The mapping
        // has to exist before the port is opened.
        os::SetComPortDevicePath(kCom + 1, sim.SlavePath());
        const std::string xml = "<Vimo><common><version>1</version><params/></common><terminals>"
                                "<terminal id=\"7\"><Port>" +
                                std::to_string(kCom + 1) +
                                "</Port><IP/><Channel>0</Channel><Address>1</Address>"
                                "<KeyMap><AvailPumps>1,2</AvailPumps></KeyMap></terminal></terminals></Vimo>";
        WriteFileBytes(dir + "Vimo.xml", xml);
        record = host.pci;
        record.termId = 7;
        char error[100] = "";
        ASSERT_EQ(lib.init(7, &record, dir.c_str(), error, sizeof error), 0) << error;
    }
    void TearDown() override
    {
        // The order matters: ShutDown ends the threads that use the port, FiniTerm then drops the
        // terminal, and only after that are the port and its device path released. The entry is
        // null if InitTerm failed in SetUp.
        if (record.ShutDown) record.ShutDown(&record);
        lib.fini(7, &record);
        CloseOpenedPorts();
        os::SetComPortDevicePath(kCom + 1, "");
        os::SetRegistryFolders({}, {});
    }
    // Pages shown since the last call.
    std::vector<int> Pages()
    {
        std::vector<int> out;
        const auto all = sim.Requests();
        // seen_ is a position in the simulator's full request list, counting requests of other
        // kinds too. The list may therefore only grow between two calls; clearing it in between
        // would make new pages go unnoticed.
        for (std::size_t i = seen_; i < all.size(); ++i)
            if (all[i].Command == kCmdMenu && all[i].Data.size() >= 2 && all[i].Data[0] == kMenuDisplayPage)
                out.push_back(all[i].Data[1]);
        seen_ = all.size();
        return out;
    }
    // Waits (bounded) until the simulated terminal was asked to show a page.
    bool WaitForPage(int page)
    {
        // Up to 2000 rounds of 5 ms, so about 10 seconds before it gives up. The pages read here
        // are used up, including those that arrived together with the awaited one, and a later
        // Pages() does not return them.
        for (int i = 0; i < 2000; ++i) {
            for (int p : Pages())
                if (p == page) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    TVimoSimulator sim{1};
    terminals::testing::FakeHostTables host{NR_HOST_CALLBACKS_VERSION};
    Library lib;
    NrCardInterface record{};
    std::string dir;

private:
    std::size_t seen_ = 0;
};

TEST_F(SimulatedTerminal, StartOnAClosedShiftShutDownAndAFreshStart)
{
    TVimoTermClass& term = TermLib().GetTerm(7);
    EXPECT_FALSE(term.Started());
    NrSystemTime open{2026, 12, 6, 19, 8, 0, 0, 0};
    NrSystemTime close{2026, 12, 6, 19, 20, 0, 0, 0};
    // A closing time marks the shift as closed; the second Start below passes nullptr for it and
    // runs on an open shift.
    ASSERT_EQ(record.Start(&record, 12, &open, &close), 0);
    ASSERT_TRUE(term.Started());
    TVimoDriver* first = term.Driver();
    EXPECT_TRUE(WaitForPage(0));
    // The stage is changed by the driver while this thread looks on, so it is polled with a limit,
    // and the check after the loop decides.
    for (int i = 0; i < 400 && first->Stage != stShiftClosed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(first->Stage, stShiftClosed);

    const char* info = nullptr;
    ASSERT_EQ(record.QueryTermInfo(&record, &info, nullptr), 0);
    const std::string text = rtl::codec::ToUtf8(info);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("Версия драйвера: 1.44\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("COM-порт:        " + std::to_string(kCom + 1) + "\r\n"), std::string::npos) << text;

    // The shift opens: the terminal leaves page 0 for the customer's pages.
    const char* lines = nullptr;
    ASSERT_EQ(record.OpenShift(&record, 13, &open, 0, &lines), 0);
    for (int i = 0; i < 2000 && first->Stage == stShiftClosed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(first->Stage, stShiftClosed);

    // ShutDown joins both threads; the terminal is left on page 0.
    Pages();
    record.ShutDown(&record);
    EXPECT_FALSE(term.Started());
    const std::vector<int> last = Pages();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), 0);

    // A later Start builds a new driver on the same port.
    core::TComPort* port = term.Port();
    ASSERT_EQ(record.Start(&record, 13, &open, nullptr), 0);
    ASSERT_TRUE(term.Started());
    EXPECT_EQ(term.Port(), port);
    EXPECT_EQ(OpenedPortCount(), 1u);
    // The driver is fetched again, since the earlier pointer belongs to the run that was shut
    // down. The comparison relies on the order of the stages: everything up to stShiftClosed still
    // counts as not yet serving customers.
    for (int i = 0; i < 2000 && term.Driver()->Stage <= stShiftClosed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(term.Driver()->Stage, stShiftClosed);
}

// A terminal starts only at a node address of its own: an unset address
// would be sent as 255 and reach every terminal on the line.
TEST_F(SimulatedTerminal, AStartWithoutANodeAddressOfItsOwnIsRefused)
{
    struct Row {
        std::int32_t id;
        const char* address;  // nullptr: no Address node
        const char* error;
    } rows[] = {
        {21, nullptr, "Не задан адрес терминала"},
        {22, "-1", "Не задан адрес терминала"},
        {23, "0", "Недопустимый адрес терминала: 0 (допустимо от 1 до 250)"},
        {24, "251", "Недопустимый адрес терминала: 251 (допустимо от 1 до 250)"},
        {25, "255", "Недопустимый адрес терминала: 255 (допустимо от 1 до 250)"},
    };
    std::string terminals;
    for (const Row& r : rows)
        terminals += "<terminal id=\"" + std::to_string(r.id) + "\"><Port>" + std::to_string(kCom + 1) +
                     "</Port><IP/><Channel>0</Channel>" +
                     (r.address ? "<Address>" + std::string(r.address) + "</Address>" : std::string()) +
                     "<KeyMap><AvailPumps>1</AvailPumps></KeyMap></terminal>";
    WriteFileBytes(dir + "Vimo.xml", "<Vimo><common><version>1</version><params/></common><terminals>" +
                                         terminals + "</terminals></Vimo>");
    NrSystemTime open{2026, 12, 6, 19, 8, 0, 0, 0};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        NrCardInterface other = host.pci;
        other.termId = r.id;
        char error[100] = "";
        // InitTerm accepts a bad address; the refusal comes at Start, with its text kept for
        // GetLastErrorDescription.
        ASSERT_EQ(lib.init(r.id, &other, dir.c_str(), error, sizeof error), 0) << error;
        sim.ClearRequests();
        EXPECT_EQ(other.Start(&other, 12, &open, nullptr), -21);
        char text[200] = "";
        other.GetLastErrorDescription(&other, text, sizeof text);
        EXPECT_EQ(rtl::codec::ToUtf8(text), r.error);
        EXPECT_FALSE(TermLib().GetTerm(r.id).Started());
        lib.fini(r.id, &other);
    }
    EXPECT_TRUE(sim.Requests().empty()) << "nothing was sent to the line";
}

// The host's card status answers as the driver's card statuses.
TEST_F(SimulatedTerminal, CardStatusAnswersOfTheHost)
{
    TVimoTermClass& term = TermLib().GetTerm(7);
    struct Case {
        std::int32_t answer;
        std::uint8_t status;
    };
    // Only 0 is a good card and only -11 a stolen one. Everything else is a refusal, including the
    // positive 5, so an unknown answer does not let a card through.
    static constexpr Case kCases[] = {{0, kCardStatusOk}, {-11, kCardStatusStolen}, {-10, kCardStatusRefused},
                                      {-6, kCardStatusRefused}, {5, kCardStatusRefused}};
    for (const Case& c : kCases) {
        terminals::testing::Host().Reset();
        terminals::testing::Host().answer = c.answer;
        TVimoRequestQueryCardStatus request;
        TVimoRefundCardParams refund;
        request.Refund = &refund;
        request.CardId = 0x0A0B0C0D;
        request.CardNumber = "0077-000123";
        request.Issuer = 77;
        request.AccountNumber = 4321;
        // True means that the request was carried out, not that the card is good; the verdict is
        // in CardStatus.
        EXPECT_TRUE(term.Callback().PerformRequest(request));
        EXPECT_EQ(request.CardStatus, c.status) << c.answer;
    }
    terminals::testing::Host().Reset();
}

// Prices reach the card control through the record; a refund without the
// card refuses refund data it cannot read, and the host hears nothing.
TEST_F(SimulatedTerminal, PricesAndARefundWithoutTheCardThroughTheRecord)
{
    TVimoTermClass& term = TermLib().GetTerm(7);
    // Each price record takes 20 bytes, with the product code at offset 4 and the price at offset
    // 12 as a 64-bit count of ten-thousandths: 502500 / 10000 = 50.25. Offset 12 is not a multiple
    // of 8, so the values are copied in with memcpy.
    std::uint8_t prices[2][20] = {};
    const std::int32_t codes[2] = {92, 95};
    const std::int64_t tenThousandths[2] = {455000, 502500};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(prices[i] + 4, &codes[i], 4);
        std::memcpy(prices[i] + 12, &tenThousandths[i], 8);
    }
    ASSERT_EQ(record.SetProductPrices(&record, 0, 2, prices), 0);
    EXPECT_EQ(term.GetProductPrice(95), rtl::Currency::FromDouble(50.25));
    EXPECT_EQ(term.GetProductPrice(92), rtl::Currency::FromDouble(45.5));
    // A product without a price gives the default value and no exception.
    EXPECT_EQ(term.GetProductPrice(80), rtl::Currency());

    NrCardTranResult refund;
    NrInitCardTranResult(&refund);
    // Clears earlier calls, so that the empty list at the end speaks for this refund alone: the
    // data is checked before the host is asked anything.
    terminals::testing::Host().Reset();
    std::uint8_t data[4] = {1, 0, 0, 0};
    refund.data = data;
    refund.dataLength = sizeof data;
    double price = 50;
    EXPECT_EQ(record.RefundFuelWithoutCard(&record, 900, 800, 5000, &refund, &price), -21);
    char text[200] = "";
    record.GetLastErrorDescription(&record, text, sizeof text);
    EXPECT_NE(rtl::codec::ToUtf8(text).find("данные для возврата повреждены"), std::string::npos)
        << rtl::codec::ToUtf8(text);
    EXPECT_TRUE(terminals::testing::Host().Calls().empty());
}

}  // namespace
}  // namespace vimo
