// Process-wide services of program start-up and shut-down: the instance
// mutex that keeps a second copy of the workstation program (or the
// configurator, which shares its name) from running against the same
// installation, the test-build warning, the program file's checksum, the
// developers' marker file, the power-monitor notifications, the memory
// manager export for plug-ins, and the objects freed at the very end.
//
// The mutex is an os::InstanceLock named after the installation folder (see
// MakeMuxName). Unlike the original, a lock that cannot be taken because of
// an error (the lock folder is not private to us, cannot be created...)
// counts as "another copy runs": a broken set-up must not let two copies
// work on one station database. MuxErrorText says why, for the log.
//
// What a reader must know before changing this:
//  1. OpenMux counts its calls; the lock is given up only when CloseMux has
//     been called as often. The answer of the first opening is remembered
//     and returned by every later call.
//  2. The mutex name includes "wsname" and a ThisComputerName override from
//     the command line; the lock layer makes any such text a safe file name.
//  3. The final-free list is built when this library loads and emptied when
//     it unloads, which is after every library and program above it has
//     finished: objects registered there outlive all other modules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"

namespace os {
class InstanceLock;
}

namespace core {

// ---- Instance mutex ----

// The workstation program and the configurator (they exclude each other).
inline constexpr std::string_view kForecourtMuxFile = "NiRtFORECOURT.mux";
// The warehouse program.
inline constexpr std::string_view kSkladarMuxFile = "NrSkladar.mux";
inline constexpr std::string_view kAlreadyRunningText =
    "Работает Конфигуратор Нирт АЗС или программа запущена повторно, выход.";

// The program folder (with its final separator) followed by the mux file,
// every "\" and "/" replaced by "|"; then "-" and the workstation name when
// it is not empty; then "-" and thisComputer when it differs from
// realComputer ignoring case. "C:\AZS\" gives "C:|AZS|NiRtFORECOURT.mux".
std::string MakeMuxName(std::string_view programFolder, std::string_view muxFile, std::string_view wsName,
                        std::string_view thisComputer, std::string_view realComputer);

// The mux file this program uses (kForecourtMuxFile unless start-up set
// another before the first OpenMux).
void SetMuxFileName(std::string_view muxFile);
// MakeMuxName for this process: GetApplicationDirectory, the mux file, the
// "wsname" switch, ThisComputerName and RealThisComputerName.
std::string MuxName();

// One named mutex with an opening count (the process's one is behind
// OpenMux/CloseMux; tests make their own).
class TInstanceMutex {
public:
    // name is asked for on the first opening; lockFolder empty means the
    // user's runtime folder.
    explicit TInstanceMutex(std::function<std::string()> name, std::string lockFolder = {});
    ~TInstanceMutex();
    TInstanceMutex(const TInstanceMutex&) = delete;
    TInstanceMutex& operator=(const TInstanceMutex&) = delete;

    // true: another copy holds the mutex (or it could not be taken).
    bool Open();
    void Close();
    int OpenCount() const;
    // Whether this process holds the lock.
    bool Holds() const;
    // Why the lock could not be taken ("" when it was taken or another copy
    // holds it).
    std::string ErrorText() const;

private:
    mutable std::mutex mutex_;
    std::function<std::string()> name_;
    std::string folder_;
    std::unique_ptr<os::InstanceLock> lock_;
    int count_ = 0;
    bool answer_ = false;
    std::string error_;
};

bool OpenMux();
void CloseMux();
std::string MuxErrorText();

// The workstation start-up's check: when OpenMux answers true, shows
// kAlreadyRunningText under "Ошибка" (and logs MuxErrorText when there is
// one), calls CloseMux and ends the process with exit code 1.
void ExitIfAlreadyRunning();

// ---- Test-build warning ----

// The program's version facts: whether it has version information, its
// file version text and its fixed file flags (kFileFlagDebug,
// kFileFlagPreRelease of version_info.h).
struct TAppVersionFacts {
    bool present = false;
    std::string text;
    std::uint32_t fileFlags = 0;
};

// The warning for a test build, or "" when none is due: "Тестовая версия",
// a blank and the version text when present, then
// "\r\nИспользовать только в тестовых и ознакомительных целях".
std::string DebugVersionWarning(const TAppVersionFacts& facts);
// A tracer (debugger) is attached to this process.
bool IsDebuggerAttached();
// Does nothing under a debugger; otherwise shows the warning (caption
// "Предупреждение") through the touch warning box when one is due.
void CheckDebugAppVersion(const TAppVersionFacts& facts, bool underDebugger);
// The same for this program's own version information.
void CheckDebugAppVersion();

// ---- Program file checksum ----

// The program file's checksum from its version information
// (TVersionInfo::GetCrc32), computed once.
std::uint32_t ModuleCrc32();
// "Версия программы: <version>, crc: <checksum as 8 hexadecimal digits>".
std::string ProgramInfoText(std::string_view version, std::uint32_t crc);
// The build line of the programs' splash and about windows:
// "от dd.mm.yyyy h:nn:ss (размер файла: N, crc: x)" of the program file's
// local write time, its size in bytes and its checksum.
std::string BuildStampText(rtl::TDateTime localWriteTime, std::uint64_t size, std::uint32_t crc);
// The same of this program's file with ModuleCrc32; "" when the file
// cannot be looked at.
std::string ProgramBuildStampText();

// ---- Developers' computers ----

// The marker file (the original's "c:\!NIRT\NIRT.ini" at the system root).
inline constexpr std::string_view kDevMarkerFile = "/!NIRT/NIRT.ini";
bool IsDevMachine(std::string_view markerFile = kDevMarkerFile);
// An office server address that is not a local one: not empty and holding
// none of "LOCALHOST", "192.168." and "127.0.0.1" (ignoring case).
bool IsForeignOfficeAddress(std::string_view address);
inline constexpr std::string_view kForeignOfficeAddressQuestion =
    "В настройках соединения АЗС с офисом найден чужой IP адрес! Стереть его?";
// On a developers' computer, asks (under "Подтвердите") whether to erase a
// foreign office address and erases it on "Да"; true when erased.
bool OfferToEraseForeignOfficeAddress(std::string& address, std::string_view markerFile = kDevMarkerFile);

// ---- Power-monitor notifications ----

// A process-wide number for a message name, the same for the same name
// (ignoring case), from 0xC000 up.
std::uint32_t RegisterWindowMessage(std::string_view name);
struct TNotifyMessages {
    std::uint32_t power;        // "WM_NR_POWER_NOTIFY"
    std::uint32_t iButton;      // "WM_NR_IBUTTON_NOTIFY"
    std::uint32_t temperature;  // "WM_NR_TEMPERATURE_NOTIFY"
};
// Registered when this library loads.
const TNotifyMessages& NotifyMessages();

enum class TPowerState : std::uint8_t {
    Undetermined = 0,
    DeviceError = 1,
    OnBattery = 2,
    OnDischargedBattery = 3,
    MainsNormal = 4,
};
enum class TTemperatureState : std::uint8_t {
    Undetermined = 0,
    Normal = 1,
    CriticallyLow = 2,
    CriticallyHigh = 3,
    DeviceError = 4,
};
enum class TMonitorError : std::uint8_t {
    None = 0,
    Unspecified = 1,
    PortOpenFailed = 2,
    NoLink = 3,
    ReadFailed = 4,
};

// The state in the parameter's low byte; the error code from the next byte.
std::uint8_t SplitMsgParam(std::uintptr_t param, std::uint8_t& errorCode);

// ---- Objects freed at the very end ----

namespace detail {
void RegisterFinalFree(void* object, void (*destroy)(void*));
}

// Frees the object (delete) after every other module has finished; nothing
// for a null pointer. Any thread.
template <class T>
void RegisterFinalFree(T* object)
{
    if (object)
        detail::RegisterFinalFree(object, [](void* p) { delete static_cast<T*>(p); });
}
// The same for each object in order, skipping null pointers.
template <class... T>
void RegisterFinalFreeList(T*... objects)
{
    (RegisterFinalFree(objects), ...);
}
// Frees the registered objects now, in registration order (the module end
// does this; tests call it).
void FreeFinalObjects();
std::size_t FinalFreeCount();

}  // namespace core

// ---- Memory manager for plug-in libraries ----

extern "C" {

// The program heap's three entry points, as plug-ins written against the
// original's memory-manager record expect them.
struct TNrMemoryManager {
    void* (*GetMem)(std::intptr_t size);
    int (*FreeMem)(void* block);  // 0 on success
    void* (*ReallocMem)(void* block, std::intptr_t size);
};

__attribute__((visibility("default"))) void GetDelphiMemoryManager(TNrMemoryManager* manager);

}  // extern "C"
