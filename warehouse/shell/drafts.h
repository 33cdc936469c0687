// Draft and auto-save files of the document editors: a document's text in
// the trade document XML format, saved under a name with ".tpl".
//
// Auto-saves have one folder and one name per document kind: the folder
// "AutoSave/" of the drafts folder (and of each extra drafts folder), the
// name the kind's name ("Инвентаризация.tpl", "Переоценка.tpl",
// "Приход от поставщика.tpl", ...). The editors write them there, the main
// window's start-up finds them there after an unclean exit, and a clean
// exit deletes them there.
//
// A file holds the lines in code page 1251, each ended by CR LF.
#pragma once

#include <string>
#include <vector>

namespace core {
class TXMLDocument;
}

namespace warehouse {

inline constexpr const char* kDraftExtension = ".tpl";
inline constexpr const char* kAutoSaveFolderName = "AutoSave";

// The document kinds whose editors auto-save: stock count, revaluation,
// supplier receipt.
inline constexpr int kAutoSavedKinds[] = {0, 3, 4};

// Whether a draft name may be joined to a folder (no separators, not "."
// or "..", no ".." inside).
bool IsSafeDraftName(const std::string& name);

// Writes the lines as folder (+ "AutoSave/" when autoSave) + name + ".tpl",
// creating the folders; returns the file's path. Raises rtl::Exception for
// a name that is not safe, and the stream's errors.
// A document's XML as the lines WriteDraftFile takes: UTF-8 texts, as
// every text of the system, whatever code page the XML is written in.
std::vector<std::string> DraftXmlLines(const core::TXMLDocument& xml);

std::string WriteDraftFile(const std::string& folder, const std::string& name, bool autoSave,
                           const std::vector<std::string>& lines);

}  // namespace warehouse
