// The operating-system services reached outside the process: USB drives
// through sysfs, the mount table and udisks (a fake system bus), the bus
// that is not there, powering the computer off, the halt and the process
// list. Every failure must leave its reason in the service log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os/folders.h"
#include "platform/os/power.h"
#include "platform/os/process_list.h"
#include "platform/os/service_log.h"
#include "platform/os/system_bus.h"
#include "platform/os/tests/system_bus_scopes.h"
#include "platform/os/tests/test_folder.h"
#include "platform/os/usb_storage.h"
#include "platform/rtl/exceptions.h"

namespace os {
namespace {

using testing::BusScope;
using testing::NoBusScope;

// Collects the service log lines, "TAG: message", for the scope.
class LogCapture {
public:
    // The lines live in one static list shared by all captures, so each capture starts by emptying
    // it. Captures therefore cannot be nested: an inner one would wipe what the outer one has
    // collected.
    LogCapture() : previous_(SetServiceLogSink(&Collect)) { Lines().clear(); }
    ~LogCapture() { SetServiceLogSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Static because the sink is a static function that gets no object to write to.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    bool Has(const std::string& part) const
    {
        for (const auto& l : Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    static void Collect(std::string_view tag, std::string_view message)
    {
        // Copies both views into strings, as the text behind them need not outlive the call.
        Lines().push_back(std::string(tag) + ": " + std::string(message));
    }
    ServiceLogSink previous_;
};

// Stands in for the system bus and writes down the calls in order, so a test can compare the whole
// sequence. The refuse flags make single steps throw.
class FakeBus : public SystemBus {
public:
    std::vector<std::string> calls;
    bool refusePowerOff = false;
    bool refuseEject = false;
    bool refuseComputerPowerOff = false;
    TUnitState UnitState(std::string_view) override { return {"loaded", "active", "running"}; }
    void KillUnit(std::string_view unit, int) override { calls.push_back("kill " + std::string(unit)); }
    std::string BlockDrive(std::string_view block) override
    {
        calls.push_back("drive " + std::string(block));
        // The drive path differs from the block name, so the recorded calls show whether the code
        // asked for the drive or passed the block name on.
        return "/org/freedesktop/UDisks2/drives/Stick";
    }
    void UnmountFilesystem(std::string_view block) override { calls.push_back("unmount " + std::string(block)); }
    void PowerOffDrive(std::string_view drive) override
    {
        // Recorded before the throw, so a refused attempt appears in the sequence too.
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
    void PowerOffComputer() override
    {
        calls.push_back("poweroff computer");
        if (refuseComputerPowerOff)
            throw ESystemBusUnavailable("Access denied", 13);
    }
};

// A sysfs tree with a SATA disk and a USB stick, and a mount table with the
// stick's first partition mounted under a folder with a blank.
TStorageProbe FakeStorage(bool withUsb)
{
    const std::string root = testing::FreshTestFolder(withUsb ? "storage_usb" : "storage_sata");
    // The checks sit in a lambda because ASSERT macros return without a value, which FakeStorage
    // itself cannot do.
    auto disk = [&](const std::string& device, const std::string& name, const char* removable,
                    std::vector<std::string> partitions) {
        const std::string folder = root + "/devices/" + device + "/block/" + name;
        ASSERT_TRUE(ForceFolders(folder));
        std::ofstream(folder + "/removable") << removable << "\n";
        for (const auto& p : partitions)
            ASSERT_TRUE(ForceFolders(folder + "/" + p));
        ASSERT_TRUE(ForceFolders(root + "/block"));
        // As in the real sysfs, the entry under block is a link into the device tree, and the path
        // behind it shows which bus the disk hangs on.
        ASSERT_EQ(::symlink(folder.c_str(), (root + "/block/" + name).c_str()), 0);
    };
    disk("pci0000:00/0000:00:17.0/ata1/host0/target0/0:0:0:0", "sda", "0", {"sda1", "sda2"});
    if (withUsb)
        disk("pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6/6:0:0:0", "sdb", "1", {"sdb1", "sdb2"});
    // The table is the same for both variants and lists the sdb partitions even when no such disk
    // is in the tree, so the variant without USB can be told apart only through sysfs. The kernel
    // writes a blank in a mount point as the octal escape \040, which the reader has to turn back:
    // MY\040STICK is the folder MY STICK.
    std::ofstream(root + "/mountinfo") << "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                          "25 22 0:5 / /dev/shm rw - tmpfs tmpfs rw\n"
                                          "40 22 8:17 / /media/op/MY\\040STICK rw,nosuid - vfat /dev/sdb1 rw\n"
                                          "41 22 8:18 / /media/op/second rw - vfat /dev/sdb2 rw\n";
    return {root, root + "/mountinfo"};
}

TEST(UsbStorage, FindsTheMountedStick)
{
    // Both partitions of the stick are mounted, and the answer is the mount point of the first,
    // with its blank restored.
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
    // All partitions are unmounted before the drive is touched. Eject is tried only after a
    // refused power-off, and the result is false only when both are refused or there is no USB
    // disk; in that last case the bus is not called at all.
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
        // Declared after bus, so it is destroyed first and the previous bus is back in place
        // before the fake goes away.
        BusScope scope(&bus);
        LogCapture capture;
        EXPECT_EQ(EjectUsbStorage(FakeStorage(row.withUsb)), row.result);
        EXPECT_EQ(bus.calls, row.calls);
        if (!row.result) {
            EXPECT_FALSE(LogCapture::Lines().empty()) << "a failed eject says why";
        }
    }
}

TEST(UsbStorage, NoSystemBusFailsLoudly)
{
    NoBusScope noBus("nobus_usb");
    LogCapture capture;
    // The storage is complete here, so the missing bus is the only reason to fail. Two lines are
    // expected: one from the bus layer naming the call, one from the USB code naming the disk.
    EXPECT_FALSE(EjectUsbStorage(FakeStorage(true)));
    EXPECT_TRUE(capture.Has("SystemBus: Системная шина D-Bus недоступна (Unmount)"));
    EXPECT_TRUE(capture.Has("USB: Не удалось извлечь USB-накопитель sdb"));
}

TEST(ProcessList, HoldsThisProgram)
{
    // The old entry proves that the list is replaced and not appended to.
    std::vector<std::string> list{"stale"};
    ASSERT_TRUE(GetProcessList(list));
    char self[4096] = {};
    // readlink adds no terminator. Reading one byte less than the zeroed buffer holds keeps the
    // last byte 0, so self can be compared as a string.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    bool found = false;
    for (const auto& path : list) {
        EXPECT_NE(path, "stale");
        found = found || path == self;
    }
    EXPECT_TRUE(found);
}

TEST(ComputerPower, RegisteredServiceElseLogind)
{
    class Recording : public IComputerPower {
    public:
        bool PowerOff(std::string& error) override
        {
            ++calls;
            if (refuse)
                error = "занято";
            return !refuse;
        }
        int calls = 0;
        bool refuse = false;
    };
    struct Row {
        const char* name;
        bool registered;
        bool refuse;
        bool result;
        const char* error;
        std::vector<std::string> busCalls;
    };
    // A registered service has the last word: when it refuses, logind is not tried and the bus
    // sees no call. Without one the bus is asked, and the text of its exception becomes the error.
    const Row rows[] = {
        {"registered service accepts", true, false, true, "", {}},
        {"registered service refuses", true, true, false, "занято", {}},
        {"logind accepts", false, false, true, "", {"poweroff computer"}},
        {"logind refuses", false, true, false, "Access denied", {"poweroff computer"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeBus bus;
        bus.refuseComputerPowerOff = row.refuse;
        BusScope busScope(&bus);
        Recording power;
        power.refuse = row.refuse;
        // The registered object lives on this loop's stack, so the previous service has to be put
        // back before the iteration ends.
        IComputerPower* previous = SetComputerPower(row.registered ? &power : nullptr);
        std::string error;
        EXPECT_EQ(PowerOffComputer(error), row.result);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(power.calls, row.registered ? 1 : 0);
        EXPECT_EQ(bus.calls, row.busCalls);
        SetComputerPower(previous);
    }
}

TEST(ComputerPower, AServiceThatRaisesIsARefusal)
{
    class Raising : public IComputerPower {
    public:
        // The exception must not get past PowerOffComputer; its message arrives as the error text,
        // as if the service had returned false.
        bool PowerOff(std::string&) override { throw rtl::Exception("сбой службы"); }
    } raising;
    IComputerPower* previous = SetComputerPower(&raising);
    std::string error;
    EXPECT_FALSE(PowerOffComputer(error));
    EXPECT_EQ(error, "сбой службы");
    SetComputerPower(previous);
}

// Powering the computer off fails as loudly as the other bus calls.
TEST(ComputerPower, NoSystemBusFailsLoudly)
{
    NoBusScope noBus("nobus_power");
    LogCapture capture;
    // Called directly, the bus reports the failure by throwing. The same failure through
    // PowerOffComputer further down comes back as false with a text.
    EXPECT_THROW(GetSystemBus().PowerOffComputer(), ESystemBusUnavailable);
    EXPECT_TRUE(capture.Has("SystemBus: Системная шина D-Bus недоступна (login1.PowerOff)"));
    // Null selects the default service, the one that goes through the system bus.
    IComputerPower* previous = SetComputerPower(nullptr);
    std::string error;
    EXPECT_FALSE(PowerOffComputer(error)) << "the default power service answers a missing bus with false";
    EXPECT_NE(error.find("Системная шина D-Bus недоступна"), std::string::npos) << error;
    SetComputerPower(previous);
}

TEST(ProcessHaltDeathTest, EndsAtOnceWithTheCode)
{
    // In this style the child runs the test binary afresh instead of continuing from a bare fork,
    // which is unreliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The halt runs in a child process, so the test itself survives. Two different codes show that
    // the argument is passed on, and the empty pattern accepts any error output.
    EXPECT_EXIT(HaltProcess(1), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(HaltProcess(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace os
