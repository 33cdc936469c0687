// The bank's card library as the bank terminal driver sees it: loading it by
// path and binding its entries by name (platform/abi/pilot_nt_abi.h), the
// record initialisers, the receipt text a record carries, and the name
// tables that turn card types, operation types and result codes into text.
//
// Everything above this unit reaches the library only through
// TPilotNtEntries; the wrapper (pilot_wrapper.h) adds pacing, logging and
// the emulator. A half-bound library is never kept: a failed load unloads
// it again and leaves the entries zero.
#pragma once

#include <cstdint>
#include <string>

#include "platform/abi/pilot_nt_abi.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

NR_DECLARE_EXCEPTION(EPilotNtError, rtl::Exception);

// The loaded library: all zero when nothing is loaded. Optional entries the
// library lacks stay null.
struct TPilotNtEntries {
    void* module = nullptr;
    NrPilotGetVer GetVer = nullptr;
    NrPilotTestPinpad TestPinpad = nullptr;
    NrPilotReadCardSB ReadCardSB = nullptr;
    NrPilotCardAuthorize12 CardAuthorize12 = nullptr;
    NrPilotCloseDay CloseDay = nullptr;
    NrPilotGetTerminalID GetTerminalID = nullptr;
    NrPilotGetStatistics GetStatistics = nullptr;
};

// Raises EPilotNtError with the texts the operator sees: no path, no such
// file, the loader's own message, a required entry missing. When a GUI
// callback is given and the library exports _SetGUIHandles, it is called
// once with the callback.
void LoadPilotNtLibrary(const std::string& path, TPilotNtEntries& entries, NrPilotGuiCallback guiCallback);
// Nothing without a module; otherwise unloads it and clears the entries.
void FreePilotNtLibrary(TPilotNtEntries& entries);
// The entry's address in the loaded module; null for a missing optional
// entry, EPilotNtError for a missing required one.
void* GetPilotProc(const char* name, bool required, const TPilotNtEntries& entries);

std::string PilotCardTypeName(std::int32_t code);
std::string PilotOperationName(std::int32_t code);
// "<code>: <text>" for a code of the library's table, else
// "Неизвестный код ошибки <code>".
std::string PilotErrorText(std::int32_t code);
// "Ошибка <code>", a line break and PilotErrorText: the box the operator sees.
std::string PilotErrorMessage(std::int32_t code);

// Clear the record, fill its header, set TType and Amount.
void InitPilotAuthRecord(NrPilotAuthRecord& record, std::int32_t operationType, std::uint32_t amount);
void InitPilotAuthRecord12(NrPilotAuthRecord12& record, std::int32_t operationType, std::uint32_t amount);

// The receipt text (UTF-8), empty without one.
std::string GetPilotCheckText(const NrPilotAuthRecord& record);
// Attaches a receipt (UTF-8 in, 1251 stored) as the library would; a
// receipt already attached is released first.
void SetPilotCheckText(NrPilotAuthRecord& record, const std::string& text);
void FreePilotCheck(NrPilotAuthRecord& record);

// A fixed-width character field up to its first zero byte (at most its
// width), as UTF-8; and the reverse, cut to width - 1 bytes and zero-ended.
std::string PilotField(const char* field, std::size_t width);
void SetPilotField(char* field, std::size_t width, const std::string& utf8);

}  // namespace terminals
