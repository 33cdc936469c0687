// The ACR120 contactless reader behind the Mifare reader contract, through
// the reader maker's library (platform/abi/acr120_abi.h). The system does
// not carry that library: without it every open fails with the reader's
// error -1, and a "drv:ACR120" terminal says so.
//
// What a caller must know:
//  1. The library is opened on the first Open by its name (libACR120.so,
//     SetAcr120LibraryName changes it) and stays loaded for the process.
//  2. Parameter items: "com" (1..7, default 1), "baud" (9600, 19200, 38400
//     or 57600, default 9600; -1 probes the four speeds in turn), "sid"
//     (the reader's station ID, default 1), flag "fr" (reset at open).
//  3. Every failing library call drops the selected card and the last
//     login and raises EAcr120Error with the library's code; the reader
//     stays usable, except after a failed open, which leaves it closed.
//  4. A login is asked of the reader again unless the same sector and key
//     succeeded last; a login refused where refusal was allowed is not
//     remembered, so the next one asks the reader again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/mifare/mifare_reader.h"
#include "platform/abi/acr120_abi.h"

namespace terminals {

// The library's entries; all null until Load succeeds.
class TAcr120Library {
public:
    TAcr120Library() = default;
    TAcr120Library(const TAcr120Library&) = delete;
    TAcr120Library& operator=(const TAcr120Library&) = delete;
    ~TAcr120Library();

    // Opens the library (a name or a path) and binds every entry the reader
    // uses; false, with nothing kept, when it or an entry is missing.
    bool Load(const std::string& nameOrPath);
    bool Loaded() const { return module_ != nullptr; }

    NrACR120_OpenFn Open = nullptr;
    NrACR120_CloseFn Close = nullptr;
    NrACR120_ResetFn Reset = nullptr;
    NrACR120_PowerFn Power = nullptr;
    NrACR120_SelectFn Select = nullptr;
    NrACR120_MultiTagSelectFn MultiTagSelect = nullptr;
    NrACR120_ListTagFn ListTag = nullptr;
    NrACR120_LoginFn Login = nullptr;
    NrACR120_ReadFn Read = nullptr;
    NrACR120_WriteFn Write = nullptr;
    NrACR120_WriteEEPROMFn WriteEEPROM = nullptr;

private:
    void* module_ = nullptr;
};

// The process's library, opened on first use; null while it cannot be.
TAcr120Library* SharedAcr120Library();
// The name (or path) the shared library is opened by; a start-up or test
// step, before the first ACR120 open.
void SetAcr120LibraryName(std::string name);

// "Ошибка <code> считывателя карт ACR120: <text of the code>".
class EAcr120Error : public ECardReaderError {
public:
    using ECardReaderError::ECardReaderError;
    static std::string ReaderErrorText(std::int32_t code);
    // The text of the code alone ("Неизвестный код ошибки" for others).
    static std::string CodeText(std::int32_t code);
};

// The four speeds by index.
const std::vector<std::int32_t>& Acr120Speeds();

class TAcr120MifareReader : public TMifareReader {
public:
    static constexpr const char* kSpeedChangedText =
        "Новая скорость будет актуализирована после выключения и повторного включения питания считывателя";

    // library: null takes the shared one.
    explicit TAcr120MifareReader(TAcr120Library* library = nullptr);
    ~TAcr120MifareReader() override;

    void Open(const std::string& parameters) override { OpenReader(parameters); }
    // The speed index the reader answered at.
    std::int32_t OpenReader(const std::string& parameters);
    void Close() override;
    void GetInfo(bool& html, std::string& text) override;
    bool IsCardPresent() override;
    std::uint32_t RequestCard(bool raiseIfNone, std::uint32_t expectedUid) override;
    std::uint32_t CardUid() override { return uid_; }
    void ReleaseCard() override;
    bool CardSelected() override { return uid_ != 0; }
    // The only card in the field, empty with none or several.
    std::string CardUidText() override;
    void ListCardUids(std::vector<std::string>& list) override;
    bool Authenticate(std::uint8_t sector, const TMifareKey& key, bool quiet) override;
    void ReadBlock(std::uint8_t block, std::uint8_t data[16]) override;
    void WriteBlock(std::uint8_t block, const std::uint8_t data[16]) override;

    bool IsOpen() const { return handle_ >= 0; }

    // The speed at which the reader of the parameter string answers.
    static std::int32_t DetectAcr120Speed(const std::string& parameters, TAcr120Library* library = nullptr);
    // Stores the new speed (9600, 19200, 38400 or 57600) in the reader; it
    // takes it at its next power-on (kSpeedChangedText tells the user).
    static void SetAcr120Speed(const std::string& parameters, std::int32_t speed, TAcr120Library* library = nullptr);

private:
    TAcr120Library& Library();
    // Logs and raises a failed call's code after dropping the selection.
    [[noreturn]] void Fail(std::int16_t rc);
    void Check(std::int16_t rc)
    {
        if (rc < 0) Fail(rc);
    }
    void ForgetSelection();
    std::uint32_t SelectCard(bool raiseIfNone, std::uint32_t wanted);
    // The cards in the field (their UIDs).
    std::vector<std::uint32_t> ListTags();

    TAcr120Library* library_;
    std::int16_t handle_ = -1;
    std::uint8_t stationId_ = 1;
    std::uint32_t uid_ = 0;
    int loginSector_ = -1;
    std::uint8_t loginKey_[9] = {};
};

}  // namespace terminals
