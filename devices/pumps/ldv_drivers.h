// The LonTalk adapter drivers over the vendor interface libraries a
// station may have installed: TLdv32Driver over libldv.so (the LDV.DLL
// interface), TOpenLdvDriver over libldv32.so (OpenLDV) and TLdvDriver over
// libwldv32.so (the WLDV32 interface, bound by the four entries wldv_open,
// wldv_close, wldv_write and wldv_read of the LDV.DLL form; no such library
// ships with the system, so by default the class stays unbound).
// The three register as the adapter classes "OLDV", "LDV" and "WLDV32". Each class
// binds its library once, by name, on first use (or at start-up through
// BindLdvLibraries); a class whose library or any of its four entry points
// is missing stays unbound, and every device operation then fails: open
// with -1 (its error text names the library that did not load), the others
// with 3, "Доступ к устройству не открыт", without calling anything.
//
// Opening a device drops the messages already waiting in the adapter, each
// logged as received. Library calls come from the adapter thread only.
#pragma once

#include <cstdint>
#include <string>

#include "devices/pumps/lon_adapter.h"

extern "C" {
// libldv.so: open returns the handle (above 0, other than 2) or a status.
typedef std::int32_t (*NrLdvOpenFunc)(const char* name);
typedef std::int32_t (*NrLdvCloseFunc)(std::int32_t handle);
typedef std::int32_t (*NrLdvWriteFunc)(std::int32_t handle, const void* message, std::uint16_t length);
typedef std::int32_t (*NrLdvReadFunc)(std::int32_t handle, void* message, std::uint16_t size);
// libldv32.so (OpenLDV): 16-bit handles, open returns a status.
typedef std::int32_t (*NrOpenLdvOpenFunc)(const char* name, std::int16_t* handle);
typedef std::int32_t (*NrOpenLdvCloseFunc)(std::int16_t handle);
typedef std::int32_t (*NrOpenLdvWriteFunc)(std::int16_t handle, const void* message, std::uint16_t length);
typedef std::int32_t (*NrOpenLdvReadFunc)(std::int16_t handle, void* message, std::uint16_t size);
}

namespace pumps {

inline constexpr const char* kLdvLibraryName = "libldv.so";
inline constexpr const char* kOpenLdvLibraryName = "libldv32.so";
inline constexpr const char* kWldvLibraryName = "libwldv32.so";
// The buffer waiting messages are read into when a device is opened.
constexpr std::int32_t kLdvDrainBufferSize = 244;

// Binds both classes' libraries by their names (a start-up step; a bound
// class is left as it is).
void BindLdvLibraries();
// Drops the class's library and binds it from path instead (an
// installation with the library elsewhere; tests). True when bound.
bool RebindLdvLibrary(const std::string& path);
bool RebindOpenLdvLibrary(const std::string& path);
bool RebindWldvLibrary(const std::string& path);
bool IsWldvLibraryBound();
bool IsLdvLibraryBound();
bool IsOpenLdvLibraryBound();

class TLdv32Driver : public TPcltaDriver {
public:
    // "Драйвер LDV.DLL".
    std::string GetName() const override;
    std::string ErrorText(std::int32_t code) const override;
    std::string TypeName() const override { return "LDV"; }
    // "\\.\" and the device name, "\\.\LON?" without one.
    std::string DevicePath() const override;
    std::int32_t OpenDevice(const std::string& name, std::int32_t& handle) override;
    std::int32_t CloseDevice() override;
    std::int32_t ReadMsg(std::uint8_t* buffer, std::int32_t size) override;
    std::int32_t WriteMsg(const std::uint8_t* buffer, std::int32_t length) override;
};

class TOpenLdvDriver : public TPcltaDriver {
public:
    // "Драйвер OpenLDV".
    std::string GetName() const override;
    std::string ErrorText(std::int32_t code) const override;
    std::string TypeName() const override { return "OLDV"; }
    // The device name, "LON?" without one.
    std::string DevicePath() const override;
    std::int32_t OpenDevice(const std::string& name, std::int32_t& handle) override;
    std::int32_t CloseDevice() override;
    std::int32_t ReadMsg(std::uint8_t* buffer, std::int32_t size) override;
    std::int32_t WriteMsg(const std::uint8_t* buffer, std::int32_t length) override;
};

class TLdvDriver : public TPcltaDriver {
public:
    // "Драйвер WLDV32".
    std::string GetName() const override;
    std::string ErrorText(std::int32_t code) const override;
    std::string TypeName() const override { return "WLDV32"; }
    // "SLTA/\\.\<device>" for a device on a serial port (its name holds
    // "COM port number" and none of "lpcdrv", "LPP", "lonusb"), else
    // "LDV/\\.\<device>"; "LON?" without a device name.
    std::string DevicePath() const override;
    // Opens DevicePath(): a result above 0 other than 2 is the handle.
    std::int32_t OpenDevice(const std::string& name, std::int32_t& handle) override;
    std::int32_t CloseDevice() override;
    std::int32_t ReadMsg(std::uint8_t* buffer, std::int32_t size) override;
    std::int32_t WriteMsg(const std::uint8_t* buffer, std::int32_t length) override;
};

}  // namespace pumps
