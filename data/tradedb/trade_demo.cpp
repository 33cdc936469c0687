#include "data/tradedb/trade_demo.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/system/base_paths.h"
#include "core/base/system/install_folders.h"
#include "core/office/rud_guid.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/installation_firebird.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "data/tradedb/trade_schema.h"
#include "platform/rtl/datetime.h"
#include "data/tradedb/trade_statements.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant.h"
#include "platform/rtl/variant_convert.h"

namespace data::tradedb {
namespace {

using rtl::Variant;

constexpr const char* kSettingsFileName = "trade.ini";
constexpr const char* kTradeDbFileName = "trade.fdb";
// The database while it is being made; a leftover of a killed run is made
// again.
constexpr const char* kMakingSuffix = ".new";

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the file through a name of its own renamed into place, readable
// by its owner only: it holds the password.
void WriteSecretFile(const std::string& file, const std::string& text)
{
    const std::string temporary = file + "." + std::to_string(::getpid()) + ".tmp";
    // A leftover of a killed run under the same process id.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw rtl::Exception("Не удалось создать файл " + temporary + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw rtl::Exception("Не удалось записать файл " + file + ": " + reason);
    }
}

// The keys the station's settings lack are added; the lines it has stay.
void CompleteSettingsFile(const std::string& file, const std::string& dbPath)
{
    std::string text = std::filesystem::exists(file) ? ReadText(file) : std::string();
    const std::vector<std::string> lines = core::SplitIniLines(text);
    std::string added;
    if (rtl::text::Trim(core::IniLinesValue(lines, "DBPath")).empty())
        added += "DBPath=" + dbPath + "\n";
    if (core::IniLinesValue(lines, "User").empty())
        added += std::string("User=") + kDefaultFirebirdUser + "\n";
    if (core::IniLinesValue(lines, "Password").empty())
        added += "Password=" + NewFirebirdPassword() + "\n";
    if (added.empty())
        return;
    if (!text.empty() && text.back() != '\n')
        text += "\n";
    WriteSecretFile(file, text + added);
    std::fill(text.begin(), text.end(), '\0');
    std::fill(added.begin(), added.end(), '\0');
}

void InsertMissing(TShopStorageAdapter& db, const std::string& table, const std::string& key, const Variant& keyValue,
                   const std::vector<std::string>& columns, const std::vector<Variant>& values)
{
    if (!db.Query("SELECT 1 FROM " + table + " WHERE " + key + " = ?", {keyValue}).Rows.empty())
        return;
    std::string names, marks;
    for (const std::string& c : columns) {
        names += (names.empty() ? "" : ", ") + c;
        marks += marks.empty() ? "?" : ", ?";
    }
    db.Exec("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", values);
}

struct TDemoWare {
    int code;
    const char* name;
    int group;
    int unit;
    double price, cost, amount;
    const char* barcode;
    int hotKey;  // F1..F4 in the sale, 0: none
};

// Codes apart from the station's own demo wares (101..105). Every barcode
// carries its EAN-13 check digit, as the ware card and the barcode report
// check it.
const TDemoWare kWares[] = {
    {1001, "Вода питьевая 0,5 л", 1, 0, 45, 20, 120, "4607001234562", 1},
    {1002, "Сок яблочный 1 л", 1, 0, 130, 80, 40, "4607001234579", 0},
    {1003, "Кофе в зёрнах", 2, 2, 1200, 700, 8.5, "4607001234586", 2},
    {1004, "Шоколад молочный", 2, 0, 89, 50, 60, "4607001234593", 3},
    {1005, "Печенье овсяное", 2, 0, 75, 40, 50, "4607001234609", 0},
    {1006, "Омыватель стекла 5 л", 3, 0, 350, 210, 24, "4607001234616", 0},
    {1007, "Масло моторное 5W-40, 4 л", 3, 0, 2450, 1800, 10, "4607001234623", 0},
    {1008, "Антифриз разливной", 3, 1, 180, 110, 200, "4607001234630", 0},
    {1009, "Щётка стеклоочистителя", 3, 0, 590, 320, 16, "4607001234647", 0},
    {1010, "Салфетки влажные", 3, 0, 99, 45, 80, "4607001234654", 0},
    {1011, "Газета", 4, 0, 35, 20, 30, "4607001234661", 0},
    {1012, "Мойка кузова", 5, 0, 500, 0, 0, "2000000010120", 4},
};

// The barcodes an earlier maker gave the demo wares, with a wrong check
// digit, and what each one is now; a station made then gets them mended.
const struct {
    int ware;
    const char* was;
    const char* now;
} kMendedBarcodes[] = {
    {1001, "4607001234567", "4607001234562"}, {1002, "4607001234574", "4607001234579"},
    {1003, "4607001234581", "4607001234586"}, {1004, "4607001234598", "4607001234593"},
    {1005, "4607001234604", "4607001234609"}, {1006, "4607001234611", "4607001234616"},
    {1007, "4607001234628", "4607001234623"}, {1008, "4607001234635", "4607001234630"},
    {1009, "4607001234642", "4607001234647"}, {1010, "4607001234659", "4607001234654"},
    {1011, "4607001234666", "4607001234661"}, {1012, "2000000010127", "2000000010120"},
    {1001, "4607001239999", "4607001239994"}, {1004, "4607001238886", "4607001238881"},
    {1003, "2000000010028", "2000000010021"},
};

// The cash register's item kind of a demo ware: goods, or a service
// (the values the upgrade gives the wares it finds).
int DemoEcrItemType(const TDemoWare& w) { return w.group == 5 ? 4 : 1; }

void MendEarlierDemoRows(TShopStorageAdapter& db)
{
    for (const auto& m : kMendedBarcodes) {
        // Only where the earlier code still names the demo ware and the new
        // one is free: a code the user gave another ware since stays.
        if (db.Query("SELECT 1 FROM Barcodes WHERE BarCode = ? AND WareCode = ?", {Variant(m.was), Variant(m.ware)})
                .Rows.empty() ||
            !db.Query("SELECT 1 FROM Barcodes WHERE BarCode = ?", {Variant(m.now)}).Rows.empty())
            continue;
        db.Exec("UPDATE Barcodes SET BarCode = ? WHERE BarCode = ? AND WareCode = ?",
                {Variant(m.now), Variant(m.was), Variant(m.ware)});
        db.Exec("UPDATE Wares SET BarCode = ? WHERE Code = ? AND BarCode = ?",
                {Variant(m.now), Variant(m.ware), Variant(m.was)});
    }
    // A card without the register's item kind cannot be saved.
    for (const TDemoWare& w : kWares)
        db.Exec("UPDATE Wares SET EcrItemType = ? WHERE Code = ? AND COALESCE(EcrItemType, 0) = 0",
                {Variant(DemoEcrItemType(w)), Variant(w.code)});
}

constexpr const char* kOpeningSliceName = "Начальные остатки";
// The numbers of the opening stock count and of the revaluation that gives
// the opening prices.
constexpr const char* kOpeningCountNo = "Начальные остатки";
constexpr const char* kOpeningPricesNo = "Начальные цены";

// When the opening documents stand: long before the demo was made, so that
// a document the user dates back (an hour, or a year by the date box's year)
// still comes after them and moves the demo's stock, where a stock count
// after it would set the stock over it.
rtl::TDateTime OpeningDocumentsMoment() { return rtl::EncodeDateTime(2000, 1, 1, 0, 0, 0, 0); }

// Just before the first moment the opening stock must precede: the first
// shift of the station and every shift, sale and document of the trade
// database but the opening documents themselves (the stock they moved is
// the demo's own, replayed after it).
rtl::TDateTime OpeningSliceMoment(TShopStorageAdapter& db, const TDemoTradeObjects& objects)
{
    rtl::TDateTime earliest = rtl::Now();
    if (objects.firstShiftStart && *objects.firstShiftStart < earliest)
        earliest = *objects.firstShiftStart;
    static const char* const kFirstTimes[] = {
        "SELECT MIN(Start_DT) FROM relays",
        "SELECT MIN(StartTime) FROM relays",
        "SELECT MIN(Start_DT) FROM relay_sell_intervals",
        "SELECT MIN(checkTime) FROM wareChecks",
        "SELECT MIN(dateTime) FROM wareOps WHERE COALESCE(docNo, '') NOT IN ('Начальные остатки', 'Начальные цены')",
        "SELECT MIN(dateTime) FROM wareComings",
        "SELECT MIN(dateTime) FROM wareMovings",
        "SELECT MIN(dateTime) FROM WareCashlessExpenditure",
    };
    for (const char* sql : kFirstTimes) {
        const ::db::TDeskRows rows = db.Query(sql);
        if (rows.Rows.empty() || rows.Rows[0].empty() || rows.Rows[0][0].IsNull() || rows.Rows[0][0].IsEmpty())
            continue;
        const rtl::TDateTime when = rtl::VarToDateTime(rows.Rows[0][0]);
        if (when.Value() > 0 && when < earliest)
            earliest = when;
    }
    return earliest - 1.0 / rtl::kSecsPerDay;
}

// A ware's stock, cost and price in the opening slice. A service holds no
// stock, but its row carries its price: a re-posting sets the price of
// every ware the slice does not hold to 0.
void AddOpeningSliceWare(TShopStorageAdapter& db, const Variant& slice, const TDemoWare& w)
{
    const bool service = w.group == 5;
    db.Exec("INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price, is_valid, CORRECT_IN_TIME) "
            "VALUES (?, ?, ?, ?, 1, 1)",
            {slice, Variant(w.code), Variant(service ? 0.0 : w.amount), Variant(service ? 0.0 : w.cost)});
    db.Exec("INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (?, ?, ?)",
            {slice, Variant(w.code), Variant(w.price)});
}

// The next free code of wareOps, taken as the documents take theirs: from
// the counter of tradeConfig, past every code in use.
Variant NextOpCode(TShopStorageAdapter& db)
{
    const ::db::TDeskRows counter = db.Query("SELECT lastOpCode FROM tradeConfig");
    std::int32_t code =
        (counter.Rows.empty() || counter.Rows[0][0].IsNull() ? 0 : rtl::VarToInt(counter.Rows[0][0])) + 1;
    while (!db.Query("SELECT 1 FROM wareOps WHERE code = ?", {Variant(code)}).Rows.empty())
        ++code;
    db.Exec("UPDATE tradeConfig SET lastOpCode = ?", {Variant(code)});
    return Variant(code);
}

Variant NextOpLineCode(TShopStorageAdapter& db)
{
    return db.Query("SELECT GEN_ID(Gen_WaresInOps_Code, 1) FROM RDB$DATABASE").Rows.at(0).at(0);
}

// The demo's opening stock as a station's own documents hold it: a posted
// stock count that sets each ware's quantity and cost, and a posted
// revaluation that gives each ware its price, both dated at the moment
// given, before the opening slice. A re-posting that starts before the slice (a document
// dated earlier disabled it) replays them and comes to the same stock
// instead of to none. The count's lines carry no price or cost before the
// count, as a re-posting from an empty start finds none, so it corrects
// nothing in them. Made once; moved back with the slice.
void AddOpeningDocuments(TShopStorageAdapter& db, const TDemoTradeObjects& objects, rtl::TDateTime moment)
{
    const ::db::TDeskRows made = db.Query(
        "SELECT code FROM wareOps WHERE (opType = 1 AND docNo = ?) OR (opType = 2 AND docNo = ?)",
        {Variant(kOpeningCountNo), Variant(kOpeningPricesNo)});
    if (!made.Rows.empty()) {
        db.Exec("UPDATE wareOps SET dateTime = ? WHERE dateTime > ? AND ((opType = 1 AND docNo = ?) OR "
                "(opType = 2 AND docNo = ?))",
                {Variant(moment), Variant(moment), Variant(kOpeningCountNo), Variant(kOpeningPricesNo)});
        return;
    }
    const auto station = static_cast<std::uint16_t>(objects.own);
    double countSum = 0, costSum = 0, priceSum = 0;
    for (const TDemoWare& w : kWares) {
        if (w.group == 5)
            continue;
        countSum += w.amount * w.price;
        costSum += w.amount * w.cost;
    }
    for (const TDemoWare& w : kWares)
        priceSum += (w.group == 5 ? 0.0 : w.amount) * w.price;
    const Variant count = NextOpCode(db);
    db.Exec("INSERT INTO wareOps (code, opType, docNo, dateTime, docID, isComplete, fMainStore, docSumm, selfSumm) "
            "VALUES (?, 1, ?, ?, ?, 1, 0, ?, ?)",
            {count, Variant(kOpeningCountNo), Variant(moment), Variant(core::RudGuidToString(core::GenRudGuid(station))),
             Variant(countSum), Variant(costSum)});
    for (const TDemoWare& w : kWares) {
        if (w.group == 5)
            continue;  // a service holds no stock
        db.Exec("INSERT INTO waresInOps (code, wareOpCode, wareCode, oldAmount, newAmount, incSelfPrice, OldPrice, "
                "newPrice) VALUES (?, ?, ?, 0, ?, 0, 0, ?)",
                {NextOpLineCode(db), count, Variant(w.code), Variant(w.amount), Variant(w.cost)});
    }
    const Variant prices = NextOpCode(db);
    db.Exec("INSERT INTO wareOps (code, opType, docNo, dateTime, docID, isComplete, fMainStore, selfSumm, docSumm, "
            "Flags) VALUES (?, 2, ?, ?, ?, 1, 0, 0, ?, 0)",
            {prices, Variant(kOpeningPricesNo), Variant(moment), Variant(core::RudGuidToString(core::GenRudGuid(station))),
             Variant(priceSum)});
    for (const TDemoWare& w : kWares)
        db.Exec("INSERT INTO waresInOps (code, wareOpCode, wareCode, oldAmount, oldPrice, newPrice) "
                "VALUES (?, ?, ?, ?, 0, ?)",
                {NextOpLineCode(db), prices, Variant(w.code), Variant(w.group == 5 ? 0.0 : w.amount), Variant(w.price)});
}

}  // namespace

void FillDemoCatalogue(TShopStorageAdapter& db, const TDemoTradeObjects& objects)
{
    db.StartTransaction();
    try {
        // Before the barcodes are filled in: an earlier maker's codes are
        // mended, not joined by the new ones.
        MendEarlierDemoRows(db);
        InsertMissing(db, "WareGroups", "GroupCode", Variant(0),
                      {"GroupCode", "GroupName", "EcrSection", "ParentGroupCode"},
                      {Variant(0), Variant("<Все>"), Variant(1), Variant(0)});
        const struct {
            int code;
            const char* name;
        } groups[] = {{1, "Напитки"}, {2, "Продукты"}, {3, "Автотовары"}, {4, "Пресса"}, {5, "Услуги"}};
        for (const auto& g : groups)
            InsertMissing(db, "WareGroups", "GroupCode", Variant(g.code),
                          {"GroupCode", "GroupName", "EcrSection", "ParentGroupCode"},
                          {Variant(g.code), Variant(g.name), Variant(1), Variant(0)});
        const struct {
            int code;
            const char* name;
            const char* description;
            int piece;
        } units[] = {{0, "шт", "Штуки", 1}, {1, "л", "Литры", 0}, {2, "кг", "Килограммы", 0}};
        for (const auto& u : units)
            InsertMissing(db, "UnitDict", "Code", Variant(u.code), {"Code", "Name", "Description", "IsPiece"},
                          {Variant(u.code), Variant(u.name), Variant(u.description), Variant(u.piece)});
        for (const TDemoWare& w : kWares) {
            const bool service = w.group == 5;
            InsertMissing(db, "Wares", "Code", Variant(w.code),
                          {"Code", "Name", "GroupCode", "Units", "NDS", "NP", "IsService", "Price", "AvgSelfPrice",
                           "Amount", "MainQty", "InitialRemainder", "Income", "Discard", "BarCode", "HotKey",
                           "EcrItemType"},
                          {Variant(w.code), Variant(w.name), Variant(w.group), Variant(w.unit), Variant(20.0),
                           Variant(0.0), Variant(service ? 1 : 0), Variant(w.price), Variant(w.cost),
                           Variant(w.amount), Variant(w.amount), Variant(w.amount), Variant(0.0), Variant(0.0),
                           Variant(w.barcode), w.hotKey ? Variant(w.hotKey) : Variant(), Variant(DemoEcrItemType(w))});
            InsertMissing(db, "Barcodes", "BarCode", Variant(w.barcode),
                          {"BarCode", "WareCode", "UnitCode", "Multiplier", "IsInternal"},
                          {Variant(w.barcode), Variant(w.code), Variant(w.unit), Variant(1.0), Variant(service ? 1 : 0)});
        }
        // A pack of six bottles sold as six, and a second label of a ware.
        const struct {
            const char* barcode;
            int ware;
            int unit;
            double multiplier;
        } extra[] = {{"4607001239994", 1001, 0, 6.0}, {"4607001238881", 1004, 0, 1.0}, {"2000000010021", 1003, 2, 0.25}};
        for (const auto& b : extra)
            InsertMissing(db, "Barcodes", "BarCode", Variant(b.barcode),
                          {"BarCode", "WareCode", "UnitCode", "Multiplier", "IsInternal"},
                          {Variant(b.barcode), Variant(b.ware), Variant(b.unit), Variant(b.multiplier), Variant(0)});
        // The station's own trade object and another one to exchange
        // transfers and requests with.
        for (const TDemoTradeObject& o : objects.objects)
            InsertMissing(db, "TradeObjs", "Code", Variant(o.code), {"Code", "Name", "IsOwn"},
                          {Variant(o.code), Variant(o.name), Variant(o.code == objects.own ? 1 : 0)});
        // The folder the transfers and requests between them go through.
        if (!objects.exchangeFolder.empty())
            db.Exec("UPDATE TradeConfig SET ioLongPath = ? WHERE COALESCE(TRIM(ioLongPath), '') = ''",
                    {Variant(objects.exchangeFolder)});
        // The demo's stock stands in an opening slice: a re-posting replays
        // the documents after the latest slice, and with none it would
        // rebuild every remainder from no documents at all, to zero. It is
        // dated before the first shift: the shift's close deletes the slices
        // made inside the shift, and a slice after a sale would count that
        // sale twice. An earlier maker's one, made inside the open shift,
        // moves back there.
        rtl::TDateTime opening = OpeningSliceMoment(db, objects);
        const ::db::TDeskRows first = db.Query("SELECT FIRST 1 code, created_at, name FROM wslices ORDER BY created_at");
        if (!first.Rows.empty() && rtl::VarToDateTime(first.Rows[0][1]) < opening)
            opening = rtl::VarToDateTime(first.Rows[0][1]);
        AddOpeningDocuments(db, objects, std::min(OpeningDocumentsMoment(), opening - 1.0 / rtl::kSecsPerDay));
        if (first.Rows.empty()) {
            const rtl::TDateTime made = rtl::Now();
            const Variant slice = db.Query("SELECT GEN_ID(GEN_WSLICES_ID, 1) FROM RDB$DATABASE").Rows.at(0).at(0);
            db.Exec("INSERT INTO wslices (code, created_at, name, is_active) VALUES (?, ?, ?, 1)",
                    {slice, Variant(opening), Variant(kOpeningSliceName)});
            for (const TDemoWare& w : kWares)
                AddOpeningSliceWare(db, slice, w);
            db.Exec("UPDATE TradeConfig SET SMLatestActionTime = ?", {Variant(made)});
        } else if (rtl::VarToStr(first.Rows[0][2]) == kOpeningSliceName) {
            const Variant slice = first.Rows[0][0];
            if (rtl::VarToDateTime(first.Rows[0][1]) > opening)
                db.Exec("UPDATE wslices SET created_at = ? WHERE code = ?", {Variant(opening), slice});
            // An earlier maker left the service out, whose price a re-posting
            // then set to 0.
            for (const TDemoWare& w : kWares)
                if (db.Query("SELECT 1 FROM wslice_items WHERE slice_code = ? AND ware_code = ?",
                             {slice, Variant(w.code)})
                        .Rows.empty())
                    AddOpeningSliceWare(db, slice, w);
        }
        // A unit the warehouse adds later takes a code after the demo's.
        const db::TDeskRows gen = db.Query("SELECT GEN_ID(GEN_UNITDICT_ID, 0) FROM RDB$DATABASE");
        if (!gen.Rows.empty() && rtl::VarToInt(gen.Rows[0][0]) < 2)
            db.Exec("SET GENERATOR GEN_UNITDICT_ID TO 2");
        db.CommitTransaction();
    } catch (...) {
        db.RollbackTransaction();
        throw;
    }
}

namespace {

// The base schema, every upgrade step and the catalogue, on a database
// file of this computer.
void UpgradeAndFill(const std::string& file, const FirebirdLogin& login, bool fresh, const TDemoTradeObjects& objects)
{
    TibcDatabase database;
    ConnectTradeUpgradeDatabase(database, file, login);
    if (fresh)
        CreateBaseTradeSchema(database);
    {
        std::unique_ptr<TShopStorage> storage = TradeShopStorage(database);
        TShopStorageStatements statements(*storage, [&database] { database.DiscardMetadataCache(); });
        TFbDBUpgrader::Upgrade(statements, TradeUpgradeLockFile(file));
        FillDemoCatalogue(storage->Adapter(), objects);
    }
    database.Close();
}

// The station's rows the warehouse reads: its ware provider with the
// contractor, and this computer as a store's workstation.
void AddStationRows(const std::string& stationDb, const TDemoTradeObjects& objects)
{
    ::db::TSqliteDeskConnection c(stationDb);
    ::db::TDeskTransaction transaction(c);
    // The station's copy of the trade objects, with their kinds.
    for (const TDemoTradeObject& o : objects.objects)
        if (c.Query("SELECT 1 FROM \"TradeObjs\" WHERE \"Code\" = ?", {Variant(o.code)}).Rows.empty())
            c.Exec("INSERT INTO \"TradeObjs\" (\"Code\", \"ObjType\", \"Name\") VALUES (?, ?, ?)",
                   {Variant(o.code), Variant(o.objType), Variant(o.name)});
    if (c.Query("SELECT 1 FROM \"Contractors\" WHERE \"ID\" = 1").Rows.empty())
        c.Exec("INSERT INTO \"Contractors\" (\"ID\", \"Name\", \"FullName\", \"INN\", \"Address\", \"IsOurFirm\") "
               "VALUES (1, ?, ?, ?, ?, 0)",
               {Variant("Поставщик Демо"), Variant("ООО \"Поставщик Демо\""), Variant("7700000001"),
                Variant("г. Москва, ул. Складская, 1")});
    if (c.Query("SELECT 1 FROM \"providers\" WHERE \"ProviderCode\" = 1").Rows.empty())
        c.Exec("INSERT INTO \"providers\" (\"ProviderCode\", \"ProviderName\", \"IsFuelProvider\", "
               "\"IsWareProvider\", \"ContractorID\", \"IsImporter\") VALUES (1, ?, 0, 1, 1, 0)",
               {Variant("Поставщик Демо")});
    const std::string computer = rtl::text::Upper(core::RealThisComputerName());
    const auto rows = c.Query("SELECT \"WSID\", UPPER(\"ComputerName\"), \"TradeObjType\" FROM \"Wkst\"");
    int next = 2;
    bool present = false;
    for (const auto& row : rows.Rows) {
        const int wsid = rtl::VarToInt(row[0]);
        if (wsid >= next)
            next = wsid + 1;
        present |= !row[2].IsNull() && rtl::VarToInt(row[2]) == 2 && rtl::VarToStr(row[1]) == computer;
    }
    if (!present)
        c.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (?, ?, 2)",
               {Variant(next), Variant(computer)});
    transaction.Commit();
}

}  // namespace

std::string NewFirebirdPassword()
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned kCount = sizeof kChars - 1;
    std::string password;
    while (password.size() < 24) {
        unsigned char bytes[32];
        const ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw rtl::Exception(std::string("Нет случайных чисел для пароля Firebird: ") + std::strerror(errno));
        // Only bytes below the largest multiple of the count: every
        // character equally likely.
        for (ssize_t i = 0; i < n && password.size() < 24; ++i)
            if (bytes[i] < 256 / kCount * kCount)
                password += kChars[bytes[i] % kCount];
        std::fill(std::begin(bytes), std::end(bytes), 0);
    }
    return password;
}

TDemoTradeObjects DemoTradeObjects(const stationdb::TDemoStation& station, const std::string& exchangeFolder)
{
    TDemoTradeObjects objects;
    {
        ::db::TSqliteDeskConnection c(station.DbPath);
        const auto rows = c.Query("SELECT \"RudID\" FROM \"afscfg\"");
        if (!rows.Rows.empty() && !rows.Rows[0][0].IsNull())
            objects.own = rtl::VarToInt(rows.Rows[0][0]);
    }
    {
        ::db::TSqliteDeskConnection c(station.DbPath);
        // Stored as text in the desktop tables' one form.
        for (const auto& row : c.Query("SELECT \"StartTime\" FROM \"Relay\"").Rows) {
            if (row[0].IsNull() || row[0].IsEmpty())
                continue;
            const rtl::TDateTime start = rtl::VarToDateTime(
                ::db::TDeskTable::FromStored(::db::TFieldType::ftDateTime, row[0], "StartTime"));
            if (start.Value() > 0 && (!objects.firstShiftStart || start < *objects.firstShiftStart))
                objects.firstShiftStart = start;
        }
    }
    objects.objects = {{1, 1, "АЗС Демо"}, {2, 3, "Магазин Демо"}};
    objects.exchangeFolder = exchangeFolder.empty() ? station.StationFolder + "exchange/" : exchangeFolder;
    if (objects.exchangeFolder.back() != '/')
        objects.exchangeFolder += '/';
    return objects;
}

TDemoTradeDatabase OpenDemoTradeDatabase(const stationdb::TDemoStation& station, const std::string& exchangeFolder)
{
    TDemoTradeDatabase made;
    made.SettingsFile = station.StationFolder + kSettingsFileName;
    CompleteSettingsFile(made.SettingsFile, station.DbFolder + kTradeDbFileName);
    const std::vector<std::string> lines = core::SplitIniLines(ReadText(made.SettingsFile));
    // The programs' rule of what a DBPath may be; the maker makes the file,
    // so it must be one of this computer ("localhost/3066:/…" as dbsetup
    // may write it names the same file).
    const std::string dbPath = rtl::text::Trim(core::IniLinesValue(lines, "DBPath"));
    const auto target = core::ParseFirebirdDbPath(dbPath, core::ThisComputerName());
    if (!target || target->file.empty())
        throw rtl::Exception("В файле настроек " + made.SettingsFile +
                             " путь к БД Firebird должен быть полным путём к файлу этого компьютера: " + dbPath);
    made.DbPath = target->file;
    ShareFirebirdOfSettings(made.SettingsFile, station.StationFolder + "data/" + kFirebirdRootFolderName);
    const FirebirdLogin login = ReadFirebirdSettings(made.SettingsFile);
    const TDemoTradeObjects objects = DemoTradeObjects(station, exchangeFolder);
    if (!std::filesystem::exists(made.DbPath)) {
        const std::string making = made.DbPath + kMakingSuffix;
        std::filesystem::remove(making);
        CreateFirebirdDatabase(SharedDatabasePath(making), "WIN1251", login.user, login.password);
        UpgradeAndFill(making, login, true, objects);
        std::filesystem::remove(TradeUpgradeLockFile(making));
        std::filesystem::rename(making, made.DbPath);
        made.Created = true;
    } else {
        UpgradeAndFill(made.DbPath, login, false, objects);
    }
    AddStationRows(station.DbPath, objects);
    return made;
}

}  // namespace data::tradedb
