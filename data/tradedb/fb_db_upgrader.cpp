#include "data/tradedb/fb_db_upgrader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/system/cmdline.h"
#include "data/firebird/ib_component.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data::tradedb {

namespace {

// Firebird's SQL code of an unknown column.
constexpr std::int32_t kSqlCodeColumnUnknown = -206;

// The exclusive lock of one run; nothing when no file is named.
class TUpgradeLock {
public:
    explicit TUpgradeLock(const std::string& file)
    {
        if (file.empty()) return;
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw ETradeUpgradeFailed("Не удалось открыть файл блокировки обновления БД Firebird " + file + ": " +
                                      std::strerror(errno));
        int r;
        do r = ::flock(fd_, LOCK_EX);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            const int error = errno;
            ::close(fd_);
            throw ETradeUpgradeFailed("Не удалось заблокировать обновление БД Firebird " + file + ": " +
                                      std::strerror(error));
        }
    }
    ~TUpgradeLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    TUpgradeLock(const TUpgradeLock&) = delete;
    TUpgradeLock& operator=(const TUpgradeLock&) = delete;

private:
    int fd_ = -1;
};

int ParseStartSwitch(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty()) return 0;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return 0;
    for (std::size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9' || j - i > 8) return 0;
    return std::stoi(t);
}

bool Contains(const std::string& lowered, const char* part) { return lowered.find(part) != std::string::npos; }

void WriteVersion(ITradeStatements& db, int version)
{
    try {
        db.StartTransaction();
        db.ExecSQL("UPDATE tradeConfig SET fire_db_ver = " + std::to_string(version));
        db.CommitTransaction();
    } catch (const std::exception& e) {
        try {
            if (db.InTransaction()) db.RollbackTransaction();
        } catch (const std::exception&) {
        }
        throw ETradeUpgradeFailed("Не удалось записать версию структуры БД Firebird " + std::to_string(version) +
                                  ": " + e.what());
    }
}

}  // namespace

const std::vector<int>& TradeUpgradeStepNumbers()
{
    static const std::vector<int> numbers = [] {
        std::vector<int> n;
        for (const detail::TStepEntry& step : detail::UpgradeSteps()) n.push_back(step.number);
        return n;
    }();
    return numbers;
}

std::string TradeUpgradeLockFile(const std::string& databaseFile) { return databaseFile + ".upgrade.lock"; }

bool IsAlreadyDoneFailure(const std::string& sql, const std::exception& e)
{
    const std::string message = rtl::text::Lower(e.what());
    if (Contains(message, "already exists") || Contains(message, "violation of primary or unique key") ||
        Contains(message, "attempt to store duplicate value") || Contains(message, "second primary key"))
        return true;
    // What a drop removes is gone already.
    const std::string statement = rtl::text::Lower(rtl::text::Trim(sql));
    const bool drops = statement.rfind("drop ", 0) == 0 || Contains(statement, " drop ");
    return drops && (Contains(message, "not found") || Contains(message, "does not exist") ||
                     Contains(message, "lookup for"));
}

TFbDBUpgrader::TFbDBUpgrader(ITradeStatements& db, TTradeUpgradeSettings settings)
    : db_(db), settings_(std::move(settings))
{
}

TFbDBUpgrader::~TFbDBUpgrader() = default;

bool TFbDBUpgrader::Upgrade(ITradeStatements& db, const TTradeUpgradeSettings& settings)
{
    TFbDBUpgrader upgrader(db, settings);
    return upgrader.DoUpgrade();
}

bool TFbDBUpgrader::Upgrade(ITradeStatements& db, std::string lockFile)
{
    TTradeUpgradeSettings settings;
    settings.ufdbv = core::GetParamStrValue("ufdbv", "");
    settings.lockFile = std::move(lockFile);
    return Upgrade(db, settings);
}

int TFbDBUpgrader::GetFireDbVersion(ITradeStatements& db)
{
    const rtl::Variant v = db.SelectValue("SELECT fire_db_ver FROM tradeConfig");
    return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v);
}

std::string TFbDBUpgrader::BuildSqlText(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

void TFbDBUpgrader::LogError(const std::string& prefix, const std::string& message)
{
    const std::string text = message.empty() ? "<неизвестная ошибка>" : message;
    core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag, prefix.empty() ? text : prefix + ": " + text);
}

void TFbDBUpgrader::SafeExecSQL(const std::string& sql)
{
    try {
        db_.ExecSQL(sql);
    } catch (const std::exception& e) {
        if (!IsAlreadyDoneFailure(sql, e)) throw;
        LogError("SafeExecSQL: " + sql, e.what());
    }
}

void TFbDBUpgrader::SafeExecSQL(const std::vector<std::string>& lines) { SafeExecSQL(BuildSqlText(lines)); }

bool TFbDBUpgrader::DoUpgrade()
{
    TUpgradeLock lock(settings_.lockFile);
    // The version column comes first, so that the row inserted below and
    // the versions stored after each step have their column.
    try {
        db_.SelectValue("SELECT FIRST 1 fire_db_ver FROM tradeConfig");
    } catch (const EInterbaseError& e) {
        if (e.SQLCode() != kSqlCodeColumnUnknown) throw;
        SafeExecSQL("ALTER TABLE tradeConfig ADD fire_db_ver INTEGER");
        db_.DiscardMetadataCache();
    }
    if (!db_.Exists("tradeConfig"))
        SafeExecSQL("insert into tradeConfig(dbver, fire_db_ver, flags) values(0, 0, 0)");
    if (!db_.Exists("shopConfig")) SafeExecSQL("insert into shopConfig(db_ver, flags) values(0, 0)");

    const int stored = GetFireDbVersion(db_);
    const int switched = ParseStartSwitch(settings_.ufdbv);
    const int start = switched != 0 ? switched : stored;
    if (start >= kTradeDbVersion) {
        // Only a database whose own version is current: a start switch
        // above it repeats nothing.
        if (stored >= kTradeDbVersion) CompleteCurrentStructure();
        return false;
    }

    int reached = stored;
    for (const detail::TStepEntry& step : detail::UpgradeSteps()) {
        if (step.number <= start) continue;
        try {
            step.run(*this);
        } catch (const std::exception& e) {
            db_.DiscardMetadataCache();
            const std::string reason = "Обновление структуры БД Firebird остановлено на шаге " +
                                       std::to_string(step.number) + " (версия БД " + std::to_string(reached) +
                                       "): " + e.what();
            LogError("", reason);
            throw ETradeUpgradeFailed(reason);
        }
        if (step.number > reached) {
            WriteVersion(db_, step.number);
            reached = step.number;
        }
        if (settings_.stopAfterStep != 0 && step.number >= settings_.stopAfterStep) break;
    }
    if (reached >= kTradeDbVersion) CompleteCurrentStructure();
    core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag,
              " Обновление структуры БД Firebird с версии " + std::to_string(start) + " до версии " +
                  std::to_string(settings_.stopAfterStep != 0 ? reached : kTradeDbVersion));
    db_.DiscardMetadataCache();
    return true;
}

bool TFbDBUpgrader::CompleteCurrentStructure()
{
    struct TIndex {
        const char* name;   // as the catalogue stores it
        const char* table;  // as the catalogue stores it
        const char* create;
        const char* why;
    };
    static const TIndex kIndices[] = {
        // Without it every scanned barcode that is no extra barcode reads
        // the whole ware table (tens of milliseconds at fifty thousand wares).
        {"IXWARESBYBARCODE", "WARES", "CREATE INDEX IxWaresByBarCode ON Wares (BarCode)", "IxWaresByBarCode"},
        // Without it the catalogue reads the whole barcode table for every
        // ware of a group it lists.
        {"IXBARCODESBYWARECODE", "BARCODES", "CREATE INDEX IxBarCodesByWareCode ON BarCodes (WareCode)",
         "IxBarCodesByWareCode"},
        // Without them the balance sheet, the ware history and the motion
        // read every document line for each ware they report.
        {"IXWARESINCOMINGSBYWARE", "WARESINCOMINGS", "CREATE INDEX IxWaresInComingsByWare ON WaresInComings (WareCode)",
         "IxWaresInComingsByWare"},
        {"IXWARESINMOVINGSBYWARE", "WARESINMOVINGS", "CREATE INDEX IxWaresInMovingsByWare ON WaresInMovings (WareCode)",
         "IxWaresInMovingsByWare"},
        {"IXWARESINOPSBYWARE", "WARESINOPS", "CREATE INDEX IxWaresInOpsByWare ON WaresInOps (WareCode)",
         "IxWaresInOpsByWare"},
        // Without them the document journal joins every header with every
        // line of its table (a month of documents took seconds per kind),
        // and the current shift's checks with every sale line.
        {"IXWARESINOPSBYOP", "WARESINOPS", "CREATE INDEX IxWaresInOpsByOp ON WaresInOps (WareOpCode)",
         "IxWaresInOpsByOp"},
        {"IXWARESINCOMINGSBYCOMING", "WARESINCOMINGS",
         "CREATE INDEX IxWaresInComingsByComing ON WaresInComings (WareComingCode)", "IxWaresInComingsByComing"},
        {"IXWARESINMOVINGSBYMOVING", "WARESINMOVINGS",
         "CREATE INDEX IxWaresInMovingsByMoving ON WaresInMovings (WareMovingCode)", "IxWaresInMovingsByMoving"},
        {"IXWARESELLBYCHECK", "WARESELL", "CREATE INDEX IxWareSellByCheck ON WareSell (CheckID)", "IxWareSellByCheck"},
        {"IXWARECHECKSBYTIME", "WARECHECKS", "CREATE INDEX IxWareChecksByTime ON WareChecks (CheckTime)",
         "IxWareChecksByTime"},
        // A return to a supplier finds its receipt by the receipt's id.
        {"IXWARECOMINGSBYDOCID", "WARECOMINGS", "CREATE INDEX IxWareComingsByDocId ON WareComings (DocID)",
         "IxWareComingsByDocId"},
        {"IXRELAYSELLDETAILSBYINTERVAL", "RELAY_SELL_DETAILS",
         "CREATE INDEX IxRelaySellDetailsByInterval ON Relay_Sell_Details (Interval_Code)",
         "IxRelaySellDetailsByInterval"},
        // The shift close puts each of the shift's checks into the stored
        // intervals that hold its time; without it every check read every
        // interval of every earlier shift (18 s for a year of shifts).
        {"IXRELAYSELLINTERVALSBYEND", "RELAY_SELL_INTERVALS",
         "CREATE INDEX IxRelaySellIntervalsByEnd ON Relay_Sell_Intervals (End_Dt)", "IxRelaySellIntervalsByEnd"},
    };
    struct TColumn {
        const char* table;   // as the catalogue stores it
        const char* column;  // as the catalogue stores it
        const char* type;
    };
    // The columns the programs write (the goods documents' columns of the
    // document storage; the shift, its sale details and the stored ware
    // statistics of the forecourt's shift close, which the stock room reads
    // too): a database made current before they joined the structure gains
    // them here.
    static const TColumn kColumns[] = {
        {"WARECOMINGS", "NDS", "DOUBLE PRECISION"},
        {"WARECOMINGS", "NP", "DOUBLE PRECISION"},
        {"WARECOMINGS", "INCLUDENP", "T_BOOLEAN"},
        {"WARECOMINGS", "PRIMARYDOCNO", "VARCHAR(32)"},
        {"WARECOMINGS", "PRIMARYDOCDT", "TIMESTAMP"},
        {"WARECOMINGS", "SOURCEDOCID", "VARCHAR(16)"},
        {"WARECOMINGS", "SOURCEDOCDT", "TIMESTAMP"},
        {"WARECOMINGS", "RETEXTRA", "DOUBLE PRECISION"},
        {"WARECOMINGS", "ROUNDVALUE", "MONEY"},
        {"WARECOMINGS", "INCSUMM", "MONEY"},
        {"WARECOMINGS", "NDSSUMM", "MONEY"},
        {"WARECOMINGS", "NPSUMM", "MONEY"},
        {"WARESINCOMINGS", "OLDRETPRICE", "DOUBLE PRECISION"},
        {"WAREMOVINGS", "SOURCEDOCDT", "TIMESTAMP"},
        {"RELAYS", "RELAY_ID", "INTEGER"},
        {"RELAYS", "START_DT", "TIMESTAMP"},
        {"RELAYS", "END_DT", "TIMESTAMP"},
        {"RELAYS", "RELAY_ORDER", "INTEGER"},
        {"RELAY_SELL_DETAILS", "NDS_SUM", "DOUBLE PRECISION"},
        {"WARESTAT", "COST", "DOUBLE PRECISION"},
        {"WARESTAT", "GROUPCODE", "INTEGER"},
        {"WARESTAT", "SELFCOST", "DOUBLE PRECISION"},
        {"WARESTAT", "PAYMENTID", "INTEGER"},
        {"WARESTAT", "ORIGCOST", "DOUBLE PRECISION"},
    };
    auto count = [this](const std::string& sql, const std::vector<rtl::Variant>& params) {
        const rtl::Variant v = db_.SelectValue(sql, params);
        return v.IsNull() ? 0 : rtl::VarToInt(v);
    };
    bool made = false;
    // The balance sheet's body as this build makes it: a database made
    // current with an earlier body gets this one (its answers changed).
    {
        const std::string statement = detail::GetBalanceSheetForWareProc(true, true);
        const std::size_t as = statement.find("\r\nAS\r\n");
        const rtl::Variant stored = db_.SelectValue(
            "SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'GET_BALANCE_SHEET_FOR_WARE'");
        const auto squeezed = [](std::string_view text) {
            std::string out;
            for (const char c : text)
                if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
                    out.push_back(c);
            return out;
        };
        if (as != std::string::npos && !stored.IsNull() &&
            squeezed(rtl::VarToStr(stored)) != squeezed(std::string_view(statement).substr(as + 6))) {
            SafeExecSQL(statement);
            core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag,
                      "В структуре БД Firebird обновлена процедура GET_BALANCE_SHEET_FOR_WARE");
            made = true;
        }
    }
    for (const TColumn& c : kColumns) {
        if (count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?",
                  {rtl::Variant(c.table), rtl::Variant(c.column)}) > 0)
            continue;
        // Names and types are this table's own, never outside text.
        SafeExecSQL(std::string("ALTER TABLE ") + c.table + " ADD " + c.column + " " + c.type);
        core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag,
                  std::string("В структуру БД Firebird добавлено поле ") + c.table + "." + c.column);
        made = true;
    }
    // The ware discounts as the warehouse's discount window writes them and
    // the shop sale reads them: the base schema's older form (a discount per
    // group and ware) was never written by any program, so an empty table of
    // that form is made again in this one; one holding rows is left as it is.
    if (count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'WAREDISCOUNTS' AND "
              "RDB$FIELD_NAME = 'DSCTYPE'",
              {}) == 0 &&
        count("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'WAREDISCOUNTS'", {}) > 0) {
        if (count("SELECT COUNT(*) FROM WareDiscounts", {}) == 0) {
            SafeExecSQL("DROP TABLE WareDiscounts");
            db_.DiscardMetadataCache();
            SafeExecSQL("CREATE TABLE WareDiscounts (id INTEGER NOT NULL PRIMARY KEY, dscType INTEGER, name "
                        "VARCHAR(64), isPercent T_BOOLEAN, dscValue DOUBLE PRECISION, appliedCode INTEGER, isManual "
                        "T_BOOLEAN, dscGroupCode INTEGER DEFAULT -1)");
            core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag,
                      "В структуре БД Firebird таблица WareDiscounts приведена к виду товарных скидок");
            made = true;
        } else {
            core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag,
                      "Таблица WareDiscounts прежнего вида содержит строки и оставлена как есть: товарные скидки "
                      "недоступны до её переноса");
        }
    }
    if (count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
              "WHERE RF.RDB$RELATION_NAME = 'WAREDISCOUNTGROUPS' AND RF.RDB$FIELD_NAME = 'NAME' AND "
              "F.RDB$CHARACTER_LENGTH < 250",
              {}) > 0) {
        SafeExecSQL("ALTER TABLE WareDiscountGroups ALTER COLUMN Name TYPE VARCHAR(250)");
        core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag,
                  "В структуре БД Firebird удлинено поле WareDiscountGroups.Name");
        made = true;
    }
    // The stored ware statistics hold a row per ware and payment id; a key on
    // the ware code alone made storing a ware paid two ways fail.
    const rtl::Variant wareStatKey = db_.SelectValue(
        "SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'WARESTAT' AND "
        "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'");
    if (!wareStatKey.IsNull() && !wareStatKey.IsEmpty()) {
        // The name is the catalogue's own, quoted as an identifier.
        std::string quoted;
        for (char ch : rtl::VarToStr(wareStatKey)) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        SafeExecSQL("ALTER TABLE WareStat DROP CONSTRAINT \"" + quoted + "\"");
        core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag,
                  "В структуре БД Firebird снят первичный ключ WareStat по коду товара");
        made = true;
    }
    for (const TIndex& ix : kIndices) {
        if (count("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ? AND RDB$RELATION_NAME = ?",
                  {rtl::Variant(ix.name), rtl::Variant(ix.table)}) > 0)
            continue;
        SafeExecSQL(ix.create);
        core::Log(core::kLogLevelDefault, kTradeUpgradeLogTag,
                  std::string("В структуру БД Firebird добавлен индекс ") + ix.why);
        made = true;
    }
    if (made)
        db_.DiscardMetadataCache();
    return made;
}

}  // namespace data::tradedb
