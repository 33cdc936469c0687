// The import of a transfer file's catalogue into a Firebird trade database
// of the current schema: what a first import writes, a second one with and
// without the update flag, the rate tolerance, skipped consignments, an
// internal barcode turned external, a failing file that leaves the
// catalogue as it was, and a local store that sends its wares to the main
// computer instead.
#include "data/tradedocs/import/transfer_import.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

// A sound transfer file: wares 10 (with a barcode and a property) and 30,
// and a consignment of 10.
struct TransferText {
    // Each section is a string of its own, so a test can replace one piece and keep the rest of
    // the file sound. Group 20 hangs under group 2, which gives the parent code something to
    // prove.
    std::string units = "<units><unit code=\"1\" name=\"шт\"/><unit code=\"3\" name=\"уп\"/></units>";
    std::string groups = "<groups><group code=\"2\" name=\"Напитки\" parentCode=\"0\"/>"
                         "<group code=\"20\" name=\"Соки\" parentCode=\"2\"/></groups>";
    std::string props = "<props><prop code=\"4\" name=\"Объём\"/></props>";
    std::string ware10 = "<ware code=\"10\" name=\"Чай зелёный\" unitCode=\"1\" groupCode=\"2\" nds=\"18\" np=\"0\">"
                         "<barcodes><barcode value=\"4600000000105\" multiplier=\"1\" unitCode=\"1\"/></barcodes>"
                         "<props><prop code=\"4\" value=\"0,5 л\"/></props></ware>";
    // This ware has neither barcodes nor props elements, so the file also covers a ware without
    // them.
    std::string ware30 = "<ware code=\"30\" name=\"Сок\" unitCode=\"3\" groupCode=\"20\" nds=\"10\" np=\"0\"/>";
    std::string consignments = "<consignment wareCode=\"10\" amount=\"5\" currentPrice=\"60\" selfPrice=\"35\"/>"
                               "<consignment wareCode=\"30\" amount=\"1\" currentPrice=\"99\" selfPrice=\"70\"/>";
    TIntComingDoc Doc() const
    {
        // Goes through the real parser instead of filling the structure by hand, so a test works
        // with what a file of this text would give.
        return ParseIntComingDoc(
            "<exportDoc><signature>RUD Ware Move Invoice</signature><version majorNumber=\"1\"/>"
            "<id>0123456789ABCDEF</id><number>Нкл7-12</number>"
            "<createdAt year=\"2026\" month=\"12\" day=\"18\" hour=\"14\" minute=\"7\" second=\"9\"/>"
            "<sender code=\"7\"/><receiver code=\"1\"/><sections><version>5</version>" +
                units + groups + props + "<wares>" + ware10 + ware30 + "</wares><consignments>" + consignments +
                "</consignments></sections></exportDoc>",
            "0123456789ABCDEF.1");
    }
};

// The trade database's adapter with a fault planted: a statement that
// starts with failOn raises as a refusing database would.
class TFaultyAdapter final : public TShopStorageAdapter {
public:
    // Takes failOn by reference, not by copy: a test can plant or clear the fault after the
    // storage has already made its adapter.
    TFaultyAdapter(TibcDatabase& db, const std::string& failOn) : real_(db), failOn_(failOn) {}
    std::string BackEndName() const override { return real_.BackEndName(); }
    bool IsFirebird() const override { return true; }
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override
    {
        return real_.Query(sql, params);
    }
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override
    {
        // Matches the start of the statement exactly, case and blanks included. The empty check is
        // needed because an empty prefix matches any statement. Query has no such test, so reads
        // go on working while a write is refused.
        if (!failOn_.empty() && sql.rfind(failOn_, 0) == 0)
            throw rtl::Exception("отказ базы данных");
        return real_.Exec(sql, params);
    }
    std::string ConvertBooleanForSQL(bool value) const override { return real_.ConvertBooleanForSQL(value); }
    std::string DateTimeToSQL(rtl::TDateTime value) const override { return real_.DateTimeToSQL(value); }
    rtl::Variant BoolValue(bool value) const override { return real_.BoolValue(value); }
    rtl::Variant DateTimeValue(rtl::TDateTime value) const override { return real_.DateTimeValue(value); }
    void StartTransaction() override { real_.StartTransaction(); }
    void CommitTransaction() override { real_.CommitTransaction(); }
    void RollbackTransaction() override { real_.RollbackTransaction(); }
    bool InTransaction() override { return real_.InTransaction(); }
    bool HasTable(const std::string& name) override { return real_.HasTable(name); }
    std::string FirstRows(const std::string& select, int n) const override { return real_.FirstRows(select, n); }
    std::int32_t NextPropValueCode() override { return real_.NextPropValueCode(); }

private:
    TFbShopStorageAdapter real_;
    // The string must outlive the adapter; here it belongs to the fixture.
    const std::string& failOn_;
};

// Gives each test a fresh trade database and a shop storage over it. The import runs through the
// storage, while the checks mostly read through the connection itself, past the adapter with the
// planted fault.
class TransferImport : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        tradedb::testing::MakeCurrentTradeDatabase(path_);
        // The database has to be opened before the storage is initialised, since the factory below
        // dereferences db when it makes an adapter.
        db = Open(path_);
        storage = std::make_unique<TShopStorage>(
            nullptr, [this] { return std::make_unique<TFaultyAdapter>(*db, failOn); },
            TShopServices{[] { return false; }, [] { return false; }});
        std::string error;
        ASSERT_TRUE(storage->Init(false, error)) << error;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the storage's adapter works on the connection, so the storage goes
        // first, and both are gone before the base class cleans up.
        storage.reset();
        db.reset();
        FirebirdTest::TearDown();
    }
    rtl::Variant Value(const std::string& sql) { return Query(*db, sql); }
    std::string Str(const std::string& sql) { return rtl::VarToStr(Value(sql)); }
    int Count(const std::string& sql) { return rtl::VarToInt(Value(sql)); }
    // Without a client the wares are written to the local database; with one they are sent to it.
    // Messages the import shows are gathered in errors, so a test can compare their text.
    void Import(const TIntComingDoc& doc, bool update, IWareSyncClient* client = nullptr)
    {
        TTransferImportOptions options;
        options.updateExisting = update;
        options.mainComputer = client;
        options.showError = [this](const std::string& text) { errors.push_back(text); };
        PutEntitiesIntoDB(*storage, doc, options);
    }
    // Everything of the catalogue the import touches, as one text.
    std::string Catalogue()
    {
        std::string out;
        // The inner ORDER BY hands LIST its rows in a fixed order, so equal catalogues give equal
        // texts. Properties take part only as a count; a test that cares about a value has to read
        // it separately.
        for (const char* sql : {
                 "SELECT LIST(Code || ':' || Name, ';') FROM (SELECT * FROM UnitDict ORDER BY Code)",
                 "SELECT LIST(GroupCode || ':' || GroupName || ':' || ParentGroupCode, ';') FROM "
                 "(SELECT * FROM WareGroups ORDER BY GroupCode)",
                 "SELECT LIST(Code || ':' || Name, ';') FROM (SELECT * FROM PropsForWares ORDER BY Code)",
                 "SELECT LIST(Code || ':' || Name || ':' || Units || ':' || GroupCode || ':' || NDS || ':' || IsService, ';')"
                 " FROM (SELECT * FROM Wares ORDER BY Code)",
                 "SELECT LIST(WareCode || ':' || BarCode || ':' || IsInternal, ';') FROM "
                 "(SELECT * FROM Barcodes ORDER BY WareCode, BarCode)",
                 "SELECT COUNT(*) FROM WareProps",
             })
            out += rtl::VarToStr(Value(sql)) + "\n";
        return out;
    }

    // Declared ahead of storage, so it is destroyed after it, as the reference held by the adapter
    // requires.
    std::string failOn;
    std::unique_ptr<TibcDatabase> db;
    std::unique_ptr<TShopStorage> storage;
    std::vector<std::string> errors;
};

TEST_F(TransferImport, AFirstImportWritesTheWholeCatalogue)
{
    Import(TransferText().Doc(), false);
    EXPECT_EQ(Str("SELECT Name FROM UnitDict WHERE Code = 3"), "уп");
    EXPECT_EQ(Str("SELECT Description FROM UnitDict WHERE Code = 3"), "");
    EXPECT_EQ(Count("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 20"), 2);
    EXPECT_EQ(Str("SELECT Name FROM PropsForWares WHERE Code = 4"), "Объём");
    EXPECT_EQ(Str("SELECT Name FROM Wares WHERE Code = 10"), "Чай зелёный");
    // One count over all the conditions also proves that the stock columns hold 0 and not NULL,
    // since a comparison with NULL would drop the row and give 0. The file's consignment of ware
    // 30 has amount 1, yet Amount stays 0: the import writes the catalogue, not the stock.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 30 AND Units = 3 AND GroupCode = 20 AND NDS = 10 AND "
                    "NP = 0 AND IsService = 0 AND Amount = 0 AND MainQty = 0 AND InitialRemainder = 0 AND Income = 0 "
                    "AND Discard = 0 AND InternalIncome = 0 AND InternalOutcome = 0 AND Posting = 0"),
              1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 10 AND BarCode = '4600000000105' AND "
                    "IsInternal = 0 AND Multiplier = 1"),
              1);
    // Read through the storage, so the value is found the way the program looks it up; its decimal
    // comma is plain text and stays.
    EXPECT_EQ(storage->GetPropValue(10, 4), "0,5 л");
    EXPECT_TRUE(errors.empty());
}

TEST_F(TransferImport, ASecondImportChangesNothingButRewritesBarcodesAndProperties)
{
    const TIntComingDoc doc = TransferText().Doc();
    Import(doc, true);
    // The snapshot is taken after the first import, so it is the second run alone that must leave
    // no trace.
    const std::string first = Catalogue();
    Import(doc, true);
    EXPECT_EQ(Catalogue(), first);
    // Rewriting must replace the row: were the barcode merely inserted again, there would be 2.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 10"), 1);
}

TEST_F(TransferImport, WithoutTheUpdateFlagAnExistingWareKeepsItsNameAndRates)
{
    // Ware 10 differs from the file in its name and in NDS (20 against 18), and its barcode 111 is
    // not in the file, so each of the three shows whether it was touched.
    Exec(*db, "INSERT INTO Wares (Code, Name, Units, GroupCode, NDS, NP, IsService) VALUES (10, 'Чай', 1, 2, 20, 0, 0)");
    Exec(*db, "INSERT INTO Barcodes (WareCode, BarCode, UnitCode, Multiplier, IsInternal) VALUES (10, '111', 1, 1, 0)");
    Exec(*db, "INSERT INTO UnitDict (Code, Name) VALUES (1, 'штука')");
    Import(TransferText().Doc(), false);
    EXPECT_EQ(Str("SELECT Name FROM Wares WHERE Code = 10"), "Чай");
    EXPECT_EQ(Count("SELECT NDS FROM Wares WHERE Code = 10"), 20);
    EXPECT_EQ(Str("SELECT Name FROM UnitDict WHERE Code = 1"), "штука");
    // The flag guards the ware's own row and the dictionary names, not its barcodes: the external
    // 111 gives way to the file's barcode even with the flag off.
    EXPECT_EQ(Str("SELECT LIST(BarCode) FROM Barcodes WHERE WareCode = 10"), "4600000000105") << "barcodes replaced";
    EXPECT_EQ(storage->GetPropValue(10, 4), "0,5 л");

    // The same file again with the flag on, to show that the flag alone made the difference.
    Import(TransferText().Doc(), true);
    EXPECT_EQ(Str("SELECT Name FROM Wares WHERE Code = 10"), "Чай зелёный");
    EXPECT_EQ(Count("SELECT NDS FROM Wares WHERE Code = 10"), 18);
    EXPECT_EQ(Str("SELECT Name FROM UnitDict WHERE Code = 1"), "шт");
}

TEST_F(TransferImport, ARateWithinATenThousandthIsTheSame)
{
    // The row agrees with the file in name, unit, group and NP, so the rate is the one thing that
    // could cause an update. 18 and 18.00005 differ by 0.00005, under the tolerance of 0.0001.
    Exec(*db, "INSERT INTO Wares (Code, Name, Units, GroupCode, NDS, NP, IsService) "
              "VALUES (30, 'Сок', 3, 20, 18, 0, 0)");
    TransferText t;
    t.ware30 = "<ware code=\"30\" name=\"Сок\" unitCode=\"3\" groupCode=\"20\" nds=\"18.00005\" np=\"0\"/>";
    Import(t.Doc(), true);
    EXPECT_EQ(rtl::VarToDouble(Value("SELECT NDS FROM Wares WHERE Code = 30")), 18.0) << "not updated";
}

TEST_F(TransferImport, AConsignmentWithoutItsWareIsSkippedAndAWareTwiceIsTheSame)
{
    TransferText t;
    // Three cases in one file: ware 99 has a consignment but no description, ware 30 has a
    // description but no consignment, and ware 10 has two consignments.
    t.consignments = "<consignment wareCode=\"99\" amount=\"1\" currentPrice=\"1\" selfPrice=\"1\"/>"
                     "<consignment wareCode=\"10\" amount=\"1\" currentPrice=\"1\" selfPrice=\"1\"/>"
                     "<consignment wareCode=\"10\" amount=\"2\" currentPrice=\"1\" selfPrice=\"1\"/>";
    Import(t.Doc(), true);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 99"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 30"), 0) << "no consignment: not a ware of the receipt";
    // Two consignments of ware 10 must not write its barcode and property twice.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Barcodes WHERE WareCode = 10"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareProps WHERE WareCode = 10"), 1);
}

TEST_F(TransferImport, AnInternalBarcodeTurnsExternal)
{
    // Both barcodes start as internal, but just the first is in the file. The file's one turns
    // external, and the other stays as it was, unlike the external barcode 111 in the test above,
    // which an import removes.
    Exec(*db, "INSERT INTO Barcodes (WareCode, BarCode, UnitCode, Multiplier, IsInternal) "
              "VALUES (10, '4600000000105', 1, 1, 1)");
    Exec(*db, "INSERT INTO Barcodes (WareCode, BarCode, UnitCode, Multiplier, IsInternal) "
              "VALUES (10, '2000000000015', 1, 1, 1)");
    Import(TransferText().Doc(), true);
    EXPECT_EQ(Str("SELECT LIST(BarCode || ':' || IsInternal) FROM (SELECT * FROM Barcodes WHERE WareCode = 10 "
                  "ORDER BY BarCode)"),
              "2000000000015:1,4600000000105:0");
}

// Mended: the file's rows went in one by one and stayed when a later row
// failed; now the whole file is one transaction.
TEST_F(TransferImport, AFailingFileLeavesTheCatalogueAsItWas)
{
    // With the update flag on, the import would rename this unit to "шт", so the rollback has to
    // undo a changed row as well as the added ones.
    Exec(*db, "INSERT INTO UnitDict (Code, Name) VALUES (1, 'штука')");
    const std::string before = Catalogue();
    // The database refuses the property values, the last rows of the file.
    failOn = "INSERT INTO WareProps";
    // The failure must reach the caller as an exception; it is not turned into a shown message.
    EXPECT_THROW(Import(TransferText().Doc(), true), rtl::Exception);
    EXPECT_EQ(Catalogue(), before);
    // The storage is usable after the rollback.
    failOn.clear();
    // A transaction left open by the failed run would get in the way here, so a complete second
    // import shows that it was closed.
    Import(TransferText().Doc(), true);
    EXPECT_EQ(Str("SELECT Name FROM Wares WHERE Code = 30"), "Сок");
}

// Bound values: a name with quotes and SQL in it is a name.
TEST_F(TransferImport, TextsAreValuesNeverStatements)
{
    TransferText t;
    // The quote and bracket would end a VALUES list if the name were pasted into the statement,
    // and the rest would then run as SQL.
    t.ware30 = "<ware code=\"30\" name=\"Сок'); DELETE FROM Wares; --\" unitCode=\"3\" groupCode=\"20\" nds=\"10\" np=\"0\"/>";
    Import(t.Doc(), true);
    EXPECT_EQ(Str("SELECT Name FROM Wares WHERE Code = 30"), "Сок'); DELETE FROM Wares; --");
    // Wares 10 and 30 are both still there.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares"), 2);
    std::string name;
    EXPECT_TRUE(LoadNamedRec(*storage, 2, "WareGroups", "GroupCode", name, "GroupName"));
    EXPECT_EQ(name, "Напитки");
    // The name still holds "Напитки" from the call before, so the empty text afterwards proves
    // that a missing record clears it.
    EXPECT_FALSE(LoadNamedRec(*storage, 77, "WareGroups", "GroupCode", name, "GroupName"));
    EXPECT_EQ(name, "");
}

// The main computer's end, recording what it is sent.
class MainComputer final : public IWareSyncClient {
public:
    TWareOpResult SyncWare(const TWareDesc& desc) override
    {
        // Recorded before the outcome is decided, so a refused ware counts as sent too.
        sent.push_back(desc);
        TWareOpResult r;
        r.ok = desc.code != failCode;
        if (!r.ok)
            r.errorText = "нет связи";
        return r;
    }
    std::vector<TWareDesc> sent;
    // The default matches no ware code used in these files, so nothing is refused until a test
    // sets it.
    std::int32_t failCode = -1;
};

TEST_F(TransferImport, ALocalStoreSendsItsWaresToTheMainComputer)
{
    // Ware 30 already exists with the file's values, while ware 10 is new; with the flag off only
    // the new one has a reason to go.
    Exec(*db, "INSERT INTO Wares (Code, Name, Units, GroupCode, NDS, NP, IsService) VALUES (30, 'Сок', 3, 20, 10, 0, 0)");
    MainComputer main;
    main.failCode = 10;
    Import(TransferText().Doc(), false, &main);
    ASSERT_EQ(main.sent.size(), 1u) << "ware 30 exists and the flag is off: not sent";
    const TWareDesc& d = main.sent[0];
    EXPECT_EQ(d.code, 10);
    EXPECT_EQ(d.name, "Чай зелёный");
    EXPECT_EQ(d.unitCode, 1);
    EXPECT_EQ(d.groupCode, 2);
    EXPECT_FALSE(d.isService);
    EXPECT_DOUBLE_EQ(d.vatRate, 18);
    EXPECT_EQ(d.presence, 127u);
    ASSERT_EQ(d.barcodes.size(), 1u);
    EXPECT_EQ(d.barcodes[0], (TBarcodeDesc{"4600000000105", 1, 1}));
    ASSERT_EQ(d.props.size(), 1u);
    EXPECT_EQ(d.props[0], (TWarePropDesc{4, "0,5 л"}));
    // A refusal by the main computer is shown with the ware's name and the reason, and the import
    // carries on without raising.
    EXPECT_EQ(errors, (std::vector<std::string>{"Не удалось произвести синхронизацию товара Чай зелёный на сервере: нет связи"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 10"), 0) << "not written here";
    EXPECT_EQ(Str("SELECT Name FROM UnitDict WHERE Code = 3"), "уп") << "the dictionaries are";

    Import(TransferText().Doc(), true, &main);
    // The list is not cleared between the runs: 1 from the first and 2 from this one make 3.
    EXPECT_EQ(main.sent.size(), 3u) << "with the flag every ware goes";
}

}  // namespace
}  // namespace data
