// Document files as other trade objects and this one leave them in the
// drafts and exchange folders, written byte for byte into test folders.
#pragma once

#include <cstdint>
#include <string>

#include <cstdio>

#include "platform/os/tests/test_folder.h"

namespace warehouse::testing {

// Builds the XML text of drafts, transfers, requests and withdrawals, so that tests can write such
// files without the code that normally produces them. The caller chooses the identifiers, the
// parties and the day, while the ware content is fixed. TMoment carries the day alone, as the
// helpers set the time to 10:00. Values go in unescaped and the header declares Windows-1251, so
// plain ASCII without markup characters keeps the files well formed.
struct TMoment {
    int year = 2020, month = 1, day = 2;
};

// Pads day and month to two digits, so the default moment gives "02.01.2020 10:00:00.000". These
// 23 characters fit the buffer with room for the ending zero.
inline std::string TradeDocDate(const TMoment& m)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2d.%.2d.%.4d 10:00:00.000", m.day, m.month, m.year);
    return text;
}

// A "tradeDoc" template of a signature; creator -1 writes no mark.
inline std::string TemplateFile(const std::string& signature, std::int32_t creator, const TMoment& made = {})
{
    std::string hat = "<hat><signature>" + signature + "</signature><code>-1</code><createdAt>" +
                      TradeDocDate(made) + "</createdAt><docNo>T-1</docNo><docID>0003000000000001</docID>";
    // A creator of 5 gives creatorCode="5", while -1 leaves the element in place but without the
    // attribute.
    const std::string mark = creator == -1 ? "<template/>" : "<template creatorCode=\"" + std::to_string(creator) + "\"/>";
    // This signature alone carries the provider and tax fields, and they come after the template
    // mark.
    if (signature == "ExtIncome")
        hat += mark + "<providerCode>1</providerCode><nds>20</nds><np>0</np><includeNDS>yes</includeNDS>"
                      "<includeNP>no</includeNP>";
    else
        hat += mark;
    hat += "</hat>";
    return "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<tradeDoc><version major=\"1\" minor=\"0\"/>"
           "<dictionaries><units/><wareGroups/><wares/></dictionaries>" +
           hat + "<details/></tradeDoc>\r\n";
}

// Unlike TradeDocDate, each part is an attribute of its own and is not padded: January is
// month="1".
inline std::string DateElement(const TMoment& m)
{
    return "<createdAt year=\"" + std::to_string(m.year) + "\" month=\"" + std::to_string(m.month) + "\" day=\"" +
           std::to_string(m.day) + "\" hour=\"10\" minute=\"0\" second=\"0\"/>";
}

// A transfer invoice ("exportDoc") of one ware.
inline std::string TransferFile(const std::string& id, std::int32_t sender, std::int32_t receiver,
                                const TMoment& made = {})
{
    // The codes refer to each other: the consignment names ware 10, and that ware names unit 1 and
    // group 1. Change them together.
    return "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<exportDoc>"
           "<signature>RUD Ware Move Invoice</signature><version majorNumber=\"1\" minorNumber=\"1\"/><id>" +
           id + "</id><number>P-1</number>" + DateElement(made) + "<sender code=\"" + std::to_string(sender) +
           "\"/><receiver code=\"" + std::to_string(receiver) +
           "\"/><sections><version>7</version><units><unit code=\"1\" name=\"pcs\"/></units>"
           "<groups><group code=\"1\" name=\"Goods\" parentCode=\"-1\"/></groups><props/>"
           "<wares><ware code=\"10\" name=\"Water\" unitCode=\"1\" groupCode=\"1\" nds=\"20\" np=\"0\"/></wares>"
           "<consignments><consignment wareCode=\"10\" amount=\"2\" currentPrice=\"50\" selfPrice=\"40\"/>"
           "</consignments></sections></exportDoc>\r\n";
}

// A request ("requestDoc") of one ware.
inline std::string RequestFile(const std::string& id, std::int32_t sender, std::int32_t receiver,
                               const TMoment& made = {})
{
    // Differs from the transfer in its root, signature and number, and has no groups or props
    // section.
    return "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<requestDoc>"
           "<signature>RUD Ware Request Signature</signature><version majorNumber=\"1\" minorNumber=\"1\"/><id>" +
           id + "</id><number>R-1</number>" + DateElement(made) + "<sender code=\"" + std::to_string(sender) +
           "\"/><receiver code=\"" + std::to_string(receiver) +
           "\"/><sections><version>7</version><units><unit code=\"1\" name=\"pcs\"/></units>"
           "<wares><ware code=\"10\" name=\"Water\" unitCode=\"1\" groupCode=\"1\" nds=\"20\" np=\"0\"/></wares>"
           "<consignments><consignment wareCode=\"10\" amount=\"2\" currentPrice=\"50\" selfPrice=\"40\"/>"
           "</consignments></sections></requestDoc>\r\n";
}

// A withdrawal ("DeleteDoc") of a transfer.
inline std::string WithdrawalFile(const std::string& id, std::int32_t sender, std::int32_t receiver,
                                  const std::string& docType = "1")
{
    // Here the receiver comes before the sender, and both codes are element text instead of code
    // attributes. There is no date.
    return "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<DeleteDoc><signature>RUD Delete Doc</signature>"
           "<version majorNumber=\"1\" minorNumber=\"1\"/><id>" +
           id + "</id><receiver>" + std::to_string(receiver) + "</receiver><sender>" + std::to_string(sender) +
           "</sender><docType>" + docType + "</docType></DeleteDoc>\r\n";
}

}  // namespace warehouse::testing
