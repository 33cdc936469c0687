#include "station/cards/card_payment_types.h"

#include <cstdio>

#include "data/events/payment_types.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

constexpr std::int32_t kCardBase = 0x50000001;

std::string Unknown(std::int32_t id)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "<%d>", id);
    return buf;
}

}  // namespace

bool IsCardTermPaymentId(std::int32_t id) { return id >= kCardBase && id <= 0x7FFFFFFE; }

bool TPaymentDesc::IsCashKind(std::int32_t id) { return id == 0 || id == -3 || id == -2; }

bool TPaymentDesc::IsLnrOrCardKind(std::int32_t id) { return id == -2 || IsCardTermPaymentId(id); }

std::vector<TPaymentType> GetDefaultPaymentTypes()
{
    TPaymentType cash;
    cash.Id = 0;
    cash.Name = "Наличные";
    cash.IsCash = true;
    return {cash};
}

TPaymentType GetPaymentType(std::int32_t id, const TCardPayments& cardTypes)
{
    TPaymentType t;
    t.Id = id;
    if (data::IsListPaymentType(id)) {
        t.Name = "По ведомости";
        return t;
    }
    if (id == 0 || id == -3) {
        t.Name = id == 0 ? "Наличные" : "Нал со скидкой";
        t.IsCash = true;
        return t;
    }
    t.Name = Unknown(id);
    t.IsCash = TPaymentDesc::IsCashKind(id);
    t.IsCard = TPaymentDesc::IsLnrOrCardKind(id);
    if (IsCardTermPaymentId(id)) {
        for (const TCardPayment& c : cardTypes) {
            if (c.PaymentId != id) continue;
            t.CardPayment = c;
            t.Name = c.PaymentName;
            return t;
        }
        t.CardPayment.PaymentName = Unknown(id);
        t.CardPayment.PaymentId = id;
    }
    return t;
}

std::string GetPaymentTypeDisplayName(std::int32_t id, const std::function<std::string(std::int32_t)>& couponName,
                                      const TCardPayments& cardTypes)
{
    if (id == 0) return "Наличные";
    if (id == -3) return "Нал со скидкой";
    if (data::IsListPaymentType(id)) return "Ведомость";
    if (id >= 1 && id <= 0xFFFF) {
        const std::int32_t coupon = id & 0xFFFF;
        std::string name = couponName ? couponName(coupon) : std::string();
        return name.empty() ? "Талон " + std::to_string(coupon) : name;
    }
    if (id == -2) return "ЛНР";
    if (IsCardTermPaymentId(id)) return GetPaymentType(id, cardTypes).CardPayment.PaymentName;
    return Unknown(id);
}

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

}  // namespace station
