// The statement operations the upgrade steps are written in, and the step
// tables. Internal to the upgrader's units.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/db/station_upgrade.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant.h"

namespace data {
namespace stationdb {

class TUpgradeRun {
public:
    TUpgradeRun(db::IDeskConnection& connection, const TUpgradeSettings& settings, int start, int stored);

    db::IDeskConnection& Connection() { return c_; }
    int Start() const { return start_; }
    const std::string& DbFolder() const { return settings_.DbFolder; }
    // The step ran on this database before (its version was stored): a
    // re-run by dbgupg or udbv.
    bool RanBefore(int step) const { return stored_ >= step; }

    // One statement of the desktop dialect. Answers false when it was
    // skipped because what it makes exists already or what it drops is
    // gone (logged under "DbUpg"); any other failure is raised.
    bool ExecSQL(const std::string& sql);
    bool UpdateTable(const std::string& table, const std::string& assignments, const std::string& condition = {});
    bool CreateTable(const std::string& name, const std::vector<std::string>& definitions);
    // Adds the column; the default (an SQL expression) fills every row only
    // when the column was added here.
    bool AddField(const std::string& table, const std::string& field, const std::string& type,
                  const std::string& defaultValue = {});
    // Triples of field, type and default ("" for none).
    void AddFields(const std::string& table, const std::vector<std::string>& items);
    bool RemoveField(const std::string& table, const std::string& field);
    // A table made from the upgrader's own definition (by its component
    // name's table), with its indexes.
    bool CreateFromDefinition(const std::string& table);

    db::TDeskRows Select(const std::string& sql);
    bool TableExists(const std::string& table);
    bool FieldExists(const std::string& table, const std::string& field);
    // The first value of the first row, null when there is none.
    rtl::Variant SelectValue(const std::string& sql);
    // The value of a one-row table's column, null when table, column or row
    // is missing.
    rtl::Variant ConfigValue(const std::string& table, const std::string& field);
    void ResizeStringField(const std::string& table, const std::string& field, int size);
    int StringFieldSize(const std::string& table, const std::string& field);
    void InsertRow(const std::string& table, const std::vector<std::string>& fields,
                   const std::vector<rtl::Variant>& values);

    // Files deleted once the run is committed: a rolled back run keeps them.
    void DeleteAfterCommit(const std::string& folder, const std::string& mask);
    void DropEventIndex();
    const std::vector<std::pair<std::string, std::string>>& PendingDeletes() const { return deletes_; }

    void Log(const std::string& message);

private:
    bool Run(const std::string& sql);

    db::IDeskConnection& c_;
    const TUpgradeSettings& settings_;
    int start_;
    int stored_;
    // Tables this run made: their rows are the run's own, so a default
    // fills them as it fills an added column.
    std::set<std::string> made_;
    std::vector<std::pair<std::string, std::string>> deletes_;
};

// Literal text of a value in a statement: NULL, a number in C form, a text
// in single quotes with inner quotes doubled.
std::string SqlLiteral(const rtl::Variant& value);
std::string QuotedText(const std::string& text);
// Integer of a value, fallback for null or a non-number.
std::int64_t IntOf(const rtl::Variant& value, std::int64_t fallback = 0);
bool IsNullValue(const rtl::Variant& value);

using TUpgradeStep = void (*)(TUpgradeRun&);
struct TNumberedStep {
    int Number;
    TUpgradeStep Body;  // nullptr for a step that does nothing
};

// Step 28 and the old trade and shop tables.
void UpgradeLegacy28(TUpgradeRun& run, int start);
void UpgradeOldTradeAndShopTables(TUpgradeRun& run);
// Steps 29 to 260.
const std::vector<TNumberedStep>& NumberedSteps();
// Steps 29–105, 106–199, 200–260 (each table in ascending order).
void AppendSteps29To105(std::vector<TNumberedStep>& steps);
void AppendSteps106To199(std::vector<TNumberedStep>& steps);
void AppendSteps200To260(std::vector<TNumberedStep>& steps);

// Exposed for the table definitions' tests.
struct TDefinedTable {
    const char* Table;
    std::vector<std::string> Definitions;                      // CreateTable's items
    std::vector<std::pair<std::string, std::string>> Indexes;  // name, fields "a, b"
    // Set when another definition has the same table: found by this name.
    const char* Component = nullptr;
};
const TDefinedTable* FindDefinedTable(const std::string& table);

}  // namespace stationdb
}  // namespace data
