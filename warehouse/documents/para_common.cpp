/*
 * Helpers the document kinds call for money rounding, id numbers, begin records and linked
 * documents. The database work goes through the one shared ParaStorage. The linked-document path
 * takes codes from SelectCodes and hands them to ReverseRevaluations, which loads and reverses
 * them one by one in that order.
 */
#include "warehouse/documents/para_common.h"

#include "core/base/money/utils_money.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "platform/rtl/currency.h"

namespace warehouse {

double RoundedProduct(double quantity, double price) { return rtl::Currency::FromDouble(quantity * price).ToDouble(); }

double RoundMoney(double amount) { return core::utils::RoundCurr(rtl::Currency::FromDouble(amount)).ToDouble(); }

std::int64_t IdNumber(const std::string& docId)
{
    try {
        return data::DocIDtoInt64(docId);
    } catch (const data::EDocError&) {
        return 0;
    }
}

data::TBeginWareInOutRec BeginRecord(const data::TTypicalTradeDoc& doc, bool correction)
{
    data::TBeginWareInOutRec begin;
    begin.ischg = correction;
    begin.doc = doc.docNo;
    begin.docdt = doc.createdAt;
    begin.did = IdNumber(doc.docID);
    return begin;
}

void RaiseCounter(const char* column, const char* from)
{
    // The column names are joined into the statement text, so callers pass fixed names and not
    // user input.
    data::ParaStorage().ExecSQL(std::string("update tradeConfig set ") + column + " = COALESCE(" + from + ", 0) + 1");
}

std::map<std::int32_t, TWareBefore> BeforeByWare(const data::TWareOpResult& result)
{
    std::map<std::int32_t, TWareBefore> out;
    // emplace keeps the first entry, so a ware on two lines of the answer reports the state of the
    // earlier one.
    for (const data::TWareForOp& line : result.lines) out.emplace(line.code, TWareBefore{line.quantity, line.price});
    return out;
}

void ReverseRevaluations(const std::vector<std::int32_t>& codes, bool reverse, rtl::TDateTime moment)
{
    ReverseEach<data::TRevaluationParaDoc>(codes, reverse, moment);
}

std::vector<std::int32_t> SelectCodes(const std::string& sql, const std::vector<rtl::Variant>& values)
{
    std::vector<std::int32_t> codes;
    for (const auto& row : data::ParaStorage().OpenRecordSet(sql, values).Rows) {
        // A row whose first column is NULL gives no code, so the result can be shorter than the
        // record set.
        if (!row.empty() && !row[0].IsNull()) codes.push_back(data::IntOf(row[0]));
    }
    return codes;
}

}  // namespace warehouse
