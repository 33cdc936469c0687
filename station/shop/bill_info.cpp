#include "station/shop/bill_info.h"

#include "core/xml/xml_document.h"

namespace station {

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
    // One line without a declaration: the text travels inside an event
    // record. The writer escapes markup and control characters of a number
    // read from a card, so the record's XML stays well formed.
    core::TXMLDocument doc;
    doc.Indented = false;
    doc.WriteDeclaration = false;
    doc.CreateNewRoot("i")->AddChild("cn", CardNumber);
    return doc.AsString();
}

}  // namespace station
