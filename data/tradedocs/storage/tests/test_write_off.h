// A document kind built on the storage frame for the frame's own tests and
// for the tests of the rooms that route its ware operations: a write-off
// as the tests keep it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"

namespace data::testing {

// A write-off as the tests keep it: wareOps with opType 4, lines in
// waresInOps (quantity in NewAmount, cost price in IncSelfPrice), posted by
// taking the quantity off the stock at the line's cost.
class TTestWriteOff final : public TParaDoc<TWriteOffTradeDoc> {
public:
    // The description is built once, on the first call, and the returned reference stays valid
    // until the program ends.
    const TParaDocKind& Kind() const override
    {
        static const TParaDocKind kind{"TTestWriteOff", kSeqOps, kSeqOps, "wareOps", "waresInOps", "wareOpCode",
                                       "opType", 4, "", 0, daWareOps, true};
        return kind;
    }

    // What the linked-document step does, for the storno's faults.
    std::function<void(bool)> linked;

protected:
    // False means that there is no such row. The fields are taken by position, so the list of
    // columns and the indexes below have to change together.
    bool LoadHat() override
    {
        const auto row = SelectHatRow("docNo, dateTime, docID, isComplete");
        if (!row)
            return false;
        docNo = TextOf((*row)[0]);
        createdAt = MomentOf((*row)[1], rtl::TDateTime(-1.0));
        docID = TextOf((*row)[2]);
        complete = BoolOf((*row)[3]);
        return true;
    }
    void LoadLines() override
    {
        for (const auto& r : SelectLineRows("code, wareCode, NewAmount, IncSelfPrice").Rows) {
            TTypicalDetail& line = GetDetails().AddDetail();
            line.key = IntOf(r[0]);
            line.wareCode = IntOf(r[1]);
            line.quantity = DoubleOf(r[2]);
            line.selfPrice = DoubleOf(r[3]);
        }
    }
    // The 4 written into the statement has to equal the type number in Kind(), or a stored
    // write-off would not be found again under its own kind.
    void InsertHat() override
    {
        ParaStorage().ExecSQL("insert into wareOps (code, opType, docNo, dateTime, docID, isComplete, fMainStore) "
                              "values (?, 4, ?, ?, ?, ?, ?)",
                              {code, docNo, MomentValue(createdAt), docID, BoolValue(complete), BoolValue(MainStore())});
    }
    // Type and fMainStore stay as they were inserted. The code is the last parameter here, not the
    // first as in InsertHat.
    void UpdateHat() override
    {
        ParaStorage().ExecSQL("update wareOps set docNo = ?, dateTime = ?, docID = ?, isComplete = ? where code = ?",
                              {docNo, MomentValue(createdAt), docID, BoolValue(complete), code});
    }
    void InsertLine(const TTradeDocDetail& l, std::int32_t lineCode) override
    {
        // The cast is unchecked and relies on each line being a TTypicalDetail, the type that
        // LoadLines adds.
        const auto& line = static_cast<const TTypicalDetail&>(l);
        ParaStorage().ExecSQL(
            "insert into waresInOps (code, wareOpCode, wareCode, NewAmount, IncSelfPrice) values (?, ?, ?, ?, ?)",
            {lineCode, code, line.wareCode, line.quantity, line.selfPrice});
    }
    // Posting and unposting are the same operation with opposite signs: a line of 3 changes the
    // stock by -3 and then by +3.
    std::optional<TWareOp> PostingOp() override { return Op(-1, true); }
    std::optional<TWareOp> UnpostingOp() override { return Op(+1, false); }
    // The log needs this order: begin, the lines, end. Quantities are written as they stand in the
    // document, without the sign that Op gives them. An event log must be set before a document is
    // posted.
    void AfterPosting(bool correction) override
    {
        TBeginWareInOutRec begin;
        begin.did = DocIDNumber();
        begin.doc = docNo;
        begin.ischg = correction;
        EventLog()->LogBeginInternalWareInOut(begin);
        for (std::int32_t i = 0; i < GetDetails().GetCount(); ++i) {
            TWareInOutRec line;
            line.wc = GetDetails().Get(i).wareCode;
            line.qty = GetDetails().Get(i).quantity;
            EventLog()->LogWareInOut(line);
        }
        EventLog()->LogEndWareInOut();
    }
    void ReverseLinked(bool reverse) override
    {
        // Calling an empty std::function throws, so a test that sets nothing passes through here
        // without effect.
        if (linked)
            linked(reverse);
    }
    void WareOpDone(const TWareOpResult& result, bool posting) override
    {
        // Writes down how many wares the result holds and whether the complete flag is set at this
        // moment, for example "post 2 flag set", so a test can check the order of the two steps.
        answers.push_back(std::string(posting ? "post " : "unpost ") + std::to_string(result.WareCount()) +
                          (complete ? " flag set" : " flag clear"));
    }

public:
    std::vector<std::string> answers;

private:
    TWareOp Op(int sign, bool posted) const
    {
        TWareOp op = NewWareOp(wokQuantityChange, 21, posted);
        for (std::int32_t i = 0; i < GetDetails().GetCount(); ++i) {
            TWareForOp& w = op.Add();
            w.code = GetDetails().Get(i).wareCode;
            // The sign is the only thing that differs in the lines of the two directions. The cost
            // stays the line's own, so unposting returns the goods at the cost they left with.
            w.quantity = sign * GetDetails().Get(i).quantity;
            w.cost = GetDetails().Get(i).selfPrice;
            w.price = -1;
        }
        return op;
    }
};

}  // namespace data::testing
