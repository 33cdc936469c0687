// The trade database upgrade steps, one function per step number. Every
// statement runs through the upgrader's SafeExecSQL (an object that is
// there already is logged and skipped, any other failure stops the run);
// the reads of the data steps raise straight to the run.
#include "data/tradedb/fb_db_upgrader.h"

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "data/tradedb/trade_statements.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data::tradedb::detail {

namespace {

using U = TFbDBUpgrader;

// Adds one column to a table. The column argument is the full definition, name, type, default and
// collation, and goes into the statement as it stands. On a repeated step the column is there
// already, which SafeExecSQL logs and skips, so the rest of the step still runs.
void Add(U& u, const std::string& table, const std::string& column)
{
    u.SafeExecSQL("ALTER TABLE " + table + " ADD " + column);
}

// A new generator stands at 0, so the first GEN_ID(name, 1) returns 1 unless a step sets it
// otherwise. Create it before the trigger that names it.
void Gen(U& u, const std::string& name) { u.SafeExecSQL("CREATE GENERATOR " + name); }

// A trigger that gives a new row without a key the generator's next value.
void CodeTrigger(U& u, const std::string& trigger, const std::string& table, const std::string& column,
                 const std::string& generator)
{
    // A key passed by the inserter is kept and does not advance the generator, so code that
    // supplies its own keys should draw them from the same generator. The trigger runs before the
    // row is checked, which is why the key column can be NOT NULL and still be left out of an
    // INSERT.
    u.SafeExecSQL({"CREATE TRIGGER " + trigger + " FOR " + table, "ACTIVE BEFORE INSERT POSITION 0", "AS",
                   "BEGIN", "  IF (NEW." + column + " IS NULL) THEN NEW." + column + " = GEN_ID(" + generator + ", 1);",
                   "END"});
}

// Asks the server's catalogue for a procedure. Firebird stores unquoted names in upper case, so
// the name has to be passed in upper case even if the CREATE statement spells it otherwise. It
// lands inside a quoted literal and must not contain an apostrophe.
bool ProcedureExists(U& u, const std::string& name)
{
    return u.Db().Exists("RDB$PROCEDURES", "RDB$PROCEDURE_NAME = '" + name + "'");
}

// An index that serves one data move only (none of the structure keeps
// it); one left by a move that stopped is used again. One the server cannot
// make (a key too long for the page of an old database) only makes the move
// slower: it is logged and the move goes on without it.
void TemporaryIndex(U& u, const std::string& name, const std::string& on)
{
    try {
        u.SafeExecSQL("CREATE INDEX " + name + " ON " + on);
    } catch (const std::exception& e) {
        U::LogError("CREATE INDEX " + name, e.what());
    }
}

// After the move; after a move that failed, a failed drop is only logged
// (the move's own failure is what reaches the run).
void DropTemporaryIndices(U& u, std::initializer_list<const char*> names, bool afterFailure)
{
    // After a successful move the first failed drop leaves the loop at once. After a failed move
    // the loop goes through the remaining names as well, so one bad drop does not keep the next
    // index alive.
    for (const char* name : names) {
        try {
            u.SafeExecSQL(std::string("DROP INDEX ") + name);
        } catch (const std::exception& e) {
            // Rethrowing here while the caller is handling the move's own error would replace that
            // error with a less useful one.
            if (!afterFailure) throw;
            U::LogError(std::string("DROP INDEX ") + name, e.what());
        }
    }
}

// PXW_CYRL is a collation of WIN1251, so the character set has to be named with it whatever the
// default of the database is.
void S1(U& u) { Add(u, "wareOps", "reason VARCHAR(250) CHARACTER SET WIN1251 COLLATE PXW_CYRL"); }

// Creates the slice tables: a header, its wares with quantity and self price, and their retail
// prices. The composite keys of the last two allow one row per ware in a slice. There are no
// foreign keys between them, so deleting a header leaves its rows behind unless the caller deletes
// them too, as S13 does.
void S2(U& u)
{
    Gen(u, "GEN_WSLICES_ID");
    // T_BOOLEAN is a domain that the database has to define already. The statements of later steps
    // compare such columns with 0 and 1.
    u.SafeExecSQL("CREATE TABLE wslices (code INTEGER NOT NULL, created_at TIMESTAMP NOT NULL, "
                  "name VARCHAR(128) CHARACTER SET WIN1251 NOT NULL COLLATE PXW_CYRL, is_active T_BOOLEAN NOT NULL)");
    u.SafeExecSQL("ALTER TABLE wslices ADD CONSTRAINT PK_WSLICES PRIMARY KEY (code)");
    // Comes after the generator and the table, since CREATE TRIGGER refers to both.
    CodeTrigger(u, "WSLICES_BI", "wslices", "code", "GEN_WSLICES_ID");
    u.SafeExecSQL("CREATE TABLE wslice_items (slice_code INTEGER NOT NULL, ware_code INTEGER NOT NULL, "
                  "quantity DOUBLE PRECISION NOT NULL, self_price DOUBLE PRECISION NOT NULL, is_valid T_BOOLEAN, "
                  "invalid_at TIMESTAMP)");
    u.SafeExecSQL("ALTER TABLE wslice_items ADD CONSTRAINT PK_WSLICE_ITEMS PRIMARY KEY (slice_code, ware_code)");
    u.SafeExecSQL("CREATE TABLE wslice_prices (slice_code INTEGER NOT NULL, ware_code INTEGER NOT NULL, "
                  "retail_price DOUBLE PRECISION)");
    u.SafeExecSQL("ALTER TABLE wslice_prices ADD CONSTRAINT PK_WSLICE_PRICES PRIMARY KEY (slice_code, ware_code)");
}

// The column has no default, so existing rows hold NULL until something writes them. Steps that
// need a starting value follow the ALTER with an UPDATE.
void S3(U& u) { Add(u, "tradeConfig", "splitted_sells_after TIMESTAMP"); }
void S4(U& u) { Add(u, "wares", "is_disabled T_BOOLEAN"); }
// This flag is set by S13 once it has thrown away the slices, so the column has to exist before
// that step.
void S5(U& u) { Add(u, "tradeConfig", "is_data_invalid T_BOOLEAN"); }
void S6(U& u) { Add(u, "tradeConfig", "last_backup_time TIMESTAMP"); }
void S7(U& u) { u.SafeExecSQL("CREATE TABLE draft_paths (path VARCHAR(400))"); }

// Gives warehouse operations their dates and lets the server stamp the moment of completion. The
// columns come first, because the trigger and the first index name them.
void S8(U& u)
{
    Add(u, "wareOps", "date_of_commencement TIMESTAMP");
    Add(u, "wareOps", "expiry_date TIMESTAMP");
    Add(u, "wareOps", "ACTIVATED_AT TIMESTAMP");
    // An insert that is already complete is stamped when it brings no time of its own. An update
    // is stamped when IsComplete goes from NULL or 0 to 1, replacing an earlier time. So a row
    // inserted with 0 and later set to 1 gets the time of that update, further edits at 1 keep it,
    // and going back to 0 and again to 1 gives a new one.
    u.SafeExecSQL({"CREATE TRIGGER TR_WAREOPS_BIU FOR WAREOPS", "ACTIVE BEFORE INSERT OR UPDATE POSITION 0", "AS",
                   "BEGIN", "  IF (INSERTING) THEN", "  BEGIN",
                   "    IF (NEW.IsComplete = 1 AND NEW.ACTIVATED_AT IS NULL) THEN NEW.ACTIVATED_AT = CURRENT_TIMESTAMP;",
                   "  END", "  ELSE IF (NEW.IsComplete = 1 AND (OLD.IsComplete IS NULL OR OLD.IsComplete = 0)) THEN",
                   "    NEW.ACTIVATED_AT = CURRENT_TIMESTAMP;", "END"});
    u.SafeExecSQL("CREATE INDEX IxWareopsByDateOfCommencement ON WareOps (date_of_commencement)");
    // The leading columns decide what the index can serve: lookups by relay, or by relay and ware,
    // can use it, while those by ware alone cannot.
    u.SafeExecSQL("CREATE INDEX IxWareStatByRelay ON WareStatByRelay (relayid, warecode, paymentid)");
}

// Introduces bundles: a row of wares_bundling ties a ware and an amount to a service. The table
// starts without a primary key; S25 adds one on service and ware.
void S9(U& u)
{
    Add(u, "wareOps", "FLAGS INTEGER");
    Add(u, "Wares", "Sale_Only_In_Bundling T_BOOLEAN");
    Add(u, "WareSell", "BundlingCode INTEGER");
    u.SafeExecSQL("CREATE TABLE wares_bundling (bundling_code INTEGER NOT NULL, service_code INTEGER NOT NULL, "
                  "ware_code INTEGER NOT NULL, amount DOUBLE PRECISION, FLAGS INTEGER)");
    Gen(u, "GEN_WARES_BUNDLING_CODE");
    // The trigger fills bundling_code, which is not the key S25 later declares; that key is the
    // pair of service and ware.
    CodeTrigger(u, "WARES_BUNDLING_BI", "wares_bundling", "BUNDLING_CODE", "GEN_WARES_BUNDLING_CODE");
}

void S10(U& u) { u.SafeExecSQL("CREATE INDEX IxWareOpsByDOCID ON WareOps (DOCID)"); }

void S11(U& u)
{
    // DCTACTIVE defaults to 1, so a row inserted without it is active. DCTID has no generator here
    // and must come from the inserter.
    u.SafeExecSQL("CREATE TABLE DCTTERMS (DCTID INTEGER NOT NULL, DCTDLL VARCHAR(100) NOT NULL, "
                  "DCTNAME VARCHAR(100) NOT NULL, DCTACTIVE T_BOOLEAN DEFAULT 1 NOT NULL, "
                  "DCTDESCRIPTION VARCHAR(1000), WSID INTEGER NOT NULL)");
    u.SafeExecSQL("ALTER TABLE DCTTERMS ADD CONSTRAINT PK_DCTTERMS PRIMARY KEY (DctID)");
}

// The key starts with the check time, so its index also serves searches over a time range; REC_ID
// after it keeps apart rows with the same time. REC_ID is filled by the trigger below when left
// out.
void S12(U& u)
{
    Gen(u, "GEN_DSC_WARE_SELL_ID");
    u.SafeExecSQL("CREATE TABLE DSC_WARE_SELL (REC_ID INTEGER NOT NULL, CHECK_TIME TIMESTAMP NOT NULL, "
                  "DSC_CARDNUM VARCHAR(48) NOT NULL, SUM_DISCOUNT DOUBLE PRECISION NOT NULL, "
                  "CONSTRAINT PK_DSC_WARE_SELL PRIMARY KEY (Check_time, rec_id))");
    CodeTrigger(u, "DSC_WARE_SELL_BI", "DSC_WARE_SELL", "REC_ID", "GEN_DSC_WARE_SELL_ID");
}

void S13(U& u)
{
    Add(u, "RELAY_SELL_DETAILS", "ORIG_COST_BY_DOCUMENT DOUBLE PRECISION");
    // Sales recorded before this version priced the slices wrongly: the
    // slices go and are rebuilt later.
    if (u.Db().Exists("RELAY_SELL_DETAILS") || u.Db().Exists("WareSell")) {
        // Items and prices go before their headers, so an interruption between the statements does
        // not leave rows pointing at a slice that is gone.
        u.SafeExecSQL("DELETE FROM wslice_items");
        u.SafeExecSQL("DELETE FROM wslice_prices");
        u.SafeExecSQL("DELETE FROM wslices");
        // Set last, after the slices are removed. It is the mark that the stored data needs
        // rebuilding, and it relies on the column from S5.
        u.SafeExecSQL("UPDATE TradeConfig SET IS_DATA_INVALID = 1");
    }
}

// Puts a generator behind a table whose codes were assigned before there was one, then clears
// rounding residue from the stock figures.
void S14(U& u)
{
    const rtl::Variant max = u.Db().SelectValue("SELECT MAX(CODE) FROM PROPSFORWARES");
    // MAX over an empty table is NULL, which becomes 0 here, so the first code in an empty table
    // is 1.
    const std::int32_t top = max.IsNull() || max.IsEmpty() ? 0 : rtl::VarToInt(max);
    Gen(u, "GEN_PROPSFORWARES_CODE");
    // The generator has to stand at the highest code in use before the trigger hands out the next:
    // with 41 as the maximum, the next insert gets 42. Left at 0, it would repeat codes that
    // exist.
    u.SafeExecSQL("SET GENERATOR GEN_PROPSFORWARES_CODE TO " + std::to_string(top));
    CodeTrigger(u, "PROPSFORWARES_BI", "PROPSFORWARES", "CODE", "GEN_PROPSFORWARES_CODE");
    Add(u, "WAREGROUPS", "CashLessEcrSection Integer");
    // Strictly between -0.001 and 0.001 counts as zero: 0.0004 is cleared, while 0.001 itself is
    // left alone. Rows with NULL match neither comparison and stay NULL.
    u.SafeExecSQL("UPDATE Wares SET amount = 0 WHERE amount > -0.001 AND amount < 0.001");
    u.SafeExecSQL("UPDATE Wares SET MAINQTY = 0 WHERE MAINQTY > -0.001 AND MAINQTY < 0.001");
}

void S15(U& u) { Add(u, "TRADECONFIG", "CLOSE_PERIOD_SLICE_CODE INTEGER"); }

// The UPDATE gives existing rows a working value, since the new column has no default. It has to
// follow the ALTER that creates the column it names.
void S16(U& u)
{
    Add(u, "TRADECONFIG", "AUTOSAVE_TIME INTEGER");
    u.SafeExecSQL("UPDATE TRADECONFIG SET AUTOSAVE_TIME = 5");
}

// Gives two document kinds counters of their own. Both start from LASTMOVINGCODE, so numbering
// goes on from the last number issued instead of starting over.
void S17(U& u)
{
    Add(u, "TRADECONFIG", "LASTPROVIDERRETDOCCODE INTEGER");
    u.SafeExecSQL("UPDATE TRADECONFIG SET LASTPROVIDERRETDOCCODE = LASTMOVINGCODE");
    Add(u, "TRADECONFIG", "LASTMOVINGDOCCODE INTEGER");
    u.SafeExecSQL("UPDATE TRADECONFIG SET LASTMOVINGDOCCODE = LASTMOVINGCODE");
}

// S102 calls the same two builders again with true; a change to either builder has to suit both
// arguments.
void S18(U& u)
{
    u.SafeExecSQL(GetWaresSubgroupProc(false));
    u.SafeExecSQL(GetWaresBranchProc(false));
}

void S19(U& u) { Add(u, "WARECHECKS", "WaybillNumber VARCHAR(25)"); }

// Moves the property texts out of WAREPROPS into a table of distinct values and leaves a code in
// their place. The old text column is dropped at the very end, and whether it is still there is
// how a repeated run knows if the move was done.
void S20(U& u)
{
    Gen(u, "GEN_PROPERTIES_ID");
    u.SafeExecSQL("CREATE TABLE WARE_PROP_VALUES (CODE INTEGER NOT NULL, PROP_VALUE VARCHAR(250) NOT NULL)");
    u.SafeExecSQL("ALTER TABLE WARE_PROP_VALUES ADD CONSTRAINT PK_WARE_PROP_VALUE PRIMARY KEY (CODE)");
    // Covers rows inserted later without a code. The move below draws its codes from the same
    // generator itself, so both stay in one sequence.
    u.SafeExecSQL({"CREATE TRIGGER WPROPVAL_BI FOR WARE_PROP_VALUES", "ACTIVE BEFORE INSERT POSITION 0", "AS",
                   "BEGIN", "  IF (NEW.CODE IS NULL) THEN", "    NEW.CODE = GEN_ID(GEN_PROPERTIES_ID, 1);", "END"});
    // Only a table that still has its text column has values to move (a
    // step run again finds them moved).
    const bool hasText = rtl::VarToInt(u.Db().SelectValue(
                             "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'WAREPROPS' AND "
                             "RDB$FIELD_NAME = 'PROPVALUE'")) != 0;
    // Added before the early return, so the column is there whether or not texts remain to be
    // moved. The block below writes to it.
    Add(u, "wareprops", "prop_value_code integer");
    // The block names PROPVALUE, so it could not even be prepared once the column is gone.
    if (!hasText) return;
    // The move runs in the server, row by row in the table's own order as
    // it always did (the first row of a text gives it the generator's next
    // code; a row without text keeps no code), so the codes come out the
    // same. Neither table has an index the two lookups of a row could use,
    // which made the move quadratic in the rows (hours at two hundred
    // thousand): two indices serve the move and go with it.
    TemporaryIndex(u, "TMP_UPG_WAREPROPS_KEY", "WareProps (WareCode, PropCode)");
    TemporaryIndex(u, "TMP_UPG_WARE_PROP_VALUES_TEXT", "WARE_PROP_VALUES (PROP_VALUE)");
    // With texts red, blue, red and the generator at 0, the rows get codes 1, 2 and 1, and the
    // value table ends up with two rows. C is reset for each row because a SELECT INTO that finds
    // nothing leaves the variable as it was; without that, blue would inherit the code of red. The
    // block is one statement, so an error undoes its row changes, though not the numbers drawn
    // from the generator.
    try {
        // Not SafeExecSQL: a key violation here is no value moved before, and
        // the text column must not go after a move that stopped.
        u.Db().ExecSQL(U::BuildSqlText({
            "EXECUTE BLOCK AS",
            "  DECLARE W TYPE OF COLUMN WAREPROPS.WARECODE;",
            "  DECLARE P TYPE OF COLUMN WAREPROPS.PROPCODE;",
            "  DECLARE V TYPE OF COLUMN WAREPROPS.PROPVALUE;",
            "  DECLARE C INTEGER;",
            "BEGIN",
            "  FOR SELECT WareCode, PropCode, PropValue FROM WareProps INTO :W, :P, :V DO",
            "  BEGIN",
            "    IF (V IS NOT NULL) THEN",
            "    BEGIN",
            "      C = NULL;",
            "      SELECT FIRST 1 CODE FROM WARE_PROP_VALUES WHERE PROP_VALUE = :V INTO :C;",
            "      IF (C IS NULL) THEN",
            "      BEGIN",
            "        C = GEN_ID(GEN_PROPERTIES_ID, 1);",
            "        INSERT INTO WARE_PROP_VALUES (CODE, PROP_VALUE) VALUES (:C, :V);",
            "      END",
            "      UPDATE WareProps SET prop_value_code = :C WHERE WareCode = :W AND PropCode = :P;",
            "    END",
            "  END",
            "END",
        }));
    } catch (...) {
        // The indices are removed on this path as well, and the rethrow keeps the DROP of the text
        // column from being reached, so the texts remain for the next run.
        DropTemporaryIndices(u, {"TMP_UPG_WAREPROPS_KEY", "TMP_UPG_WARE_PROP_VALUES_TEXT"}, true);
        throw;
    }
    // Passing false lets a failed drop stop the step here, with the text column still in place.
    DropTemporaryIndices(u, {"TMP_UPG_WAREPROPS_KEY", "TMP_UPG_WARE_PROP_VALUES_TEXT"}, false);
    // Has to stay the last statement: from here on the codes are the sole link from a property to
    // its text.
    u.SafeExecSQL("ALTER TABLE WAREPROPS DROP PropValue");
}

void S21(U& u)
{
    Add(u, "WARECOMINGS", "PrimaryInvoiceDocNo VARCHAR(32)");
    Add(u, "WARECOMINGS", "PrimaryInvoiceDocDT TIMESTAMP");
}

// Here the key is the interval code alone, which permits one row per interval. S23 widens it, so
// both steps are needed to arrive at the final key.
void S22(U& u)
{
    Gen(u, "GEN_WARECHECKSTAT_CODE");
    u.SafeExecSQL("CREATE TABLE WARECHECK_STAT (CODE INTEGER NOT NULL, RELAY_INTERVAL_CODE INTEGER NOT NULL, "
                  "WSID SMALLINT NOT NULL, PAYMENTID INTEGER NOT NULL, ISRETURN T_BOOLEAN, CHECKAMOUNT INTEGER NOT NULL, "
                  "CHECKSUM DOUBLE PRECISION NOT NULL, CHECKDISCOUNTSUM DOUBLE PRECISION NOT NULL)");
    u.SafeExecSQL("ALTER TABLE WARECHECK_STAT ADD CONSTRAINT PK_WARECHECK_STAT PRIMARY KEY (RELAY_INTERVAL_CODE)");
    CodeTrigger(u, "WRCHECKSTAT_BI", "WARECHECK_STAT", "CODE", "GEN_WARECHECKSTAT_CODE");
}

// A table can have one primary key, so the old constraint has to go before the new one is added
// under the same name.
void S23(U& u)
{
    u.SafeExecSQL("ALTER TABLE WARECHECK_STAT DROP CONSTRAINT PK_WARECHECK_STAT");
    // With CODE in the key, an interval can hold several rows, for instance one per payment kind.
    // Both columns were created NOT NULL, which a primary key requires.
    u.SafeExecSQL("ALTER TABLE WARECHECK_STAT ADD CONSTRAINT PK_WARECHECK_STAT PRIMARY KEY (RELAY_INTERVAL_CODE, CODE)");
}

void S24(U& u) { Add(u, "TradeConfig", "RELAY_ID Integer"); }

// From here on a ware can appear once in a service. Existing duplicates of that pair would make
// the constraint fail, and that failure stops the run.
void S25(U& u)
{
    u.SafeExecSQL("ALTER TABLE WARES_BUNDLING ADD CONSTRAINT PK_WARES_BUNDLING PRIMARY KEY (SERVICE_CODE, WARE_CODE)");
}

void S26(U& u) { u.SafeExecSQL(GetWaresBranchRemsProc(false)); }

// Sets up the slice schedule in the configuration and a procedure for sending events.
void S27(U& u)
{
    // Eight columns in one ALTER are added together or not at all, so there is no state with half
    // of the settings.
    u.SafeExecSQL("ALTER TABLE TradeConfig ADD SMCreateSliceWhenRelayClose T_BOOLEAN, ADD SMTimeBased T_BOOLEAN, "
                  "ADD SMStartTime TIME, ADD SMEndTime TIME, ADD SMShowWarning T_BOOLEAN, ADD SMAutoCreateSlice "
                  "T_BOOLEAN, ADD SMPeriod INTEGER, ADD SMLatestActionTime TIMESTAMP");
    // Both triggers of slice creation start switched off, with the warning on. SMLatestActionTime
    // is the one new column left NULL, which tells that no action has taken place yet.
    u.SafeExecSQL("UPDATE TradeConfig SET SMCreateSliceWhenRelayClose = 0, SMTimeBased = 0, SMStartTime = '21:01:01', "
                  "SMEndTime = '22:01:01', SMShowWarning = 1, SMAutoCreateSlice = 0, SMPeriod = 7");
    // POST_EVENT exists just inside procedural code, so a client needs this wrapper to raise an
    // event from plain SQL. Listeners are told when the transaction commits, not at the call.
    u.SafeExecSQL({"CREATE PROCEDURE POSTEVENT (EVENT_NAME VARCHAR(64))", "AS", "BEGIN", "  POST_EVENT :EVENT_NAME;",
                   "END"});
}

// Changes nothing, but its number is in the step table like the rest, so a run can pass through
// 28.
void S28(U&) {}
void S29(U& u) { Add(u, "ShopConfig", "ServiceCards varchar(8192)"); }

void S30(U& u)
{
    Add(u, "WSLICE_ITEMS", "CORRECT_IN_TIME T_BOOLEAN");
    Add(u, "WSLICE_ITEMS", "INCORRECT_AT TIMESTAMP");
    Add(u, "TRADECONFIG", "Report_Period_By_Relays T_BOOLEAN");
    u.SafeExecSQL("UPDATE TRADECONFIG SET Report_Period_By_Relays = 1");
    // Checked first because dropping a procedure that is not there is a failure SafeExecSQL does
    // not skip, and it would stop the run.
    if (ProcedureExists(u, "GET_BALANCE_SHEET")) u.SafeExecSQL("DROP PROCEDURE GET_BALANCE_SHEET");
}

// Just the group with code 0 gets the value 1; the other groups keep NULL, which code reading the
// column has to tell from a stored 0.
void S31(U& u)
{
    Add(u, "WAREGROUPS", "AllowSmartCardPayment INTEGER");
    u.SafeExecSQL("UPDATE WAREGROUPS SET AllowSmartCardPayment = 1 WHERE GroupCode = 0");
}

void S32(U& u) { u.SafeExecSQL("CREATE INDEX IX_WAREOPS_EXPIRE_DATE ON WAREOPS (EXPIRY_DATE)"); }

}  // namespace

// Replaces the procedure by dropping and creating it, so the step works whether or not an earlier
// one exists. It stands outside the unnamed namespace, which makes it callable from other units;
// S33 is its use among the steps.
void UpgradeProc_GetBalanceSheetForWare(U& u)
{
    if (ProcedureExists(u, "GET_BALANCE_SHEET_FOR_WARE")) u.SafeExecSQL("DROP PROCEDURE GET_BALANCE_SHEET_FOR_WARE");
    u.SafeExecSQL(GetBalanceSheetForWareProc(false, false));
}

namespace {

void S33(U& u) { UpgradeProc_GetBalanceSheetForWare(u); }

// The four columns together describe an optional document number: whether it is allowed, its name,
// whether it acts as a prefix, and the text.
void S34(U& u)
{
    Add(u, "TRADECONFIG", "AllowComplimentDocNo T_BOOLEAN");
    Add(u, "TRADECONFIG", "ComplimentDocNoName VARCHAR(64)");
    Add(u, "TRADECONFIG", "ComplimentDocNoPrefix T_BOOLEAN");
    Add(u, "TRADECONFIG", "ComplimentDocNoStr VARCHAR(32)");
}

// The UPDATE turns the NULL of existing units into an explicit 0, so a comparison with 0 finds
// them.
void S35(U& u)
{
    Add(u, "UNITDICT", "IsPiece T_BOOLEAN");
    u.SafeExecSQL("UPDATE UNITDICT SET IsPiece = 0");
}

// The limit of 25 characters applies to the stored text, so a longer number makes the write fail
// instead of being shortened.
void S36(U& u) { Add(u, "WARECHECKS", "CardNumber VARCHAR(25)"); }

void S37(U& u)
{
    Add(u, "WareComings", "SupplierCode integer");
    Add(u, "WareComings", "Notes varchar(250)");
}

void S39(U& u) { Add(u, "WARESELL", "Flags INTEGER"); }

// Creates two document kinds, reservations and cashless expenditure, each with a header and a
// detail table. Each header comes before its details because the foreign key needs an existing
// table to refer to.
void S40(U& u)
{
    u.SafeExecSQL("CREATE TABLE ReservingWares (Code INTEGER NOT NULL PRIMARY KEY, DocNo VARCHAR(32), "
                  "DocId VARCHAR(32), CreatedAt TIMESTAMP, ClientCode INTEGER, isComplete T_BOOLEAN)");
    // The cascade removes the details with their reservation, so deleting the header is enough.
    // The code of a detail has no trigger; S48 creates the generator that callers can draw it
    // from.
    u.SafeExecSQL("CREATE TABLE ReservingWaresDetails (Code INTEGER NOT NULL PRIMARY KEY, "
                  "ReservingWaresCode INTEGER NOT NULL, WareCode INTEGER, WareQuantity DOUBLE PRECISION, "
                  "CONSTRAINT FK_RWCode FOREIGN KEY (ReservingWaresCode) REFERENCES ReservingWares (Code) "
                  "ON DELETE CASCADE)");
    // SupplierCode is the one descriptive column that is NOT NULL, so a header cannot be saved
    // before its supplier is known.
    u.SafeExecSQL("CREATE TABLE WareCashlessExpenditure (Code INTEGER NOT NULL PRIMARY KEY, dateTime TIMESTAMP, "
                  "DocNo VARCHAR(32), DocNDS FLOAT, DocNP FLOAT, ConsDocDT TIMESTAMP, ConsDocNo VARCHAR(32), "
                  "InvoiceDocDT TIMESTAMP, InvoiceDocNo VARCHAR(32), IncludeNDS T_BOOLEAN, IncludeNP T_BOOLEAN, "
                  "NDSSum DOUBLE PRECISION, SelfSum DOUBLE PRECISION, RetSum DOUBLE PRECISION, DocID VARCHAR(16), "
                  "FMainStore T_BOOLEAN, ClientCode INTEGER, SupplierCode INTEGER NOT NULL, isComplete T_BOOLEAN, "
                  "Notes VARCHAR(250))");
    u.SafeExecSQL("CREATE TABLE WareCashlessExpenditureDetails (Code INTEGER NOT NULL PRIMARY KEY, "
                  "WareCashlessExpenditureCode INTEGER NOT NULL, WareCode INTEGER NOT NULL, "
                  "WareQuantity DOUBLE PRECISION, WareSelfPrice DOUBLE PRECISION, WareRetailPrice DOUBLE PRECISION, "
                  "CONSTRAINT FK_CASHLESSEXPCODE FOREIGN KEY (WareCashlessExpenditureCode) REFERENCES "
                  "WareCashlessExpenditure (Code) ON DELETE CASCADE)");
    Add(u, "tradeConfig", "lastCashlessExpenditureCode INTEGER");
    Add(u, "tradeConfig", "lastReservingWaresCode INTEGER");
    // Comes last, after the tables and counters of this step exist. Unlike
    // UpgradeProc_GetBalanceSheetForWare, it passes true for both arguments and does not drop the
    // procedure first.
    u.SafeExecSQL(GetBalanceSheetForWareProc(true, true));
}

void S41(U& u) { u.SafeExecSQL(GetGroupPathProc()); }
void S42(U& u) { Add(u, "Wares", "EnableFreePrice T_BOOLEAN"); }

void S43(U& u)
{
    Add(u, "Wares", "EcrSection integer");
    Add(u, "Wares", "CashlessEcrSection integer");
}

// A Firebird FLOAT is single precision, about seven significant digits, while the older quantities
// and prices use DOUBLE PRECISION. Sums that mix the two can differ in the last digits.
void S44(U& u)
{
    Add(u, "Wares", "InternalIncome float");
    Add(u, "Wares", "InternalOutcome float");
    Add(u, "Wares", "Posting float");
}

void S45(U& u)
{
    Add(u, "relays", "FirstOperatorID integer");
    Add(u, "relays", "SecondOperatorID integer");
    Add(u, "relays", "ThirdOperatorID integer");
}

void S46(U& u)
{
    Add(u, "CardPayedWareChecks", "BonusCardTransID integer");
    Add(u, "CardPayedWareChecks", "BonusTransTermID integer");
}

// One character at most; a longer entry is rejected by the server.
void S47(U& u) { Add(u, "WareGroups", "HotKeyOnSale varchar(1)"); }

void S48(U& u)
{
    // One generator per detail table of the document storage, in its
    // order; the transfer and the supplier return share theirs, so its
    // second creation finds it made.
    for (const char* name : {"Gen_WaresInComings_Code", "Gen_WaresInMovings_Code", "Gen_WaresInOps_Code",
                             "Gen_WaresInMovings_Code", "Gen_WareCashlessExpDetails_Code",
                             "Gen_ReservingWaresDetails_Code"})
        Gen(u, name);
}

// The keys of both tables are supplied by the inserter, as there is neither generator nor trigger
// for them. Providers has to exist before S52, which adds columns to it.
void S49(U& u)
{
    u.SafeExecSQL("CREATE TABLE Operators (OperatorId integer NOT NULL PRIMARY KEY, OperatorName varchar(48), "
                  "JobId integer, BirthDate TIMESTAMP, TableNumber varchar(20), IButtonID varchar(20))");
    u.SafeExecSQL("CREATE TABLE Providers (ProviderCode integer NOT NULL PRIMARY KEY, ProviderName varchar(48), "
                  "isFuelProvider T_BOOLEAN, isWareProvider T_BOOLEAN)");
}

// Creates named tables of scale positions and their rows. Deleting a table removes its rows
// through the cascade.
void S50(U& u)
{
    u.SafeExecSQL("CREATE TABLE WaresScalesPos (Id integer NOT NULL PRIMARY KEY, tableName varchar(32))");
    Gen(u, "ScalesPosTableGen");
    // Setting the generator to 1 makes the first code it gives 2, which leaves 1 free for a row
    // inserted with an explicit code.
    u.SafeExecSQL("SET GENERATOR ScalesPosTableGen TO 1");
    CodeTrigger(u, "WSPTable_BI", "WaresScalesPos", "id", "ScalesPosTableGen");
    u.SafeExecSQL("CREATE TABLE WaresScalesPosDetails (id integer NOT NULL PRIMARY KEY, tableID integer, "
                  "warecode integer, wareScalesPos integer, tareWeight float, bestBefore TIMESTAMP, "
                  "CONSTRAINT FK_WSPTblID FOREIGN KEY (tableID) REFERENCES WaresScalesPos (ID) ON DELETE CASCADE)");
    Gen(u, "WaresScalesPosGen");
    // The details follow the same numbering: the first row without an id gets 2.
    u.SafeExecSQL("SET GENERATOR WaresScalesPosGen TO 1");
    CodeTrigger(u, "WSPDetail_BI", "WaresScalesPosDetails", "id", "WaresScalesPosGen");
}

void S51(U& u) { Add(u, "TradeConfig", "max_ware_code_length integer"); }

// The rows S52 inserts, kept as code and name. The codes are sparse and become the primary key, so
// a new row needs an unused code, and its name has to fit the 250 characters of the column. The
// list is built on the first call and returned by reference, so callers share one copy.
const std::vector<std::pair<int, const char*>>& AlcoWareTypes()
{
    static const std::vector<std::pair<int, const char*>> rows{
        {10, "Спирт-сырец этиловый из пищевого сырья"},
        {20, "Спирт этиловый ректификованный из пищевого сырья"},
        {25, "Спирт этиловый ректификованный из непищевого растительного сырья"},
        {30, "Спирт этиловый из ЭАФ"},
        {40, "Спирт этиловый синтетический"},
        {50, "Спирт этиловый абсолютированный"},
        {60, "Другие спирты за исключением денатурированных (гидролизный, технический и другие)"},
        {70, "Спирт этиловый денатурированный из пищевого сырья"},
        {80, "Спирт этиловый денатурированный из непищевого сырья"},
        {90, "Фракция головная этилового спирта"},
        {91, "Фракция головных и промежуточных примесей этилового спирта"},
        {92, "Промежуточная фракция этилового спирта из пищевого сырья"},
        {100, "Спирт этиловый по фармакопейным статьям"},
        {110, "Коньячный дистиллят"},
        {120, "Кальвадосный дистиллят"},
        {130, "Винный дистиллят"},
        {140, "Спирт этиловый питьевой"},
        {150, "Виноградный дистиллят"},
        {160, "Плодовый дистиллят"},
        {170, "Висковый дистиллят"},
        {200, "Водка"},
        {211, "Ликероводочные изделия с содержанием этилового спирта до 25% включительно"},
        {212, "Ликероводочные изделия с содержанием этилового спирта свыше 25%"},
        {229, "Коньяк и арманьяк, реализуемые в бутылках"},
        {230, "Коньяки, реализуемые в бутылках"},
        {231, "Коньяки обработанные, предназначенные для отгрузки с целью розлива на других предприятиях или "
              "промпереработки"},
        {232, "Бренди"},
        {238, "Напитки коньячные с содержанием этилового спирта до 25% включительно"},
        {239, "Напитки коньячные с содержанием этилового спирта свыше 25%"},
        {241, "Напитки коньячные, бренди с содержанием этилового спирта до 25% включительно"},
        {242, "Напитки коньячные, бренди с содержанием этилового спирта свыше 25%"},
        {250, "Напитки винные с содержанием этилового спирта до 25% включительно"},
        {251, "Напитки винные с содержанием этилового спирта свыше 25%"},
        {252, "Кальвадос"},
        {260, "Слабоалкогольная продукция"},
        {261, "сидр"},
        {262, "пуаре"},
        {263, "медовуха"},
        {270, "Другие спиртные напитки с содержанием этилового спирта до 25% включительно"},
        {280, "Другие спиртные напитки с содержанием этилового спирта свыше 25%"},
        {300, "Коньячные спирты"},
        {310, "Кальвадосные спирты"},
        {320, "Виноматериалы"},
        {321, "Виноматериалы виноградные"},
        {322, "Виноматериалы плодовые"},
        {330, "Соки спиртованные"},
        {331, "Соки сброженно-спиртованные"},
        {340, "Дистилляты"},
        {341, "Фруктовое сусло"},
        {342, "Медовое сусло"},
        {343, "Пивное сусло"},
        {344, "Виноградное сусло"},
        {350, "Другая спиртосодержащая пищевая продукция"},
        {400, "Вина натуральные"},
        {401, "Вино (виноградное)"},
        {402, "Вино с защищенным географическим указанием или с защищенным наименованием места происхождения"},
        {403, "Вино (виноградное столовое)"},
        {410, "Вина (за исключением натуральных, игристых и шампанских)"},
        {411, "Ликерное вино"},
        {420, "Вина плодовые"},
        {421, "Фруктовое (плодовое) вино"},
        {440, "Вина игристые"},
        {450, "Вина шампанские"},
        {460, "Другие вина"},
        {461, "Винный напиток с объемной долей этилового спирта от 1,5% до 22%, произведенный без добавления "
              "этилового спирта"},
        {462, "Винный напиток с объемной долей этилового спирта от 1,5% до 22%, произведенный с добавлением "
              "этилового спирта"},
        {481, "Парфюмерно-косметическая продукция"},
        {482, "Товары бытовой химии"},
        {483, "Спиртосодержащие растворы"},
        {484, "Другая спиртосодержащая непищевая продукция"},
        {485, "Денатурированная спиртосодержащая непищевая продукция"},
        {500, "Пиво с содержанием объемной доли этилового спирта свыше 0,5% и до 8,6% включительно"},
        {510, "Пиво с содержанием объемной доли этилового спирта свыше 8,6%"},
        {520, "Напитки, изготавливаемые на основе пива"},
    };
    return rows;
}

// Turns text into an SQL string literal. An apostrophe is doubled, so O'K becomes 'O''K' and does
// not end the literal early; empty text gives two apostrophes, an empty string and not NULL.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Adds the alcohol attributes of wares, marks importers among the providers, and fills the table
// of alcohol types. The importer and contractor columns go into the Providers table of S49.
void S52(U& u)
{
    Add(u, "Wares", "analogGroupCode INTEGER");
    Add(u, "Wares", "ManufacturerCode INTEGER");
    Add(u, "Wares", "IsAlco T_BOOLEAN");
    Add(u, "Wares", "AlcoWareTypeCode Integer");
    Add(u, "Wares", "AlcoVolume float");
    Add(u, "Wares", "AlcoImporterCode integer");
    Add(u, "Providers", "ContractorId Integer");
    Add(u, "Providers", "IsImporter T_BOOLEAN");
    u.SafeExecSQL("CREATE TABLE AlcoWareType (Code integer not null primary key, Name varchar(250))");
    // One statement per row, so that on a repeated run a row already present is skipped by its key
    // and the ones after it are still inserted.
    for (const auto& [code, name] : AlcoWareTypes())
        u.SafeExecSQL("INSERT INTO AlcoWareType (Code, Name) VALUES (" + std::to_string(code) + ", " + Quoted(name) +
                      ")");
}

// The default applies to rows inserted later without a value for Flags2. Existing rows are not
// updated here, so readers should be ready for NULL.
void S53(U& u)
{
    Add(u, "TradeConfig", "Flags2 Integer default 0");
    Add(u, "Wares", "ExtIdentifier varchar(50)");
}

// The VAT choice sits on the document and the rate on its rows, for both incoming and moving
// documents, so the two pairs of columns have to stay in step.
void S54(U& u)
{
    Add(u, "wareComings", "UseWareVat T_BOOLEAN");
    Add(u, "waresInComings", "VatValue float default 0");
    Add(u, "wareMovings", "sourceDocUseWareVAT T_BOOLEAN");
    Add(u, "waresInMovings", "VatValue float default 0");
}

// Fills the list of origins with ids 0 to 27. Names are limited to 10 characters and full names to
// 50, which a new row has to respect.
void S55(U& u)
{
    static const std::vector<std::tuple<int, const char*, const char*>> origins{
        {0, "Нет", "Не установлено"}, {1, "RU", "Россия"},       {2, "CH", "Китай"},
        {3, "GB", "Англия"},          {4, "BR", "Бразилия"},     {5, "SW", "Швеция"},
        {6, "TS", "Чехословакия"},    {7, "AUS", "Австрия"},     {8, "D", "Германия"},
        {9, "DEN", "Дания"},          {10, "IT", "Италия"},      {11, "ES", "Испания"},
        {12, "FR", "Франция"},        {13, "TR", "Турция"},      {14, "PL", "Польша"},
        {15, "LU", "Люксембург"},     {16, "JA", "Япония"},      {17, "TAY", "Тайвань"},
        {18, "KO", "Корея"},          {19, "USA", "США"},        {20, "CA", "Канада"},
        {21, "BY", "Белорусь"},       {22, "BL", "Бельгия"},     {23, "IS", "Израиль"},
        {24, "ЧЕХИЯ", "ЧЕХИЯ"},       {25, "FIN", "Финляндия"},  {26, "N", "Нидерланды"},
        {27, "Литва", "Литва"},
    };
    u.SafeExecSQL("CREATE TABLE WareOrigins (Id integer not null primary key, Name varchar(10), Fullname varchar(50))");
    // The default 0 points at the first row of the list, the one for an origin not set, so a new
    // ware refers to an existing row without further work.
    Add(u, "Wares", "OriginId Integer default 0");
    for (const auto& [id, name, full] : origins)
        u.SafeExecSQL("INSERT INTO WareOrigins (Id, Name, Fullname) VALUES (" + std::to_string(id) + ", " +
                      Quoted(name) + ", " + Quoted(full) + ")");
}

// TIME without a date: a range that crosses midnight has its start later than its end, and whoever
// compares the two has to allow for that.
void S56(U& u)
{
    Add(u, "ShopConfig", "AlcoSellEnabledFrom TIME");
    Add(u, "ShopConfig", "AlcoSellEnabledTo TIME");
}

// Gives the four kinds of stock documents the same pair of columns, a reversal flag and the date
// of the reversal. A further kind would have to be added to both lists.
void S57(U& u)
{
    for (const char* t : {"wareComings", "wareMovings", "WareCashlessExpenditure", "WareOps"})
        Add(u, t, "IsReversed T_BOOLEAN");
    for (const char* t : {"wareComings", "wareMovings", "WareCashlessExpenditure", "WareOps"})
        Add(u, t, "ReverseDate TIMESTAMP");
}

// Derives the ware type from older data: 0 for goods, 1 for a service, 2 for a service that is a
// bundle.
void S58(U& u)
{
    Add(u, "Wares", "WareType integer default 0");
    // The order of the two updates matters. A service with rows in Wares_Bundling becomes 1 here
    // and 2 in the next statement; run the other way round, this one would turn it back to 1.
    u.SafeExecSQL("UPDATE Wares SET WareType = 1 WHERE IsService = 1");
    u.SafeExecSQL("UPDATE Wares SET WareType = 2 WHERE IsService = 1 AND EXISTS "
                  "(SELECT 1 FROM Wares_Bundling b WHERE b.Service_code = Wares.Code)");
}

// Both defaults are 0, so new wares have no norm and new operations are not based on one unless
// told so.
void S59(U& u)
{
    Add(u, "Wares", "WriteOffNorm float default 0");
    Add(u, "wareOps", "ByWriteOffNorm T_BOOLEAN default 0");
}

// The ids default to -1 and not NULL, so a new check without such a card carries -1 in them. The
// card number alone has no default and stays NULL.
void S60(U& u)
{
    Add(u, "WARECHECKS", "LnrCardTermID INTEGER default -1");
    Add(u, "WARECHECKS", "LnrCardTypeID INTEGER default -1");
    Add(u, "WARECHECKS", "LnrCardNumber VARCHAR(64)");
    Add(u, "WARECHECKS", "LnrCardDebitTranID INTEGER default -1");
    Add(u, "WARECHECKS", "LnrCardRefundTranID INTEGER default -1");
}

// Replaces NULL by 0, because a test like IsAlco = 0 is not true for NULL. The CASE in S73 depends
// on it: an ordinary ware with NULL there would fall through to 0 instead of getting 1.
void S61(U& u) { u.SafeExecSQL("UPDATE Wares SET IsAlco = 0 WHERE IsAlco IS NULL"); }
void S62(U& u) { Add(u, "Wares", "ForbidIncome T_BOOLEAN default 0"); }

// A table keyed on Code with a generator and code trigger of its own.
void CodedTable(U& u, const std::string& table, const std::string& columns, const std::string& generator,
                const std::string& key, const std::string& trigger)
{
    // The order is fixed by what each statement refers to: the trigger needs the generator and the
    // table, the key needs the table. The columns text has to declare Code as NOT NULL, or the
    // primary key cannot be added.
    Gen(u, generator);
    u.SafeExecSQL("CREATE TABLE " + table + " (" + columns + ")");
    u.SafeExecSQL("ALTER TABLE " + table + " ADD CONSTRAINT " + key + " PRIMARY KEY (Code)");
    CodeTrigger(u, trigger, table, "Code", generator);
}

// Creates the EGAIS waybills, their inform records, the details of both, and the organisations
// they refer to. The references are plain integer columns without foreign keys, so the caller has
// to keep them consistent and delete dependent rows itself.
void S63(U& u)
{
    CodedTable(u, "EgaisWayBills",
               "Code integer NOT NULL, Status integer, Identity varchar(50), WBType varchar(20), UnitType varchar(10), "
               "Number varchar(50), CrDate TIMESTAMP, ShippingDate TIMESTAMP, TRAN_TYPE varchar(50), "
               "TRAN_COMPANY varchar(255), TRAN_CAR varchar(255), TRAN_TRAILER varchar(255), "
               "TRAN_CUSTOMER varchar(255), TRAN_DRIVER varchar(255), TRAN_LOADPOINT varchar(2000), "
               "TRAN_UNLOADPOINT varchar(2000), TRAN_REDIRECT varchar(2000), TRAN_FORWARDER varchar(255), "
               "ShipperID integer, ConsigneeID integer, SupplierID integer, Base varchar(200), Note varchar(500), "
               "Url varchar(200)",
               "GEN_EgaisWayBills_Code", "PK_EgaisWayBills", "EgaisWayBills_BI");
    CodedTable(u, "EgaisInformBs",
               "Code integer NOT NULL, WayBillId integer, Identity varchar(50), WBRegId varchar(50), "
               "EGAISFixNumber varchar(50), EGAISFixDate TIMESTAMP, WBNUMBER varchar(50), WBDate TIMESTAMP, "
               "ShipperID Integer, ConsigneeID Integer, SupplierID Integer, URL varchar(200)",
               "GEN_EgaisInformBs_Code", "PK_EgaisInformBs", "EgaisInformBs_BI");
    CodedTable(u, "EgaisInformBDetails",
               "Code integer NOT NULL, InformBId integer, InformBRegId varchar(50), Identity varchar(50)",
               "GEN_EgaisInformBDetails_Code", "PK_EgaisInformBDetails", "EgaisInformBDetails_BI");
    CodedTable(u, "EgaisWayBillDetails",
               "Code integer NOT NULL, WayBillId integer, Identity varchar(50), WareCode integer, "
               "ProductType varchar(10), FullName varchar(255), ShortName varchar(64), AlcCode varchar(64), "
               "Capacity float, AlcVolume float, ProducerID integer, ImporterID integer, ProductVCode varchar(5), "
               "Pack_ID varchar(50), Quantity float, Price float, Party varchar(64), InformA varchar(64), "
               "InformB varchar(64)",
               "GEN_EgaisWayBillDetails_Code", "PK_EgaisWayBillDetails", "EgaisWayBillDetails_BI");
    Gen(u, "GEN_Egais_Code");
    // Built by hand instead of through CodedTable, because its trigger follows a different rule
    // for when a code is needed.
    u.SafeExecSQL("CREATE TABLE EgaisOrgs (Code integer NOT NULL, Identity varchar(50), ClientRegId varchar(50), "
                  "FullName varchar(255), ShortName varchar(64), INN varchar(20), KPP varchar(20), UNP varchar(50), "
                  "RNN varchar(50), Country varchar(3), IIndex varchar(50), RegionCode varchar(2), area varchar(50), "
                  "city varchar(50), place varchar(50), street varchar(50), house varchar(50), building varchar(50), "
                  "liter varchar(50), description varchar(500))");
    u.SafeExecSQL("ALTER TABLE EgaisOrgs ADD CONSTRAINT PK_EgaisOrgs PRIMARY KEY (Code)");
    // Here -1 means no code just as NULL does, so a caller can insert a record that still holds
    // -1. A code of 0 is neither and is kept, which S64 relies on.
    u.SafeExecSQL({"CREATE TRIGGER EgaisOrgs_BI FOR EgaisOrgs", "ACTIVE BEFORE INSERT POSITION 0", "AS", "BEGIN",
                   "  IF (NEW.Code IS NULL OR NEW.Code = -1) THEN NEW.Code = GEN_ID(GEN_Egais_Code, 1);", "END"});
}

// Inserts organisation 0, whose name means unknown, so that a reference of 0 finds a row. The code
// is explicit and passes the trigger unchanged. On a repeated run the primary key rejects the row
// and the step goes on.
void S64(U& u)
{
    u.SafeExecSQL("INSERT INTO EgaisOrgs (Code, Identity, ClientRegId, FullName, ShortName, INN, KPP, UNP, RNN, "
                  "Country, IIndex, RegionCode, area, city, place, street, house, building, liter, description) "
                  "VALUES (0, '', '', 'Неизвестно', 'Неизвестно', '', '', '', '', '', '', '', '', '', '', '', '', "
                  "'', '', '')");
}

// Keeps scanned codes beside the positions of a bill, tied by position code and ware code.
void S65(U& u)
{
    u.SafeExecSQL("CREATE TABLE PDFCodes (WareCode integer NOT NULL, PDFCode varchar(100), PosCode integer, "
                  "EanCode VarChar(20))");
    Add(u, "ShopBillPositions", "Barcode VARCHAR(20)");
    // Removes the codes of a position when it is deleted, matching both position and ware. S79
    // replaces this with a foreign key on the position alone.
    u.SafeExecSQL({"CREATE TRIGGER ShopBillPositions_BD FOR ShopBillPositions", "ACTIVE BEFORE DELETE POSITION 0",
                   "AS", "BEGIN", "  DELETE FROM PDFCodes WHERE poscode = OLD.code AND warecode = OLD.ware_code;",
                   "END"});
}

// Creates the charge-on documents with their wares, marks and registration data. The marks and
// registration tables have neither key nor foreign key, so repeated rows are accepted and deleting
// a document leaves them behind.
void S66(U& u)
{
    u.SafeExecSQL("CREATE TABLE EgaisChargeOn (ChargeOnID integer NOT NULL, replyID varchar(50), status integer, "
                  "CONSTRAINT PK_EgaisChargeOn PRIMARY KEY (ChargeOnID))");
    u.SafeExecSQL("CREATE TABLE EgaisChargeOnDetails (WareChargeOnID integer NOT NULL, ChargeOnID integer, "
                  "ShortName varchar(70), FullName varchar(200), AlcCode varchar(30), Capacity float, AlcVolume float, "
                  "ProductVCode varchar(30), Quantity integer, PShortName varchar(100), PFullName varchar(255), "
                  "INN varchar(20), KPP varchar(20), ClientRegID varchar(50), CountryCode integer, "
                  "AddressDescription varchar(2000), IQuantity integer, BottlingDate timestamp, TTNNumber varchar(20), "
                  "TTNDate timestamp, EGAISFixNumber integer, EGAISFixDate timestamp, "
                  "CONSTRAINT PK_EgaisWareChargeOn PRIMARY KEY (WareChargeOnID))");
    // No trigger uses these two generators here, so the inserting code has to draw the document
    // and ware numbers itself before it writes the rows.
    Gen(u, "GEN_EgaisChargeOn_Code");
    Gen(u, "GEN_EgaisWareChargeOn_Code");
    u.SafeExecSQL("CREATE TABLE EgaisChargeOnMarks (WareChargeOnID integer NOT NULL, Mark varchar(100))");
    u.SafeExecSQL("CREATE TABLE EgaisChargeOnRegInfo (ChargeOnID integer NOT NULL, ActRegID varchar(100), "
                  "InformARegId varchar(100), BRegId varchar(100))");
}

// Moves to the second register follow the layout of S66: a header with status and reply id, and
// detail rows.
void S67(U& u)
{
    u.SafeExecSQL("CREATE TABLE EgaisMovingToSecondReg (movingID integer NOT NULL, replyID varchar(50), "
                  "status integer, sendTime timestamp, CONSTRAINT PK_EgaisMovingToSecondReg PRIMARY KEY (movingID))");
    // The key is wareID alone, so it has to be unique across all moves and not just within one; it
    // is a row number, not the code of the ware.
    u.SafeExecSQL("CREATE TABLE EgaisMovingToSecondRegDetails (movingID integer NOT NULL, wareID integer NOT NULL, "
                  "productCode varchar(50), quantity integer, InformBRegID varchar(100), FullName varchar(200), "
                  "CONSTRAINT PK_EMToSecRegDetails PRIMARY KEY (wareID))");
    Gen(u, "GEN_EgaisMoving_Code");
    Gen(u, "GEN_EgaisMovingWare_Code");
    // Brings the charge-on header of S66 in line with the header made here, which has a send time
    // from the start.
    Add(u, "EgaisChargeOn", "sendTime timestamp");
}

// IsSecondReg lets one table serve both registers. As in the step before, the numbers come from
// generators that the inserting code reads itself.
void S68(U& u)
{
    u.SafeExecSQL("CREATE TABLE EgaisWriteOff (writeOffID integer NOT NULL, regID varchar(50), conclusion varchar(10), "
                  "comment varchar(100), status integer, sendTime timestamp, IsSecondReg T_BOOLEAN, "
                  "replyID varchar(50), CONSTRAINT PK_EgaisWriteOff PRIMARY KEY (WriteOffID))");
    u.SafeExecSQL("CREATE TABLE EgaisWriteOffDetails (writeOffID integer NOT NULL, wareID integer NOT NULL, "
                  "productCode varchar(50), quantity integer, InformBRegID varchar(100), FullName varchar(200), "
                  "Capacity varchar(10), CONSTRAINT PK_EWriteOffDetails PRIMARY KEY (wareID))");
    Gen(u, "GEN_EgaisWriteOff_Code");
    Gen(u, "GEN_EgaisWriteOffWare_Code");
}

// Creates outgoing waybills and their rows. No generators come with them, so ttnID and wareID have
// to be supplied from elsewhere. The recipient's INN has room for 10 characters until S72 raises
// it to 12.
void S69(U& u)
{
    u.SafeExecSQL("CREATE TABLE EgaisTTN (ttnID integer NOT NULL, regID varchar(50), status integer, "
                  "sendTime timestamp, sendToName varchar(255), sendToINN varchar(10), comment varchar(255), "
                  "result varchar(50), replyID varchar(50), CONSTRAINT PK_ETTN PRIMARY KEY (ttnID))");
    u.SafeExecSQL("CREATE TABLE EgaisTTNDetails (ttnID integer NOT NULL, wareID integer NOT NULL, "
                  "InformBRegID varchar(100), Identity integer, ProductName varchar(255), Capacity varchar(10), "
                  "Quantity integer, CONSTRAINT PK_ETTNDetails PRIMARY KEY (wareID))");
}

// A request can ask for several barcodes, one detail row each, and the PDF417 column starts as
// NULL in a row inserted without it.
void S70(U& u)
{
    u.SafeExecSQL("CREATE TABLE EgaisBarcodeRequest (requestID integer NOT NULL, status integer, sendTime timestamp, "
                  "result varchar(50), replyID varchar(50), CONSTRAINT PK_EBarcodeRequest PRIMARY KEY (requestID))");
    u.SafeExecSQL("CREATE TABLE EgaisBarcodeRequestDetails (requestID integer NOT NULL, wareID integer NOT NULL, "
                  "Identity integer, WareType integer, Rank integer, Number integer, PDF417 varchar(255), "
                  "CONSTRAINT PK_EBRDetails PRIMARY KEY (wareID))");
    Gen(u, "GEN_EgaisBarcodeRequest_Code");
    Gen(u, "GEN_EgaisBarcodeWare_Code");
}

// Sets 0 in the existing groups. The column has no default, so a group inserted later without a
// value holds NULL.
void S71(U& u)
{
    Add(u, "WAREGROUPS", "TaxSystem Integer");
    u.SafeExecSQL("UPDATE WAREGROUPS SET TaxSystem = 0");
}

// Lengthening a VARCHAR keeps the stored values, so no data has to be moved. Firebird refuses to
// shorten one this way, so a new length must not be below the old.
void S72(U& u) { u.SafeExecSQL("ALTER TABLE EgaisTTN ALTER SendToINN TYPE Varchar(12)"); }

// Derives the item type of each ware from two flags: 2 for alcohol, 1 for other goods, 4 for
// services.
void S73(U& u)
{
    Add(u, "Wares", "EcrItemType INTEGER");
    // A service gets 4 whatever its IsAlco says. A ware with NULL in IsService matches none of the
    // branches and gets 0; NULL in IsAlco does the same for goods, though S61 has cleared those
    // before.
    u.SafeExecSQL("UPDATE Wares SET EcrItemType = CASE WHEN IsService = 0 AND IsAlco = 1 THEN 2 "
                  "WHEN IsService = 0 AND IsAlco = 0 THEN 1 WHEN IsService = 1 THEN 4 ELSE 0 END");
}

// Codes of up to 255 characters fit after this; S76 does the same for the marks of the charge-on
// documents.
void S74(U& u) { Add(u, "wareComings", "NDSRoundByItem T_BOOLEAN"); }
void S75(U& u) { u.SafeExecSQL("ALTER TABLE pdfcodes ALTER pdfcode TYPE VARCHAR(255)"); }
void S76(U& u) { u.SafeExecSQL("ALTER TABLE EgaisChargeOnMarks ALTER mark TYPE VARCHAR(255)"); }

// Group 0 alone is set to 0 explicitly and the rest stay NULL, the same pattern as in S31.
void S77(U& u)
{
    Add(u, "WAREGROUPS", "IsMarkable INTEGER");
    u.SafeExecSQL("UPDATE WAREGROUPS SET IsMarkable = 0 WHERE GroupCode = 0");
}

// Stores the marks of a waybill row by row. Each refers to its waybill and its detail line,
// without a foreign key to either.
void S78(U& u)
{
    u.SafeExecSQL("CREATE TABLE EgaisWayBillMarks (markId integer NOT NULL, wayBillId integer NOT NULL, "
                  "wayBillDetailId integer NOT NULL, mark varchar(255), CONSTRAINT PK_EWBMarks PRIMARY KEY (markId))");
    Gen(u, "GEN_EgaisWayBillMarks_Code");
    Add(u, "EgaisWaybillDetails", "TTNQuantity FLOAT");
    // Unquoted names are not case-sensitive in Firebird, so this is the EgaisWayBills table of S63
    // in spite of the different spelling.
    u.SafeExecSQL("ALTER TABLE EgaisWaybills ADD ReplyId VARCHAR(50), ADD Comment VARCHAR(512)");
    // The key column here is MarkId and not Code, which is why CodeTrigger takes the column name
    // as an argument.
    CodeTrigger(u, "EgaisWayBillMarks_BI", "EgaisWayBillMarks", "MarkId", "GEN_EgaisWayBillMarks_Code");
}

// Hands the cleanup of PDFCodes from the trigger of S65 to a foreign key. The trigger goes first,
// so the two do not both act on one delete.
void S79(U& u)
{
    u.SafeExecSQL("DROP TRIGGER ShopBillPositions_BD");
    // Adding the constraint checks existing rows: a PosCode without a matching bill position makes
    // it fail, while NULL is accepted. The cascade goes by position alone, without the ware the
    // trigger also compared.
    u.SafeExecSQL("ALTER TABLE PDFCodes ADD CONSTRAINT FK_Poscode FOREIGN KEY (PosCode) REFERENCES "
                  "ShopBillPositions (Code) ON DELETE CASCADE");
}

// Stored as a number, a GTIN loses its leading zeros. S84 puts them back when it builds the
// barcode text.
void S80(U& u)
{
    Add(u, "Wares", "GTIN bigint");
    Add(u, "WareGroups", "MarkTypeCode integer");
}

void S82(U& u) { Add(u, "WareSell", "Mark varchar(200)"); }
// NOT NULL with a default of 0 spares readers of this column the NULL case that most of the
// earlier flags have.
void S83(U& u) { Add(u, "wareComings", "NewExtIncome smallint Default 0 NOT NULL"); }

// Padding works by putting fourteen zeros in front and keeping the last fourteen characters: 123
// becomes 00000000000123. The NOT EXISTS test makes the statement repeatable, since a ware that
// has its barcode is passed over. It goes through Db directly, so no failure is skipped and an
// error of any kind reaches the run.
void S84(U& u)
{
    // A barcode of each GTIN, its last fourteen digits with leading zeros,
    // where the ware lacks that one: one statement (a select, a count and
    // an insert per ware took a round trip each). Ware codes are the key of
    // Wares, so no two rows of the select make the same barcode row.
    u.Db().ExecSQL(
        "INSERT INTO Barcodes (Barcode, Warecode, Unitcode, Multiplier) "
        "SELECT RIGHT('00000000000000' || W.GTIN, 14), W.Code, W.Units, 1 FROM Wares W WHERE W.GTIN IS NOT NULL AND "
        "NOT EXISTS (SELECT 1 FROM Barcodes B WHERE B.BarCode = RIGHT('00000000000000' || W.GTIN, 14) AND "
        "B.WareCode = W.Code)");
}

// Runs the same statement once more, adding barcodes for wares that got a GTIN after step 84 and
// leaving the others as they are.
void S85(U& u) { S84(u); }

void S86(U& u)
{
    // The script the holder keeps; ours is empty, so the step changes
    // nothing (an empty statement is not sent).
    const std::string script = u.V86().Text();
    // The trimmed copy serves the test alone, so a script of blanks counts as empty while a real
    // one is sent with its own spacing.
    if (!rtl::text::Trim(script).empty()) u.SafeExecSQL(script);
}

void S87(U& u) { Add(u, "WareGroups", "AgentAttribute integer"); }
// Switches off slice creation on closing a relay in existing configurations, whatever had been
// chosen since S27.
void S88(U& u) { u.SafeExecSQL("UPDATE TradeConfig SET SMCREATESLICEWHENRELAYCLOSE = 0"); }
void S89(U& u) { Add(u, "WareGroups", "AnotherECR smallint Default 0 NOT NULL"); }

// The first column is the one S89 adds. A database that went through S89 has it logged and skipped
// here, and the payment column is added either way.
void S90(U& u)
{
    Add(u, "WareGroups", "AnotherECR smallint Default 0 NOT NULL");
    Add(u, "WareChecks", "PaymentSubType integer");
}

void S91(U& u) { Add(u, "Access_Rights", "cant_modify_details SMALLINT"); }

// The default covers configuration rows inserted later and the UPDATE covers the existing ones, so
// both start with manual editing allowed.
void S92(U& u)
{
    Add(u, "WareGroups", "LocalGroupExtra float");
    Add(u, "TradeConfig", "AllowWareGroupExtraManualEdit T_BOOLEAN DEFAULT 1");
    u.SafeExecSQL("UPDATE TradeConfig SET AllowWareGroupExtraManualEdit = 1");
}

// None of the three has a default or an update, so the rounding settings are NULL until they are
// saved, and readers have to treat that as not configured.
void S93(U& u)
{
    Add(u, "TradeConfig", "ChangingPriceOnlyBigWay T_BOOLEAN");
    Add(u, "TradeConfig", "DefRoundWithinTenValue SMALLINT");
    Add(u, "TradeConfig", "DefLowerRangeRoundingWithinTen SMALLINT");
}

// Puts an expiry date and its report state on the rows of incoming documents. The control switch
// sits on the ware group and starts at 0, so a group is not controlled until it is switched on.
// S104 gives the rows of operations the same three columns.
void S94(U& u)
{
    Add(u, "WaresIncomings", "ExpiryDate TIMESTAMP");
    Add(u, "WaresIncomings", "ExpirationReportProcessed T_BOOLEAN");
    Add(u, "WaresIncomings", "ExpiryReportDateProcessed TIMESTAMP");
    Add(u, "WareGroups", "ExpiryDateControl smallint Default 0 NOT NULL");
}

void S95(U& u) { Add(u, "WareGroups", "NotAutoChangePrice T_BOOLEAN"); }

// Lets a mapping point to a single ware as well as to a group. The column is added first because
// the second trigger refers to it.
void S96(U& u)
{
    Add(u, "Alt_Groups_Mapping", "WareCode INTEGER");
    // Clears the mappings of a group when the group is deleted; the next trigger does the same for
    // a ware. Mappings with NULL in the compared column do not match and stay.
    u.SafeExecSQL({"CREATE TRIGGER RemoveGroupFromAltGroup FOR WareGroups", "ACTIVE BEFORE DELETE POSITION 0", "AS",
                   "BEGIN", "  DELETE FROM Alt_Groups_Mapping WHERE base_group_code = OLD.GROUPCODE;", "END"});
    u.SafeExecSQL({"CREATE TRIGGER RemoveWareFromAltGroup FOR Wares", "ACTIVE BEFORE DELETE POSITION 0", "AS", "BEGIN",
                   "  DELETE FROM Alt_Groups_Mapping WHERE Warecode = OLD.Code;", "END"});
}

void S97(U& u) { Add(u, "WareSell", "Tag2106Value integer"); }

// The page index starts at 0 for new rows, while the percentage and its switch are separate
// columns, so the value can be kept while the switch is off.
void S98(U& u)
{
    Add(u, "TradeConfig", "GrowthDeclineSalesPercent FLOAT");
    Add(u, "TradeConfig", "GrowthDeclineSalesPercentIsOn T_BOOLEAN");
    Add(u, "TradeConfig", "LastWareComingRequestPageIndex SMALLINT Default 0");
}

void S99(U& u) { Add(u, "WareGroups", "AgentOwnerContractorID integer"); }
void S100(U& u) { Add(u, "WareGroups", "WithOutEnteringMarkDate TIMESTAMP"); }
void S101(U& u) { Add(u, "TradeConfig", "DenyWarecomingWithoutPricing T_BOOLEAN"); }

// Runs the three procedure builders of S18 and S26 in the same order, this time with true.
void S102(U& u)
{
    u.SafeExecSQL(GetWaresSubgroupProc(true));
    u.SafeExecSQL(GetWaresBranchProc(true));
    u.SafeExecSQL(GetWaresBranchRemsProc(true));
}

// Uses the same names and types as S94, so code that handles expiry can treat both detail tables
// alike.
void S104(U& u)
{
    Add(u, "WaresInOps", "ExpiryDate TIMESTAMP");
    Add(u, "WaresInOps", "ExpirationReportProcessed T_BOOLEAN");
    Add(u, "WaresInOps", "ExpiryReportDateProcessed TIMESTAMP");
}

}  // namespace

// The table that maps step numbers to functions, in ascending order. Numbers are not contiguous
// (37 is followed by 39), so find a step by its stored number and not by its position: 39 sits at
// index 37. A new step needs a function above and an entry at the end. The vector is built on the
// first call and shared by later ones.
const std::vector<TStepEntry>& UpgradeSteps()
{
    static const std::vector<TStepEntry> steps{
        {1, S1},     {2, S2},     {3, S3},     {4, S4},     {5, S5},     {6, S6},     {7, S7},     {8, S8},
        {9, S9},     {10, S10},   {11, S11},   {12, S12},   {13, S13},   {14, S14},   {15, S15},   {16, S16},
        {17, S17},   {18, S18},   {19, S19},   {20, S20},   {21, S21},   {22, S22},   {23, S23},   {24, S24},
        {25, S25},   {26, S26},   {27, S27},   {28, S28},   {29, S29},   {30, S30},   {31, S31},   {32, S32},
        {33, S33},   {34, S34},   {35, S35},   {36, S36},   {37, S37},   {39, S39},   {40, S40},   {41, S41},
        {42, S42},   {43, S43},   {44, S44},   {45, S45},   {46, S46},   {47, S47},   {48, S48},   {49, S49},
        {50, S50},   {51, S51},   {52, S52},   {53, S53},   {54, S54},   {55, S55},   {56, S56},   {57, S57},
        {58, S58},   {59, S59},   {60, S60},   {61, S61},   {62, S62},   {63, S63},   {64, S64},   {65, S65},
        {66, S66},   {67, S67},   {68, S68},   {69, S69},   {70, S70},   {71, S71},   {72, S72},   {73, S73},
        {74, S74},   {75, S75},   {76, S76},   {77, S77},   {78, S78},   {79, S79},   {80, S80},   {82, S82},
        {83, S83},   {84, S84},   {85, S85},   {86, S86},   {87, S87},   {88, S88},   {89, S89},   {90, S90},
        {91, S91},   {92, S92},   {93, S93},   {94, S94},   {95, S95},   {96, S96},   {97, S97},   {98, S98},
        {99, S99},   {100, S100}, {101, S101}, {102, S102}, {104, S104},
    };
    return steps;
}

}  // namespace data::tradedb::detail
