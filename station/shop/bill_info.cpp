#include "station/shop/bill_info.h"

namespace station {

namespace {

// The card number is text from a card or the operator: markup characters
// are escaped so that the event log's XML stays well formed.
std::string XmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

TBillInfo::TBillInfo() : PaidSum(rtl::Currency::FromInt(-1)) {}

void TBillInfo::SetPayment(std::int32_t paymentType, std::int32_t terminal)
{
    PaymentType = paymentType;
    TerminalId = terminal;
}

std::string TBillInfo::CardInfoXml() const
{
    if (CardNumber.empty())
        return {};
    return "<i><cn>" + XmlText(CardNumber) + "</cn></i>";
}

}  // namespace station
