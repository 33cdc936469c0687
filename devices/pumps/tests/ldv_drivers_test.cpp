// The LonTalk adapter drivers without their libraries (the stub answers),
// and against fake libraries built with the tests: opening drains what
// waits, reads and writes pass through and are logged, a device that is
// already open counts as opened, nothing is called before open.
#include "devices/pumps/ldv_drivers.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/tests/build_paths.h"
#include "pump_test_support.h"

namespace pumps {
namespace {

using testing::LogCapture;

// The scripting functions of one fake library.
struct FakeLibrary {
    // Loading the same path twice in one process gives the same image, so state set through these
    // pointers is also seen by a driver bound to that path. RTLD_NOW makes an unresolved symbol
    // fail here instead of at a later call. After a failed load all pointers stay null, so a test
    // asserts the handle before it scripts anything.
    explicit FakeLibrary(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        reset = reinterpret_cast<void (*)(int)>(dlsym(handle, "fake_ldv_reset"));
        queue = reinterpret_cast<void (*)(const std::uint8_t*, int)>(dlsym(handle, "fake_ldv_queue"));
        calls = reinterpret_cast<int (*)()>(dlsym(handle, "fake_ldv_calls"));
        waiting = reinterpret_cast<int (*)()>(dlsym(handle, "fake_ldv_waiting"));
        written = reinterpret_cast<int (*)(std::uint8_t*, int)>(dlsym(handle, "fake_ldv_written"));
        closedHandle = reinterpret_cast<int (*)()>(dlsym(handle, "fake_ldv_closed_handle"));
    }
    // dlclose gives up one reference only; a driver binding that holds its own reference keeps the
    // image loaded.
    ~FakeLibrary()
    {
        if (handle != nullptr) dlclose(handle);
    }
    // The vector ends with this call, so the fake cannot keep the pointer it gets and has to take
    // the bytes at once.
    void Queue(std::vector<std::uint8_t> message) { queue(message.data(), static_cast<int>(message.size())); }

    void* handle = nullptr;
    // Sets what the next open will return: a status for the OpenLDV fake, a handle or a status in
    // one number for the LDV fake.
    void (*reset)(int) = nullptr;
    void (*queue)(const std::uint8_t*, int) = nullptr;
    int (*calls)() = nullptr;
    int (*waiting)() = nullptr;
    int (*written)(std::uint8_t*, int) = nullptr;
    int (*closedHandle)() = nullptr;
};

TEST(LdvDriversTest, WithoutTheLibraries)
{
    // The binding belongs to the process and not to a driver object, so each test binds the path
    // it needs before its first open and relies on no earlier test.
    RebindLdvLibrary("/nonexistent/libldv.so");
    RebindOpenLdvLibrary("/nonexistent/libldv32.so");
    struct Case {
        const char* name;
        TPcltaDriver* driver;
        const char* note;
    };
    TLdv32Driver ldv;
    TOpenLdvDriver openLdv;
    const Case cases[] = {
        {"LDV.DLL", &ldv, " (не удалось загрузить LDV.DLL)"},
        {"OpenLDV", &openLdv, " (не удалось загрузить ldv32.dll)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 99 is neither a handle nor an error value used here, so the -1 below proves that the
        // failed open wrote the output.
        std::int32_t handle = 99;
        EXPECT_EQ(c.driver->OpenDevice("LON1", handle), -1);
        EXPECT_EQ(handle, -1);
        // Code -1 gives the plain text with the library note behind it, without the bracketed
        // number that code 4 gets.
        EXPECT_EQ(c.driver->ErrorText(-1), std::string("Ошибка открытия доступа к устройству") + c.note);
        EXPECT_EQ(c.driver->ErrorText(4), "Ошибка [4]: \"Ошибка устройства\"") << "other codes keep the base text";
        std::uint8_t buffer[16] = {};
        // 3 is the adapter status for access that is not open, so after a failed open all three
        // calls answer as if open had never been tried.
        EXPECT_EQ(c.driver->ReadMsg(buffer, 16), 3);
        EXPECT_EQ(c.driver->WriteMsg(buffer, 16), 3);
        EXPECT_EQ(c.driver->CloseDevice(), 3);
    }
    // Checked after the loop, so it also shows that the failed opens left both libraries unbound.
    EXPECT_FALSE(IsLdvLibraryBound());
    EXPECT_FALSE(IsOpenLdvLibraryBound());
}

TEST(LdvDriversTest, NamesAndPaths)
{
    TLdv32Driver ldv;
    TOpenLdvDriver openLdv;
    EXPECT_EQ(ldv.GetName(), "Драйвер LDV.DLL");
    EXPECT_EQ(ldv.DriverName(), "Драйвер LDV.DLL");
    EXPECT_EQ(ldv.TypeName(), "LDV");
    // With DeviceName empty the path falls back to LON?. Only the LDV driver puts the device
    // prefix in front; OpenLDV takes the bare name.
    EXPECT_EQ(ldv.DevicePath(), "\\\\.\\LON?");
    ldv.DeviceName = "LON1";
    EXPECT_EQ(ldv.DevicePath(), "\\\\.\\LON1");
    EXPECT_EQ(openLdv.GetName(), "Драйвер OpenLDV");
    EXPECT_EQ(openLdv.TypeName(), "OLDV");
    EXPECT_EQ(openLdv.DevicePath(), "LON?");
    openLdv.DeviceName = "LON2";
    EXPECT_EQ(openLdv.DevicePath(), "LON2");
    EXPECT_EQ(std::string(kLdvLibraryName), "libldv.so");
    EXPECT_EQ(std::string(kOpenLdvLibraryName), "libldv32.so");
}

TEST(LdvDriversTest, AdapterErrorTable)
{
    // The last two rows, 11 and -4, lie one step outside the known range on either side and must
    // give an empty text.
    const std::pair<int, const char*> rows[] = {
        {-3, "Ошибка соединения с устройством"}, {-2, "Нет лицензии"},
        {-1, "Ошибка открытия доступа к устройству"}, {0, "Операция выполнена успешно"},
        {1, "Устройство не найдено"}, {2, "Доступ к устройству уже открыт"},
        {3, "Доступ к устройству не открыт"}, {4, "Ошибка устройства"}, {5, "Неверный код устройства"},
        {6, "Нет сообщений в буфере"}, {7, "Буфер переполнен"}, {8, "Нет ресурсов/устройство занято"},
        {9, "Неправильный размер буфера"}, {10, "Устройство недоступно"}, {11, ""}, {-4, ""},
    };
    for (auto [code, text] : rows) EXPECT_EQ(AdapterErrorText(code), text) << code;
    TOpenLdvDriver driver;
    EXPECT_EQ(driver.ErrorText(2), "Ошибка [2]: \"Доступ к устройству уже открыт\"");
    // StrError returns the bare table text; ErrorText wraps the same text with its code.
    EXPECT_EQ(driver.StrError(6), "Нет сообщений в буфере");
}

TEST(LdvDriversTest, OpenLdvAlreadyOpenDrainsTheWaitingMessages)
{
    FakeLibrary fake(NR_FAKE_OPENLDV_PATH);
    ASSERT_NE(fake.handle, nullptr) << dlerror();
    ASSERT_TRUE(RebindOpenLdvLibrary(NR_FAKE_OPENLDV_PATH));
    struct Case {
        const char* name;
        int openStatus;
        int result;
        bool opened;
    };
    // Status 2 is handed on to the caller unchanged, yet the handle is taken and the queue drained
    // as for status 0. Callers therefore cannot treat every nonzero result as a failed open.
    const Case cases[] = {
        {"opened", 0, 0, true},
        {"already open counts as opened", 2, 2, true},
        {"device not found", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(core::kLogLevelFullLog);
        fake.reset(c.openStatus);
        fake.Queue({0x18, 0x02, 0xAA, 0xBB});
        fake.Queue({0x18, 0x01, 0xCC});
        TOpenLdvDriver driver;
        // -5 is neither the -1 of a failed open nor the fake's handle 7, so both outcomes have to
        // overwrite it.
        std::int32_t handle = -5;
        EXPECT_EQ(driver.OpenDevice("LON1", handle), c.result);
        if (!c.opened) {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(driver.DeviceHandle, -1);
            EXPECT_EQ(fake.waiting(), 2) << "nothing drained from a device not opened";
            continue;
        }
        EXPECT_EQ(handle, 7);
        EXPECT_EQ(driver.DeviceHandle, 7);
        EXPECT_EQ(fake.waiting(), 0);
        // The second byte counts what follows it: 02 gives 2 + 2 = 4 logged bytes, and 01 in the
        // next message gives 3.
        EXPECT_EQ(log.Count("<< 18 02 AA BB"), 1) << "logged with length byte + 2";
        EXPECT_EQ(log.Count("<< 18 01 CC"), 1);
        EXPECT_EQ(driver.CloseDevice(), 0);
        // The library has to get the handle before the driver resets its own copy to -1, otherwise
        // the fake would record the wrong one.
        EXPECT_EQ(fake.closedHandle(), 7);
        EXPECT_EQ(driver.DeviceHandle, -1);
    }
}

TEST(LdvDriversTest, ReadBeforeOpenCallsNothing)
{
    FakeLibrary fake(NR_FAKE_LDV_PATH);
    ASSERT_NE(fake.handle, nullptr) << dlerror();
    ASSERT_TRUE(RebindLdvLibrary(NR_FAKE_LDV_PATH));
    // An open would succeed with handle 5 and a message is waiting, so the 3s below can only come
    // from the driver's own check.
    fake.reset(5);
    fake.Queue({0x18, 0x00});
    TLdv32Driver driver;
    std::uint8_t buffer[32] = {};
    EXPECT_EQ(driver.ReadMsg(buffer, 32), 3);
    EXPECT_EQ(driver.WriteMsg(buffer, 4), 3);
    EXPECT_EQ(driver.CloseDevice(), 3);
    EXPECT_EQ(fake.calls(), 0) << "the library was called before open";
}

TEST(LdvDriversTest, Ldv32OpenReadWrite)
{
    FakeLibrary fake(NR_FAKE_LDV_PATH);
    ASSERT_NE(fake.handle, nullptr) << dlerror();
    ASSERT_TRUE(RebindLdvLibrary(NR_FAKE_LDV_PATH));
    struct Case {
        const char* name;
        int openResult;
        int status;
        int handle;
    };
    // One return value carries both meanings. 5 becomes status 0 with handle 5, while 2 and -3
    // pass through as statuses with handle -1. 0 is turned into -1, because passed on as it is it
    // would read as success.
    const Case cases[] = {
        {"a result above 0 is the handle", 5, 0, 5},
        {"2 is a status, not a handle", 2, 2, -1},
        {"a negative result is a status", -3, -3, -1},
        {"0 is neither a handle nor success", 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset(c.openResult);
        TLdv32Driver driver;
        std::int32_t handle = 0;
        EXPECT_EQ(driver.OpenDevice("LON1", handle), c.status);
        EXPECT_EQ(handle, c.handle);
        EXPECT_EQ(driver.DeviceHandle, c.handle);
    }
    // The capture starts after the table loop, so the counts below cover this one session.
    LogCapture log(core::kLogLevelFullLog);
    fake.reset(9);
    TLdv32Driver driver;
    std::int32_t handle = 0;
    ASSERT_EQ(driver.OpenDevice("LON1", handle), 0);
    // The length byte 3 plus 2 equals the 5 bytes passed, so the whole frame shows in the log.
    const std::uint8_t out[] = {0x12, 0x03, 0x01, 0x02, 0x03};
    EXPECT_EQ(driver.WriteMsg(out, 5), 0);
    std::uint8_t written[8] = {};
    EXPECT_EQ(fake.written(written, 8), 5);
    EXPECT_EQ(log.Count(">> 12 03 01 02 03"), 1);
    std::uint8_t in[8] = {};
    EXPECT_EQ(driver.ReadMsg(in, 8), 6) << "no message";
    // The length byte 0x10 would mean 16 + 2 = 18 bytes, but the caller's buffer holds 8. The log
    // line must stop after 06 and not read past the buffer.
    fake.Queue({0x18, 0x10, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(driver.ReadMsg(in, 8), 0);
    EXPECT_EQ(log.Count("<< 18 10 01 02 03 04 05 06"), 1) << "a length beyond the buffer is logged to its end";
    EXPECT_EQ(driver.CloseDevice(), 0);
    EXPECT_EQ(fake.closedHandle(), 9);
    EXPECT_EQ(driver.ReadMsg(in, 8), 3) << "closed again";
}

TEST(LdvDriversTest, WldvWithoutItsLibrary)
{
    RebindWldvLibrary("/nonexistent/libwldv32.so");
    TLdvDriver driver;
    EXPECT_EQ(driver.GetName(), "Драйвер WLDV32");
    EXPECT_EQ(driver.TypeName(), "WLDV32");
    std::int32_t handle = 99;
    EXPECT_EQ(driver.OpenDevice("LON1", handle), -1);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(driver.ErrorText(-1), "Ошибка открытия доступа к устройству (не удалось загрузить WLDW32.DLL)");
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(driver.ReadMsg(buffer, 16), 3);
    EXPECT_EQ(driver.WriteMsg(buffer, 16), 3);
    EXPECT_EQ(driver.CloseDevice(), 3);
    // OpenDevice reports failure by its result, Open by an exception, and the driver must still
    // count as closed after the throw.
    EXPECT_THROW(driver.Open(), core::EDriverError) << "opening raises the driver error of -1";
    EXPECT_FALSE(driver.IsOpened());
    EXPECT_FALSE(IsWldvLibraryBound());

    // The SLTA prefix needs a name that starts with the COM port text and has no lonusb in it. The
    // same text further inside a name, as in the LPP row, keeps the LDV prefix, and an empty name
    // falls back to LON?.
    const std::pair<const char*, const char*> paths[] = {
        {"LON1", "LDV/\\\\.\\LON1"},
        {"", "LDV/\\\\.\\LON?"},
        {"COM port number 3", "SLTA/\\\\.\\COM port number 3"},
        {"COM port number 3 lonusb", "LDV/\\\\.\\COM port number 3 lonusb"},
        {"LPP COM port number 1", "LDV/\\\\.\\LPP COM port number 1"},
    };
    for (auto [device, path] : paths) {
        // One driver serves all rows, so the path has to be worked out from DeviceName at each
        // call and not kept from an earlier one.
        driver.DeviceName = device;
        EXPECT_EQ(driver.DevicePath(), path) << device;
    }
}

}  // namespace
}  // namespace pumps
