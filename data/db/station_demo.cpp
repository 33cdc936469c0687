#include "data/db/station_demo.h"

#include <algorithm>
#include <utility>
#include <filesystem>
#include <fstream>

#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "platform/db/db_error.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace stationdb {

namespace {

using rtl::Variant;

struct TDemoProduct {
    int Code;
    const char* Name;
    const char* ChoiceChar;
    double Price;
    int FuelType;  // 1 petrol, 2 diesel
};

// In display order: SortOrder is the place in this list. The choice keys
// are Latin letters, as the configurator wants them: the first three of
// the top letter row.
constexpr TDemoProduct kProducts[] = {
    {92, "АИ-92", "Q", 52.40, 1},
    {95, "АИ-95", "W", 57.15, 1},
    {50, "ДТ", "E", 63.80, 2},
};

// The choice keys demo stations of earlier builds got, which the
// configurator's rule (a Latin letter) refuses at the first edit.
constexpr std::pair<int, const char*> kOldChoiceKeys[] = {{92, "2"}, {95, "5"}, {50, "Д"}};

void Insert(db::IDeskConnection& c, const std::string& table, const std::vector<std::string>& fields,
            const std::vector<Variant>& values)
{
    std::string names, marks;
    for (const std::string& f : fields) {
        names += (names.empty() ? "\"" : ", \"") + f + "\"";
        marks += marks.empty() ? "?" : ", ?";
    }
    c.Exec("INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")", values);
}

// Inserts the row unless the table has one with its key, the first field:
// a refill keeps what a program left (the configurator's root group, the
// units the removal of the desktop shop data leaves).
void InsertMissing(db::IDeskConnection& c, const std::string& table, const std::vector<std::string>& fields,
                   const std::vector<Variant>& values)
{
    if (c.Query("SELECT 1 FROM \"" + table + "\" WHERE \"" + fields.front() + "\" = ?", {values.front()}).Rows.empty())
        Insert(c, table, fields, values);
}

// A demo station whose shop is on is a station with a shop (workplace type
// 1): on a plain filling station (0) the workstation sells no wares.
void MakeStationWithShop(db::IDeskConnection& c)
{
    c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = 1 WHERE COALESCE(\"MainWorkplaceType\", 0) = 0");
}

// The demo shop: groups, a piece unit and a weighed one, piece and weighed
// wares with barcodes and hot keys (F1..F4), a service, and stock.
void FillDemoShop(db::IDeskConnection& c)
{
    // The root holds the default section, which the configurator asks of
    // it (1, the section a root without one stands for).
    InsertMissing(c, "WareGroups", {"GroupCode", "GroupName", "ParentGroupCode", "EcrSection"},
                  {Variant(0), Variant("<Без группы>"), Variant(), Variant(1)});
    const struct {
        int code;
        const char* name;
    } groups[] = {{1, "Напитки"}, {2, "Продукты"}, {3, "Автотовары"}, {4, "Услуги"}};
    for (const auto& g : groups)
        InsertMissing(c, "WareGroups", {"GroupCode", "GroupName", "ParentGroupCode", "EcrSection", "CashlessEcrSection"},
                      {Variant(g.code), Variant(g.name), Variant(0), Variant(1), Variant(2)});
    InsertMissing(c, "UnitDict", {"Code", "Name", "IsPiece"}, {Variant(1), Variant("шт"), Variant(1)});
    InsertMissing(c, "UnitDict", {"Code", "Name", "IsPiece"}, {Variant(2), Variant("кг"), Variant(0)});
    const struct {
        int code;
        const char* name;
        int group;
        int unit;  // 0: a service without a unit
        double price, cost, amount;
        int hotKey;  // 0: none
        const char* barcode;
    } wares[] = {
        {101, "Вода питьевая 0,5 л", 1, 1, 45, 20, 48, 1, "4600000000015"},
        {102, "Кофе в зёрнах", 2, 2, 1200, 700, 8.5, 2, "4600000000022"},
        {103, "Шоколад молочный", 2, 1, 89, 50, 30, 3, "4600000000039"},
        {104, "Омыватель стекла 5 л", 3, 1, 350, 210, 12, 0, "4600000000046"},
        {105, "Мойка кузова", 4, 0, 500, 0, 0, 4, ""},
    };
    for (const auto& w : wares) {
        Insert(c, "Wares",
               {"Code", "Name", "GroupCode", "Units", "NDS", "IsService", "Price", "AvgSelfPrice", "Amount",
                "InitialRemainder", "Income", "Discard", "BarCode", "HotKey"},
               {Variant(w.code), Variant(w.name), Variant(w.group), w.unit ? Variant(w.unit) : Variant(), Variant(20.0),
                Variant(w.unit ? 0 : 1), Variant(w.price), Variant(w.cost), Variant(w.amount), Variant(w.amount),
                Variant(0.0), Variant(0.0), Variant(w.barcode), w.hotKey ? Variant(w.hotKey) : Variant()});
        if (*w.barcode)
            InsertMissing(c, "barCodes", {"BarCode", "WareCode", "UnitCode", "Multiplier", "IsInternal"},
                          {Variant(w.barcode), Variant(w.code), Variant(w.unit), Variant(1.0), Variant(0)});
    }
    // The shop is on: the sale and return items of the main menu; only a
    // station with a shop sells wares.
    c.Exec("UPDATE \"afscfg\" SET \"Flags\" = COALESCE(\"Flags\", 0) | 2");
    MakeStationWithShop(c);
}

// What the configurator's station rules ask of the configuration row before
// it stores any change: a modem speed, the import drive and the next
// outgoing document. Only values still missing or out of range are set.
void SetConfigurableRow(db::IDeskConnection& c)
{
    c.Exec("UPDATE \"afscfg\" SET \"ModemTermSpeed\" = 9600 "
           "WHERE \"ModemTermSpeed\" IS NULL OR \"ModemTermSpeed\" < 110");
    c.Exec("UPDATE \"afscfg\" SET \"DriveLetter\" = 'A' WHERE \"DriveLetter\" IS NULL OR \"DriveLetter\" = ''");
    c.Exec("UPDATE \"afscfg\" SET \"NextOutDocNo\" = 1 WHERE \"NextOutDocNo\" IS NULL OR \"NextOutDocNo\" < 1");
}

}  // namespace

void FillDemoRows(db::IDeskConnection& c, const TDemoStationOptions& options)
{
    db::TDeskTransaction transaction(c);
    // MaxDozeDigits holds the largest dose in whole litres (the configurator
    // turns an old digit count n into 10^n - 1): 999 l, where a new
    // station's three digits end up, and within the 999.99 l a demo pump
    // takes.
    c.Exec("UPDATE \"afscfg\" SET \"Name\" = ?, \"OrganizationName\" = ?, \"RudID\" = 1, \"RelayCount\" = 1, "
           "\"MaxDozeDigits\" = 999, \"DozeRoundType\" = 0, \"MaxCounterChange\" = 5, \"RoundingPaymentType\" = 0, "
           "\"DefaultCreditEcrSection\" = 1, \"CbrCalmLevelMinutes\" = 5, \"MainWorkplaceType\" = 0, "
           "\"DisableRestartTimeout\" = 30, \"LmDataPeriodSeconds\" = 10, \"Flags\" = 0, \"Flags2\" = 0, "
           "\"Flags3\" = 0, \"Flags4\" = 0, \"Flags5\" = 0, \"Flags6\" = 0, \"Flags7\" = 0, \"Flags8\" = 0",
           {Variant("АЗС Демо"), Variant("ООО Демо")});
    SetConfigurableRow(c);
    int tankNo = 1;
    for (const TDemoProduct& p : kProducts) {
        // No name of its own on receipts: they print the product's name.
        Insert(c, "products", {"ProductCode", "ProductName", "ChoiceChar", "UnitName", "SortOrder", "FuelType"},
               {Variant(p.Code), Variant(p.Name), Variant(p.ChoiceChar), Variant("л"), Variant(tankNo),
                Variant(p.FuelType)});
        Insert(c, "prodstat", {"ProductCode", "Price", "IncomingAmount", "OutcomingAmount", "RealizationAmount",
                               "RealizationCost", "NonCashRealization"},
               {Variant(p.Code), Variant(p.Price), Variant(0.0), Variant(0.0), Variant(0.0), Variant(0.0),
                Variant(0.0)});
        Insert(c, "tanks", {"TankNo", "ProductCode", "LmChannelNo", "TankType", "CollectGradData",
                            "DisableManualInput", "DefaultWaterLevel", "DeadRemainder"},
               {Variant(tankNo), Variant(p.Code), Variant(0), Variant(0), Variant(0), Variant(0), Variant(0.0),
                Variant(0.0)});
        Insert(c, "tankstat", {"TankNo", "InitialLevel", "InitialRemainder", "InitialBookRemainder", "Incoming",
                               "Outcoming", "Realization", "Density", "ReserveRemainder", "FuelClass"},
               {Variant(tankNo), Variant(1500.0), Variant(20000.0), Variant(20000.0), Variant(0.0), Variant(0.0),
                Variant(0.0), Variant(0.755), Variant(0.0), Variant(0)});
        ++tankNo;
    }
    // The dispensers (sides 1, 2, ...), one nozzle per product each.
    int pumpNo = 1;
    for (int side = 1; side <= options.sides; ++side)
        for (int nozzle = 1; nozzle <= 3; ++nozzle, ++pumpNo) {
            Insert(c, "pumps", {"PumpNo", "SideNumber", "PhysAddr", "NozzleNo", "IsDisabled", "ComNumber",
                                "ComChannel", "Driver", "DriverParams", "EcrSection", "CashlessEcrSection",
                                "TankNo", "CounterDigits", "MlCounterCorrection"},
                   {Variant(pumpNo), Variant(side), Variant(side), Variant(nozzle), Variant(0), Variant(1),
                    Variant(0), Variant(0), Variant(""), Variant(1), Variant(2), Variant(nozzle), Variant(8),
                    Variant(0)});
            Insert(c, "pumpstat", {"PumpNo", "OnLine", "InitialCounter", "FinalCounter", "TankNo",
                                   "CumulativeCounterChange", "PriorRealizationRounder"},
                   {Variant(pumpNo), Variant(1), Variant(1000.0 * pumpNo), Variant(1000.0 * pumpNo),
                    Variant(nozzle), Variant(0.0), Variant(0.0)});
        }
    Insert(c, "Operators", {"OperatorID", "OperatorName", "JobID"},
           {Variant(1), Variant("Иванов Иван Петрович"), Variant(1)});
    Insert(c, "Operators", {"OperatorID", "OperatorName", "JobID"},
           {Variant(2), Variant("Петрова Мария Сергеевна"), Variant(1)});
    Insert(c, "Relay", {"RelayID", "WSID", "InProgress", "Closing", "FirstOpID", "SecondOpID", "ThirdOpID",
                        "RelayNumber", "InitialCashRemainder", "CashIncoming", "OtherIncoming", "OtherOutcoming",
                        "CashToBank", "InternalCollection", "FinalCashRemainder", "CardCreditSum", "NextInputOrder",
                        "RelayOrder", "MoneyInSafe", "EcrCorrection", "BlockedSides", "ZReportSum"},
           {Variant(1), Variant(0), Variant(options.shiftOpen ? 1 : 0), Variant(0), Variant(1), Variant(0), Variant(0), Variant(1),
            Variant(0.0), Variant(0.0), Variant(0.0), Variant(0.0), Variant(0.0), Variant(0.0), Variant(0.0),
            Variant(0.0), Variant(1), Variant(1), Variant(0.0), Variant(0.0), Variant(""), Variant(0.0)});
    if (options.shiftOpen)
        c.Exec("UPDATE \"Relay\" SET \"StartTime\" = ? WHERE \"RelayID\" = 1",
               {db::TDeskTable::ToStored(db::TFieldType::ftDateTime, Variant(rtl::Now()))});
    // The main workstation's devices as the configurator leaves a new row
    // (no customer display, reader or bill acceptor; SBCRPort -1), with the
    // demo register: receipts go to its tape.
    Insert(c, "Devices",
           {"WSID", "EcrType", "EcrPort", "EcrChannel", "EcrParams", "SBCRPort", "SBCRChannel", "CDSPType",
            "CDSPPort", "CDSPChannel", "MCardReaderType", "MCardReaderPort", "MCardReaderChannel", "AlcoEcrType",
            "AlcoEcrPort", "AlcoEcrChannel", "BillAcceptorType", "BillAcceptorPort", "BillAcceptorChannel",
            "BillAcceptorParams"},
           {Variant(0), Variant(1), Variant(0), Variant(0), Variant(""), Variant(-1), Variant(0), Variant(0),
            Variant(0), Variant(0), Variant(0), Variant(0), Variant(0), Variant(0), Variant(0), Variant(0), Variant(0),
            Variant(0), Variant(0), Variant("")});
    Insert(c, "relcomp", {"FirstOp", "SecondOp", "ThirdOp"}, {Variant(1), Variant(2), Variant(0)});
    Insert(c, "cashincom", {"ID", "Name", "TotalSum"}, {Variant(1), Variant("Размен"), Variant(0.0)});
    Insert(c, "versions", {"OperatorsVer", "ProdTableVer"}, {Variant(1), Variant(1)});
    FillDemoShop(c);
    transaction.Commit();
}

std::vector<std::string> UpdateDemoStation(db::IDeskConnection& c)
{
    std::vector<std::string> added = CompleteStationSchema(c);
    auto wasAdded = [&](const char* name) { return std::find(added.begin(), added.end(), name) != added.end(); };
    db::TDeskTransaction transaction(c);
    int place = 1;
    for (const TDemoProduct& p : kProducts) {
        if (wasAdded("products.SortOrder"))
            c.Exec("UPDATE \"products\" SET \"SortOrder\" = ? WHERE \"ProductCode\" = ?",
                   {Variant(place), Variant(p.Code)});
        if (wasAdded("products.FuelType"))
            c.Exec("UPDATE \"products\" SET \"FuelType\" = ? WHERE \"ProductCode\" = ?",
                   {Variant(p.FuelType), Variant(p.Code)});
        ++place;
    }
    // Demo stations of those builds took doses of 4 l at most; one made now
    // takes 999 l. Done once, with the columns, so a limit set since stays.
    if (wasAdded("products.SortOrder"))
        c.Exec("UPDATE \"afscfg\" SET \"MaxDozeDigits\" = 999 WHERE \"MaxDozeDigits\" = 4");
    // Demo stations made before the configurator checked the row could not
    // store a change in it.
    SetConfigurableRow(c);
    // Nor a change of the shop's root group, which had no default section.
    c.Exec("UPDATE \"WareGroups\" SET \"EcrSection\" = 1 WHERE \"GroupCode\" = 0 AND \"EcrSection\" IS NULL");
    // Nor a change of a product, whose choice key was no letter: the old
    // demo keys become the new ones, a key chosen since stays.
    for (const auto& [code, old] : kOldChoiceKeys)
        for (const TDemoProduct& p : kProducts)
            if (p.Code == code)
                c.Exec("UPDATE \"products\" SET \"ChoiceChar\" = ? WHERE \"ProductCode\" = ? AND \"ChoiceChar\" = ?",
                       {Variant(p.ChoiceChar), Variant(code), Variant(old)});
    // A demo station of a build without the shop (its option off, no
    // wares) gains its catalogue once; one whose shop has wares keeps them,
    // and one whose shop is on without desktop wares keeps it so: the
    // configurator removes them from a station whose shop is on Firebird.
    const db::TDeskRows wares = c.Query("SELECT COUNT(*) FROM \"Wares\"");
    const db::TDeskRows shopOption = c.Query("SELECT COALESCE(\"Flags\", 0) & 2 FROM \"afscfg\"");
    const bool shopOn = !shopOption.Rows.empty() && rtl::VarToInt(shopOption.Rows[0][0]) != 0;
    if (!wares.Rows.empty() && rtl::VarToInt(wares.Rows[0][0]) == 0 && !shopOn) {
        FillDemoShop(c);
        added.push_back("demo shop");
    } else if (shopOn) {
        MakeStationWithShop(c);
    }
    transaction.Commit();
    return added;
}

TDemoStation OpenDemoStation(const std::string& stationFolder, const TDemoStationOptions& options)
{
    const std::string folder =
        stationFolder.empty() || stationFolder.back() == '/' ? stationFolder : stationFolder + "/";
    std::error_code ec;
    if (!std::filesystem::exists(StationDbPath(folder + "data/db/"), ec))
        return BuildDemoStation(folder, options);
    TDemoStation s;
    s.StationFolder = folder;
    s.DbFolder = folder + "data/db/";
    s.DbPath = StationDbPath(s.DbFolder);
    db::TSqliteDeskConnection connection(s.DbPath);
    UpdateDemoStation(connection);
    return s;
}

TDemoStation BuildDemoStation(const std::string& stationFolder, const TDemoStationOptions& options)
{
    namespace fs = std::filesystem;
    TDemoStation s;
    s.StationFolder = stationFolder.empty() || stationFolder.back() == '/' ? stationFolder : stationFolder + "/";
    s.DbFolder = s.StationFolder + "data/db/";
    s.DbPath = StationDbPath(s.DbFolder);
    std::error_code ec;
    fs::create_directories(s.DbFolder, ec);
    if (ec)
        db::DatabaseError("Не удалось создать папку базы данных " + s.DbFolder + ": " + ec.message());
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(s.DbPath + suffix, ec);
    // The programs know a station database folder by this marker.
    std::ofstream(s.DbFolder + "afscfg.db").flush();
    db::TSqliteDeskConnection connection(s.DbPath);
    CreateStationSchema(connection);
    FillDemoRows(connection, options);
    return s;
}

}  // namespace stationdb
}  // namespace data
