// The station's lottery: the settings of the configuration row and the
// ticket a fuel sale earns. Tickets are numbered from this workstation's
// shift row (NextLotteryTicketNumber), the number the main menu's
// "Следующий номер лотерейного билета" sets.
#pragma once

#include <cstdint>

namespace db {
class IDeskConnection;
}

namespace station {

class TData;

struct TLotterySettings {
    bool inProgress = false;     // LotteryInProgress
    bool cashless = false;       // CashlessLotteryTickets
    bool bySum = false;          // LotteryBySum
    std::int64_t ticketSum = 0;  // LotteryTicketSum, 1/10000
};
// Absent columns or row: no lottery.
TLotterySettings ReadLotterySettings(db::IDeskConnection& connection);

// A sale of the cost (1/10000, at the price without discount) and volume
// earns a ticket: the shift open and the lottery on; a cashless payment only
// with cashless tickets; by sum the cost reaches the ticket sum, else the
// volume reaches the product's volume per ticket.
bool EarnsLotteryTicket(const TLotterySettings& settings, bool shiftOpen, std::int32_t paymentType,
                        std::int64_t cost, std::int32_t ml, std::int64_t mlPerTicket);

// The ticket of the sale: the shift row's next number (1 when it holds 0),
// the one after it stored; -1 when the sale earns none.
std::int32_t IssueLotteryTicket(TData& data, const TLotterySettings& settings, std::int32_t productCode,
                                std::int32_t paymentType, std::int64_t cost, std::int32_t ml);

}  // namespace station
