#include "devices/terminals/shared/payment_order.h"

#include <utility>

#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace terminals {

namespace {

constexpr std::int32_t kCardBase = 0x50000001;

}  // namespace

bool IsCardTermPaymentId(std::int32_t id) { return id >= kCardBase && id <= 0x7FFFFFFE; }

std::int32_t MakePaymentOrderCode(std::int32_t kind, std::int32_t termId)
{
    std::int32_t k = 0;
    switch (kind) {
        case 1: k = 0; break;
        case 2: k = 1; break;
        case 4: k = 2; break;
        case 8: k = 3; break;
        case 0x10: k = 4; break;
        case 0x40: k = 5; break;
        default: k = 0; break;
    }
    return -(termId * 8) - k;
}

void AddPaymentTypeRec(std::vector<TPaymentTypeRec>& list, const std::string& name, std::int32_t paymentId,
                       const std::string& text1, const std::string& text2, std::int32_t termId,
                       std::int32_t orderCode)
{
    TPaymentTypeRec r;
    r.Name = name;
    r.PaymentId = paymentId;
    r.Text1 = text1;
    r.Text2 = text2;
    r.TermId = termId;
    r.OrderCode = orderCode;
    list.push_back(std::move(r));
}

void AddCardTermPaymentType(std::vector<TPaymentTypeRec>& list, const std::string& name, std::int32_t paymentId,
                            const std::string& text1, const std::string& text2, std::int32_t termId,
                            std::int32_t kind)
{
    if (kind == 0) return;
    AddPaymentTypeRec(list, name, paymentId, text1, text2, termId, MakePaymentOrderCode(kind, termId));
}

void LoadPaymentTypes(std::vector<TPaymentTypeRec>& list, db::IDeskConnection& connection)
{
    struct Column {
        const char* name;
        std::int32_t kind;
    };
    static const Column columns[] = {{"FuelPaymentID", 1},    {"FuelLnrCardTypeID", 2},
                                     {"MoneyPaymentID", 4},   {"MoneyLnrCardTypeID", 8},
                                     {"CashCardPaymentID", 16}, {"CashCardDscPaymentID", 64}};
    std::int32_t counter = 0;
    const db::TDeskRows rows =
        connection.Query("SELECT paymentCode, orderNumber FROM PaymentTypeListOrder order by orderNumber");
    for (const auto& row : rows.Rows) {
        if (row.size() < 2 || row[0].IsNull() || row[1].IsNull()) continue;
        std::int32_t code = rtl::VarToInt(row[0]);
        const std::int32_t number = rtl::VarToInt(row[1]);
        if (number > counter) counter = number;
        if (IsCardTermPaymentId(code)) {
            const std::int32_t c = code - kCardBase;
            for (const Column& col : columns) {
                const db::TDeskRows t = connection.Query(
                    std::string("Select TermID from CardTerms where ") + col.name + "=?", {rtl::Variant(c)});
                if (t.Rows.empty() || t.Rows.front().empty() || t.Rows.front().front().IsNull()) continue;
                const std::int32_t termId = rtl::VarToInt(t.Rows.front().front());
                if (termId == 0) continue;
                const std::int32_t newCode = MakePaymentOrderCode(col.kind, termId);
                connection.Exec("Update PaymentTypeListOrder set paymentcode=? where paymentcode=?",
                                {rtl::Variant(newCode), rtl::Variant(code)});
                code = newCode;
                break;
            }
        }
        for (TPaymentTypeRec& r : list) {
            if (r.OrderCode != code) continue;
            r.OrderNumber = number;
            break;
        }
    }
    for (TPaymentTypeRec& r : list)
        if (r.OrderNumber == 0) r.OrderNumber = ++counter;
    for (std::size_t j = 0; j < list.size(); ++j)
        for (std::size_t k = j + 1; k < list.size(); ++k)
            if (list[k].OrderNumber < list[j].OrderNumber) std::swap(list[j], list[k]);
}

}  // namespace terminals
