// The built-in driver of the maker's card terminal ("nrterm.dll" in the
// driver table, device name "Нирт"): the driver entries the driver manager
// calls instead of a library's exports. InitTerm reads the terminal's
// parameter string from "nrterm.cfg" (the database folder's copy, taken
// from the station folder when only that one exists) under one lock,
// creates a TMifareTerm on the record, configures it and fills the
// record's entries; FiniTerm frees it.
//
// "nrterm.cfg": <nrterm><terminals><item typeID=".." termID=".."><params
// params="..."/></item>...</terminals></nrterm>.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/abi/card_terminal_abi.h"

namespace terminals {

int32_t NrTermGetCardDriverInfo(int32_t size, NrCardDriverInfo* info);
int32_t NrTermInitTerm(int32_t termId, NrCardInterface* term, const char* hostFolder, char* errorBuffer,
                       int32_t errorCapacity);
void NrTermFiniTerm(int32_t termId, NrCardInterface* term);

// The terminal's parameter string from the file; ETermError -16 naming the
// file when there is none, -16 without text when the terminal has no item.
std::string ReadNrTermParams(const std::string& hostFolder, std::int32_t termId);
// The same from the file's text; path names the file in the errors: -16
// with "Не удалось открыть…" for text that is no XML, "Неправильный
// формат…" for XML of another kind, without text when the terminal has no
// item (an item whose termID is no number is no terminal's).
std::string ParseNrTermParams(std::string_view text, std::int32_t termId, const std::string& path);
// The folder of the copy that is read: NR_DB_DIR (empty when unset).
std::string NrTermConfigFolder();

// The configurator's side of the driver: GetDriverRemarks ("Драйвер Нирт
// Карт"), SetupTerm, RemoveTerm and ReadCardUID.
int32_t NrTermGetDriverRemarks(int32_t termId, const char* hostFolder, char* buffer, int32_t length);
int32_t NrTermSetupTerm(int32_t termId, const char* userTermName, const char* hostFolder, int32_t productCount,
                        const NrCardProductEntry* products);
int32_t NrTermRemoveTerm(int32_t termId, const char* hostFolder);
int32_t NrTermReadCardUID(int32_t termId, int32_t option, const char* hostFolder, int32_t uidLength,
                          int32_t errorLength, char* uid, char* error);

// The file's terminals (TNrTermLibData): loaded from the database folder's
// copy (the host folder's copied there first when only it exists), saved
// into both copies, the whole file from the map each time.
class TNrTermConfig {
public:
    // The host folder of the host-folder copy; the database folder is
    // NrTermConfigFolder().
    explicit TNrTermConfig(std::string hostFolder);
    // False with LastError() when there is no file or it cannot be read;
    // the map is then empty.
    bool Load();
    // Raises when a copy cannot be written.
    void Save();
    bool Loaded() const { return loaded_; }
    const std::string& LastError() const { return error_; }
    const std::map<std::int32_t, std::string>& Terminals() const { return terms_; }
    // The terminal's parameter string; false when the file has no item.
    bool Find(std::int32_t termId, std::string& params) const;
    void Set(std::int32_t termId, const std::string& params) { terms_[termId] = params; }
    bool Remove(std::int32_t termId) { return terms_.erase(termId) > 0; }

private:
    std::string hostFolder_;
    std::string error_;
    bool loaded_ = false;
    std::map<std::int32_t, std::string> terms_;
};

// The dialog SetupTerm shows: the reader's and the terminal's settings in
// one parameter string (in and out); true on OK. The configurator
// registers it at start-up; absent, SetupTerm changes nothing.
using TNrTermSetupDialog = std::function<bool(std::int32_t termId, const std::string& userTermName, std::string& params)>;
void SetNrTermSetupDialog(TNrTermSetupDialog dialog);
// Unload: the set-up's file is read again at the next set-up or removal.
void UnloadNrTermConfig();

// The presented card's identifier through the terminal's settings: raises
// "Не удалось загрузить настройки терминала: ..." (no or a bad file),
// "Терминал не настроен" (no item) or "Карта не предъявлена".
std::string ReadNrTermCardUid(std::int32_t termId, const std::string& hostFolder);

}  // namespace terminals
