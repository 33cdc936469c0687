// The import of a ware dictionary ("Импорт справочника товаров и услуг"):
// an XML file of ware groups and their wares that another system prepares,
// matched by code or by name against the trade database, created when
// missing, renamed, moved and given their unit, VAT rate and properties.
//
// Before changing this, know:
//  1. The file is read whole into TWareDict before anything is written: a
//     file that lacks a required element or attribute, or holds a code that
//     is no integer, is refused with its message and the database stays as
//     it was. The original read the file as it wrote and left the part
//     before the fault imported.
//  2. The groups are written statement by statement, the wares of each
//     group of the file in one transaction whose log lines are said once it
//     committed (a commit per statement made a large file crawl). A refused
//     ware rename or a parent group that exists nowhere ends the run, and
//     what was written before stays; a database error rolls back the wares
//     of the group it met, and the log ends with the groups before it.
//  3. The properties of one ware are reset and added again in one
//     transaction, so a failure never leaves a ware without the properties
//     it had.
//  4. Every name, code and value reaches SQL as a bound value.
//  5. A code attribute that names no stored row is logged and the element
//     is skipped: the import creates only rows found by neither code nor
//     name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace core {
class TXMLDocument;
}
namespace data {
class TShopStorage;
}

namespace warehouse {

inline constexpr const char* kWareImportCaption = "Импорт справочника товаров и услуг";
inline constexpr const char* kWareImportLogTag = "WAREIMPORT";

struct TWareDictProp {
    std::int32_t code = 0;
    std::string value;
    bool operator==(const TWareDictProp&) const = default;
};

struct TWareDictWare {
    std::string name;
    std::optional<std::int32_t> code;  // none or negative: matched by name
    std::int32_t unitCode = 0;
    std::optional<std::string> nds;  // the text as written; none: 18
    std::vector<TWareDictProp> props;
    bool operator==(const TWareDictWare&) const = default;
};

struct TWareDictGroup {
    std::string name;
    std::string parentName;  // empty: a top-level group
    std::optional<std::int32_t> code;
    std::vector<TWareDictWare> wares;
    bool operator==(const TWareDictGroup&) const = default;
};

struct TWareDict {
    std::vector<TWareDictGroup> groups;
};

// Why a file cannot be imported: the log line and the error box's text
// (empty: no box).
struct TWareDictError {
    std::string logLine;
    std::string message;
    bool operator==(const TWareDictError&) const = default;
};

struct TWareDictReadResult {
    std::optional<TWareDict> dict;
    TWareDictError error;  // when there is no dict
};

// The whole file as the import uses it, or why not. Never raises on what
// the document holds.
TWareDictReadResult ReadWareDict(const core::TXMLDocument& document);

// The VAT rate of a ware element: "." and "," both decimal separators;
// none when the text is no number.
std::optional<double> ParseWareDictNds(const std::string& text);

struct TWareImportContext {
    data::TShopStorage* storage = nullptr;  // required
    // A line of the log (the program log under "WAREIMPORT" and the memo).
    std::function<void(const std::string& line)> log;
    // An error box (caption "Ошибка").
    std::function<void(const std::string& text)> error;
    // The ware table is sent to the workstations again (TData.ResetWaresVer).
    std::function<void()> resetWaresVer;
    // The window repaints between elements.
    std::function<void()> repaint;
};

// DoImport: the run over the file; true when it came to its end.
bool ImportWareDictFile(const TWareImportContext& context, const std::string& fileName);
// The run over a document already loaded (the file name is for the log).
bool ImportWareDict(const TWareImportContext& context, const core::TXMLDocument& document,
                    const std::string& fileName);

}  // namespace warehouse
