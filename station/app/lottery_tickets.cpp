// The station's lottery (see lottery_tickets.h).
#include "station/app/lottery_tickets.h"

#include "data/events/payment_types.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// Null, empty, "" and "0" mean off; other values mean on.
bool Flag(const rtl::Variant& v) { return !rtl::VarIsNull(v) && !v.IsEmpty() && rtl::VarToStr(v) != "0" && rtl::VarToStr(v) != ""; }

}  // namespace

TLotterySettings ReadLotterySettings(db::IDeskConnection& connection)
{
    TLotterySettings s;
    // One column at a time: an older database lacks some of them.
    auto value = [&](const char* name) -> rtl::Variant {
        // A failed query is swallowed and gives an empty variant, as an empty table does, so one
        // absent column does not stop the others from being read.
        try {
            const db::TDeskRows rows = connection.Query(std::string("SELECT \"") + name + "\" FROM \"afscfg\"");
            if (!rows.Rows.empty() && !rows.Rows[0].empty()) return rows.Rows[0][0];
        } catch (const std::exception&) {
        }
        return {};
    };
    s.inProgress = Flag(value("LotteryInProgress"));
    s.cashless = Flag(value("CashlessLotteryTickets"));
    s.bySum = Flag(value("LotteryBySum"));
    const rtl::Variant sum = value("LotteryTicketSum");
    // Without a value the sum stays 0. Raw counts in 1/10000, so 500.00 is held as 5000000, the
    // same unit as the cost it is compared with.
    if (!rtl::VarIsNull(sum) && !sum.IsEmpty()) s.ticketSum = rtl::VarToCurrency(sum).Raw();
    return s;
}

bool EarnsLotteryTicket(const TLotterySettings& s, bool shiftOpen, std::int32_t paymentType, std::int64_t cost,
                        std::int32_t ml, std::int64_t mlPerTicket)
{
    if (!shiftOpen || !s.inProgress) return false;
    if (data::IsNonCashPaymentType(paymentType) && !s.cashless) return false;
    // Both limits are inclusive: a cost equal to the ticket sum earns a ticket, and by sum the
    // volume is not looked at.
    if (s.bySum) return cost >= s.ticketSum;
    return ml >= mlPerTicket;
}

std::int32_t IssueLotteryTicket(TData& data, const TLotterySettings& s, std::int32_t productCode,
                                std::int32_t paymentType, std::int64_t cost, std::int32_t ml)
{
    // Millilitres, so 100 litres, used when no product has this code. If several have it, the last
    // one's volume applies.
    std::int64_t perTicket = 100000;
    for (pumps::TProductState* p : data.Forecourt().products.Items())
        if (p->GetProductCode() == productCode) perTicket = p->AmountForLotteryTicket;
    // Decided before the table is touched, so a sale that earns nothing uses up no number.
    if (!EarnsLotteryTicket(s, data.IsRelayInProgress(), paymentType, cost, ml, perTicket)) return -1;
    db::TDeskTable& relay = data.tblRelay;
    if (!relay.Active()) relay.Open();
    if (!relay.Locate("WSID", rtl::Variant(data.Wsid()), {})) return -1;
    std::int32_t n = rtl::VarToInt(relay.FieldByName("NextLotteryTicketNumber").Value());
    // A row holding 0 gives ticket 1 and stores 2; a row holding 57 gives 57 and stores 58.
    if (n == 0) n = 1;
    relay.Edit();
    relay.FieldByName("NextLotteryTicketNumber").SetValue(rtl::Variant(n + 1));
    relay.Post();
    return n;
}

}  // namespace station
