/*
 * Brings a station database up to kStationDbVersion by running the steps above its start version
 * in list order, and writes the new version in the same transaction. CheckUpgradePxDB picks the
 * start with UpgradeStartVersion and hands it to RunUpgrade, or tops up the structure when nothing
 * is left to run. The steps work through TUpgradeRun, whose Run method maps the old configuration
 * table name, executes desktop SQL and decides which engine errors mean "done already". Files to
 * be deleted are queued in the run and go after the commit.
 */
#include "data/db/station_upgrade.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>

#include "core/base/runtime/log.h"
#include "core/base/system/cmdline.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "data/db/station_upgrade_p.h"
#include "platform/db/desk_sql.h"
#include "platform/os/folders.h"
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace stationdb {

namespace {

using rtl::Variant;

// Plain pointer set through SetTradeDbUpgrade and not deleted here, so the registered object has
// to outlive its registration. Null means there is no trade upgrade to run.
ITradeDbUpgrade* gTradeUpgrade = nullptr;

bool IsWordChar(char c)
{
    // The cast comes first because std::isalnum is undefined for a negative char. Bytes from 0x80
    // up count as letters, so a name next to a UTF-8 Cyrillic letter is not taken for a whole
    // word.
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// The steps name the configuration table by its old name; here it is
// "afscfg". Texts in quotes are left alone.
std::string MapTableNames(const std::string& sql)
{
    // Compared without regard to case and as a whole word: "update RudCfg set" becomes "update
    // afscfg set" and "rudcfg.db" becomes "afscfg.db", while "rudcfg2" and "myrudcfg" stay as they
    // are.
    static const std::string kOld = "rudcfg";
    std::string out;
    out.reserve(sql.size());
    char quote = 0;
    for (size_t i = 0; i < sql.size();) {
        const char ch = sql[i];
        // A doubled apostrophe inside a text needs no case of its own: the first one closes the
        // text and the second opens it again at once, with nothing in between to be mapped.
        if (quote) {
            out += ch;
            if (ch == quote) quote = 0;
            ++i;
            continue;
        }
        if (ch == '\'') {
            quote = ch;
            out += ch;
            ++i;
            continue;
        }
        const bool boundaryBefore = i == 0 || !IsWordChar(sql[i - 1]);
        if (boundaryBefore && i + kOld.size() <= sql.size() && rtl::text::SameText(sql.substr(i, kOld.size()), kOld) &&
            (i + kOld.size() == sql.size() || !IsWordChar(sql[i + kOld.size()]))) {
            out += "afscfg";
            i += kOld.size();
            continue;
        }
        out += ch;
        ++i;
    }
    return out;
}

// True when every translated step drops a table, columns or an index. Run uses it to tell a
// harmless "name missing" (the thing to drop is gone already) from a real one, such as an update
// of a table that does not exist.
bool IsDropStatement(const std::string& sql)
{
    try {
        for (const db::DeskSql::Step& s : db::DeskSql::Translate(sql))
            if (s.DropTable.empty() && s.DropColumns.empty() && !s.DropsIndex) return false;
        return true;
    } catch (const db::EDatabaseError&) {
        // A statement that cannot be translated does not count as a drop, so its error stays fatal
        // in Run.
        return false;
    }
}

// The upgrader's own table definitions: what creating each of its table
// components produces.
const std::vector<TDefinedTable>& DefinedTables()
{
    // Each entry is the table name, its column and key clauses, its indexes and, where needed, a
    // component name. CreateFromDefinition puts the clauses into the statement as they stand, so
    // they must be valid desktop SQL. "discounts" and "Discounts" differ in case alone. The second
    // therefore carries the component name "tblDiscountsV132", and FindDefinedTable finds it by
    // that name and not by its table name.
    static const std::vector<TDefinedTable> tables = {
        {"cashincom", {"ID INTEGER", "Name CHAR(64)", "TotalSum MONEY", "PRIMARY KEY(ID)"}, {}},
        {"FuelDrivers", {"Code INTEGER", "Name CHAR(64)", "PRIMARY KEY(Code)"}, {}},
        {"TankTrucks", {"Code INTEGER", "CarNumber CHAR(20)", "CalibratedVol INTEGER", "PRIMARY KEY(Code)"}, {}},
        {"pdiscounts",
         {"ProductCode INTEGER", "DiscountGroup INTEGER", "DiscountType SMALLINT", "DiscountValue FLOAT",
          "PRIMARY KEY(ProductCode, DiscountGroup)"},
         {}},
        {"barcodes",
         {"BarCode CHAR(128)", "WareCode INTEGER", "UnitCode INTEGER", "Multiplier FLOAT", "IsInternal BOOLEAN",
          "PRIMARY KEY(BarCode, WareCode)"},
         {}},
        {"QtyDsc",
         {"RecID AUTOINC", "ProductCode SMALLINT", "StartQty INTEGER", "StartTime TIME", "EndTime TIME",
          "StartDate DATE", "EndDate DATE", "DiscountType SMALLINT", "DiscountValue FLOAT", "PRIMARY KEY(RecID)"},
         {{"ByProductCodeAndStartQty", "ProductCode, StartQty"}}},
        {"versions",
         {"OperatorsVer INTEGER", "CouponsVer INTEGER", "ListsVer INTEGER", "ProvidersVer INTEGER",
          "CardBlackListVer INTEGER", "CalTablesVer INTEGER", "WareTableVer INTEGER", "ProdTableVer INTEGER",
          "AccountsVer INTEGER", "DeletedItemsVer INTEGER", "FDrvVer INTEGER", "TankTrucksVer INTEGER",
          "ProdDscVer INTEGER", "TrobjsVer INTEGER"},
         {}},
        {"clients",
         {"ClientCode INTEGER", "ClientName CHAR(32)", "InStopList BOOLEAN", "CurrentBalance MONEY",
          "CreditDepth MONEY", "PRIMARY KEY(ClientCode)"},
         {{"IxClientsByName", "ClientName"}}},
        {"accounts",
         {"AccountNumber INTEGER", "ClientCode INTEGER", "AccountType SMALLINT", "ProductCode SMALLINT",
          "MonthlyLimit FLOAT", "Discount FLOAT", "AccountName CHAR(64)", "CarNumber CHAR(16)", "Credit FLOAT",
          "Debit FLOAT", "LastAdditionDate DATE", "ByCard BOOLEAN", "PRIMARY KEY(AccountNumber)"},
         {{"IxByClient", "ClientCode"}, {"ClientCode", "ClientCode"}}},
        {"discounts",
         {"ClientCode INTEGER", "ProductCode SMALLINT", "DiscountType SMALLINT", "Discount FLOAT",
          "PRIMARY KEY(ClientCode, ProductCode)"},
         {}},
        {"stoplist", {"CardNumber INTEGER", "ShouldBeArrested BOOLEAN", "PRIMARY KEY(CardNumber)"}, {}},
        {"acctrans",
         {"TransTime TIMESTAMP", "ClientCode INTEGER", "AccountNumber INTEGER", "ProductCode SMALLINT",
          "ProductPrice MONEY", "Amount FLOAT", "Cost MONEY", "PRIMARY KEY(TransTime, ClientCode)"},
         {}},
        {"WareGroups",
         {"GroupCode INTEGER", "GroupName CHAR(32)", "EcrSection INTEGER", "ParentGroupCode INTEGER",
          "PRIMARY KEY(GroupCode)"},
         {}},
        {"CardTerms",
         {"TermID AUTOINC", "TermName CHAR(240)", "UserTermName CHAR(20)", "FuelLnrSupport BOOLEAN",
          "FuelLnrPaymentName CHAR(30)", "MoneyLnrSupport BOOLEAN", "MoneyLnrPaymentName CHAR(30)",
          "FuelCardSupport BOOLEAN", "FuelPaymentName CHAR(30)", "FuelPaymentID INTEGER", "MoneyCardSupport BOOLEAN",
          "UseMoneyCardForWare BOOLEAN", "MoneyPaymentName CHAR(30)", "MoneyPaymentID INTEGER",
          "CashCardPaymentID INTEGER", "CashCardPaymentName CHAR(30)", "CashCardSupport BOOLEAN",
          "PRIMARY KEY(TermID)"},
         {}},
        {"Relay",
         {"RelayID INTEGER",
          "WSID SMALLINT",
          "InProgress BOOLEAN",
          "StartTime TIMESTAMP",
          "EndTime TIMESTAMP",
          "FirstOpID INTEGER",
          "SecondOpID INTEGER",
          "ThirdOpID INTEGER",
          "InitialCashRemainder MONEY",
          "CashIncoming MONEY",
          "OtherIncoming MONEY",
          "OtherOutcoming MONEY",
          "CashToBank MONEY",
          "InternalCollection MONEY",
          "FinalCashRemainder MONEY",
          "RelayNumber INTEGER",
          "CardCreditSum MONEY",
          "NextInputOrder INTEGER",
          "RelayOrder INTEGER",
          "MoneyInSafe MONEY",
          "FirstLotteryTicketNumber INTEGER",
          "NextLotteryTicketNumber INTEGER",
          "EcrCorrection MONEY",
          "Closing BOOLEAN",
          "BlockedSides CHAR(250)",
          "ZReportSum MONEY",
          "PRIMARY KEY(RelayID, WSID)"},
         {}},
        {"TradeConfig",
         {"DBVer INTEGER",
          "defProviderCode INTEGER",
          "defNDS FLOAT",
          "defNP FLOAT",
          "defRetNDS FLOAT",
          "defRetNP FLOAT",
          "defRoundValue MONEY",
          "defExtra FLOAT",
          "useNDS BOOLEAN",
          "useNP BOOLEAN",
          "useRetNDS BOOLEAN",
          "useRetNP BOOLEAN",
          "numPrefix CHAR(20)",
          "numSeparator CHAR(20)",
          "numReadOnly BOOLEAN",
          "movBPLast BOOLEAN",
          "movBPretail BOOLEAN",
          "fDisableComingWithoutIncP BOOLEAN",
          "fEnablePriceCreation BOOLEAN",
          "fEnablePriceChanging BOOLEAN",
          "fNewPricesOnlyInNextRelay BOOLEAN",
          "fAllowTaxes BOOLEAN",
          "fAllowNDS BOOLEAN",
          "fAllowNP BOOLEAN",
          "fAllowIntPriceCreation BOOLEAN",
          "defTradeObjExtra FLOAT",
          "ioPath CHAR(20)",
          "fDisableExtComingToShop BOOLEAN",
          "LastComingCode INTEGER",
          "LastMovingCode INTEGER",
          "LastOpCode INTEGER",
          "OrgName CHAR(128)",
          "ioLongPath CHAR(254)"},
         {}},
        {"FuelInventorySchedule",
         {"TimeKey INTEGER", "IsEnabled BOOLEAN", "InventoryType INTEGER", "PRIMARY KEY(TimeKey)"},
         {}},
        {"Discounts",
         {"RecNo AUTOINC", "ClientCode INTEGER", "ProductCode SMALLINT", "DiscountType SMALLINT", "Discount FLOAT",
          "StartDate TIMESTAMP", "EndDate TIMESTAMP", "PRIMARY KEY(RecNo)"},
         {{"dscClientRecNo", "ClientCode, RecNo"}},
         "tblDiscountsV132"},
    };
    return tables;
}

// The "DbUpg" log line of one skipped statement.
void LogSkipped(const std::string& message) { core::Log(kUpgradeLogTag, message); }

}  // namespace

// ---- literals ------------------------------------------------------------

bool IsNullValue(const Variant& value) { return value.IsNull() || value.IsEmpty(); }

// Makes an SQL text literal by doubling each apostrophe: O'Neil becomes 'O''Neil'. Working byte by
// byte is fine for UTF-8, where the apostrophe's byte does not occur inside a longer character.
std::string QuotedText(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Gives the value as text to paste into a statement, for example as the default of AddField or an
// assignment of UpdateTable. The order of the tests matters: strings come before numbers, so the
// text "007" stays '007', and Booleans before ordinals, so they come out as 1 or 0.
std::string SqlLiteral(const Variant& value)
{
    if (IsNullValue(value)) return "NULL";
    if (rtl::VarIsStr(value)) return QuotedText(rtl::VarToStr(value));
    if (value.VType() == rtl::varBoolean) return rtl::VarToBool(value) ? "1" : "0";
    if (rtl::VarIsOrdinal(value)) return std::to_string(rtl::VarToInt64(value));
    if (rtl::VarIsFloat(value) || rtl::VarIsNumeric(value)) {
        const double d = rtl::VarToDouble(value);
        // Whole numbers are written without a fraction or exponent: 12.0 gives 12. The 1e15 limit
        // keeps the cast to 64 bits in range; larger values and fractions take the format below,
        // so 12.5 gives 12.5 and 1e15 gives 1e+15.
        if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<std::int64_t>(d));
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", d);
        return buf;
    }
    // What is neither null, text, Boolean nor number goes in as quoted text, in the form VarToStr
    // gives it.
    return QuotedText(rtl::VarToStr(value));
}

// Reads a value as an integer without throwing on bad text. Null, blank text, text with anything
// after the number and numbers beyond 64 bits all give the fallback: " 42 " is 42, but "42a" is
// the fallback.
std::int64_t IntOf(const Variant& value, std::int64_t fallback)
{
    if (IsNullValue(value)) return fallback;
    if (rtl::VarIsStr(value)) {
        std::int64_t v = 0;
        const std::string t = rtl::text::Trim(rtl::VarToStr(value));
        if (t.empty()) return fallback;
        try {
            size_t used = 0;
            v = std::stoll(t, &used);
            // std::stoll stops quietly at the first character it cannot use, so the count of
            // characters read is compared with the length: for "42a" it is 2 against 3.
            return used == t.size() ? v : fallback;
        } catch (const std::exception&) {
            return fallback;
        }
    }
    // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (rtl::VarIsFloat(value)) return static_cast<std::int64_t>(std::llround(rtl::VarToDouble(value)));
    return rtl::VarToInt64(value);
}

// ---- the run's operations --------------------------------------------------

TUpgradeRun::TUpgradeRun(db::IDeskConnection& connection, const TUpgradeSettings& settings, int start, int stored)
    : c_(connection), settings_(settings), start_(start), stored_(stored)
{
}

void TUpgradeRun::Log(const std::string& message) { LogSkipped(message); }

// Every statement that ExecSQL, UpdateTable, CreateTable, AddField and RemoveField make goes
// through here. True means it was executed; false means its result was there already and it was
// logged and skipped. Any other database error becomes EUpgradeFailed, which ends the run. This
// tolerance lets a step be repeated on a database that has part of its changes.
bool TUpgradeRun::Run(const std::string& sql)
{
    const std::string text = MapTableNames(sql);
    try {
        db::DeskSql::Execute(c_, text);
        // Remembers, in lower case and under the mapped name, the tables this run has created.
        // AddField looks them up to decide whether a default may be written over a column that
        // exists.
        for (const db::DeskSql::Step& step : db::DeskSql::Translate(text))
            if (step.CreatesTable) made_.insert(rtl::text::Lower(step.Table));
        return true;
    } catch (const db::EDBEngineError& e) {
        // A name that exists and a key violation both count as work done before, so creating a
        // table twice or inserting a row whose key is present does not stop the upgrade. A missing
        // name is forgiven for drops alone.
        const bool exists = e.ErrorCode() == db::kDeskNameExists || e.ErrorCode() == db::kDeskKeyViolation;
        const bool gone = e.ErrorCode() == db::kDeskNameMissing && IsDropStatement(text);
        if (!exists && !gone) throw EUpgradeFailed(std::string(e.what()) + " (" + sql + ")");
        LogSkipped(std::string(e.what()) + " (" + sql + ")");
        return false;
    } catch (const db::EDatabaseError& e) {
        throw EUpgradeFailed(std::string(e.what()) + " (" + sql + ")");
    }
}

bool TUpgradeRun::ExecSQL(const std::string& sql) { return Run(sql); }

// The parts are pasted into the statement unchanged, so texts among them must be quoted already
// (QuotedText, SqlLiteral). An empty condition updates every row of the table.
bool TUpgradeRun::UpdateTable(const std::string& table, const std::string& assignments, const std::string& condition)
{
    return Run("update " + table + " set " + assignments + (condition.empty() ? "" : " where " + condition));
}

// The key is one of the definitions, joined with the columns by commas: {"ID INTEGER", "PRIMARY
// KEY(ID)"} for table t gives "create table t(ID INTEGER,PRIMARY KEY(ID))". False when the table
// exists; its structure is then left as it is, not compared.
bool TUpgradeRun::CreateTable(const std::string& name, const std::vector<std::string>& definitions)
{
    std::string sql = "create table " + name + "(";
    for (size_t i = 0; i < definitions.size(); ++i) sql += (i ? "," : "") + definitions[i];
    return Run(sql + ")");
}

// Adds the column and fills it in every row with the default, which is SQL text and not a bare
// value. An empty default writes nothing. The result tells whether the column is new, not whether
// the default was written.
bool TUpgradeRun::AddField(const std::string& table, const std::string& field, const std::string& type,
                           const std::string& defaultValue)
{
    const bool added = Run("ALTER TABLE " + table + " ADD " + field + " " + type);
    // A column that was there already keeps what the station set in it,
    // unless its table is this run's own.
    std::string name = MapTableNames(table);
    // Steps may name a table with its file extension. It is cut off so that the name matches the
    // entries of made_: "RudCfg.db" is first mapped to "afscfg.db" and then looked up as "afscfg".
    if (name.size() > 3 && rtl::text::SameText(name.substr(name.size() - 3), ".db"))
        name = name.substr(0, name.size() - 3);
    // Example: on a repeated run a column exists and holds the station's own setting, so added is
    // false and the value stays. If this run created the table with that column in it, the default
    // is still written.
    if ((added || made_.count(rtl::text::Lower(name))) && !defaultValue.empty())
        UpdateTable(table, field + "=" + defaultValue);
    return added;
}

void TUpgradeRun::AddFields(const std::string& table, const std::vector<std::string>& items)
{
    // The list is flat, three strings to a column: name, type, default. The length is checked
    // before the first column is added, so a list with an item left out changes nothing; a column
    // without a default still needs its empty string.
    if (items.size() % 3 != 0) throw EUpgradeFailed("usage: AddFields([field_name, field_type, default_value, ...])");
    for (size_t i = 0; i < items.size(); i += 3) AddField(table, items[i], items[i + 1], items[i + 2]);
}

// Dropping a column that the engine reports as a missing name is logged and answered with false,
// so a repeated step passes.
bool TUpgradeRun::RemoveField(const std::string& table, const std::string& field)
{
    return Run("ALTER TABLE " + table + " DROP " + field);
}

// Creates a table from DefinedTables, looked up by table or component name; an unknown name ends
// the upgrade.
bool TUpgradeRun::CreateFromDefinition(const std::string& table)
{
    const TDefinedTable* t = FindDefinedTable(table);
    if (!t) throw EUpgradeFailed("Нет описания таблицы " + table);
    // When the table exists its indexes are not attempted either, so a table from an earlier run
    // keeps the indexes it has.
    if (!CreateTable(t->Table, t->Definitions)) return false;
    for (const auto& [name, fields] : t->Indexes) Run("CREATE INDEX " + name + " ON " + t->Table + "(" + fields + ")");
    return true;
}

// Runs a query written in the desktop dialect. Just the first translated statement is executed, so
// the text should hold a single SELECT.
db::TDeskRows TUpgradeRun::Select(const std::string& sql)
{
    const std::vector<std::string> text = db::DeskSql::TranslateText(MapTableNames(sql));
    try {
        return c_.Query(text.at(0));
    } catch (const db::EDatabaseError& e) {
        throw EUpgradeFailed(e.what());
    }
}

// Asks SQLite's own catalogue, past the desktop translation, so the name is mapped by hand:
// "RudCfg" finds "afscfg". A ".db" ending is not removed here, so pass the bare table name.
bool TUpgradeRun::TableExists(const std::string& table)
{
    return !c_.Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                     {Variant(MapTableNames(table))})
                .Rows.empty();
}

bool TUpgradeRun::FieldExists(const std::string& table, const std::string& field)
{
    if (!TableExists(table)) return false;
    for (const auto& row : c_.Query("PRAGMA table_info(" + db::QuoteIdent(MapTableNames(table)) + ")").Rows)
        if (row.size() > 1 && rtl::text::SameText(rtl::VarToStr(row[1]), field)) return true;
    return false;
}

// The first column of the first row. No row and a stored null look alike to the caller: both are
// null.
Variant TUpgradeRun::SelectValue(const std::string& sql)
{
    const db::TDeskRows r = Select(sql);
    if (r.Rows.empty() || r.Rows[0].empty()) return Variant::Null();
    return r.Rows[0][0];
}

// Checks for the column before reading it, so a step can ask for a setting that older databases do
// not have and get null where the query itself would fail and end the upgrade.
Variant TUpgradeRun::ConfigValue(const std::string& table, const std::string& field)
{
    if (!FieldExists(table, field)) return Variant::Null();
    return SelectValue("SELECT " + field + " FROM " + table);
}

// Takes the size from the declared type: "CHAR(32)" gives 32, and a type without parentheses, such
// as INTEGER, gives 0. A column that is not there is an error and not 0, so the caller can tell
// the two apart.
int TUpgradeRun::StringFieldSize(const std::string& table, const std::string& field)
{
    for (const auto& row : c_.Query("PRAGMA table_info(" + db::QuoteIdent(MapTableNames(table)) + ")").Rows) {
        if (row.size() < 3 || !rtl::text::SameText(rtl::VarToStr(row[1]), field)) continue;
        const std::string type = rtl::VarToStr(row[2]);
        const size_t open = type.find('(');
        if (open == std::string::npos) return 0;
        return static_cast<int>(IntOf(Variant(type.substr(open + 1, type.find(')') - open - 1)), 0));
    }
    throw EUpgradeFailed("Поле " + field + " не найдено в таблице " + table);
}

// The declared size of a string column changes by rebuilding the table from
// its stored definition; a shorter size cuts the stored texts, as the
// desktop engine's restructuring does.
void TUpgradeRun::ResizeStringField(const std::string& table, const std::string& field, int size)
{
    // The statements below go straight to the connection and include a DROP TABLE, so call this
    // inside an open transaction, as the rollback to version 86 does. A failure halfway could
    // otherwise leave the rows in the temporary table.
    const std::string name = MapTableNames(table);
    const db::TDeskRows master = c_.Query(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {Variant(name)});
    if (master.Rows.empty()) throw EUpgradeFailed("Таблица " + table + " не найдена");
    // The name as the catalogue spells it is used from here on, because the index query below
    // compares tbl_name with regard to case, and the rebuilt table should keep its spelling.
    const std::string stored = rtl::VarToStr(master.Rows[0][0]);
    const std::string createSql = rtl::VarToStr(master.Rows[0][1]);
    // Matches the column's quoted name followed by CHAR or VARCHAR and a size, and captures
    // everything before the size. With size 32, "Name" CHAR(64) turns into "Name" CHAR(32); the
    // rest of the definition, keys included, is carried over unchanged.
    const std::regex column("(\"" + field + "\"\\s+(VAR)?CHAR)\\s*\\(\\s*\\d+\\s*\\)", std::regex::icase);
    if (!std::regex_search(createSql, column))
        throw EUpgradeFailed("Поле " + field + " таблицы " + table + " не строковое");
    const std::string resized = std::regex_replace(createSql, column, "$1(" + std::to_string(size) + ")",
                                                   std::regex_constants::format_first_only);
    // The insert and select lists are built from the same rows and so stay in step. Only the
    // resized column is wrapped in SUBSTR, which counts characters and not bytes; when the size
    // grows it cuts nothing that fits the new size.
    std::vector<std::string> columns;
    std::string list, select;
    for (const auto& row : c_.Query("PRAGMA table_info(" + db::QuoteIdent(stored) + ")").Rows) {
        const std::string col = rtl::VarToStr(row[1]);
        list += (list.empty() ? "" : ", ") + db::QuoteIdent(col);
        select +=
            (select.empty() ? "" : ", ") + (rtl::text::SameText(col, field)
                                                ? "SUBSTR(" + db::QuoteIdent(col) + ", 1, " + std::to_string(size) + ")"
                                                : db::QuoteIdent(col));
    }
    // Read before the table is dropped, since SQLite drops its indexes with it. Indexes that
    // SQLite makes itself for keys have no SQL text; they come back with the new table's own
    // definition.
    const db::TDeskRows indexes = c_.Query(
        "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL", {Variant(stored)});
    const std::string tmp = stored + "$resize";
    // Everything from the first parenthesis on is the column list, so the definition can be put
    // under the temporary name without touching the old name in front of it.
    const size_t open = resized.find('(');
    c_.Exec("CREATE TABLE " + db::QuoteIdent(tmp) + " " + resized.substr(open));
    c_.Exec("INSERT INTO " + db::QuoteIdent(tmp) + " (" + list + ") SELECT " + select + " FROM " +
            db::QuoteIdent(stored));
    c_.Exec("DROP TABLE " + db::QuoteIdent(stored));
    c_.Exec("ALTER TABLE " + db::QuoteIdent(tmp) + " RENAME TO " + db::QuoteIdent(stored));
    // Runs after the rename because the saved texts name the table by its original name.
    for (const auto& row : indexes.Rows) c_.Exec(rtl::VarToStr(row[0]));
}

// Values are bound and not pasted, so they need no quoting, and there must be one for each field,
// in the same order. Unlike an insert through Run, a row whose key exists already is an error here
// and ends the upgrade.
void TUpgradeRun::InsertRow(const std::string& table, const std::vector<std::string>& fields,
                            const std::vector<Variant>& values)
{
    std::string names, marks;
    for (const std::string& f : fields) {
        names += (names.empty() ? "" : ", ") + db::QuoteIdent(f);
        marks += marks.empty() ? "?" : ", ?";
    }
    try {
        c_.Exec("INSERT INTO " + db::QuoteIdent(MapTableNames(table)) + " (" + names + ") VALUES (" + marks + ")",
                values);
    } catch (const db::EDatabaseError& e) {
        throw EUpgradeFailed(std::string(e.what()) + " (" + table + ")");
    }
}

// Queues files by folder and mask and deletes nothing yet: a run that is rolled back must still
// have them. An empty folder means the setting was not given, and the request is dropped.
void TUpgradeRun::DeleteAfterCommit(const std::string& folder, const std::string& mask)
{
    if (!folder.empty()) deletes_.emplace_back(folder, mask);
}

void TUpgradeRun::DropEventIndex()
{
    DeleteAfterCommit(settings_.DbFolder, "ev_*.*");
    DeleteAfterCommit(settings_.DataDir, "evstat.dat");
}

// Accepts the name with or without ".db" and in any case. An entry with a component name is
// compared by that name alone, so "Discounts" finds the first, keyed by client and product, and
// "tblDiscountsV132" the later one.
const TDefinedTable* FindDefinedTable(const std::string& table)
{
    std::string name = table;
    if (name.size() > 3 && rtl::text::SameText(name.substr(name.size() - 3), ".db"))
        name = name.substr(0, name.size() - 3);
    for (const TDefinedTable& t : DefinedTables())
        if (t.Component ? rtl::text::SameText(t.Component, name) : rtl::text::SameText(t.Table, name)) return &t;
    return nullptr;
}

// Built once, on first use. The order of the three calls is the order in which steps run, because
// RunUpgrade walks the list without sorting it; a new step belongs after those it builds on.
const std::vector<TNumberedStep>& NumberedSteps()
{
    static const std::vector<TNumberedStep> steps = [] {
        std::vector<TNumberedStep> s;
        AppendSteps29To105(s);
        AppendSteps106To199(s);
        AppendSteps200To260(s);
        return s;
    }();
    return steps;
}

// ---- the run ---------------------------------------------------------------

const std::vector<int>& UpgradeStepNumbers()
{
    static const std::vector<int> numbers = [] {
        // Step 28 is put in front by hand because RunUpgrade calls it outside the numbered list.
        std::vector<int> n{28};
        for (const TNumberedStep& s : NumberedSteps()) n.push_back(s.Number);
        return n;
    }();
    return numbers;
}

// The version to upgrade from. A nonzero number in udbv wins over the stored one and is not
// lowered by dbgupg; empty or non-numeric text counts as not given. With dbgupg a stored 260
// becomes 259, so the step numbered 260 runs again.
int UpgradeStartVersion(db::IDeskConnection& connection, const std::string& udbv, bool dbgupg)
{
    std::int64_t forced = IntOf(Variant(udbv), 0);
    if (forced != 0) return static_cast<int>(forced);
    int stored = 0;
    try {
        stored = GetPxDbVer(connection);
    } catch (const db::EDatabaseError&) {
        // A version that cannot be read counts as 0, which makes the run begin with the oldest
        // steps.
        stored = 0;
    }
    if (stored > 0 && dbgupg) --stored;
    return stored;
}

namespace {

// The run; with completeSchema, a run that reaches the current version
// also adds what the schema source has beyond the steps (the journals'
// time indexes) before the version is written, in the same transaction:
// a stop in between leaves the old version and nothing of the run.
int RunUpgrade(db::IDeskConnection& connection, int start, const TUpgradeSettings& settings, bool completeSchema)
{
    // Restores, repairs and other upgraders take this lock too: none of them
    // may work on the file while a run changes its structure.
    std::optional<os::InstanceLock> lock;
    // Without a folder there is nothing to name the lock by, and the run goes ahead unlocked.
    // Otherwise the lock lasts until the function returns, so it also covers the deletion of files
    // after the commit.
    if (!settings.DbFolder.empty()) {
        lock.emplace(StationLockName(settings.DbFolder), settings.LockFolder);
        const auto status = lock->TryAcquire();
        if (status == os::InstanceLock::Status::HeldElsewhere)
            throw EUpgradeFailed("Обновление структуры БД невозможно: база данных станции занята другой программой");
        if (status != os::InstanceLock::Status::Acquired)
            throw EUpgradeFailed("Обновление структуры БД невозможно: не удалось занять базу данных станции");
    }
    core::Log(kUpgradeLogTag, "Обновление структуры базы данных Paradox с " + std::to_string(start) + " на " +
                                  std::to_string(kStationDbVersion));
    // Read separately from start, which may have been forced or lowered: the failure message has
    // to give the version the database really keeps.
    const int stored = GetPxDbVer(connection);
    TUpgradeRun run(connection, settings, start, stored);
    // Tells the error text where the run was: a positive value is a step number, 0 the old trade
    // and shop tables, -2 the schema completion and -1 the writing of the version.
    int step = 0;
    int target = kStationDbVersion;
    try {
        db::TDeskTransaction transaction(connection);
        db::DeskSql::EnsureMetadata(connection);
        bool stopped = false;
        if (start < 28) {
            step = 28;
            // WithoutStep28 leaves out the work but not the stop point, so StopAfterStep = 28
            // still ends the run at version 28.
            if (!settings.WithoutStep28) UpgradeLegacy28(run, start);
            if (settings.StopAfterStep == 28) {
                target = 28;
                stopped = true;
            }
        }
        // This pass has no number of its own. It runs once, before the numbered steps, for any
        // start below 156: a start of 155 gets it and then the steps from 156 on, a start of 156
        // does not.
        if (!stopped && start < 156) {
            step = 0;
            UpgradeOldTradeAndShopTables(run);
        }
        for (const TNumberedStep& s : NumberedSteps()) {
            if (stopped) break;
            // Steps up to and including the start version are passed over before the stop check
            // below, so a StopAfterStep at or below the start has no effect and the run goes on to
            // the end.
            if (start >= s.Number) continue;
            step = s.Number;
            // A step may have no body; its number can still serve as a stop point.
            if (s.Body) s.Body(run);
            if (settings.StopAfterStep == s.Number) {
                target = s.Number;
                stopped = true;
            }
        }
        // The schema source describes the final version, so a run stopped at an earlier step is
        // not completed from it.
        if (!stopped && completeSchema) {
            step = -2;
            for (const std::string& added : CompleteStationSchema(connection))
                core::Log(kUpgradeLogTag, "В базу данных станции добавлено: " + added);
        }
        // Written last and in the same transaction as the steps, so the stored version does not
        // get ahead of the structure. After an early stop it is that step's number, and the next
        // run continues from there.
        step = -1;
        run.UpdateTable("RudCfg", "DBVersionID = " + std::to_string(target));
        transaction.Commit();
    } catch (const std::exception& e) {
        const std::string where = step > 0     ? " на шаге " + std::to_string(step)
                                  : step == 0  ? " при обновлении старых таблиц торговли и магазина"
                                  : step == -2 ? " при дополнении структуры до версии " + std::to_string(target)
                                               : " при записи версии структуры";
        const std::string text = "Обновление структуры БД прервано" + where + ": " + e.what() +
                                 ". Изменения отменены, версия структуры осталась " + std::to_string(stored);
        core::Log(kUpgradeLogTag, text);
        throw EUpgradeFailed(text);
    }
    // Files go only once the structure they index is committed.
    for (const auto& [folder, mask] : run.PendingDeletes())
        for (const os::FileInfo& f : os::ListFolder(folder, mask))
            if (!f.isDir) os::DeleteFile(os::JoinPath(folder, f.name));
    return target;
}

// A database at the current version made by an earlier build (a demo
// station, or one whose upgrade was stopped between the version and the
// completion by the builds that did them apart) gets what the schema
// source gained since. Under the station lock like a run; while another
// program holds it, or when the completion fails (rolled back whole), the
// start goes on and a later one does it: the database works without what
// is missing, only slower.
void CompleteCurrentSchema(db::IDeskConnection& connection, const TUpgradeSettings& settings)
{
    std::optional<os::InstanceLock> lock;
    if (!settings.DbFolder.empty()) {
        lock.emplace(StationLockName(settings.DbFolder), settings.LockFolder);
        // Any result but Acquired puts the work off, where RunUpgrade would throw: this database
        // is already at a version the program can use.
        if (lock->TryAcquire() != os::InstanceLock::Status::Acquired) {
            core::Log(kUpgradeLogTag, "Дополнение структуры базы данных отложено: база данных станции занята");
            return;
        }
    }
    std::vector<std::string> added;
    try {
        added = CompleteStationSchema(connection);
    } catch (const std::exception& e) {
        core::Log(kUpgradeLogTag, std::string("Дополнение структуры базы данных прервано: ") + e.what() +
                                      ". Изменения отменены, дополнение будет повторено при следующем запуске");
        return;
    }
    // Logged after the call has returned, so an addition that was rolled back does not show up in
    // the log as made.
    for (const std::string& name : added) core::Log(kUpgradeLogTag, "В базу данных станции добавлено: " + name);
}

}  // namespace

int RunStationUpgrade(db::IDeskConnection& connection, int start, const TUpgradeSettings& settings)
{
    return RunUpgrade(connection, start, settings, false);
}

// True when an upgrade ran, false when the start version was current or newer and at most the
// missing structure was added. A failed upgrade leaves as an exception, a failed completion does
// not.
bool CheckUpgradePxDB(db::IDeskConnection& connection, const TUpgradeSettings& settings, const std::string& udbv,
                      bool dbgupg)
{
    const int start = UpgradeStartVersion(connection, udbv, dbgupg);
    if (start >= kStationDbVersion) {
        CompleteCurrentSchema(connection, settings);
        return false;
    }
    if (settings.WaitMessage) settings.WaitMessage(true);
    try {
        // Both ways out take the wait message down again; the handler does so before passing the
        // exception on unchanged.
        RunUpgrade(connection, start, settings, true);
    } catch (...) {
        if (settings.WaitMessage) settings.WaitMessage(false);
        throw;
    }
    if (settings.WaitMessage) settings.WaitMessage(false);
    return true;
}

// Takes the two overrides from the command line. The empty default for udbv means that the stored
// version decides.
bool CheckUpgradePxDB(db::IDeskConnection& connection, const TUpgradeSettings& settings)
{
    return CheckUpgradePxDB(connection, settings, core::GetParamStrValue("udbv", ""), core::HasParamStr("dbgupg"));
}

// Sets the database back to version 86 for programs of that age. Names in Wares longer than 32
// characters are cut for good: a later upgrade can widen the column but not restore the text. The
// resize and the version change share one transaction, so neither is kept without the other.
void RollbackToVersion86(db::IDeskConnection& connection, const TUpgradeSettings& settings)
{
    TUpgradeRun run(connection, settings, 0, GetPxDbVer(connection));
    db::TDeskTransaction transaction(connection);
    run.ResizeStringField("Wares", "Name", 32);
    run.UpdateTable("RudCfg", "MinDBVersion=84, DBVersionID=86");
    transaction.Commit();
}

// Changes the two version numbers and no structure. The next check therefore starts at 104 and
// repeats the later steps, where Run skips statements whose tables, columns or keys are there
// already.
void RollbackToVersion104(db::IDeskConnection& connection, const TUpgradeSettings& settings)
{
    TUpgradeRun run(connection, settings, 0, GetPxDbVer(connection));
    db::TDeskTransaction transaction(connection);
    run.UpdateTable("RudCfg", "DBVersionID=104, MinDBVersion=100");
    transaction.Commit();
}

void SetTradeDbUpgrade(ITradeDbUpgrade* upgrade) { gTradeUpgrade = upgrade; }
ITradeDbUpgrade* TradeDbUpgrade() { return gTradeUpgrade; }

// Runs the registered trade upgrade. False means there was nothing to do: no object is registered,
// or its shop storage is switched off.
bool RunTradeDbUpgrade()
{
    ITradeDbUpgrade* upgrade = gTradeUpgrade;
    if (!upgrade || !upgrade->ShopStorageEnabled()) return false;
    try {
        upgrade->Upgrade();
    } catch (const EUpgradeFailed&) {
        // Passed on as it is, ahead of the general handler, which turns other standard exceptions
        // into EUpgradeFailed so that callers have one type to deal with.
        throw;
    } catch (const std::exception& e) {
        throw EUpgradeFailed(e.what());
    }
    return true;
}

}  // namespace stationdb
}  // namespace data
