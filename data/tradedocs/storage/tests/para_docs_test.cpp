// The storage frame on a current trade database: the unit state and the
// hack switch, numbers and codes of the six sequences, line codes, the
// common save, load, delete, posting and unposting of a kind built on the
// frame, the ware operation route, the storno as one transaction (a failed
// step keeps nothing and records nothing), and a generated number taken by
// another editor before the save.
#include "data/tradedocs/storage/para_docs.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/office/rud_guid.h"
#include "data/events/ware_movement_records.h"
#include "para_docs_fixture.h"
#include "test_write_off.h"

namespace data {
namespace {

using testing::TradeDocsTest;
using testing::TTestWriteOff;

// A route that records the operations it was given and answers as told.
class TRecordingRoute final : public IWareOpRoute {
public:
    TWareOpResult PerformWareOp(const TWareOp& op) override
    {
        // A copy is kept even when the answer will be a refusal, so a test can count and inspect
        // refused operations too. Nothing is moved in the database.
        ops.push_back(op);
        TWareOpResult r;
        r.ok = answerOk;
        r.errorText = answerText;
        return r;
    }
    std::vector<TWareOp> ops;
    bool answerOk = true;
    std::string answerText;
};

// Turns the outcome of a step into text, so that success and failure can be compared in one
// EXPECT_EQ. An exception not derived from std::exception passes through.
std::string Raised(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// ---- unit state ----

TEST(ParaDocsUnit, TheHackSwitchCountsItsDepth)
{
    // The frame's state is global to the process, so these tests without a fixture reset it at
    // both ends themselves.
    ResetParaDocs();
    EXPECT_EQ(Raised([] { CheckHacksEnabled(); }), kHacksDisabled);
    // The depth goes 1, 2, 1 over these three calls. A plain on/off flag would already be off
    // after the first disable.
    EnableHacks();
    EnableHacks();
    DisableHacks();
    EXPECT_NO_THROW(CheckHacksEnabled()) << "two enables, one disable: still allowed";
    TTestWriteOff doc;
    EXPECT_NO_THROW(doc.HackSetActive(true));
    EXPECT_TRUE(doc.IsActive());
    // This one brings the depth to 0, and from here a hack is refused.
    DisableHacks();
    EXPECT_EQ(Raised([&] { doc.HackSetActive(false); }), kHacksDisabled);
    EXPECT_TRUE(doc.IsActive()) << "a refused hack changes nothing";
    // Both calls come at depth 0. If they counted down to -2, the single enable below would reach
    // only -1 and hacks would stay refused.
    DisableHacks();
    DisableHacks();
    EXPECT_EQ(HacksDepth(), 0) << "extra disables stop at 0";
    EnableHacks();
    EXPECT_NO_THROW(CheckHacksEnabled()) << "one enable after extra disables is enough";
    {
        // The guard adds one level to the one already held, 1 to 2, and gives back just its own
        // level at the end of the block.
        THacksEnabled scope;
        EXPECT_EQ(HacksDepth(), 2);
    }
    EXPECT_EQ(HacksDepth(), 1);
    ResetParaDocs();
}

TEST(ParaDocsUnit, TheStartUpSettingsAndTheirDefaults)
{
    ResetParaDocs();
    EXPECT_FALSE(MainStore());
    EXPECT_EQ(EventLog(), nullptr);
    EXPECT_EQ(TradeObjectID(), -1);
    EXPECT_EQ(WareQuantityField(), "amount");
    EXPECT_EQ(Raised([] { ParaStorage(); }), kNoShopStorage);
    // The main store setting also selects the Wares column that holds the stock, so switching it
    // changes which quantity is read.
    SetMainStore(true);
    EXPECT_EQ(WareQuantityField(), "mainQty");
    // NumPrefixSet does not mean that a prefix exists. It is true for a prefix set to the empty
    // text and false for "A", so it tells a deliberately empty prefix from one never set.
    SetNumPrefix("");
    EXPECT_TRUE(NumPrefixSet()) << "an empty prefix is a set one";
    SetNumPrefix("A");
    EXPECT_FALSE(NumPrefixSet());
    ResetParaDocs();
    EXPECT_FALSE(MainStore());
    EXPECT_EQ(NumPrefix(), "");
    EXPECT_FALSE(NumPrefixSet()) << "finalization clears the prefix";
}

TEST(ParaDocsUnit, NewIdsAreMadeForTheOwnTradeObject)
{
    ResetParaDocs();
    // The code is wider than 16 bits on purpose: 0x10007 & 0xFFFF is 7, so the id has to carry 7
    // and not the whole code.
    SetTradeObjectID(0x10007);
    const std::string id = NewDocID();
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
    const std::uint64_t value = core::StringToRudGuid(id);
    // The 16 hex digits are a 64-bit number with the trade object in bits 40 to 55, hence the
    // shift by 40 and the 16-bit mask.
    EXPECT_EQ((value >> 40) & 0xFFFF, 7u) << "the low 16 bits of the trade object code";
    EXPECT_TRUE(core::IsValidRudGuid(7, value));
    ResetParaDocs();
}

// ---- numbering ----

class ParaDocsNumbers : public TradeDocsTest {};

// Each case sets the sequence's counter and some taken numbers, then asks for one number. The
// search starts at the counter itself, not one above it: counter 41 with nothing taken gives
// 000041, and with 000041 and 000042 taken it gives 000043.
TEST_F(ParaDocsNumbers, GeneratedNumbersFollowTheCounterAndSkipTakenOnes)
{
    struct Case {
        const char* name;
        const char* prefix;  // nullptr: never set
        const char* separator;
        TDocSequence sequence;
        // A negative value stands for NULL in the database.
        std::int32_t counter;
        std::vector<std::string> setup;
        std::string expected;  // or the error text
    };
    // Two details are easy to break here. A number taken by any opType of wareOps counts, as the
    // rows with opType 4 and 2 show. Transfers and provider returns share wareMovings, so each
    // tests only the rows with its own flags value, and the same number may exist once in each.
    const std::vector<Case> cases = {
        {"prefix, separator, six digits", "A", "-", kSeqOps, 41, {}, "A-000041"},
        {"a taken number is skipped",
         "A",
         "-",
         kSeqOps,
         41,
         {"insert into wareOps (code, opType, docNo) values (900, 4, 'A-000041')"},
         "A-000042"},
        {"every taken number is skipped",
         "A",
         "-",
         kSeqOps,
         41,
         {"insert into wareOps (code, opType, docNo) values (900, 4, 'A-000041')",
          "insert into wareOps (code, opType, docNo) values (901, 2, 'A-000042')"},
         "A-000043"},
        {"seven digits stay unpadded", "A", "-", kSeqOps, 1234567, {}, "A-1234567"},
        {"an empty prefix set at start-up", "", "-", kSeqOps, 41, {}, "-000041"},
        {"a NULL counter counts as 0", "Н", "/", kSeqComings, -1, {}, "Н/000000"},
        {"transfers test flags 0 only",
         "T",
         "",
         kSeqMovings,
         5,
         {"insert into wareMovings (code, docNo, flags) values (900, 'T000005', 1)"},
         "T000005"},
        {"a transfer with the number",
         "T",
         "",
         kSeqMovings,
         5,
         {"insert into wareMovings (code, docNo, flags) values (900, 'T000005', 0)"},
         "T000006"},
        {"returns test flags 1 only",
         "T",
         "",
         kSeqProviderReturns,
         5,
         {"insert into wareMovings (code, docNo, flags) values (900, 'T000005', 1)"},
         "T000006"},
        {"no prefix ever set", nullptr, "-", kSeqOps, 41, {}, kEmptyNumPrefix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse codes 900 and 901, so rows of the case before must go first.
        Sql("delete from wareOps");
        Sql("delete from wareMovings");
        const std::string column = DocSequenceDef(c.sequence)->counterColumn;
        Sql(c.counter < 0 ? "update tradeConfig set " + column + " = null"
                          : "update tradeConfig set " + column + " = " + std::to_string(c.counter));
        for (const std::string& sql : c.setup) Sql(sql);
        // The reset clears the prefix of the case before; without it the case with a null prefix
        // would inherit one and raise nothing. It drops the storage as well, which is why the
        // storage is set again before anything else.
        ResetParaDocs();
        SetShopStorage(storage.get());
        if (c.prefix) SetNumPrefix(c.prefix);
        SetNumSeparator(c.separator);
        // The inner check compares the number and the outer one the error. When the call raises,
        // the inner comparison is never reached, so the expected text of the last case is checked
        // by the outer one alone.
        EXPECT_EQ(Raised([&] { EXPECT_EQ(GenerateDocNo(c.sequence), c.expected); }),
                  c.expected == kEmptyNumPrefix ? kEmptyNumPrefix : "(no error)");
        // The coalesce to -1 matches the table's mark for NULL, so this also proves that a NULL
        // counter stays NULL.
        EXPECT_EQ(Int("select coalesce(" + column + ", -1) from tradeConfig"), c.counter)
            << "a number never moves the counter";
    }
}

// Codes, unlike numbers, start one above the counter and store the code they hand out back into
// it.
TEST_F(ParaDocsNumbers, CodesSkipEveryTakenCodeAndMoveTheCounter)
{
    Sql("update tradeConfig set lastOpCode = 5");
    Sql("insert into wareOps (code, opType) values (6, 1)");
    Sql("insert into wareOps (code, opType) values (7, 2)");
    EXPECT_EQ(GetNextDocCodeWithoutIncrement(kSeqOps), 5);
    EXPECT_TRUE(IsCodeOpExists(6, kSeqOps));
    EXPECT_FALSE(IsCodeOpExists(8, kSeqOps));
    EXPECT_FALSE(IsCodeOpExists(6, 6)) << "a sequence outside 0..5";
    EXPECT_FALSE(IsCodeOpExists(6, -1));
    // From counter 5 the candidates 6 and 7 are both taken, by rows of different opType, so 8 is
    // the first free one. The next call starts from the stored 8 and needs no skipping.
    EXPECT_EQ(GetNextDocCode(kSeqOps), 8) << "the counter lagged behind the codes";
    EXPECT_EQ(Int("select lastOpCode from tradeConfig"), 8);
    EXPECT_EQ(GetNextDocCode(kSeqOps), 9);

    Sql("insert into wareMovings (code, flags) values (3, 1)");
    // Both counters are put at 2 below the return with code 3. A transfer then gets 4: codes are
    // unique over the whole of wareMovings whatever the flags, although numbers are looked up per
    // flags value.
    Sql("update tradeConfig set lastMovingCode = 2, lastProviderRetDocCode = 2");
    EXPECT_TRUE(IsCodeOpExists(3, kSeqProviderReturns)) << "returns live in wareMovings";
    EXPECT_EQ(GetNextDocCode(kSeqMovings), 4);
    // A NULL counter reads as 0, so the first code of an unused sequence is 1.
    Sql("update tradeConfig set lastCashlessExpenditureCode = null");
    EXPECT_EQ(GetNextDocCodeWithoutIncrement(kSeqCashless), 0);
    EXPECT_EQ(GetNextDocCode(kSeqCashless), 1);
    // An unknown sequence raises here, while IsCodeOpExists just answers false for one.
    EXPECT_THROW(GetNextDocCode(9), EDocError);
}

TEST_F(ParaDocsNumbers, LineCodesComeFromTheGeneratorOrTheLargestCode)
{
    // The generator's start depends on the template database, so all expectations are relative to
    // the first value drawn.
    const std::int32_t first = GetNextDetailCode(kSeqOps);
    EXPECT_EQ(GetNextDetailCode(kSeqOps), first + 1) << "the generator's next value";
    EXPECT_THROW(GetNextDetailCode(kSeqProviderReturns), EDocError) << "returns number no lines";
    // A row far ahead of the generator tells the two sources apart: the largest code plus one
    // would be first + 51, the generator gives first + 2.
    Sql("insert into waresInOps (code, wareOpCode, wareCode) values (" + std::to_string(first + 50) + ", 1, 1)");
    EXPECT_EQ(GetNextDetailCode(kSeqOps), first + 2) << "the generator, not the table";
    // A document's lines take their codes at once: the same codes as one at
    // a time, the generator moved past them all.
    EXPECT_EQ(GetNextDetailCodes(kSeqOps, 3), first + 3);
    // The block of three took first + 3 to first + 5 and returned its lowest code, so the next
    // single code is first + 6.
    EXPECT_EQ(GetNextDetailCode(kSeqOps), first + 6);
    EXPECT_THROW(GetNextDetailCodes(kSeqOps, 0), std::invalid_argument);
}

// ---- save, load, delete, post ----

class ParaDocsFrame : public TradeDocsTest {
protected:
    // The base set-up resets the frame and makes the storage, so the numbering settings have to
    // come after it. Ware 12 has 10 in stock at a cost of 60, ware 13 has 2 at a cost of 30; the
    // amounts in the tests below follow from these.
    void SetUp() override
    {
        TradeDocsTest::SetUp();
        Sql("update tradeConfig set lastOpCode = 40");
        AddWare(12, 10, 100, 60);
        AddWare(13, 2, 50, 30);
        SetNumPrefix("A");
        SetNumSeparator("-");
        SetTradeObjectID(7);
    }
    // A new write-off of 3 of ware 12 and 1 of ware 13, stored.
    std::unique_ptr<TTestWriteOff> Stored()
    {
        // The number is asked for before the save and the code is taken during it. With counter 40
        // the document is therefore number A-000040 under code 41, and the two stay one apart.
        auto doc = std::make_unique<TTestWriteOff>();
        doc->docNo = doc->GenerateDocNo();
        doc->createdAt = rtl::EncodeDateTime(2026, 12, 17, 9, 30, 0, 0);
        Line(*doc, 12, 3, 60);
        Line(*doc, 13, 1, 30);
        doc->SaveToDB();
        return doc;
    }
    // The line's key is left alone: the save gives it its code.
    static void Line(TTestWriteOff& doc, int ware, double quantity, double cost)
    {
        TTypicalDetail& line = doc.GetDetails().AddDetail();
        line.wareCode = ware;
        line.quantity = quantity;
        line.selfPrice = cost;
    }
    // Reads 0 for a NULL flag as well as for a stored 0.
    int Complete(int code) { return Int("select isComplete from wareOps where code = ?", {code}); }
};

TEST_F(ParaDocsFrame, SaveLoadAndDeleteRoundTrip)
{
    auto doc = Stored();
    EXPECT_EQ(doc->code, 41) << "a new document takes the sequence's next code";
    EXPECT_EQ(doc->docNo, "A-000040");
    EXPECT_EQ(doc->docID.size(), 16u) << "an id made at the save";
    EXPECT_EQ(Int("select lastOpCode from tradeConfig"), 41);
    ASSERT_EQ(doc->GetDetails().GetCount(), 2);
    const std::int32_t firstKey = doc->GetDetails().Get(0).key;
    EXPECT_GT(firstKey, 0);
    EXPECT_EQ(doc->GetDetails().Get(1).key, firstKey + 1) << "every line a fresh line code";
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = 41"), 2);

    TTestWriteOff loaded;
    // A load is told which document to read by the code set beforehand.
    loaded.code = 41;
    loaded.LoadFromDB();
    EXPECT_EQ(loaded.docNo, "A-000040");
    EXPECT_EQ(loaded.docID, doc->docID);
    ASSERT_EQ(loaded.GetDetails().GetCount(), 2);
    EXPECT_EQ(loaded.GetDetails().Get(0).wareCode, 12);
    EXPECT_DOUBLE_EQ(loaded.GetDetails().Get(0).quantity, 3);
    EXPECT_EQ(loaded.GetDetails().Get(0).key, firstKey);

    // An update rewrites the lines under fresh codes and keeps the code.
    loaded.GetDetails().Get(0).quantity = 4;
    // The code is already stored, so this save takes the update path. The old line rows are
    // replaced, not added to, which the count of 2 below shows.
    loaded.SaveToDB();
    EXPECT_EQ(loaded.code, 41);
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = 41"), 2);
    EXPECT_EQ(Num("select NewAmount from waresInOps where code = ?", {loaded.GetDetails().Get(0).key}), 4);
    // The first save used firstKey and firstKey + 1, so a larger key proves the line was written
    // under a new code. A line code kept from before an update no longer finds its row.
    EXPECT_GT(loaded.GetDetails().Get(0).key, firstKey + 1);

    loaded.DeleteFromDB();
    // Deleting also puts the object back to the -1 codes of a document never stored, for the
    // header and for the lines.
    EXPECT_EQ(loaded.code, -1);
    EXPECT_EQ(loaded.GetDetails().Get(0).key, -1);
    EXPECT_EQ(loaded.GetDetails().Get(1).key, -1);
    EXPECT_EQ(Int("select count(*) from wareOps where code = 41"), 0);
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = 41"), 0);
}

// A write-off kept by a column table: the reason written and read, the
// by-norm flag a fixed text, names in any case; bad names the save's fault.
class TTableWriteOff final : public TParaDoc<TWriteOffTradeDoc> {
public:
    // An entry with "= value" is written as that fixed text instead of from a member. The list is
    // a parameter so that a test can pass a bad one. The insert list fixes ByWriteOffNorm to 1 and
    // the update list to 0, which lets a test see from the row which of the two was used.
    explicit TTableWriteOff(const char* hatInsert =
                                "code, opType = 4, DOCNO, dateTime, docID, isComplete, "
                                "fMainStore, reason, ByWriteOffNorm = 1")
        : table_{{"TTableWriteOff", kSeqOps, kSeqOps, "wareOps", "waresInOps", "wareOpCode", "opType", 4, "", 0,
                  daWareOps, true},
                 "docNo, dateTime, docID, isComplete, reason",
                 hatInsert,
                 "docNo, dateTime, docID, isComplete, reason, ByWriteOffNorm = 0",
                 "code, wareCode, NewAmount, IncSelfPrice",
                 "CODE, WAREOPCODE, wareCode, NewAmount, IncSelfPrice",
                 {Column("reason", &TTableWriteOff::reason)},
                 {Column("IncSelfPrice", &TTypicalDetail::selfPrice)},
                 " and opType = 4"}
    {
    }
    // Points into the document itself, so the table lives exactly as long as the object.
    const TParaDocTable* Table() const override { return &table_; }

protected:
    // No operation in either direction: this kind serves the tests of saving and loading and is
    // not posted in them.
    std::optional<TWareOp> PostingOp() override { return std::nullopt; }
    std::optional<TWareOp> UnpostingOp() override { return std::nullopt; }

private:
    TParaDocTable table_;
};

TEST_F(ParaDocsFrame, AColumnTableDrivesTheLoadTheInsertAndTheUpdate)
{
    TTableWriteOff doc;
    doc.docNo = "W-1";
    doc.reason = "бой";
    doc.createdAt = rtl::EncodeDateTime(2026, 12, 17, 9, 30, 0, 0);
    TTypicalDetail& line = doc.GetDetails().AddDetail();
    line.wareCode = 12;
    line.quantity = 3;
    line.selfPrice = 60;
    doc.SaveToDB();
    EXPECT_EQ(doc.code, 41);
    // The 1 can only come from the fixed text of the insert list, since no member carries the
    // flag. DOCNO in capitals in the same list has to find its column too.
    EXPECT_EQ(Int("select count(*) from wareOps where code = 41 and opType = 4 and ByWriteOffNorm = 1"), 1);
    EXPECT_EQ(Num("select IncSelfPrice from waresInOps where wareOpCode = 41"), 60);

    TTableWriteOff loaded;
    loaded.code = 41;
    // The object is fresh, so each value checked below has gone through the database and back by
    // way of the column lists.
    loaded.LoadFromDB();
    EXPECT_EQ(loaded.docNo, "W-1");
    EXPECT_EQ(loaded.reason, "бой");
    EXPECT_EQ(loaded.docID, doc.docID);
    ASSERT_EQ(loaded.GetDetails().GetCount(), 1);
    EXPECT_EQ(loaded.GetDetails().Get(0).key, doc.GetDetails().Get(0).key);
    EXPECT_DOUBLE_EQ(loaded.GetDetails().Get(0).quantity, 3);
    EXPECT_DOUBLE_EQ(loaded.GetDetails().Get(0).selfPrice, 60);

    loaded.reason = "недостача";
    loaded.SaveToDB();
    // The flag has turned from 1 to 0, so the update list was used, and the changed reason shows
    // that the member was written along with it.
    EXPECT_EQ(Int("select count(*) from wareOps where code = 41 and reason = 'недостача' and ByWriteOffNorm = 0"), 1);
}

TEST_F(ParaDocsFrame, AColumnNoOneMapsFailsTheSaveAndStoresNothing)
{
    // The unknown name stands after valid ones, so the save has to reject the list as a whole and
    // not write the columns it does know.
    TTableWriteOff doc("code, opType = 4, docNo, noSuchColumn");
    doc.docNo = "W-2";
    // A logic_error and not a document error: a wrong column list is a mistake in the program, not
    // something the operator can correct.
    EXPECT_THROW(doc.SaveToDB(), std::logic_error);
    EXPECT_EQ(doc.code, -1);
    EXPECT_EQ(Int("select count(*) from wareOps"), 0);
}

TEST_F(ParaDocsFrame, TheCommonRefusals)
{
    struct Case {
        const char* name;
        std::function<void(TTestWriteOff&)> step;
        std::string text;
    };
    auto stored = Stored();
    const std::int32_t code = stored->code;
    // The cases for a posted document load this one by its code. Their order matters: the last
    // case unposts it for good, so a case that needs it posted has to stand before that one.
    stored->Activate(false);
    const std::vector<Case> cases = {
        {"load of a document never stored", [](TTestWriteOff& d) { d.LoadFromDB(); }, kDocNotDefined},
        {"delete of a document never stored", [](TTestWriteOff& d) { d.DeleteFromDB(); }, kDocNotDefined},
        {"post of a document never stored", [](TTestWriteOff& d) { d.Activate(false); }, kDocNotDefined},
        {"unpost of a document never stored", [](TTestWriteOff& d) { d.Deactivate(false); }, kDocNotDefined},
        {"load of an absent code",
         [](TTestWriteOff& d) {
             d.code = 777;
             d.LoadFromDB();
         },
         "Документ с кодом 777 не найден"},
        {"load of another kind's code",
         [](TTestWriteOff& d) {
             d.code = 900;
             d.LoadFromDB();
         },
         "Документ с кодом 900 не найден"},
        {"delete of a posted document",
         [code](TTestWriteOff& d) {
             d.code = code;
             d.LoadFromDB();
             d.DeleteFromDB();
         },
         kCannotDeletePosted},
        {"post of a posted document",
         [code](TTestWriteOff& d) {
             d.code = code;
             d.LoadFromDB();
             d.Activate(false);
         },
         kDocAlreadyPosted},
        {"unpost of an unposted document",
         [code](TTestWriteOff& d) {
             d.code = code;
             d.LoadFromDB();
             d.Deactivate(false);
             d.Deactivate(false);
         },
         kDocAlreadyUnposted},
    };
    // Code 900 exists but as opType 2, so its refusal comes from the filter on the kind, unlike
    // code 777, which has no row.
    Sql("insert into wareOps (code, opType, docNo) values (900, 2, 'П-1')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object per case has code -1, which is what the four cases on a document never
        // stored rely on.
        TTestWriteOff doc;
        EXPECT_EQ(Raised([&] { c.step(doc); }), c.text);
    }
    // A failed load leaves the model cleared and its code as asked.
    TTestWriteOff doc;
    // The line and the number are there to be lost: the load clears the model before it finds that
    // there is no row, and keeps only the code it was asked for.
    Line(doc, 12, 1, 1);
    doc.docNo = "x";
    doc.code = 777;
    EXPECT_THROW(doc.LoadFromDB(), EDocNotFound);
    EXPECT_EQ(doc.code, 777);
    EXPECT_EQ(doc.GetDetails().GetCount(), 0);
    EXPECT_EQ(doc.docNo, "");
}

TEST_F(ParaDocsFrame, PostingAndUnpostingMoveStockAndWriteTheOfficeEvents)
{
    // Set before the save, so the empty file checked next shows that saving is silent and not
    // merely that no log was attached.
    SetEventLog(log.get());
    auto doc = Stored();
    EXPECT_TRUE(RecordTypes().empty()) << "a save writes no events";
    // The correction argument changes nothing in the stock; it travels to the office as the ischg
    // mark of the begin record.
    doc->Activate(true);
    EXPECT_TRUE(doc->IsActive());
    EXPECT_EQ(Complete(doc->code), 1) << "isComplete with the stock";
    EXPECT_DOUBLE_EQ(Stock(12), 7);
    EXPECT_DOUBLE_EQ(Stock(13), 1);
    const auto records = Records();
    ASSERT_EQ(records.size(), 4u) << "begin, a line per line, end";
    EXPECT_EQ(records[0]->RecType(), TypeCode(RecordType::BeginWareInOut));
    // The cast to a reference throws when the record has another type, so a wrong record fails the
    // test instead of being read as this one.
    const auto& begin = dynamic_cast<const TBeginWareInOutRec&>(*records[0]);
    EXPECT_EQ(begin.did, doc->DocIDNumber());
    EXPECT_TRUE(begin.ischg) << "the correction mark";
    EXPECT_EQ(dynamic_cast<const TWareInOutRec&>(*records[1]).wc, 12);
    EXPECT_EQ(dynamic_cast<const TWareInOutRec&>(*records[2]).wc, 13);
    EXPECT_EQ(records[3]->RecType(), TypeCode(RecordType::EndWareInOut));

    // Withdrawing adds a single delete record that names the document by its id; its lines are not
    // sent again. That makes 4 + 1 = 5 records.
    doc->Deactivate(true);
    EXPECT_FALSE(doc->IsActive());
    EXPECT_EQ(Complete(doc->code), 0);
    EXPECT_DOUBLE_EQ(Stock(12), 10);
    const auto after = Records();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[4]->RecType(), TypeCode(RecordType::DeleteWareInOut)) << "withdrawn: the office deletes it";
    EXPECT_EQ(dynamic_cast<const TDeleteWareInOutRec&>(*after[4]).did, doc->DocIDNumber());

    doc->Activate(false);
    doc->Deactivate(false);
    // The second posting writes its 4 records again and the plain unposting none: 5 + 4 + 0 = 9.
    EXPECT_EQ(Records().size(), 9u) << "an unposting not withdrawn writes no delete event";
}

TEST_F(ParaDocsFrame, WithoutAnOfficeLogPostingWritesNothing)
{
    auto doc = Stored();
    // Ware 12 goes 10, 7, 10, 7 over the three calls, so the missing log stops only the records
    // and not the stock or the posted flag.
    doc->Activate(false);
    doc->Deactivate(true);
    doc->Activate(false);
    EXPECT_DOUBLE_EQ(Stock(12), 7);
    EXPECT_TRUE(doc->IsActive());
    EXPECT_TRUE(RecordTypes().empty());
}

TEST_F(ParaDocsFrame, ARefusedOperationLeavesStockAndTheFlagsAsTheyWere)
{
    SetEventLog(log.get());
    auto doc = Stored();
    // The two lines of ware 13 would each be judged against the stock of 2; together they take 6.
    // The line of ware 12 alone would fit, 3 of 10, so its unchanged stock below shows that the
    // operation is refused as a whole.
    Line(*doc, 13, 5, 30);  // 1 + 5 of ware 13, which has 2
    doc->SaveToDB();
    EXPECT_THROW(doc->Activate(false), EDocError);
    EXPECT_FALSE(doc->IsActive());
    EXPECT_EQ(Complete(doc->code), 0);
    EXPECT_DOUBLE_EQ(Stock(12), 10);
    EXPECT_DOUBLE_EQ(Stock(13), 2);
    EXPECT_TRUE(RecordTypes().empty()) << "no events of a refused posting";
}

TEST_F(ParaDocsFrame, WareOperationsGoToTheRegisteredRoute)
{
    TRecordingRoute route;
    SetWareOpRoute(&route);
    auto doc = Stored();
    doc->Activate(false);
    ASSERT_EQ(route.ops.size(), 1u);
    // A copy and not a reference: the unposting below makes the route append to ops, which may
    // move the vector's elements.
    const TWareOp op = route.ops[0];
    EXPECT_EQ(op.kind, wokQuantityChange);
    EXPECT_EQ(op.flags, 21);
    EXPECT_EQ(op.docAction, daWareOps);
    EXPECT_EQ(op.docCode, doc->code);
    EXPECT_TRUE(op.docComplete);
    ASSERT_EQ(op.lines.size(), 2u);
    // Posting a write-off sends the quantity negated, since the ware leaves the stock.
    EXPECT_DOUBLE_EQ(op.lines[0].quantity, -3);
    EXPECT_DOUBLE_EQ(Stock(12), 10) << "the local storage was not asked";
    EXPECT_TRUE(doc->IsActive());
    // The document is handed the answer while its posted flag is still clear; code that reacts to
    // the answer must not count on IsActive yet.
    EXPECT_EQ(doc->answers, (std::vector<std::string>{"post 0 flag clear"})) << "the answer before the flag";

    route.answerOk = false;
    route.answerText = "нет связи";
    // A refusal from the route comes back as an exception with the frame's own words in front of
    // the route's text.
    EXPECT_EQ(Raised([&] { doc->Deactivate(false); }),
              "Не удалось выполнить операцию над товарами на сервере: нет связи");
    EXPECT_TRUE(doc->IsActive()) << "a refused unposting keeps the flag";
    EXPECT_EQ(doc->answers.size(), 1u) << "a refused answer is not handed on";
    // Called directly, the function returns the refusal instead of raising. With no route at all
    // it does raise, as the last check shows.
    EXPECT_EQ(PerformWareOpOnServer(op).ok, false);
    SetWareOpRoute(nullptr);
    EXPECT_EQ(Raised([&] { PerformWareOpOnServer(op); }), kNoMainComputerRoute);
}

TEST_F(ParaDocsFrame, PostingInsideAnOpenTransactionIsNoted)
{
    std::vector<std::string> notes;
    // The note is a message to the debug hook and not a refusal: the steps inside the open
    // transaction still go through.
    SetDebugMessage([&](const std::string& text) { notes.push_back(text); });
    auto doc = Stored();
    doc->Activate(false);
    EXPECT_TRUE(notes.empty()) << "no open transaction";
    {
        TParaTransaction tr;
        doc->Deactivate(false);
        doc->Activate(false);
        tr.Commit();
    }
    // Posting outside a transaction left no note, so these two come from the block alone, in the
    // order of its calls, each naming the document's class.
    EXPECT_EQ(notes, (std::vector<std::string>{"! Депроведение документа TTestWriteOff в рамках открытой транзакции",
                                               "! Проведение документа TTestWriteOff в рамках открытой транзакции"}));
    EXPECT_EQ(Complete(doc->code), 1);
}

TEST_F(ParaDocsFrame, ASaveNestedInACallersTransactionCommitsNothingByItself)
{
    {
        // Commit is never called, so the end of the block rolls back. The save inside has its own
        // transaction step, which must join this one and not commit on its own.
        TParaTransaction tr;
        auto doc = Stored();
        // In memory the document has its code already, though the row behind it is about to
        // disappear; the caller who rolls back has to drop such an object.
        EXPECT_EQ(doc->code, 41);
    }  // rolled back
    EXPECT_EQ(Int("select count(*) from wareOps where code = 41"), 0);
    // The counter moved to 41 inside the block and is back at 40, so the next document will get
    // code 41 again.
    EXPECT_EQ(Int("select lastOpCode from tradeConfig"), 40);
}

TEST_F(ParaDocsFrame, AFailedSaveKeepsTheDocumentAsItWas)
{
    auto doc = std::make_unique<TTestWriteOff>();
    doc->docNo = "A-000040";
    Line(*doc, 12, 1, 1);
    // Lines are written after the header and the counter, so failing here leaves the most to undo.
    failOn = "insert into waresInOps";
    EXPECT_THROW(doc->SaveToDB(), rtl::Exception);
    failOn.clear();
    // The code and the line key are again those of a new document, so a later save would insert it
    // instead of updating a row that does not exist.
    EXPECT_EQ(doc->code, -1);
    EXPECT_EQ(doc->GetDetails().Get(0).key, -1);
    EXPECT_EQ(Int("select count(*) from wareOps"), 0);
    EXPECT_EQ(Int("select lastOpCode from tradeConfig"), 40) << "the counter rolled back too";
}

// Two editors asked for a number before either saved.
TEST_F(ParaDocsFrame, TwoEditorsWithOneNumberSaveTwoNumbers)
{
    TTestWriteOff first, second;
    // Asking for a number reserves nothing: both calls read counter 40 with no row stored in
    // between.
    first.docNo = first.GenerateDocNo();
    second.docNo = second.GenerateDocNo();
    ASSERT_EQ(first.docNo, second.docNo) << "both were given A-000040";
    Line(first, 12, 1, 1);
    Line(second, 13, 1, 1);
    first.SaveToDB();
    // The first save took code 41. The second takes 42, finds its number A-000040 used and draws a
    // new one from the counter, now 42, so A-000041 is left out.
    second.SaveToDB();
    EXPECT_EQ(first.docNo, "A-000040");
    EXPECT_EQ(second.docNo, "A-000042") << "the next free one after the counter the save took";
    EXPECT_EQ(Int("select count(*) from wareOps where docNo = 'A-000040'"), 1);

    TTestWriteOff typed;
    // The typed text begins like a taken number but differs from it, so it is kept, while the
    // plain A-000040 is a number already in use.
    typed.docNo = "A-000040 от склада";
    TTestWriteOff again;
    again.docNo = "A-000040";
    // From 100 the two saves take codes 101 and 102, and the replacement number follows the
    // second: A-000102.
    Sql("update tradeConfig set lastOpCode = 100");
    typed.SaveToDB();
    EXPECT_EQ(typed.docNo, "A-000040 от склада") << "a number the operator typed stays";
    again.SaveToDB();
    EXPECT_EQ(again.docNo, "A-000102") << "a generated one taken meanwhile is replaced";
}

// ---- storno ----

TEST_F(ParaDocsFrame, AStornoMarksTheHeaderAndTakesTheQuantitiesOffTheReports)
{
    SetEventLog(log.get());
    auto doc = Stored();
    doc->Activate(false);
    // The posting has written its own records, so the storno is measured by the growth of the
    // file.
    const std::size_t before = Records().size();
    const rtl::TDateTime moment = rtl::EncodeDateTime(2026, 12, 18, 10, 0, 0, 0);
    doc->Reverse(moment);
    EXPECT_EQ(doc->reversed, 1);
    EXPECT_TRUE(doc->IsActive()) << "a reversed document keeps its posted state";
    EXPECT_EQ(Int("select IsReversed from wareOps where code = ?", {doc->code}), 1);
    EXPECT_NEAR(Num("select ReverseDate from wareOps where code = ?", {doc->code}), moment.Value(), 1e-6);
    // The 7 is what the posting left of 10. A storno that also returned the 3 would show 10 here.
    EXPECT_DOUBLE_EQ(Stock(12), 7) << "no stock change";
    // The write-off's line takes 3 off; the storno adds the negated
    // quantity into the current shift's columns.
    EXPECT_DOUBLE_EQ(Num("select Discard from Wares where Code = 12"), 3);
    const auto records = Records();
    ASSERT_EQ(records.size(), before + 1);
    const auto& rev = dynamic_cast<const TDocReverseRec&>(*records.back());
    EXPECT_TRUE(rev.rev);
    EXPECT_EQ(rev.id, doc->DocIDNumber());
    EXPECT_NEAR(rev.rd.Value(), moment.Value(), 1e-6);

    // Read into a new object, because the one that was reversed would show its own memory and not
    // the stored mark.
    TTestWriteOff loaded;
    loaded.code = doc->code;
    loaded.LoadFromDB();
    EXPECT_EQ(loaded.reversed, 1);

    doc->UnReverse();
    EXPECT_EQ(Int("select IsReversed from wareOps where code = ?", {doc->code}), 0);
    // Undoing the storno clears the date to NULL and does not leave the old moment beside a 0
    // mark.
    EXPECT_TRUE(Value("select ReverseDate from wareOps where code = ?", {doc->code}).IsNull());
    // Undoing it adds the document's own lines in the same direction.
    EXPECT_DOUBLE_EQ(Num("select Income from Wares where Code = 12"), 3);
    EXPECT_DOUBLE_EQ(Stock(12), 7);
    EXPECT_FALSE(dynamic_cast<const TDocReverseRec&>(*Records().back()).rev);
}

TEST_F(ParaDocsFrame, InTheMainStoreAStornoOnlyMarksTheHeader)
{
    // Set before anything is stored, so the save, the posting and the storno all run as the main
    // store does.
    SetMainStore(true);
    auto doc = Stored();
    doc->Activate(false);
    doc->Reverse(rtl::EncodeDate(2026, 12, 18));
    EXPECT_EQ(Int("select IsReversed from wareOps where code = ?", {doc->code}), 1);
    // Both report columns are checked, since a storno writes Discard and its undoing writes Income
    // in a shop.
    EXPECT_DOUBLE_EQ(Num("select Discard from Wares where Code = 12"), 0);
    EXPECT_DOUBLE_EQ(Num("select Income from Wares where Code = 12"), 0);
    EXPECT_DOUBLE_EQ(Stock(12), 7);
}

// A storno is one transaction: whichever step fails, nothing of it stays.
TEST_F(ParaDocsFrame, AFailedStornoStepChangesNothingAndRecordsNothing)
{
    // One case for each way a storno can break, in the database, in the ware operation or in a
    // linked document. After each, memory, rows, report quantities and the event file must be as
    // before, and the same storno must then succeed.
    struct Case {
        const char* name;
        std::string failOn;  // a statement the database refuses
        bool routeRefuses;   // the report update is refused
        bool linkedFails;    // the linked document's step raises
    };
    const std::vector<Case> cases = {
        {"the header's update fails", "update wareOps set IsReversed", false, false},
        {"the report update is refused", "", true, false},
        {"the report quantities cannot be written", "UPDATE Wares SET Discard", false, false},
        {"a linked document fails after its own storno", "", false, true},
    };
    SetEventLog(log.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both documents are new in each round, so marks of an earlier round cannot hide a
        // failure. Neither is posted: no stock is involved, and no posting records are in the
        // file.
        auto doc = Stored();
        TTestWriteOff linkedDoc;
        Line(linkedDoc, 13, 1, 1);
        linkedDoc.SaveToDB();
        doc->linked = [&](bool reverse) {
            if (!reverse) return;
            // The linked document finishes its own storno before the error is thrown. Its mark is
            // therefore already written inside the outer transaction, and only a rollback of the
            // whole can remove it.
            linkedDoc.Reverse(rtl::EncodeDate(2026, 12, 18));
            if (c.linkedFails) throw EDocError("связанный документ");
        };
        TRecordingRoute route;
        route.answerOk = false;
        route.answerText = "отказ";
        if (c.routeRefuses) SetWareOpRoute(&route);
        failOn = c.failOn;
        const std::size_t events = Records().size();
        // The texts differ from case to case, so it is only checked that something was raised.
        EXPECT_NE(Raised([&] { doc->Reverse(rtl::EncodeDate(2026, 12, 18)); }), "(no error)");
        failOn.clear();
        // The fault and the route are both taken away before the retry below, which has to run
        // under normal conditions.
        SetWareOpRoute(nullptr);
        EXPECT_EQ(doc->reversed, 0) << "memory unchanged";
        EXPECT_DOUBLE_EQ(doc->reverseDate.Value(), 0.0);
        // The coalesce is needed because the mark may be NULL in a row that was never reversed.
        EXPECT_EQ(Int("select coalesce(IsReversed, 0) from wareOps where code = ?", {doc->code}), 0);
        EXPECT_TRUE(Value("select ReverseDate from wareOps where code = ?", {doc->code}).IsNull());
        EXPECT_EQ(Int("select coalesce(IsReversed, 0) from wareOps where code = ?", {linkedDoc.code}), 0)
            << "the linked document's storno rolled back with it";
        EXPECT_DOUBLE_EQ(Num("select Discard from Wares where Code = 12"), 0);
        EXPECT_DOUBLE_EQ(Num("select Discard from Wares where Code = 13"), 0);
        EXPECT_EQ(Records().size(), events) << "no reversal event";
        // The same storno goes through once nothing fails.
        doc->linked = nullptr;
        // The linked step has been removed, so the retry writes one reversal record and not two.
        doc->Reverse(rtl::EncodeDate(2026, 12, 18));
        EXPECT_EQ(Int("select IsReversed from wareOps where code = ?", {doc->code}), 1);
        EXPECT_EQ(Records().size(), events + 1);
        // The successful retry put its quantities into Discard; the next round expects to start
        // from 0.
        Sql("update Wares set Discard = 0");
    }
}

TEST_F(ParaDocsFrame, LinkedReversalEventsFollowTheCommit)
{
    SetEventLog(log.get());
    auto doc = Stored();
    TTestWriteOff linkedDoc;
    Line(linkedDoc, 13, 1, 1);
    linkedDoc.SaveToDB();
    // The linked document is reversed and restored from inside the main one's call, so its step
    // runs nested in a transaction that is still open.
    doc->linked = [&](bool reverse) {
        if (reverse)
            linkedDoc.Reverse(rtl::EncodeDate(2026, 12, 18));
        else
            linkedDoc.UnReverse();
    };
    doc->Reverse(rtl::EncodeDate(2026, 12, 18));
    auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    // The records keep the order in which the stornos finished: the linked one ends inside the
    // main one's call and comes first.
    EXPECT_EQ(dynamic_cast<const TDocReverseRec&>(*records[0]).id, linkedDoc.DocIDNumber()) << "the linked one first";
    EXPECT_EQ(dynamic_cast<const TDocReverseRec&>(*records[1]).id, doc->DocIDNumber());
    EXPECT_EQ(Int("select IsReversed from wareOps where code = ?", {linkedDoc.code}), 1);
    doc->UnReverse();
    EXPECT_EQ(Int("select IsReversed from wareOps where code = ?", {linkedDoc.code}), 0);
    // The undoing writes a pair of its own, 2 + 2 = 4.
    EXPECT_EQ(Records().size(), 4u);
}

TEST_F(ParaDocsFrame, AReportUpdateThatFailsRaisesTheFramesMessage)
{
    TRecordingRoute route;
    route.answerOk = false;
    route.answerText = "склад недоступен";
    SetWareOpRoute(&route);
    auto doc = Stored();
    // Saving asks for no ware operation, so the refusing route does not disturb Stored and is met
    // first here.
    EXPECT_EQ(Raised([&] { UpdateWaresForReports(doc->GetDetailsBase(), false, true); }),
              "Не удалось выполнить операцию над товарами на сервере: склад недоступен");
    ASSERT_EQ(route.ops.size(), 1u);
    EXPECT_EQ(route.ops[0].kind, wokStatChangeReversed) << "remove";
    EXPECT_EQ(route.ops[0].flags, 1) << "not the current shift";
    // The quantity goes out as plus 3, where posting the same line sends minus 3. The direction of
    // a report update is given by the operation's kind and not by the sign.
    EXPECT_DOUBLE_EQ(route.ops[0].lines[0].quantity, 3) << "the line's QuantityDelta";
    SetMainStore(true);
    // The route would still refuse, so the absence of an exception also shows that it was not
    // asked.
    UpdateWaresForReports(doc->GetDetailsBase(), true, false);
    EXPECT_EQ(route.ops.size(), 1u) << "the main store keeps no report quantities";
}

TEST_F(ParaDocsFrame, TheIncomeSourceHeaderIsReadById)
{
    // The tax columns that some trade databases lack.
    for (const char* column : {"NDS DOUBLE PRECISION", "NP DOUBLE PRECISION", "includeNP T_BOOLEAN"})
        if (!HasTableColumn("wareComings", std::string(column).substr(0, std::string(column).find(' '))))
            Sql(std::string("alter table wareComings add ") + column);
    // The column was created as NDS and is asked for as nds in a table named in capitals: the
    // lookup ignores case in both names.
    EXPECT_TRUE(HasTableColumn("WARECOMINGS", "nds"));
    EXPECT_FALSE(HasTableColumn("wareComings", "NoSuchColumn"));
    Sql("insert into wareComings (code, NDS, NP, includeNDS, includeNP, DocNo, DateTime, DocID, Flags) values "
        "(5, 20, 1.5, 1, 0, 'Н-5', '2026-12-17 10:00:00', '00000000000000AB', 1)");
    // A row with a code but no DocID, for the lookup by code below: a source that cannot be named
    // by an id counts as not found.
    Sql("insert into wareComings (code, DocNo) values (6, 'Н-6')");
    TIncomeSourceHat hat;
    // The id alone finds the row here; the code of -1 matches nothing.
    ASSERT_TRUE(GetIncomeSourceDocHatData("00000000000000AB", -1, hat));
    EXPECT_DOUBLE_EQ(hat.vatRate, 20);
    EXPECT_DOUBLE_EQ(hat.salesTaxRate, 1.5);
    EXPECT_TRUE(hat.vatIncluded);
    EXPECT_FALSE(hat.salesTaxIncluded);
    EXPECT_EQ(hat.docNo, "Н-5");
    EXPECT_NEAR(hat.dateTime.Value(), rtl::EncodeDateTime(2026, 12, 17, 10, 0, 0, 0).Value(), 1e-6);
    // The request mark is read from the row's Flags, 1 here and 0 in the next test.
    EXPECT_TRUE(hat.request);
    EXPECT_TRUE(GetIncomeSourceDocHatData("", 5, hat)) << "by code when the id is empty";
    EXPECT_FALSE(GetIncomeSourceDocHatData("", 6, hat)) << "a row without an id";
    // Pasted into the statement, this text would make its condition true for every row and find
    // one; as a bound value it is just an id that no row has.
    EXPECT_FALSE(GetIncomeSourceDocHatData("' or 1=1 --", -1, hat)) << "the id is bound";
}

TEST_F(ParaDocsFrame, TheIncomeSourceHeaderWithoutTaxColumns)
{
    // The template database may or may not have the column, so the test asks first and checks the
    // default only where it is absent.
    const bool hasNp = HasTableColumn("wareComings", "NP");
    Sql("insert into wareComings (code, includeNDS, DocNo, DocID, Flags) values (5, 1, 'Н-5', 'AB', 0)");
    TIncomeSourceHat hat;
    // The header must be found in either case: the statement may name only the tax columns that
    // the table really has.
    ASSERT_TRUE(GetIncomeSourceDocHatData("AB", -1, hat));
    EXPECT_TRUE(hat.vatIncluded);
    EXPECT_FALSE(hat.request);
    if (!hasNp) {
        EXPECT_DOUBLE_EQ(hat.salesTaxRate, 0) << "an absent column reads as 0";
    }
}

}  // namespace
}  // namespace data
