// Small system helpers that reach outside the process: the search list and
// drive kinds, the Firebird backup hook, the power-monitor service through
// a fake system bus and through a bus that is not there (whose reason must
// reach the program log).
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/runtime/db_services.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/monitor_service.h"
#include "core/base/system/search_paths.h"
#include "platform/os/folders.h"
#include "platform/os/system_bus.h"
#include "platform/os/tests/system_bus_scopes.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

// Collects the log lines the helpers write.
class LogCapture {
public:
    // The hook captures this object's address, so the capture must stay where it was built. The
    // earlier hook is kept and put back by the destructor, which lets captures nest.
    LogCapture()
    {
        previous_ = SetOnLogLine([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { SetOnLogLine(previous_); }
    // Looks for the part anywhere within a line, so a test need not know what else the line
    // carries.
    bool Has(const std::string& part) const
    {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    LogLineHook previous_;
};

TEST(SearchPaths, InboundFolderAndDriveKind)
{
    const std::string inbound = os::testing::FreshTestFolder("inbound");
    SetUserInboundDirName(inbound);
    EXPECT_EQ(UserInboundDirName(), inbound);
    // The list is built from the inbound folder name, so the name has to be set before this call.
    InitSearchPaths();
    const TSearchPathArr paths = SearchPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].path, inbound);
    // The folder's real kind depends on the machine running the test, so it is only required to be
    // something other than missing.
    EXPECT_NE(paths[0].driveType, kDriveNoRootDir);
    EXPECT_EQ(DriveTypeOfPath(inbound + "/missing"), kDriveNoRootDir);
    EXPECT_EQ(DriveTypeOfPath(""), kDriveNoRootDir);
    // On Linux this folder is a file system held in memory, which is why it counts as a RAM disk.
    EXPECT_EQ(DriveTypeOfPath("/dev/shm"), kDriveRamDisk);
    SetUserInboundDirName("");
}

// Writes its first line before it may throw, so a failing run leaves a partial log for the test to
// find.
class FakeBackup : public FirebirdBackupService {
public:
    bool fail = false;
    std::string file;
    void Backup(rtl::TObject&, std::string_view backupFile, const LogLine& onLogWrite) override
    {
        file = std::string(backupFile);
        onLogWrite("gbak: начало резервного копирования");
        if (fail)
            throw rtl::Exception("сервер недоступен");
        onLogWrite("gbak: готово");
    }
};

// A failed backup is reported by a false result and not by an exception. The reason is added to
// the caller's log and also goes to the program log.
TEST(DbServices, BackupThroughTheRegisteredService)
{
    rtl::TObject database;
    struct Row {
        const char* name;
        bool registered;
        bool fail;
        bool result;
        std::string log;
    };
    // Lines end with a newline each. When the service raises, the line already written stays and
    // the exception's class and text follow it; with nothing registered the log holds the
    // exception line alone.
    const Row rows[] = {
        {"success", true, false, true, "gbak: начало резервного копирования\ngbak: готово\n"},
        {"service raises", true, true, false,
         "gbak: начало резервного копирования\nИсключительная ситуация (Exception): сервер недоступен\n"},
        {"nothing registered", false, false, false,
         "Исключительная ситуация (EFirebirdServicesUnavailable): Службы Firebird недоступны: резервное "
         "копирование базы данных невозможно\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        FakeBackup service;
        service.fail = row.fail;
        SetFirebirdBackupService(row.registered ? &service : nullptr);
        // Leftover text shows that the log is started afresh: "stale" must not appear in the
        // outcome of any row.
        std::string log = "stale";
        EXPECT_EQ(BackupFirebirdDatabase(database, "/tmp/x.fbk", log), row.result);
        EXPECT_EQ(log, row.log);
        if (row.registered) {
            EXPECT_EQ(service.file, "/tmp/x.fbk");
        }
        if (!row.result) {
            EXPECT_TRUE(capture.Has("Исключительная ситуация")) << "failures reach the program log";
        }
        // The service is a local of this pass, so its pointer is withdrawn before it is destroyed.
        SetFirebirdBackupService(nullptr);
    }
    TDBServices services;
    // Firing the event with no list attached must be harmless; reaching the end of the test is the
    // check.
    services.FireRestoreLogWriteEvent("no list, nothing happens");
}

// A bus that knows one unit; the drive and power calls are the platform
// layer's own tests' business.
class FakeBus : public os::SystemBus {
public:
    os::TUnitState state{"loaded", "active", "running"};
    std::vector<std::pair<std::string, int>> kills;
    os::TUnitState UnitState(std::string_view) override { return state; }
    void KillUnit(std::string_view unit, int signal) override { kills.emplace_back(std::string(unit), signal); }
    std::string BlockDrive(std::string_view) override { return {}; }
    void UnmountFilesystem(std::string_view) override {}
    void PowerOffDrive(std::string_view) override {}
    void EjectDrive(std::string_view) override {}
    void PowerOffComputer() override {}
};

using os::testing::BusScope;
using os::testing::NoBusScope;

TEST(MonitorService, StatesAndControlCodes)
{
    FakeBus bus;
    // The fake takes the place of the system bus for as long as this scope lives.
    BusScope scope(&bus);
    struct Row {
        const char* name;
        os::TUnitState unit;
        int state;
    };
    // The second text decides in most rows: reloading still counts as running, and both inactive
    // and failed count as stopped. The last row shares "inactive" and "dead" with the stopped one,
    // so only "not-found" in the first text tells them apart.
    const Row rows[] = {
        {"running", {"loaded", "active", "running"}, kSvcRunning},
        {"reloading", {"loaded", "reloading", "reload"}, kSvcRunning},
        {"starting", {"loaded", "activating", "start"}, kSvcStartPending},
        {"stopping", {"loaded", "deactivating", "stop"}, kSvcStopPending},
        {"stopped", {"loaded", "inactive", "dead"}, kSvcStopped},
        {"failed", {"loaded", "failed", "failed"}, kSvcStopped},
        {"not installed", {"not-found", "inactive", "dead"}, kSvcNotInstalled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bus.state = row.unit;
        EXPECT_EQ(MonitorServiceState(), row.state);
        EXPECT_EQ(IsMonitorServiceRunning(), row.state == kSvcRunning);
    }
    // A state outside the known ones raises and is named in the message, rather than being taken
    // for stopped.
    bus.state = {"loaded", "maintenance", "x"};
    try {
        MonitorServiceState();
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Unknown service status: maintenance");
    }

    bus.state = {"loaded", "active", "running"};
    // A control code is delivered as a real-time signal to the unit. These two must arrive in call
    // order as SIGRTMIN + 3 and SIGRTMIN + 1.
    ControlMonitorService(SvResumePolling);
    ControlMonitorService(SvSendStatus);
    ASSERT_EQ(bus.kills.size(), 2u);
    EXPECT_EQ(bus.kills[0], std::make_pair(std::string(kMonitorServiceUnit), SIGRTMIN + 3));
    EXPECT_EQ(bus.kills[1].second, SIGRTMIN + 1);
    // The unit is still running here, so the codes themselves, 127 and 1128, are what is refused.
    EXPECT_THROW(ControlMonitorService(127), rtl::EOSError);
    EXPECT_THROW(ControlMonitorService(128 + 1000), rtl::EOSError);

    bus.state = {"not-found", "inactive", "dead"};
    // Asked with true, a missing service gives an empty handle; asked with false, it raises.
    // Sending a control code needs the service, so that raises as well.
    EXPECT_TRUE(TServiceHandle(true).Empty());
    EXPECT_THROW(TServiceHandle(false), rtl::EOSError) << "a full handle needs the service";
    EXPECT_THROW(ControlMonitorService(SvAppAlive), rtl::EOSError);
}

// Without a reachable system bus the helpers raise and say why in the log.
TEST(MonitorService, NoSystemBusFailsLoudly)
{
    // The bus is made unreachable before the calls. The exception must be of the bus's own type,
    // so a caller can tell a missing bus from a missing service, which raises EOSError.
    NoBusScope noBus("nobus");
    LogCapture capture;
    EXPECT_THROW(MonitorServiceState(), os::ESystemBusUnavailable);
    EXPECT_THROW(ControlMonitorService(SvAppAlive), os::ESystemBusUnavailable);
    // The log line names the bus call that failed, here the state query.
    EXPECT_TRUE(capture.Has("Системная шина D-Bus недоступна (UnitState)"));
}

}  // namespace
}  // namespace core
