// The order of the payment types the sale windows list, as both programs
// keep it in PaymentTypeListOrder: an entry per payment type (a coupon by
// its id, a card terminal's kind by an order code of its own), numbered
// by the stored order. The workstation reads it; the configurator edits
// and stores it.
//
// A card terminal's entry is ordered under -(termId * 8) - k, k the index
// of its kind (1, 2, 4, 8, 0x10, 0x40 → 0 … 5). Rows still carrying a card
// terminal's payment id (an older layout) are rewritten to that order code
// once, when the list is loaded; entries no row names go behind all named
// ones, in the order added.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {
class IDeskConnection;
}

namespace terminals {

struct TPaymentTypeRec {
    std::string Name;
    std::int32_t OrderCode = 0;
    std::int32_t OrderNumber = 0;
    std::int32_t PaymentId = 0;
    std::int32_t TermId = -1;
    std::string Text1;
    std::string Text2;
};

// A card terminal's payment id: 0x50000001 + the code of its kind.
bool IsCardTermPaymentId(std::int32_t id);

std::int32_t MakePaymentOrderCode(std::int32_t kind, std::int32_t termId);
void AddPaymentTypeRec(std::vector<TPaymentTypeRec>& list, const std::string& name, std::int32_t paymentId,
                       const std::string& text1, const std::string& text2, std::int32_t termId,
                       std::int32_t orderCode);
void AddCardTermPaymentType(std::vector<TPaymentTypeRec>& list, const std::string& name, std::int32_t paymentId,
                            const std::string& text1, const std::string& text2, std::int32_t termId,
                            std::int32_t kind);
// Numbers and sorts the list by PaymentTypeListOrder.
void LoadPaymentTypes(std::vector<TPaymentTypeRec>& list, db::IDeskConnection& connection);

}  // namespace terminals
