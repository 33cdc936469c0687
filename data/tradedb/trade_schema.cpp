/*
 * Builds the structure of a Firebird trade database from nothing. One ordered list of DDL
 * statements is the single source, and both CreateBaseTradeSchema overloads walk it, one through
 * the ITradeStatements interface and one straight on a connection. CreateCurrentTradeSchema runs
 * the base first, then opens a shop storage over the same connection, wraps it as statements and
 * hands it to TFbDBUpgrader. That order is fixed, because the upgrade steps alter tables the base
 * has to have made. The list inserts no rows, so the tables, tradeConfig among them, start out
 * empty.
 */
#include "data/tradedb/trade_schema.h"

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_transaction.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/fb_db_upgrader.h"
#include "data/tradedb/trade_statements.h"

namespace data::tradedb {

// The order of the list is part of its meaning. The collation comes first because a column takes
// the character set's default when it is created, so tables made earlier would keep the old one.
// The domains come before the tables whose columns use them, and the Barcodes index after its
// table. Nothing here tests for existing objects: a second run on the same database gets past the
// ALTER and fails at CREATE DOMAIN T_BOOLEAN.
const std::vector<std::string>& BaseTradeSchema()
{
    // Each element is one whole statement without a terminator. Neighbouring literals are joined
    // by the compiler, so a lost comma between statements silently fuses two into one, and a piece
    // that is continued needs its trailing space. MONEY keeps four decimals exactly (49.90 is held
    // as 499000 scaled by 10000), while DOUBLE PRECISION columns hold binary fractions. No table
    // declares a foreign key, so the database accepts a detail row without its header. The barcode
    // index is not unique, so it lets the same barcode in twice. WareSell's "TIMESTAMP" column is
    // a reserved word, so queries have to quote it too.
    static const std::vector<std::string> statements{
        // Every text column without a collation of its own sorts and
        // compares as Russian text.
        "ALTER CHARACTER SET WIN1251 SET DEFAULT COLLATION PXW_CYRL",
        "CREATE DOMAIN T_BOOLEAN AS SMALLINT CHECK (VALUE IS NULL OR VALUE IN (0, 1))",
        "CREATE DOMAIN MONEY AS NUMERIC(18, 4)",

        // Configuration rows (one each).
        "CREATE TABLE tradeConfig (dbver INTEGER, flags INTEGER, defProviderCode INTEGER, defNDS FLOAT, "
        "defNP FLOAT, defRetNDS FLOAT, defRetNP FLOAT, defRoundValue MONEY, defExtra FLOAT, useNDS T_BOOLEAN, "
        "useNP T_BOOLEAN, useRetNDS T_BOOLEAN, useRetNP T_BOOLEAN, numPrefix VARCHAR(20), numSeparator VARCHAR(20), "
        "numReadOnly T_BOOLEAN, movBPLast T_BOOLEAN, movBPretail T_BOOLEAN, fDisableComingWithoutIncP T_BOOLEAN, "
        "fEnablePriceCreation T_BOOLEAN, fEnablePriceChanging T_BOOLEAN, fNewPricesOnlyInNextRelay T_BOOLEAN, "
        "fAllowTaxes T_BOOLEAN, fAllowNDS T_BOOLEAN, fAllowNP T_BOOLEAN, fAllowIntPriceCreation T_BOOLEAN, "
        "defTradeObjExtra FLOAT, ioPath VARCHAR(20), fDisableExtComingToShop T_BOOLEAN, lastComingCode INTEGER, "
        "LASTMOVINGCODE INTEGER, lastOpCode INTEGER, OrgName VARCHAR(128), ioLongPath VARCHAR(254), "
        "inputPath VARCHAR(254), CreateOutputSubFolder T_BOOLEAN, fRptSelfPriceIncludesNDS T_BOOLEAN, "
        "useOfficeForDocExchange T_BOOLEAN, draftsPath VARCHAR(254), defUnitCode INTEGER, "
        "relay_sells_gr_depth INTEGER)",
        "CREATE TABLE shopConfig (db_ver INTEGER, flags INTEGER)",

        // Catalogue.
        "CREATE TABLE WareGroups (GroupCode INTEGER NOT NULL PRIMARY KEY, ParentGroupCode INTEGER, "
        "GroupName VARCHAR(32), EcrSection INTEGER)",
        "CREATE TABLE UnitDict (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(32), Description VARCHAR(64))",
        "CREATE TABLE Wares (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(128), GroupCode INTEGER, "
        "Units INTEGER, NDS DOUBLE PRECISION, NP DOUBLE PRECISION, IsService T_BOOLEAN, Price MONEY, "
        "AvgSelfPrice DOUBLE PRECISION, Amount DOUBLE PRECISION, MainQty DOUBLE PRECISION, "
        "InitialRemainder DOUBLE PRECISION, Income DOUBLE PRECISION, Discard DOUBLE PRECISION, "
        "MinRemainder DOUBLE PRECISION, Description VARCHAR(250), HotKey INTEGER, NewPrice MONEY, "
        "BarCode VARCHAR(128))",
        "CREATE TABLE DeletedWares (Code INTEGER NOT NULL PRIMARY KEY, DeletedAt TIMESTAMP)",
        "CREATE TABLE Barcodes (BarCode VARCHAR(128) NOT NULL, WareCode INTEGER NOT NULL, UnitCode INTEGER, "
        "Multiplier DOUBLE PRECISION, IsInternal T_BOOLEAN)",
        "CREATE INDEX IxBarcodesByBarCode ON Barcodes (BarCode)",
        "CREATE TABLE WareAttrs (WareCode INTEGER NOT NULL PRIMARY KEY, OptimalQty DOUBLE PRECISION)",
        "CREATE TABLE PropsForWares (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(250))",
        "CREATE TABLE WareProps (WareCode INTEGER NOT NULL, PropCode INTEGER NOT NULL, PropValue VARCHAR(250))",
        "CREATE TABLE WareDiscountGroups (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))",
        "CREATE TABLE WareDiscounts (GroupCode INTEGER NOT NULL, WareCode INTEGER NOT NULL, "
        "Discount DOUBLE PRECISION)",
        "CREATE TABLE alt_groups (code INTEGER NOT NULL PRIMARY KEY, name VARCHAR(64), parent_code INTEGER)",
        "CREATE TABLE alt_groups_mapping (base_group_code INTEGER, alt_group_code INTEGER)",
        "CREATE TABLE TradeObjs (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64), IsOwn T_BOOLEAN)",

        // Goods documents: a header with its detail rows each.
        "CREATE TABLE WareComings (Code INTEGER NOT NULL PRIMARY KEY, DocNo VARCHAR(32), DateTime TIMESTAMP, "
        "DocID VARCHAR(16), ProviderCode INTEGER, SourceObjCode INTEGER, Flags INTEGER, DocSumm MONEY, "
        "SelfSumm MONEY, IncludeNDS T_BOOLEAN, fMainStore T_BOOLEAN, isComplete T_BOOLEAN, isInternal T_BOOLEAN, "
        "NDS DOUBLE PRECISION, NP DOUBLE PRECISION, IncludeNP T_BOOLEAN, PrimaryDocNo VARCHAR(32), "
        "PrimaryDocDT TIMESTAMP, SourceDocID VARCHAR(16), SourceDocDT TIMESTAMP, RetExtra DOUBLE PRECISION, "
        "RoundValue MONEY, IncSumm MONEY, NdsSumm MONEY, NpSumm MONEY)",
        "CREATE TABLE WaresInComings (Code INTEGER NOT NULL PRIMARY KEY, WareComingCode INTEGER NOT NULL, "
        "WareCode INTEGER NOT NULL, IncAmount DOUBLE PRECISION, IncPrice DOUBLE PRECISION, "
        "SelfPrice DOUBLE PRECISION, RetPrice DOUBLE PRECISION, NDS DOUBLE PRECISION, OldRetPrice DOUBLE PRECISION)",
        "CREATE TABLE WareMovings (Code INTEGER NOT NULL PRIMARY KEY, DocNo VARCHAR(32), DateTime TIMESTAMP, "
        "DocID VARCHAR(16), SourceDocID VARCHAR(16), DestCode INTEGER, Flags INTEGER, DocSumm MONEY, "
        "SelfSumm MONEY, fMainStore T_BOOLEAN, isComplete T_BOOLEAN, SourceDocDT TIMESTAMP)",
        "CREATE TABLE WaresInMovings (Code INTEGER NOT NULL PRIMARY KEY, WareMovingCode INTEGER NOT NULL, "
        "WareCode INTEGER NOT NULL, IncAmount DOUBLE PRECISION, IncPrice DOUBLE PRECISION, "
        "RetPrice DOUBLE PRECISION)",
        "CREATE TABLE WareOps (Code INTEGER NOT NULL PRIMARY KEY, OpType INTEGER, DocNo VARCHAR(32), "
        "DateTime TIMESTAMP, DocID VARCHAR(16), DocSumm MONEY, fMainStore T_BOOLEAN, isComplete T_BOOLEAN, "
        "SelfSumm MONEY, sourceDocID VARCHAR(16))",
        "CREATE TABLE WaresInOps (Code INTEGER NOT NULL PRIMARY KEY, WareOpCode INTEGER NOT NULL, "
        "WareCode INTEGER NOT NULL, OldAmount DOUBLE PRECISION, NewAmount DOUBLE PRECISION, OldPrice MONEY, "
        "NewPrice MONEY, IncSelfPrice DOUBLE PRECISION)",

        // Shop sales and shifts.
        "CREATE TABLE WareChecks (CheckID INTEGER NOT NULL PRIMARY KEY, WsID INTEGER, CheckTime TIMESTAMP, "
        "IsReturn T_BOOLEAN, CheckTotal MONEY, PaidSum MONEY, SumDiscount MONEY, PaymentID INTEGER)",
        "CREATE TABLE CardPayedWareChecks (CheckID INTEGER NOT NULL, TermID INTEGER, TransID INTEGER)",
        "CREATE TABLE WareSell (WsID INTEGER, CheckID INTEGER, \"TIMESTAMP\" TIMESTAMP, IsReturn T_BOOLEAN, "
        "WareCode INTEGER, Amount DOUBLE PRECISION, MeasuringUnits INTEGER, OrigPrice MONEY, "
        "Price DOUBLE PRECISION, DiscountedPrice DOUBLE PRECISION, Cost DOUBLE PRECISION, "
        "SelfPrice DOUBLE PRECISION, EcrSection INTEGER, ReturnedAmount DOUBLE PRECISION)",
        // A closed shift as the shift close writes it (Relay_ID, Start_DT,
        // End_DT, Relay_Order) and the stock room reads it.
        "CREATE TABLE relays (Code INTEGER NOT NULL PRIMARY KEY, StartTime TIMESTAMP, EndTime TIMESTAMP, "
        "IsClosed T_BOOLEAN, Relay_ID INTEGER, Start_DT TIMESTAMP, End_DT TIMESTAMP, Relay_Order INTEGER)",
        "CREATE TABLE relay_sell_intervals (Code INTEGER NOT NULL PRIMARY KEY, Relay_Code INTEGER, "
        "Start_DT TIMESTAMP, End_DT TIMESTAMP)",
        "CREATE TABLE relay_sell_details (Interval_Code INTEGER NOT NULL, WS_ID INTEGER, Ware_Code INTEGER, "
        "Payment_ID INTEGER, Amount DOUBLE PRECISION, Cost DOUBLE PRECISION, Orig_Cost DOUBLE PRECISION, "
        "Nds_Sum DOUBLE PRECISION, Self_Sum DOUBLE PRECISION)",
        // One row per ware and payment id: a ware paid in cash and by card
        // has two, so the ware code alone is no key.
        "CREATE TABLE WareStat (WareCode INTEGER NOT NULL, Amount DOUBLE PRECISION, Summ DOUBLE PRECISION, "
        "Cost DOUBLE PRECISION, GroupCode INTEGER, SelfCost DOUBLE PRECISION, PaymentID INTEGER, "
        "OrigCost DOUBLE PRECISION)",
        "CREATE TABLE WareStatByRelay (RelayID INTEGER NOT NULL, WareCode INTEGER NOT NULL, "
        "PaymentID INTEGER NOT NULL, Amount DOUBLE PRECISION, Summ DOUBLE PRECISION)",
        "CREATE TABLE ShopPTypes (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64))",
        "CREATE TABLE ShopBills (Code INTEGER NOT NULL PRIMARY KEY, CreatedAt TIMESTAMP, WsID INTEGER, "
        "Status INTEGER)",
        "CREATE TABLE ShopBillPositions (Code INTEGER NOT NULL PRIMARY KEY, Bill_Code INTEGER, "
        "Ware_Code INTEGER, Amount DOUBLE PRECISION, Price DOUBLE PRECISION)",

        // Users and rights of the warehouse program.
        "CREATE TABLE access_objects (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(128) NOT NULL, "
        "guid VARCHAR(128) NOT NULL)",
        "CREATE TABLE access_subjects (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(128) NOT NULL, "
        "pwd_hash VARCHAR(128) NOT NULL, is_active SMALLINT, description VARCHAR(128))",
        "CREATE TABLE access_subject_groups (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(128) NOT NULL)",
        "CREATE TABLE access_subjects_in_groups (subject_id INTEGER NOT NULL, group_id INTEGER NOT NULL, "
        "PRIMARY KEY (subject_id, group_id))",
        "CREATE TABLE access_rights (object_id INTEGER NOT NULL, group_id INTEGER NOT NULL, can_view SMALLINT, "
        "can_create SMALLINT, can_edit SMALLINT, can_delete SMALLINT, can_execute SMALLINT, "
        "PRIMARY KEY (object_id, group_id))",

        // Header codes.
        "CREATE GENERATOR GEN_WARECHECKS_CHECKID",
        "CREATE GENERATOR GEN_RELAYS_ID",
        "CREATE GENERATOR GEN_RELAY_SELL_INTERVALS_ID",
        "CREATE GENERATOR GEN_UNITDICT_ID",
    };
    // The list is built on the first call and lives until the program ends, so callers may keep
    // the reference. The generators it creates start at 0, and a first step of 1 yields 1. Rows
    // inserted with codes of their own don't move a generator forward.
    return statements;
}

// Opens and commits no transaction of its own: how the statements are grouped is up to the caller
// and the implementation behind db. An exception from one statement ends the loop, and the later
// ones don't run.
void CreateBaseTradeSchema(ITradeStatements& db)
{
    for (const std::string& sql : BaseTradeSchema())
        db.ExecSQL(sql);
}

// Gives each statement a transaction of its own. Firebird completes DDL at commit, so T_BOOLEAN is
// fully in place before tradeConfig uses it. The price is that the whole is not atomic: if the
// tenth statement raises, the first nine stay committed, and a new attempt needs an empty database
// again.
void CreateBaseTradeSchema(TibcDatabase& db)
{
    for (const std::string& sql : BaseTradeSchema()) {
        // A fresh transaction object for each turn of the loop, so no state carries over from the
        // statement before.
        TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.Start();
        tr.ExecuteImmediate(sql);
        // Reached only when the statement succeeded, since an exception leaves the loop before it.
        tr.Commit();
    }
}

// The caller owns the storage but not the database behind it, so db has to stay alive and
// connected while the storage is in use. Returning the base type keeps the choice of the
// warehouse's class in this one place.
std::unique_ptr<TShopStorage> TradeShopStorage(TibcDatabase& db)
{
    return std::make_unique<TWarehouseShopStorage>(db);
}

// Expects a connected database without these tables. Nothing is caught here, so a failing upgrade
// step reaches the caller with the base schema already committed.
void CreateCurrentTradeSchema(TibcDatabase& db)
{
    CreateBaseTradeSchema(db);
    // Declared before the wrapper that works on it, and so destroyed after it.
    auto storage = TradeShopStorage(db);
    // The callback gives the wrapper a way to drop what the connection remembers about table
    // structure, which goes stale once a step adds or changes columns. It captures db by
    // reference, which is valid because db outlives this call.
    TShopStorageStatements statements(*storage, [&db] { db.DiscardMetadataCache(); });
    // Left at its defaults: a new database brings no settings of its own to the upgrade.
    TTradeUpgradeSettings settings;
    TFbDBUpgrader::Upgrade(statements, settings);
}

}  // namespace data::tradedb
