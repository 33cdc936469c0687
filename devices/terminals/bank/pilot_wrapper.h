// TPilotNTWrapper: the only way the bank terminal driver reaches the bank
// card library, one per terminal. It paces the calls (a minimum pause
// between the end of one call and the start of the next, 0..5000 ms), logs
// each call with its request and reply under the tag "PNW", and can put the
// built-in emulator (pilot_emulator.h) in place of the library.
//
// Card data stay out of the log: the card hash, the masked card number, the
// track text and the RRN are written as "***" when present.
//
// One operation at a time: the wrapper's lock is taken by every call, and a
// caller that runs several calls as one operation (a debit, the service
// form) holds it across them with Lock/TryLock. The service form runs in the
// main thread while a debit's emulator dialogs also need the main thread, so
// it only tries the lock and reports a busy terminal instead of waiting.
//
// Pauses go through PilotSleep, which tests replace to advance a test clock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "devices/terminals/bank/pilot_nt.h"

namespace terminals {

using TPilotSleeper = std::function<void(std::int64_t ms)>;
// Process-wide; an empty function restores the real sleep. Returns the
// previous one.
TPilotSleeper SetPilotSleeper(TPilotSleeper sleeper);
void PilotSleep(std::int64_t ms);

class TPilotNTWrapper {
public:
    TPilotNTWrapper(std::string name, bool emulator, std::int32_t interCallDelay, bool loyaltyDefault);
    ~TPilotNTWrapper();
    TPilotNTWrapper(const TPilotNTWrapper&) = delete;
    TPilotNTWrapper& operator=(const TPilotNTWrapper&) = delete;

    // The library at path, or the emulator (path not looked at).
    void LoadLibrary(const std::string& path, NrPilotGuiCallback guiCallback);

    std::int32_t GetVer();
    std::string GetVersionText();
    // 0 when the PIN pad answers; EPilotNtError without the entry.
    std::int32_t TestPinpad();
    // Both outputs cleared first, filled for 0 and 4180 only.
    std::int32_t ReadCard(std::string& cardText, std::string& hash);
    // track: none lets the library read the card.
    std::int32_t CardAuthorize(const std::optional<std::string>& track, NrPilotAuthRecord12& record);
    std::int32_t CloseDay(NrPilotAuthRecord& record);
    std::int32_t GetStatistics(NrPilotAuthRecord& record);
    std::string GetTerminalID();

    bool Emulator() const { return emulator_; }
    std::int32_t InterCallDelay() const { return interCallDelay_; }
    const std::string& Name() const { return name_; }

    // Holds the terminal for one operation of several calls.
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(lock_); }
    // The same without waiting; not owning when another operation runs.
    std::unique_lock<std::recursive_mutex> TryLock()
    {
        return std::unique_lock<std::recursive_mutex>(lock_, std::try_to_lock);
    }

    // At that log level or above: "<name>: <text>" under "PNW".
    void Log(int level, const std::string& text) const;

private:
    void BeforeCall(const char* name);
    void AfterCall(std::optional<std::int32_t> result);
    template <class Call>
    std::int32_t Paced(const char* name, Call call);

    std::string name_;
    bool emulator_;
    std::int32_t interCallDelay_;
    std::int64_t lastCallEnd_ = 0;
    TPilotNtEntries entries_;
    std::recursive_mutex lock_;
};

}  // namespace terminals
