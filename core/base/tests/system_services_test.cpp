// Small system helpers that reach outside the process: the search list and
// drive kinds, the Firebird backup hook, the power-monitor service through
// a fake system bus and through a bus that is not there, and the process
// list.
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
#include "core/base/process_list.h"
#include "core/base/system/search_paths.h"
#include "core/base/usb_storage.h"
#include "core/base/system_bus.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

// Collects the log lines the helpers write.
class LogCapture {
public:
    LogCapture()
    {
        previous_ = SetOnLogLine([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { SetOnLogLine(previous_); }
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
    const std::string inbound = os::testutil::FreshTestFolder("inbound");
    SetUserInboundDirName(inbound);
    EXPECT_EQ(UserInboundDirName(), inbound);
    InitSearchPaths();
    const TSearchPathArr paths = SearchPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].path, inbound);
    EXPECT_NE(paths[0].driveType, kDriveNoRootDir);
    EXPECT_EQ(DriveTypeOfPath(inbound + "/missing"), kDriveNoRootDir);
    EXPECT_EQ(DriveTypeOfPath(""), kDriveNoRootDir);
    EXPECT_EQ(DriveTypeOfPath("/dev/shm"), kDriveRamDisk);
    SetUserInboundDirName("");
}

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
        std::string log = "stale";
        EXPECT_EQ(BackupFirebirdDatabase(database, "/tmp/x.fbk", log), row.result);
        EXPECT_EQ(log, row.log);
        if (row.registered) {
            EXPECT_EQ(service.file, "/tmp/x.fbk");
        }
        if (!row.result) {
            EXPECT_TRUE(capture.Has("Исключительная ситуация")) << "failures reach the program log";
        }
        SetFirebirdBackupService(nullptr);
    }
    TDBServices services;
    services.FireRestoreLogWriteEvent("no list, nothing happens");
}

class FakeBus : public SystemBus {
public:
    TUnitState state{"loaded", "active", "running"};
    std::vector<std::pair<std::string, int>> kills;
    std::vector<std::string> calls;
    bool refusePowerOff = false;
    bool refuseEject = false;
    TUnitState UnitState(std::string_view) override { return state; }
    void KillUnit(std::string_view unit, int signal) override { kills.emplace_back(std::string(unit), signal); }
    std::string BlockDrive(std::string_view block) override
    {
        calls.push_back("drive " + std::string(block));
        return "/org/freedesktop/UDisks2/drives/Stick";
    }
    void UnmountFilesystem(std::string_view block) override { calls.push_back("unmount " + std::string(block)); }
    void PowerOffDrive(std::string_view drive) override
    {
        calls.push_back("poweroff " + std::string(drive));
        if (refusePowerOff)
            throw rtl::EOSError("Device is busy", 16);
    }
    void EjectDrive(std::string_view drive) override
    {
        calls.push_back("eject " + std::string(drive));
        if (refuseEject)
            throw rtl::EOSError("Not supported", 95);
    }
    void PowerOffComputer() override { calls.push_back("poweroff computer"); }
};

struct BusScope {
    explicit BusScope(SystemBus* bus) { SetSystemBus(bus); }
    ~BusScope() { SetSystemBus(nullptr); }
};

// Points the system bus at a socket that does not exist for the scope, so
// that no real request can leave a test.
class NoBusScope {
public:
    explicit NoBusScope(const std::string& folder)
    {
        const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        hadAddress_ = saved != nullptr;
        previous_ = saved ? saved : "";
        const std::string socket = os::testutil::FreshTestFolder(folder) + "/system_bus_socket";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    }
    ~NoBusScope()
    {
        if (hadAddress_)
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_.c_str(), 1);
        else
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

private:
    bool hadAddress_ = false;
    std::string previous_;
};

TEST(MonitorService, StatesAndControlCodes)
{
    FakeBus bus;
    BusScope scope(&bus);
    struct Row {
        const char* name;
        TUnitState unit;
        int state;
    };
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
    bus.state = {"loaded", "maintenance", "x"};
    try {
        MonitorServiceState();
        ADD_FAILURE() << "nothing raised";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Unknown service status: maintenance");
    }

    bus.state = {"loaded", "active", "running"};
    ControlMonitorService(SvResumePolling);
    ControlMonitorService(SvSendStatus);
    ASSERT_EQ(bus.kills.size(), 2u);
    EXPECT_EQ(bus.kills[0], std::make_pair(std::string(kMonitorServiceUnit), SIGRTMIN + 3));
    EXPECT_EQ(bus.kills[1].second, SIGRTMIN + 1);
    EXPECT_THROW(ControlMonitorService(127), rtl::EOSError);
    EXPECT_THROW(ControlMonitorService(128 + 1000), rtl::EOSError);

    bus.state = {"not-found", "inactive", "dead"};
    EXPECT_TRUE(TServiceHandle(true).Empty());
    EXPECT_THROW(TServiceHandle(false), rtl::EOSError) << "a full handle needs the service";
    EXPECT_THROW(ControlMonitorService(SvAppAlive), rtl::EOSError);
}

// Without a reachable system bus the helpers raise and say why in the log.
TEST(MonitorService, NoSystemBusFailsLoudly)
{
    NoBusScope noBus("nobus");
    LogCapture capture;
    EXPECT_THROW(MonitorServiceState(), ESystemBusUnavailable);
    EXPECT_THROW(ControlMonitorService(SvAppAlive), ESystemBusUnavailable);
    EXPECT_TRUE(capture.Has("Системная шина D-Bus недоступна (UnitState)"));
}

// A sysfs tree with a SATA disk and a USB stick, and a mount table with the
// stick's first partition mounted under a folder with a blank.
TStorageProbe FakeStorage(bool withUsb)
{
    const std::string root = os::testutil::FreshTestFolder(withUsb ? "storage_usb" : "storage_sata");
    auto disk = [&](const std::string& device, const std::string& name, const char* removable,
                    std::vector<std::string> partitions) {
        const std::string folder = root + "/devices/" + device + "/block/" + name;
        ASSERT_TRUE(os::ForceFolders(folder));
        std::ofstream(folder + "/removable") << removable << "\n";
        for (const auto& p : partitions)
            ASSERT_TRUE(os::ForceFolders(folder + "/" + p));
        ASSERT_TRUE(os::ForceFolders(root + "/block"));
        ASSERT_EQ(::symlink(folder.c_str(), (root + "/block/" + name).c_str()), 0);
    };
    disk("pci0000:00/0000:00:17.0/ata1/host0/target0/0:0:0:0", "sda", "0", {"sda1", "sda2"});
    if (withUsb)
        disk("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6/6:0:0:0", "sdb", "1", {"sdb1", "sdb2"});
    std::ofstream(root + "/mountinfo") << "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                          "25 22 0:5 / /dev/shm rw - tmpfs tmpfs rw\n"
                                          "40 22 8:17 / /media/op/MY\\040STICK rw,nosuid - vfat /dev/sdb1 rw\n"
                                          "41 22 8:18 / /media/op/second rw - vfat /dev/sdb2 rw\n";
    return {root, root + "/mountinfo"};
}

TEST(UsbStorage, FindsTheMountedStick)
{
    EXPECT_EQ(FindRemovableDrive(FakeStorage(true)), "/media/op/MY STICK");
    EXPECT_EQ(FindRemovableDrive(FakeStorage(false)), "");
}

TEST(UsbStorage, EjectThroughUdisks)
{
    const std::string drive = "/org/freedesktop/UDisks2/drives/Stick";
    struct Row {
        const char* name;
        bool withUsb;
        bool refusePowerOff;
        bool refuseEject;
        bool result;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"powered off", true, false, false, true, {"unmount sdb1", "unmount sdb2", "drive sdb", "poweroff " + drive}},
        {"power-off refused, ejected", true, true, false, true,
         {"unmount sdb1", "unmount sdb2", "drive sdb", "poweroff " + drive, "eject " + drive}},
        {"both refused", true, true, true, false,
         {"unmount sdb1", "unmount sdb2", "drive sdb", "poweroff " + drive, "eject " + drive}},
        {"no USB disk", false, false, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeBus bus;
        bus.refusePowerOff = row.refusePowerOff;
        bus.refuseEject = row.refuseEject;
        BusScope scope(&bus);
        LogCapture capture;
        EXPECT_EQ(EjectUsbStorage(FakeStorage(row.withUsb)), row.result);
        EXPECT_EQ(bus.calls, row.calls);
        if (!row.result) {
            EXPECT_FALSE(capture.lines.empty()) << "a failed eject says why";
        }
    }
}

TEST(UsbStorage, NoSystemBusFailsLoudly)
{
    NoBusScope noBus("nobus_usb");
    LogCapture capture;
    EXPECT_FALSE(EjectUsbStorage(FakeStorage(true)));
    EXPECT_TRUE(capture.Has("Системная шина D-Bus недоступна (Unmount)"));
    EXPECT_TRUE(capture.Has("Не удалось извлечь USB-накопитель sdb"));
}

// Powering the computer off fails as loudly as the other bus calls.
TEST(ComputerPower, NoSystemBusFailsLoudly)
{
    NoBusScope noBus("nobus_power");
    LogCapture capture;
    EXPECT_THROW(GetSystemBus().PowerOffComputer(), ESystemBusUnavailable);
    EXPECT_TRUE(capture.Has("Системная шина D-Bus недоступна (login1.PowerOff)"));
}

TEST(ProcessList, HoldsThisProgram)
{
    std::vector<std::string> list{"stale"};
    ASSERT_TRUE(GetProcessList(list));
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    bool found = false;
    for (const auto& path : list) {
        EXPECT_NE(path, "stale");
        found = found || path == self;
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace core
