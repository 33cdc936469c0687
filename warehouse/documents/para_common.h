// What the document kinds of this room share beyond the storage frame: the
// storage's answer read per ware (several kinds report the stock before
// the change to the office), sums rounded per line, and the storno of the
// documents linked to one by its id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/tradedocs/storage/para_docs.h"

namespace warehouse {

// q x price rounded to 1/10000, as the sums that round at each line add it.
double RoundedProduct(double quantity, double price);
// The amount rounded half away from zero to the smallest money unit.
double RoundMoney(double amount);
// The 64-bit number of a stored id text; 0 for an empty or damaged one
// (an event must not fail after the stock already moved).
std::int64_t IdNumber(const std::string& docId);

// The state of a ware before the operation, from its answer.
struct TWareBefore {
    double stock = 0;
    double retail = -1;
};
std::map<std::int32_t, TWareBefore> BeforeByWare(const data::TWareOpResult& result);

// The begin record's fields every kind fills alike: whether it corrects,
// the number, the moment and the id.
data::TBeginWareInOutRec BeginRecord(const data::TTypicalTradeDoc& doc, bool correction);

// The office's record of each line (the ware, its quantity, the cost costOf
// gives, the stock before where stockBefore knows it, else 0), then the end
// record.
template <class Lines, class CostOf>
void LogWareLines(data::TShopEventLog& log, const Lines& lines, bool incoming, CostOf costOf,
                  const std::map<std::int32_t, double>* stockBefore = nullptr)
{
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareInOutRec rec;
        rec.wc = lines.Get(i).wareCode;
        rec.isinc = incoming;
        rec.orm = 0;
        if (stockBefore != nullptr) {
            const auto it = stockBefore->find(rec.wc);
            if (it != stockBefore->end()) rec.orm = it->second;
        }
        rec.qty = lines.Get(i).quantity;
        rec.sprc = costOf(lines.Get(i));
        rec.sprc2 = -1;
        log.LogWareInOut(rec);
    }
    log.LogEndWareInOut();
}

// One operation line per document line: the ware, the quantity times sign,
// the line's cost price and the price left as it is (-1); adjust changes
// them further, or returns false to leave the line out.
template <class Lines, class Adjust>
void AddWareLines(data::TWareOp& op, const Lines& lines, double sign, Adjust adjust)
{
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto& line = lines.Get(i);
        data::TWareForOp w;
        w.code = line.wareCode;
        w.quantity = sign * line.quantity;
        w.cost = line.selfPrice;
        w.price = -1;
        if (adjust(line, w)) op.Add() = w;
    }
}
template <class Lines>
void AddWareLines(data::TWareOp& op, const Lines& lines, double sign)
{
    AddWareLines(op, lines, sign, [](const auto&, data::TWareForOp&) { return true; });
}

// The tradeConfig counter a kind raises once more after inserting a new
// document: column = from + 1 (NULL counts as 0).
void RaiseCounter(const char* column, const char* from);

// The codes of the first column of a select, in the database's order.
std::vector<std::int32_t> SelectCodes(const std::string& sql, const std::vector<rtl::Variant>& values);

// Loads each code into a fresh storage object of class Doc and reverses it
// at the moment (or undoes its storno).
template <class Doc>
void ReverseEach(const std::vector<std::int32_t>& codes, bool reverse, rtl::TDateTime moment)
{
    for (std::int32_t code : codes) {
        Doc doc;
        doc.code = code;
        doc.LoadFromDB();
        if (reverse)
            doc.Reverse(moment);
        else
            doc.UnReverse();
    }
}

// The storno of the revaluations of the codes (or its undoing).
void ReverseRevaluations(const std::vector<std::int32_t>& codes, bool reverse, rtl::TDateTime moment);

}  // namespace warehouse
