// The LDV and OpenLDV adapter drivers; see the header.
#include "devices/pumps/ldv_drivers.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/base/runtime/log.h"
#include "platform/rtl/codec.h"

namespace pumps {

namespace {

// One vendor library: its handle, its four entry points and whether all
// four were found.
struct LdvLibrary {
    // Stores names and loads nothing, so the global instances can be built at start-up without the
    // libraries. Loading waits for the first Bound() or a rebind.
    LdvLibrary(const char* name, const char* prefix) : defaultName(name), entryPrefix(prefix) {}

    const char* defaultName;
    // Put before "_open", "_close", "_write" and "_read": "wldv" looks up "wldv_open".
    std::string entryPrefix;
    // Guards loading and unloading; the methods ending in Locked expect the caller to hold it.
    std::mutex lock;
    void* handle = nullptr;
    // Untyped because the signatures differ between the libraries; Entry casts to the right one at
    // the call.
    void* open = nullptr;
    void* close = nullptr;
    void* write = nullptr;
    void* read = nullptr;
    // Limits loading by default name to one attempt, so a missing library does not cost a dlopen
    // and a log line on every call. A rebind ignores it.
    bool tried = false;
    // Atomic so that Bound() can answer without the lock once the library is in.
    std::atomic<bool> bound{false};

    void UnbindLocked()
    {
        // Cleared before the pointers: from here on a caller of Bound() no longer gets the quick
        // yes and waits at the lock.
        bound = false;
        open = close = write = read = nullptr;
        if (handle != nullptr) dlclose(handle);
        handle = nullptr;
    }
    bool BindLocked(const std::string& path)
    {
        // Set by a rebind too, so a rebind that fails is not followed by a load of the default
        // library.
        tried = true;
        // The old library goes before the new one is tried; if the new path fails to load, none is
        // bound.
        UnbindLocked();
        // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call.
        // RTLD_LOCAL keeps the library's names to itself, which suits two libraries with the same
        // "ldv" entry names.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            core::Log(core::kLogLevelLog, "LON", std::string("cannot load ") + path + ": " + dlerror());
            return false;
        }
        open = dlsym(handle, (entryPrefix + "_open").c_str());
        close = dlsym(handle, (entryPrefix + "_close").c_str());
        write = dlsym(handle, (entryPrefix + "_write").c_str());
        read = dlsym(handle, (entryPrefix + "_read").c_str());
        // A partial set counts as unbound, so code that has seen Bound() answer true can call any
        // of the four without a check of its own.
        bound = open != nullptr && close != nullptr && write != nullptr && read != nullptr;
        if (!bound) core::Log(core::kLogLevelLog, "LON", path + ": adapter entry points missing");
        return bound;
    }
    // Binds by name on first use.
    bool Bound()
    {
        if (bound) return true;
        std::lock_guard<std::mutex> l(lock);
        // Tested under the lock: a second thread that waited through the first attempt finds tried
        // set and takes over its result.
        if (!tried) BindLocked(defaultName);
        return bound;
    }
};

LdvLibrary g_ldv(kLdvLibraryName, "ldv");
// The same entry names as g_ldv but other signatures: this open returns a status and hands the
// handle back through a pointer. The two must not be swapped.
LdvLibrary g_openLdv(kOpenLdvLibraryName, "ldv");
LdvLibrary g_wldv(kWldvLibraryName, "wldv");

// The adapter classes by type name, registered once at start-up.
const bool g_classesRegistered = [] {
    // These names are what the drv driver parameter selects; "OLDV" is the default the IFSF pump
    // driver asks for.
    RegisterAdapterClass("OLDV", [] { return std::make_unique<TOpenLdvDriver>(); });
    RegisterAdapterClass("LDV", [] { return std::make_unique<TLdv32Driver>(); });
    RegisterAdapterClass("WLDV32", [] { return std::make_unique<TLdvDriver>(); });
    return true;
}();

// A bound library's entry point as its type.
template <class F>
F Entry(void* address)
{
    // The compiler cannot check the cast, so F has to be the signature of the library the address
    // came from.
    return reinterpret_cast<F>(address);
}

std::uint16_t ClampSize(std::int32_t size)
{
    // The libraries take 16-bit sizes. Clamping turns 70000 into 65535 and -1 into 0, where a bare
    // cast would wrap them to 4464 and 65535.
    return static_cast<std::uint16_t>(std::clamp(size, 0, 0xFFFF));
}

// The length a received buffer announces (length byte + 2), within size.
std::int32_t ReceivedLength(const std::uint8_t* buffer, std::int32_t size)
{
    // Below 2 bytes there is no length byte to look at.
    if (size < 2) return std::max(size, 0);
    // A length byte of 14 means 16 bytes in all; 255 would mean 257, which is cut to the buffer's
    // size so that logging stays inside it.
    return std::min<std::int32_t>(buffer[1] + 2, size);
}

// Reads and drops what waits in the adapter. A library that never reports
// an empty buffer must not keep the opener forever.
template <class Read>
void Drain(const TPcltaDriver& driver, Read read)
{
    std::uint8_t buffer[kLdvDrainBufferSize];
    for (int i = 0; i < 1000; ++i) {
        // Any status but kLdvOk ends the loop, an error as well as an empty buffer. Frames dropped
        // before that are still logged.
        if (read(buffer) != kLdvOk) return;
        driver.LogFrame(1, buffer, ReceivedLength(buffer, kLdvDrainBufferSize));
    }
}

std::string MissingLibraryText(const char* note)
{
    return AdapterErrorText(kLdvOpenFailed) + note;
}

}  // namespace

void BindLdvLibraries()
{
    // Makes the load attempts ahead of the first open; the WLDV32 library is left to bind on first
    // use.
    g_ldv.Bound();
    g_openLdv.Bound();
}

bool RebindLdvLibrary(const std::string& path)
{
    // Waits for a load in progress, then replaces whatever is bound.
    std::lock_guard<std::mutex> l(g_ldv.lock);
    return g_ldv.BindLocked(path);
}

bool RebindOpenLdvLibrary(const std::string& path)
{
    std::lock_guard<std::mutex> l(g_openLdv.lock);
    return g_openLdv.BindLocked(path);
}

bool RebindWldvLibrary(const std::string& path)
{
    std::lock_guard<std::mutex> l(g_wldv.lock);
    return g_wldv.BindLocked(path);
}

// Asking can itself load the library, since Bound() makes the default attempt if none was made
// yet.
bool IsWldvLibraryBound() { return g_wldv.Bound(); }

bool IsLdvLibraryBound()
{
    return g_ldv.Bound();
}

bool IsOpenLdvLibraryBound()
{
    return g_openLdv.Bound();
}

// ---- LDV.DLL ----

std::string TLdv32Driver::GetName() const
{
    return "Драйвер LDV.DLL";
}

std::string TLdv32Driver::ErrorText(std::int32_t code) const
{
    // The code alone does not tell a missing library from a device that failed to open, so the
    // note is added only while the library is unbound.
    if (code == kLdvOpenFailed && !g_ldv.Bound()) return MissingLibraryText(" (не удалось загрузить LDV.DLL)");
    return TPcltaDriver::ErrorText(code);
}

std::string TLdv32Driver::DevicePath() const
{
    // "LON1" becomes \\.\LON1, the Windows device path form.
    return std::string("\\\\.\\") + (DeviceName.empty() ? std::string("LON?") : DeviceName);
}

std::int32_t TLdv32Driver::OpenDevice(const std::string& name, std::int32_t& handle)
{
    handle = -1;
    if (!g_ldv.Bound()) return kLdvOpenFailed;
    const std::int32_t result = Entry<NrLdvOpenFunc>(g_ldv.open)(rtl::codec::FromUtf8(name).c_str());
    // The result is handle and status in one: a positive value other than kLdvAlreadyOpen is the
    // handle. That code brings no handle, so here it counts as a failure.
    if (result <= 0 || result == kLdvAlreadyOpen) {
        // 0 is neither a handle nor an open device: report the failure
        // rather than a success without a handle.
        return result == 0 ? kLdvOpenFailed : result;
    }
    // Set only after success, so a failed open leaves the name and handle as they were.
    DeviceName = name;
    DeviceHandle = result;
    handle = result;
    const auto read = Entry<NrLdvReadFunc>(g_ldv.read);
    // Frames that were waiting before the open are read off here, so that they do not reach
    // ReadMsg as new ones.
    Drain(*this, [&](std::uint8_t* buffer) { return read(result, buffer, kLdvDrainBufferSize); });
    return kLdvOk;
}

std::int32_t TLdv32Driver::CloseDevice()
{
    if (!g_ldv.Bound() || g_ldv.close == nullptr || DeviceHandle == -1) return kLdvNotOpen;
    const std::int32_t status = Entry<NrLdvCloseFunc>(g_ldv.close)(DeviceHandle);
    // The handle is kept when closing fails, so the call can be repeated; after a success a second
    // close answers kLdvNotOpen.
    if (status == kLdvOk) DeviceHandle = -1;
    return status;
}

std::int32_t TLdv32Driver::ReadMsg(std::uint8_t* buffer, std::int32_t size)
{
    if (!g_ldv.Bound() || DeviceHandle == -1) return kLdvNotOpen;
    const std::int32_t status = Entry<NrLdvReadFunc>(g_ldv.read)(DeviceHandle, buffer, ClampSize(size));
    // Logged only on success, as the length is taken from the received bytes.
    if (status == kLdvOk) LogFrame(1, buffer, ReceivedLength(buffer, size));
    return status;
}

std::int32_t TLdv32Driver::WriteMsg(const std::uint8_t* buffer, std::int32_t length)
{
    if (!g_ldv.Bound() || DeviceHandle == -1) return kLdvNotOpen;
    const std::int32_t status = Entry<NrLdvWriteFunc>(g_ldv.write)(DeviceHandle, buffer, ClampSize(length));
    if (status == kLdvOk) LogFrame(0, buffer, length);
    return status;
}

// ---- OpenLDV ----

std::string TOpenLdvDriver::GetName() const
{
    return "Драйвер OpenLDV";
}

std::string TOpenLdvDriver::ErrorText(std::int32_t code) const
{
    if (code == kLdvOpenFailed && !g_openLdv.Bound()) return MissingLibraryText(" (не удалось загрузить ldv32.dll)");
    return TPcltaDriver::ErrorText(code);
}

std::string TOpenLdvDriver::DevicePath() const
{
    return DeviceName.empty() ? std::string("LON?") : DeviceName;
}

std::int32_t TOpenLdvDriver::OpenDevice(const std::string& name, std::int32_t& handle)
{
    handle = -1;
    if (!g_openLdv.Bound()) return kLdvOpenFailed;
    std::int16_t opened = -1;
    const std::int32_t status = Entry<NrOpenLdvOpenFunc>(g_openLdv.open)(rtl::codec::FromUtf8(name).c_str(), &opened);
    // Here kLdvAlreadyOpen is accepted, because the handle comes separately from the status. The
    // status is returned as it is, so the caller must treat both codes as an open device.
    if (status != kLdvOk && status != kLdvAlreadyOpen) return status;
    DeviceName = name;
    DeviceHandle = opened;
    handle = opened;
    const auto read = Entry<NrOpenLdvReadFunc>(g_openLdv.read);
    Drain(*this, [&](std::uint8_t* buffer) { return read(opened, buffer, kLdvDrainBufferSize); });
    return status;
}

std::int32_t TOpenLdvDriver::CloseDevice()
{
    if (!g_openLdv.Bound() || g_openLdv.close == nullptr || DeviceHandle == -1) return kLdvNotOpen;
    // The handle came from a 16-bit value, so narrowing it back loses nothing; reading and writing
    // do the same.
    const std::int32_t status =
        Entry<NrOpenLdvCloseFunc>(g_openLdv.close)(static_cast<std::int16_t>(DeviceHandle));
    if (status == kLdvOk) DeviceHandle = -1;
    return status;
}

std::int32_t TOpenLdvDriver::ReadMsg(std::uint8_t* buffer, std::int32_t size)
{
    // -1 is the mark for no open device, set again by a successful close.
    if (!g_openLdv.Bound() || DeviceHandle == -1) return kLdvNotOpen;
    const std::int32_t status =
        Entry<NrOpenLdvReadFunc>(g_openLdv.read)(static_cast<std::int16_t>(DeviceHandle), buffer, ClampSize(size));
    if (status == kLdvOk) LogFrame(1, buffer, ReceivedLength(buffer, size));
    return status;
}

std::int32_t TOpenLdvDriver::WriteMsg(const std::uint8_t* buffer, std::int32_t length)
{
    if (!g_openLdv.Bound() || DeviceHandle == -1) return kLdvNotOpen;
    const std::int32_t status =
        Entry<NrOpenLdvWriteFunc>(g_openLdv.write)(static_cast<std::int16_t>(DeviceHandle), buffer, ClampSize(length));
    if (status == kLdvOk) LogFrame(0, buffer, length);
    return status;
}

// ---- WLDV32 ----

std::string TLdvDriver::GetName() const { return "Драйвер WLDV32"; }

std::string TLdvDriver::ErrorText(std::int32_t code) const
{
    if (code == kLdvOpenFailed && !g_wldv.Bound()) return MissingLibraryText(" (не удалось загрузить WLDW32.DLL)");
    return TPcltaDriver::ErrorText(code);
}

std::string TLdvDriver::DevicePath() const
{
    const std::string& d = DeviceName;
    // A name with "COM port number" and none of the three other marks gets the "SLTA" prefix.
    // "LON1" has no such text and becomes LDV/\\.\LON1. The match is case-sensitive.
    const bool serial = d.find("COM port number") != std::string::npos && d.find("lpcdrv") == std::string::npos &&
                        d.find("LPP") == std::string::npos && d.find("lonusb") == std::string::npos;
    return std::string(serial ? "SLTA" : "LDV") + "/\\\\.\\" + (d.empty() ? std::string("LON?") : d);
}

// The name argument is ignored: the path comes from DeviceName, which has to be set before the
// call. The other two drivers set DeviceName here themselves.
std::int32_t TLdvDriver::OpenDevice(const std::string& /*name*/, std::int32_t& handle)
{
    handle = -1;
    if (!g_wldv.Bound()) return kLdvOpenFailed;
    const std::int32_t result = Entry<NrLdvOpenFunc>(g_wldv.open)(rtl::codec::FromUtf8(DevicePath()).c_str());
    // The same reading of the result as in TLdv32Driver: 0 becomes kLdvOpenFailed, and other
    // non-handles go back unchanged.
    if (result <= 0 || result == kLdvAlreadyOpen) return result == 0 ? kLdvOpenFailed : result;
    DeviceHandle = result;
    handle = result;
    // Nothing is drained in this driver, so the first ReadMsg can return a frame that was already
    // waiting.
    return kLdvOk;
}

std::int32_t TLdvDriver::CloseDevice()
{
    if (!g_wldv.Bound() || DeviceHandle == -1) return kLdvNotOpen;
    const std::int32_t status = Entry<NrLdvCloseFunc>(g_wldv.close)(DeviceHandle);
    if (status == kLdvOk) DeviceHandle = -1;
    return status;
}

std::int32_t TLdvDriver::ReadMsg(std::uint8_t* buffer, std::int32_t size)
{
    if (!g_wldv.Bound() || DeviceHandle == -1) return kLdvNotOpen;
    const std::int32_t status = Entry<NrLdvReadFunc>(g_wldv.read)(DeviceHandle, buffer, ClampSize(size));
    if (status == kLdvOk) LogFrame(1, buffer, ReceivedLength(buffer, size));
    return status;
}

std::int32_t TLdvDriver::WriteMsg(const std::uint8_t* buffer, std::int32_t length)
{
    if (!g_wldv.Bound() || DeviceHandle == -1) return kLdvNotOpen;
    const std::int32_t status = Entry<NrLdvWriteFunc>(g_wldv.write)(DeviceHandle, buffer, ClampSize(length));
    // Frames are logged with direction 0 when written and 1 when read, and a failed write leaves
    // no frame in the log.
    if (status == kLdvOk) LogFrame(0, buffer, length);
    return status;
}

}  // namespace pumps
