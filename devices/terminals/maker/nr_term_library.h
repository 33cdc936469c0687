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

}  // namespace terminals
