// The host side of the data-collection terminals' driver libraries
// (platform/abi/dct_driver_abi.h): finding and loading them, opening a
// terminal, calling its table, turning result codes into Russian texts.
// What the program does with terminals is in dct_module.h.
//
// Before changing this, know:
//  1. A library is loaded only when it passes the library trust check
//     (owner and write rights of the file and its folder) and exports the
//     marker; the others are logged and skipped, never counted.
//  2. Failures raise EDctDriverError with the code; a failed open leaves
//     no terminal object, a failed table call leaves the terminal open.
//  3. No exception crosses into a library: a record callback that throws
//     is stopped at the boundary and its exception raised again once the
//     library's enumerate entry has returned.
//  4. The error text buffer is the host's: the library gets its capacity,
//     and the host reads no further than the capacity whatever it wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "platform/abi/dct_driver_abi.h"

namespace warehouse {

class EDctDriverError : public core::EDriverError {
public:
    using core::EDriverError::EDriverError;
};

inline constexpr std::int32_t kDctErrNotSupported = -10;
inline constexpr std::int32_t kDctConfigureCancelled = -5;
inline constexpr std::uint32_t kDctErrorBufferSize = 16000;

// The built-in text of a table call's code ("Ошибка ТСД <code>" outside the
// table).
std::string DctCodeText(std::int32_t code);

class TDctDriver;

class TDctDriverLibrary {
public:
    // Takes over the module (unloaded with the object).
    TDctDriverLibrary(void* module, std::string fileName);
    ~TDctDriverLibrary();
    TDctDriverLibrary(const TDctDriverLibrary&) = delete;
    TDctDriverLibrary& operator=(const TDctDriverLibrary&) = delete;

    const std::string& FileName() const { return fileName_; }
    // The description the library reports (UTF-8); empty without the export.
    std::string GetDriverInfo() const;
    // True unless the user cancelled (-5); a missing export counts as
    // confirmed.
    bool ConfigureDct(std::int32_t id, const std::string& dataFolder) const;
    // Non-zero results raise; a missing export does nothing.
    void RemoveDct(std::int32_t id, const std::string& dataFolder) const;
    // Opens a terminal; raises when the library refuses or cannot.
    std::unique_ptr<TDctDriver> CreateDriver(std::int32_t id, const std::string& dataFolder) const;
    // The library-level text of a code (open and remove).
    static std::string StrError(std::int32_t code);

    void* Symbol(const char* name) const;

private:
    void* module_;
    std::string fileName_;
};

class TDctDriver {
public:
    using TEnumProc = std::function<void(const std::string& text, double quantity)>;
    using TEnumProcEx = std::function<void(const std::string& text, double quantity, double sum)>;

    TDctDriver(std::int32_t id, std::int32_t handle, const NrDctFunctionTable* table, NrDctErrFn errorText);
    // Closes the terminal in its library.
    ~TDctDriver();
    TDctDriver(const TDctDriver&) = delete;
    TDctDriver& operator=(const TDctDriver&) = delete;

    std::int32_t Id() const { return id_; }
    void ClearData();
    void BeginWareTableWriting(bool clear);
    // barcodes and multipliers by position; a multiplier that is no number
    // or below 1 is sent as 1.
    void AddWare(std::int32_t code, const std::string& name, const std::string& name2, double quantity,
                 const std::vector<std::string>& barcodes, const std::vector<std::string>& multipliers);
    void EndWareTableWriting();
    void EnumData(bool flag, const TEnumProc& callback);
    // Raises -10 when the table's version is below 2 or has no entry.
    void EnumDataEx(bool flag, const TEnumProcEx& callback);
    void CheckError(std::int32_t code) const;
    std::string StrError(std::int32_t code) const;

    // The barcode list text of AddWare ("bc:1|bc:6").
    static std::string BarcodeList(const std::vector<std::string>& barcodes,
                                   const std::vector<std::string>& multipliers);

private:
    std::int32_t id_;
    std::int32_t handle_;
    const NrDctFunctionTable* table_;
    NrDctErrFn errorText_;
};

class TDctLibraryManager {
public:
    // Loads the libraries of the folder (see the top of the file); log
    // receives why a file was skipped (empty: the program log).
    explicit TDctLibraryManager(std::string folder, std::function<void(const std::string&)> log = {});
    ~TDctLibraryManager();
    TDctLibraryManager(const TDctLibraryManager&) = delete;
    TDctLibraryManager& operator=(const TDctLibraryManager&) = delete;

    void LoadDriverLibraries(const std::string& folder);
    // The loaded library of that name, with or without its extension, in
    // any letter case (the last that matches); nullptr when none.
    TDctDriverLibrary* LoadLibraryByName(const std::string& name) const;
    std::string GetDllName(std::size_t index) const { return names_.at(index); }
    std::size_t Count() const { return libraries_.size(); }

private:
    void Log(const std::string& text) const;

    std::function<void(const std::string&)> log_;
    std::vector<std::unique_ptr<TDctDriverLibrary>> libraries_;
    std::vector<std::string> names_;
};

}  // namespace warehouse
