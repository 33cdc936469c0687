// What the document kinds of this room share beyond the storage frame: the
// storage's answer read per ware (several kinds report the stock before
// the change to the office), sums rounded per line, and the storno of the
// documents linked to one by its id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
