// The document model: kinds and their names, the stock change of each line
// class, the revaluation line's new price, appends, the absolute stock
// count, line removal and the reversal's order of steps.
#include "data/tradedocs/trade_doc.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace data {
namespace {

// The tests drive the document classes in memory, with no database behind them. Prices come from a
// lambda over a local map, and storage is played by RecordingDoc, which overrides the storage and
// event hooks and notes the order in which Reverse and UnReverse call them. The simpler tests pin
// the values other code can lean on: kinds, signs of quantity changes, marks for unset fields and
// the state after Clear. Tables of named cases are used where one rule has many inputs, so a
// failure tells which case broke.
TEST(TradeDocModel, EveryKindHasItsName)
{
    // Kinds 0 and 16 share a name, so a kind cannot be recovered from its name.
    const std::vector<std::pair<TDocKind, const char*>> names = {
        {0, "Инвентаризация"},       {1, "Оприходование"},
        {2, "Списание"},             {3, "Переоценка"},
        {4, "Приход от поставщика"}, {5, "Возврат поставщику"},
        {6, "Внутренний приход"},    {7, "Перемещение"},
        {8, "Продажи"},              {9, "Продажи(текущая смена)"},
        {10, "Заявка"},              {11, "Безналичный расход"},
        {12, "Приготовление блюда"}, {13, "Производство промо набора"},
        {14, "Расформирование промо набора"}, {15, "Резервирование"},
        {16, "Инвентаризация"},
    };
    // The cast makes a failure print the kind as a number even if its type is one that streams as
    // a character.
    for (const auto& [kind, name] : names)
        EXPECT_EQ(DocKindName(kind), name) << int(kind);
    // 17 is the first number past the table; an unknown kind gives an empty name and no exception.
    EXPECT_EQ(DocKindName(17), "");
}

TEST(TradeDocModel, EachClassSetsItsKind)
{
    EXPECT_EQ(TInventoryTradeDoc().kind, kDocInventory);
    EXPECT_EQ(TReceptionTradeDoc().kind, kDocReception);
    EXPECT_EQ(TWriteOffTradeDoc().kind, kDocWriteOff);
    EXPECT_EQ(TRevaluationTradeDoc().kind, kDocRevaluation);
    EXPECT_EQ(TExtIncomeTradeDoc().kind, kDocExtIncome);
    EXPECT_EQ(TProviderReturnDoc().kind, kDocProviderReturn);
    EXPECT_EQ(TIntIncomeTradeDoc().kind, kDocIntIncome);
    EXPECT_EQ(TMoveTradeDoc().kind, kDocMove);
    EXPECT_EQ(TRequestTradeDoc().kind, kDocRequest);
    EXPECT_EQ(TCashlessExpenditureTradeDoc().kind, kDocCashlessExpenditure);
    EXPECT_EQ(TReservingWaresDoc().kind, kDocReserving);
    TAssembleWareSetTradeDoc set;
    EXPECT_EQ(set.kind, kDocCooking);
    // setKind is a plain field, so assigning it leaves kind stale. Code that changes it has to
    // call SetDocumentType before relying on kind.
    set.setKind = 2;
    EXPECT_EQ(set.kind, kDocCooking) << "until SetDocumentType runs again";
    set.SetDocumentType();
    EXPECT_EQ(set.kind, kDocPromoSetDissolution);
    set.setKind = 7;
    set.SetDocumentType();
    EXPECT_EQ(set.kind, kDocPromoSetDissolution) << "an unknown set kind leaves the kind";
}

TEST(TradeDocModel, AbsoluteStockCountIsKind16AndBack)
{
    TInventoryTradeDoc doc;
    doc.SetInventoryABS(true);
    EXPECT_EQ(doc.kind, kDocInventoryABS);
    EXPECT_EQ(doc.GetTypeName(), "Инвентаризация");
    doc.SetInventoryABS(false);
    EXPECT_EQ(doc.kind, kDocInventory);
}

TEST(TradeDocModel, QuantityDeltaOfEachLineClass)
{
    TInventoryDetail count;
    count.quantity = 7;
    count.oldQuantity = 10;
    // A stock count line reports counted minus previous quantity, 7 - 10 = -3, and not the counted
    // quantity itself.
    EXPECT_DOUBLE_EQ(count.QuantityDelta(), -3);
    EXPECT_FALSE(count.WasSetNewPrice());
    // Zero counts as a price that was set, so a new line must hold some other value as its unset
    // mark, and zero cannot be used to clear the price.
    count.newSelfPrice = 0;
    EXPECT_TRUE(count.WasSetNewPrice());

    struct Case {
        const char* name;
        std::unique_ptr<TTradeDocDetail> line;
        double sign;
    };
    // The cases are added one by one because they own their lines through unique_ptr; a braced
    // list would have to copy them, which does not compile.
    std::vector<Case> cases;
    cases.push_back({"typical", std::make_unique<TTypicalDetail>(), 1});
    cases.push_back({"reversed typical", std::make_unique<TReversedTypicalDetail>(), -1});
    cases.push_back({"receipt from object", std::make_unique<TIntIncomeDetail>(), 1});
    cases.push_back({"supplier receipt", std::make_unique<TExtIncomeDetail>(), 1});
    cases.push_back({"posting", std::make_unique<TReceptionDetail>(), 1});
    cases.push_back({"transfer", std::make_unique<TMovementDetail>(), -1});
    cases.push_back({"return", std::make_unique<TProviderReturnDetail>(), -1});
    cases.push_back({"cashless", std::make_unique<TCashlessExpenditureDetail>(), 1});
    cases.push_back({"revaluation", std::make_unique<TRevaluationDetail>(), 1});
    cases.push_back({"request", std::make_unique<TRequestDetail>(), 1});
    cases.push_back({"reservation", std::make_unique<TReservingWaresDetail>(), 1});
    for (Case& c : cases) {
        // Checked before anything is assigned: -1 is the mark of a line with no ware yet.
        EXPECT_EQ(c.line->wareCode, -1) << c.name;
        c.line->quantity = 2.5;
        // The call goes through a base pointer, so it is the override of each class that decides
        // the sign. The quantity itself stays positive; a transfer of 2.5 reports -2.5.
        EXPECT_DOUBLE_EQ(c.line->QuantityDelta(), 2.5 * c.sign) << c.name;
    }
    EXPECT_EQ(TTypicalDetail().key, -1);
    EXPECT_EQ(TRevaluationDetail().key, -1);
}

TEST(TradeDocModel, RevaluationNewPrice)
{
    struct Case {
        const char* name;
        double newPrice, charge, base, expected;
    };
    // A price of 0.001 or more is returned as it is. A negative one gives 0 whatever the charge.
    // Between them the charge decides: it is a percentage on the base, 100 with 10 giving 110 and
    // 80 with -25 giving 60, but only when its size is above 0.01. Exactly 0.01 gives 0, not
    // 100.01. In the rounding case 0.0001 plus 50 percent is 0.00015, which becomes 0.0002.
    const Case cases[] = {
        {"unset price gives nothing", -1, 10, 100, 0},
        {"a charge over the base", 0, 10, 100, 110},
        {"a price below 0.001 and a charge of 0.01 or less", 0.0005, 0.005, 100, 0},
        {"a set price stays", 12.5, 10, 100, 12.5},
        {"0.001 is a set price", 0.001, 10, 100, 0.001},
        {"a negative charge", 0, -25, 80, 60},
        {"halves to even at the fourth decimal", 0, 50, 0.0001, 0.0002},
        {"charge exactly 0.01", 0, 0.01, 100, 0},
    };
    for (const Case& c : cases) {
        TRevaluationDetail line;
        line.newPrice = rtl::Currency::FromDouble(c.newPrice);
        line.charge = c.charge;
        // Both sides go through Currency, so the comparison is made on amounts rounded the same
        // way and not on raw doubles.
        EXPECT_EQ(line.GetNewPrice(rtl::Currency::FromDouble(c.base)), rtl::Currency::FromDouble(c.expected)) << c.name;
    }
}

TEST(TradeDocModel, AppendingTheSameWareSumsOneLine)
{
    std::map<std::int32_t, TWareSnapshot> wares = {{10, {30, 50}}, {11, {5, 80}}};
    // The map is captured by reference, so the prices changed further down are seen by the next
    // append. A code not in the map makes at() throw.
    const TWareSnapshotFn snapshot = [&](std::int32_t code) { return wares.at(code); };
    TWriteOffTradeDoc writeOff;
    writeOff.AppendNewDetail(10, 1.5, snapshot);
    writeOff.AppendNewDetail(11, 1, snapshot);
    wares[10] = {31, 55};
    writeOff.AppendNewDetail(10, 2, snapshot);
    // Three appends give two lines, as the second one for ware 10 is added to the first: 1.5 + 2 =
    // 3.5. The prices are overwritten with the latest snapshot and not averaged.
    ASSERT_EQ(writeOff.GetDetails().GetCount(), 2);
    const TTypicalDetail& line = writeOff.GetDetails().GetWriteOffDetail(0);
    EXPECT_DOUBLE_EQ(line.quantity, 3.5);
    EXPECT_DOUBLE_EQ(line.selfPrice, 31) << "the ware's cost price now";
    EXPECT_DOUBLE_EQ(line.retailPrice, 55);

    TReceptionTradeDoc posting;
    // Here the cost price comes from the argument, and the snapshot supplies only the retail
    // price, 80. After both appends the cost is the last one given, 4.25, where a weighted average
    // would be 4.35.
    posting.AppendNewDetail(11, 2, 4.5, rtl::EncodeDate(2027, 3, 1), snapshot);
    posting.AppendNewDetail(11, 3, 4.25, rtl::EncodeDate(2027, 4, 1), snapshot);
    ASSERT_EQ(posting.GetDetails().GetCount(), 1);
    const TReceptionDetail& p = posting.GetDetails().Get(0);
    EXPECT_DOUBLE_EQ(p.quantity, 5);
    EXPECT_DOUBLE_EQ(p.selfPrice, 4.25) << "the cost price given last";
    EXPECT_DOUBLE_EQ(p.expiryDate.Value(), rtl::EncodeDate(2027, 4, 1).Value());
    EXPECT_DOUBLE_EQ(p.retailPrice, 80);
}

TEST(TradeDocModel, ARemovedTransferLineStaysAliveForTheCaller)
{
    TMoveTradeDoc doc;
    doc.GetDetails().AddDetail().wareCode = 1;
    TMovementDetail& second = doc.GetDetails().AddDetail();
    second.wareCode = 2;
    // Removal goes by the line object and passes ownership to the caller, so the line can still be
    // read after it has left the document.
    std::unique_ptr<TMovementDetail> taken = doc.GetDetails().RemoveDetail(second);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->wareCode, 2);
    EXPECT_EQ(doc.GetDetails().GetCount(), 1);
    // Removing a line that is not in the list gives null instead of throwing, so the result has to
    // be tested before use.
    EXPECT_EQ(doc.GetDetails().RemoveDetail(*taken), nullptr) << "no longer in the list";
    EXPECT_EQ(doc.GetDetails().GetDetailByWareCode(1), &doc.GetDetails().Get(0));
    EXPECT_EQ(doc.GetDetails().GetDetailByWareCode(2), nullptr);
}

TEST(TradeDocModel, ReversedListsMakeReversedLinesAndSetsSumTheirComponents)
{
    TTypicalDetails lines;
    // The flag is set before the line is added, since it steers which class of line the list
    // creates. The quantity stays 4 and only the reported change turns to -4.
    lines.reversed = true;
    lines.AddDetail().quantity = 4;
    EXPECT_DOUBLE_EQ(lines.Get(0).QuantityDelta(), -4);
    TWriteOffDetails writeOff;
    writeOff.reversed = true;
    writeOff.AddDetail().quantity = 4;
    EXPECT_DOUBLE_EQ(writeOff.Get(0).QuantityDelta(), 4) << "a write-off list makes typical lines always";

    TAssembleWareSetDetail set;
    TTypicalDetail& a = set.Components().AddDetail();
    a.quantity = 2;
    a.selfPrice = 1.25;
    TTypicalDetail& b = set.Components().AddDetail();
    b.quantity = 0.5;
    b.selfPrice = 10;
    // The sum is quantity times cost price over the components: 2 * 1.25 + 0.5 * 10 = 7.5.
    EXPECT_DOUBLE_EQ(set.GetComponentsSelfSum(), 7.5);
}

TEST(TradeDocModel, ClearReturnsToTheEmptyDocumentOfTheKind)
{
    TMoveTradeDoc doc;
    // The fields are first moved off their empty values, otherwise the checks after Clear would
    // pass without it doing anything.
    doc.code = 5;
    doc.docNo = "A-000005";
    doc.createdAt = rtl::EncodeDate(2026, 1, 2);
    doc.docID = "00000000000000FF";
    doc.destObjectCode = 3;
    doc.reversed = 1;
    doc.complete = true;
    doc.GetDetails().AddDetail();
    EXPECT_TRUE(doc.IsDefined());
    // The document is complete and marked reversed at this point, so the reversed flag alone does
    // not make it inactive.
    EXPECT_TRUE(doc.IsActive());
    doc.Clear();
    EXPECT_FALSE(doc.IsDefined());
    // The mark for empty is not the same everywhere: -1 for the codes and the creation date, 0 for
    // the reversed flag. The kind is kept, so the object can be filled again as the same sort of
    // document.
    EXPECT_EQ(doc.code, -1);
    EXPECT_EQ(doc.docNo, "");
    EXPECT_DOUBLE_EQ(doc.createdAt.Value(), -1.0);
    EXPECT_EQ(doc.docID, "");
    EXPECT_EQ(doc.destObjectCode, -1);
    EXPECT_EQ(doc.reversed, 0);
    EXPECT_FALSE(doc.complete);
    EXPECT_EQ(doc.GetDetails().GetCount(), 0);
    EXPECT_EQ(doc.kind, kDocMove);
}

TEST(TradeDocModel, DocumentIdNumbers)
{
    EXPECT_EQ(DocIDtoInt64(""), 0);
    EXPECT_EQ(DocIDtoInt64("00A1B2C3D4E5F607"), 0x00A1B2C3D4E5F607);
    // The digits are taken as a 64-bit pattern, so identifiers with the top bit set turn into
    // negative numbers; with all bits set the result is -1.
    EXPECT_EQ(DocIDtoInt64("FFFFFFFFFFFFFFFF"), -1);
    EXPECT_THROW(DocIDtoInt64("12G4"), EDocError);
    // This value needs 65 bits. It is refused and not cut down, as dropping the top digit would
    // make it equal to the identifier above.
    EXPECT_THROW(DocIDtoInt64("1FFFFFFFFFFFFFFFF"), EDocError);
}

// A storage that records its steps, for the reversal's order.
class RecordingDoc final : public TWriteOffTradeDoc {
public:
    std::vector<std::string> steps;
    bool failStorage = false;
    bool failUnreverse = false;

protected:
    void DoDBReverse() override
    {
        // The step is noted before the possible throw, so a failed attempt also leaves a trace,
        // together with the flag as it stood when storage was called.
        steps.push_back("reverse flag " + std::to_string(reversed));
        if (failStorage)
            throw EDocError("storage");
    }
    void DoDBUnReverse() override
    {
        steps.push_back("unreverse flag " + std::to_string(reversed));
        if (failUnreverse)
            throw EDocError("storage");
    }
    void LogReverse(std::int32_t flag, rtl::TDateTime moment) override
    {
        // std::to_string prints a double with six decimals, which is why the expected steps read
        // 46000.500000.
        steps.push_back("event " + std::to_string(flag) + " " + std::to_string(moment.Value()));
    }
};

TEST(TradeDocModel, ReversingTwiceRunsTheStorageOnceAndUnreversingNeedsAReversal)
{
    RecordingDoc doc;
    doc.UnReverse();
    EXPECT_TRUE(doc.steps.empty()) << "not reversed: nothing";
    doc.Reverse(rtl::TDateTime(46000.5));
    // The second call carries a later moment, so the checks below would also catch it replacing
    // the first one.
    doc.Reverse(rtl::TDateTime(46001.5));
    EXPECT_EQ(doc.steps, (std::vector<std::string>{"reverse flag 1", "event 1 46000.500000"}));
    EXPECT_DOUBLE_EQ(doc.reverseDate.Value(), 46000.5);
    doc.UnReverse();
    // An un-reversal is logged with flag 0 and a zero moment, not with the moment of the reversal
    // it cancels.
    EXPECT_EQ(doc.steps.back(), "event 0 0.000000");
    EXPECT_EQ(doc.steps[2], "unreverse flag 0") << "the flag changes before the storage runs";
    EXPECT_EQ(doc.reversed, 0);

    RecordingDoc failing;
    failing.failStorage = true;
    EXPECT_THROW(failing.Reverse(rtl::TDateTime(46000.5)), EDocError);
    // Storage was called with the flag already at 1, so it has to be put back when the call
    // throws. Otherwise the document would look reversed and a retry would do nothing.
    EXPECT_EQ(failing.reversed, 0) << "a failed storage leaves the flag as it was";
    EXPECT_DOUBLE_EQ(failing.reverseDate.Value(), 0.0) << "and the moment";
    EXPECT_EQ(failing.steps.size(), 1u) << "no event after a failed storage";

    RecordingDoc unreversing;
    unreversing.Reverse(rtl::TDateTime(46000.5));
    // Failure is switched on only after the reversal has succeeded, so there is a real flag and
    // moment to restore.
    unreversing.failUnreverse = true;
    EXPECT_THROW(unreversing.UnReverse(), EDocError);
    EXPECT_EQ(unreversing.reversed, 1) << "a failed un-reversal keeps the reversal";
    EXPECT_DOUBLE_EQ(unreversing.reverseDate.Value(), 46000.5);
    EXPECT_EQ(unreversing.steps.back(), "unreverse flag 0") << "no event after a failed storage";
}

TEST(TradeDocModel, TheBareModelHasNoStorageForAReversal)
{
    TWriteOffTradeDoc doc;
    // The exception is caught by hand because its text is checked as well as its type. If Reverse
    // returns normally, FAIL records the failure and leaves the test.
    try {
        doc.Reverse(rtl::TDateTime(46000.0));
        FAIL();
    } catch (const EDocError& e) {
        EXPECT_STREQ(e.what(), "Вызов метода из класса TTradeDoc");
    }
}

}  // namespace
}  // namespace data
