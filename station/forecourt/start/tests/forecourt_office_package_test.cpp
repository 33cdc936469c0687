// The office's share of a station's shifts: a demo station started as the
// workstation program starts it (its station, services and office link),
// with the office link switched on, closes its shifts; the office then
// calls in with skladar_office and takes one event package per closed shift,
// the local store's documents of the shift in it. The workstation runs in a
// child of the test, which closes the shifts a headless program takes no
// order for.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "data/db/station_demo.h"
#include "data/events/application_records.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_file_header.h"
#include "data/events/external_event_log.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/stream.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/program_startup.h"
#include "station/forecourt/start/station_start.h"
#include "station/forecourt/tests/program_test_support.h"

namespace office_package {

using namespace forecourt_testing;

constexpr const char* kStoreDocument = "Документ склада: внутренний приход №17";

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

TEST(ForecourtOfficePackageChild, ClosesTwoShifts)
{
    if (!std::getenv("NR_OFFICE_PACKAGE_STATION")) GTEST_SKIP() << "runs only as the workstation the package test starts";
    const std::string folder = std::getenv("NR_OFFICE_PACKAGE_STATION");
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir",
                                                folder + "data/db"});
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    station::ProgramStartUp();
    {
        forecourt::TStation st;
        st.Start();
        station::testing::TAgreeingShiftDialogs dialogs;
        st.data->ShiftServices().dialogs = &dialogs;
        // The local store writes its document as the warehouse program does.
        {
            data::TExternalEventLog store(0, data::WarehouseEventFileName(core::RudDataDir()), true);
            store.LogInfo(kStoreDocument);
        }
        const auto close = [&](const char* what) {
            try {
                st.data->CloseRelay();
                Say(std::string(what) + (st.data->IsRelayInProgress() ? " open" : " closed"));
            } catch (const std::exception& e) {
                Say(std::string(what) + " error: " + e.what());
            }
        };
        close("first");
        st.data->OpenRelay();
        close("second");
        Say("boxes: " + boxes.Texts());
        Say("ready");
        // The office calls in now; the link's thread serves it, this one the
        // station's work, until the test has what it came for.
        const std::string done = folder + "office-done";
        while (!os::FileExists(done))
            dispatcher.WaitUntil([] { return false; }, 100);
    }
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TPackageRecords {
    std::size_t count = 0;
    std::vector<int> types;
    std::vector<std::string> infoTexts;
    std::int32_t shiftId = 0;
};

TPackageRecords ReadPackage(const std::string& bytes)
{
    TPackageRecords r;
    rtl::TMemoryStream events(bytes);
    data::TEventFileHeader header;
    data::ReadEventStreamHeader(events, header, true);
    r.shiftId = header.shiftId;
    data::TSimpleEventStreamEnumeration walk(&events, false, events.Size() - events.Position(), header.streamVersion);
    while (std::unique_ptr<data::TDataRec> rec = walk.Next()) {
        ++r.count;
        r.types.push_back(rec->RecType());
        if (auto* info = dynamic_cast<data::TApplicationInfoRec*>(rec.get())) r.infoTexts.push_back(info->msg);
    }
    return r;
}

bool Has(const std::vector<int>& types, int type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

TEST(ForecourtOfficePackage, EachClosedShiftReachesTheOfficeAsOnePackage)
{
    const std::string dir = os::testing::FreshTestFolder("fc_office_pkg");
    const std::string station = dir + "/st/";
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station}, {}, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    {
        // The office link over TCP; the office calls in.
        db::TSqliteDeskConnection c(station + "data/db/station.db3");
        c.Exec("UPDATE \"afscfg\" SET \"Flags\" = COALESCE(\"Flags\", 0) | 65536, "
               "\"Flags2\" = COALESCE(\"Flags2\", 0) | 262144, \"OfficeServerAddress\" = '127.0.0.1:9'");
    }
    const std::string key = dir + "/office.key";
    {
        const pid_t pid = Spawn({NR_SKLADAR_OFFICE_PROGRAM, "keys", station, "-key", key, "-keynumber", "3", "-bits", "512"},
                                {}, dir + "/keys.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/keys.out");
    }
    // The station's own link and database server on free ports too, so that
    // nothing else on the machine holds the ports the child takes.
    const int base = os::testing::FreeLocalPorts(6);
    ASSERT_GT(base, 0);
    const int port = base + 5;
    std::ofstream(station + "RudPorts.ini", std::ios::trunc)
        << "WplBasePort=" << base << "\nWplBindAddress=127.0.0.1\nSqliteServerPort=" << base + 4 << "\nOfficeLinkPort=" << port
        << "\n";

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = Spawn({"/proc/self/exe", "--gtest_filter=ForecourtOfficePackageChild.ClosesTwoShifts"},
                              {"NR_OFFICE_PACKAGE_STATION=" + station}, dir + "/child.out", dir + "/child.err", fds[1]);
    ::close(fds[1]);
    ASSERT_GT(child, 0);
    std::string said;
    char buf[256];
    while (said.find("ready\n") == std::string::npos) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    struct TEndChild {
        std::string marker;
        pid_t pid;
        int fd;
        ~TEndChild()
        {
            std::ofstream(marker) << "done\n";
            ::close(fd);
        }
    };
    int status = -1;
    {
        TEndChild end{station + "office-done", child, fds[0]};
        ASSERT_NE(said.find("ready\n"), std::string::npos) << said << ReadFile(dir + "/child.err") << ReadFile(dir + "/child.out")
                                                            << ReadFile(station + "data/logs/forecourt.log");
        EXPECT_EQ(said.substr(0, said.find("boxes")), "first closed\nsecond closed\n") << said;
        // The station's outbox still holds the two packages; the office takes
        // them in one session.
        const std::string received = dir + "/received";
        const pid_t office = Spawn({NR_SKLADAR_OFFICE_PROGRAM, "link", "127.0.0.1", std::to_string(port), "-station", "1",
                                    "-key", key, "-keynumber", "3", "-received", received, "-log", dir + "/office.log"},
                                   {}, dir + "/link.out");
        ASSERT_EQ(office > 0 ? Wait(office) : -1, 0) << ReadFile(dir + "/link.out") << ReadFile(dir + "/office.log");
        EXPECT_NE(ReadFile(dir + "/link.out").find("taken 2 refused 0"), std::string::npos)
            << ReadFile(dir + "/link.out") << ReadFile(dir + "/office.log");

        std::vector<TPackageRecords> packages;
        for (const char* label : {"1-1", "1-2"}) {
            SCOPED_TRACE(label);
            const std::string bytes = ReadBytes(received + "/" + label + ".events");
            ASSERT_GE(bytes.size(), 40u) << ReadFile(dir + "/office.log");
            packages.push_back(ReadPackage(bytes));
            EXPECT_NE(ReadFile(dir + "/office.log")
                          .find(std::string("Пакет ") + label + " принят: записей " + std::to_string(packages.back().count)),
                      std::string::npos)
                << ReadFile(dir + "/office.log");
            // Each ends its shift: the shift's end record is in it.
            EXPECT_TRUE(Has(packages.back().types, 18));
        }
        ASSERT_EQ(packages.size(), 2u);
        // The first opens with the state the program started in; the second
        // holds the opening of its own shift.
        EXPECT_TRUE(Has(packages[0].types, 19));
        EXPECT_TRUE(Has(packages[1].types, 17));
        EXPECT_NE(packages[1].shiftId, -1) << "the second stream belonged to its shift";
        // The local store's document of the first shift went with its close.
        EXPECT_EQ(std::count(packages[0].infoTexts.begin(), packages[0].infoTexts.end(), kStoreDocument), 1);
        EXPECT_EQ(std::count(packages[1].infoTexts.begin(), packages[1].infoTexts.end(), kStoreDocument), 0);
        // The station's stream starts anew after the second close: its third
        // reset, bound to no shift, with neither shift's records.
        const std::string rest = ReadBytes(station + "data/dstream");
        ASSERT_GE(rest.size(), 40u);
        std::uint32_t resets = 0;
        std::memcpy(&resets, rest.data(), 4);
        EXPECT_EQ(resets, 3u);
        const TPackageRecords kept = ReadPackage(rest);
        EXPECT_EQ(kept.shiftId, -1);
        EXPECT_FALSE(Has(kept.types, 18));
        EXPECT_FALSE(Has(kept.types, 17));
        EXPECT_TRUE(Has(kept.types, 19)) << "a new stream opens with the station's state";
    }
    status = Wait(child);
    EXPECT_EQ(status, 0) << ReadFile(dir + "/child.err") << ReadFile(dir + "/child.out");
}

// The office link cannot listen (another program holds its port): the
// workstation starts without it and tells the operator why.
TEST(ForecourtOfficeLinkChild, StartsWithTheOfficePortTaken)
{
    if (!std::getenv("NR_OFFICE_PORT_STATION")) GTEST_SKIP() << "runs only as the workstation the port test starts";
    const std::string folder = std::getenv("NR_OFFICE_PORT_STATION");
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir",
                                                folder + "data/db"});
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    station::ProgramStartUp();
    {
        forecourt::TStation st;
        st.Start();
        Say(st.office ? "office running" : "no office");
        Say("boxes: " + boxes.Texts());
        Say("ready");
    }
}

TEST(ForecourtOfficeLink, AnOfficePortTakenIsToldAndTheStationWorksOn)
{
    const std::string dir = os::testing::FreshTestFolder("fc_office_port");
    const std::string station = dir + "/st/";
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station}, {}, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    {
        db::TSqliteDeskConnection c(station + "data/db/station.db3");
        c.Exec("UPDATE \"afscfg\" SET \"Flags\" = COALESCE(\"Flags\", 0) | 65536, "
               "\"Flags2\" = COALESCE(\"Flags2\", 0) | 262144, \"OfficeServerAddress\" = '127.0.0.1:9'");
    }
    const int base = os::testing::FreeLocalPorts(6);
    ASSERT_GT(base, 0);
    const int port = base + 5;
    std::ofstream(station + "RudPorts.ini", std::ios::trunc)
        << "WplBasePort=" << base << "\nWplBindAddress=127.0.0.1\nSqliteServerPort=" << base + 4 << "\nOfficeLinkPort=" << port
        << "\n";
    // Another program listens on the office link's port.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = Spawn({"/proc/self/exe", "--gtest_filter=ForecourtOfficeLinkChild.StartsWithTheOfficePortTaken"},
                              {"NR_OFFICE_PORT_STATION=" + station}, dir + "/child.out", dir + "/child.err", fds[1]);
    ::close(fds[1]);
    ASSERT_GT(child, 0);
    std::string said;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::close(taken);
    EXPECT_EQ(Wait(child), 0) << ReadFile(dir + "/child.err") << ReadFile(dir + "/child.out");
    ASSERT_NE(said.find("ready\n"), std::string::npos) << said << ReadFile(dir + "/child.err");
    EXPECT_NE(said.find("no office\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Не удалось проинициализировать систему связи с офисом: "), std::string::npos) << said;
}

}  // namespace office_package
