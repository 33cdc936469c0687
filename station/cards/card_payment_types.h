// Payment types as the sale windows offer them: the classification of a
// payment id, its display name, the card payment types of the terminals
// and the ordered list of payment types the station configured in table
// PaymentTypeListOrder.
//
// A card-terminal payment id is 0x50000001 + the code table CardTerms gives
// the terminal's payment kind; the LNR id -2 is shared by all terminals.
// A list entry of a card terminal is ordered under -(termId * 8) - k, k the
// index of its kind (1, 2, 4, 8, 0x10, 0x40 → 0 … 5).
//
// Rules a reader must know:
//  1. Rows of PaymentTypeListOrder still carrying a card-terminal payment
//     id (an older layout) are rewritten to the order code of the terminal
//     found for that code, once, when the list is loaded.
//  2. Entries no row names go behind all named ones, in the order added.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/terminals/shared/payment_order.h"

namespace db {
class IDeskConnection;
}

namespace station {

// One card payment type offered by a terminal.
struct TCardPayment {
    std::int32_t TermId = 0;
    std::string TermName;
    std::string PaymentName;
    std::int32_t PaymentId = 0;
    std::int32_t CardType = -1;    // the LNR card type of LNR entries
    std::int32_t DoseQuantum = 0;  // -1 while the worker has not learnt it
    std::int32_t Kind = 0;         // the support bit
};
using TCardPayments = std::vector<TCardPayment>;

struct TPaymentType {
    std::int32_t Id = 0;
    std::string Name;
    bool IsCash = false;
    bool IsCard = false;
    TCardPayment CardPayment;
};

using terminals::TPaymentTypeRec;

struct TPaymentDesc {
    static bool IsCashKind(std::int32_t id);
    static bool IsNonCashKind(std::int32_t id) { return !IsCashKind(id); }
    static bool IsLnrOrCardKind(std::int32_t id);
};

using terminals::IsCardTermPaymentId;

// One entry: id 0, "Наличные", cash.
std::vector<TPaymentType> GetDefaultPaymentTypes();
// cardTypes: the card payment types of the usable terminals (the manager's
// money kinds), searched for a card id.
TPaymentType GetPaymentType(std::int32_t id, const TCardPayments& cardTypes);
// couponName: the name of a coupon row, "" when it has none.
std::string GetPaymentTypeDisplayName(std::int32_t id, const std::function<std::string(std::int32_t)>& couponName,
                                      const TCardPayments& cardTypes);

using terminals::AddCardTermPaymentType;
using terminals::AddPaymentTypeRec;
using terminals::LoadPaymentTypes;
using terminals::MakePaymentOrderCode;

}  // namespace station
