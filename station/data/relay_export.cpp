// The shift export document and its archive.
#include "station/data/relay_export.h"

#include <cstdio>
#include <filesystem>

#include "core/streams/zip.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

// The five predefined entities and control characters as references.
std::string XmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, fall below
        // 0x20 and be written as references, breaking non-Latin text.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // A tab becomes "&#9;" and a line feed "&#10;", so that line breaks inside a value
            // stay apart from those of the layout.
            if (c < 0x20)
                out += "&#" + std::to_string(c) + ";";
            else
                out += ch;
        }
    }
    return out;
}

std::string ValueText(const rtl::Variant& value)
{
    // A null gives empty text, so its column still appears in the record as an empty element.
    if (value.IsNull() || value.IsEmpty())
        return {};
    const std::string text = rtl::VarToStr(value);
    const bool isText = value.VType() == rtl::varString || value.VType() == rtl::varOleStr;
    return isText ? XmlText(text) : text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> RelayDataQueries(std::int32_t relayId)
{
    const std::string id = std::to_string(relayId);
    // Only the relay row is picked by relayId; the other queries take whole tables. The joins are
    // inner ones, so a row whose product, pump, tank or ware is absent from the joined table is
    // left out.
    return {
        {"Relay", "select * from relay where RelayID = " + id},
        {"ProdStat",
         "select ProdStat.*, Products.ProductName from ProdStat join Products on ProdStat.ProductCode = "
         "Products.ProductCode"},
        {"Input", "select * from Input"},
        {"Output", "select * from Output"},
        {"PumpStat",
         "select PumpStat.*, Pumps.SideNumber, Pumps.RelativeErrorCoefficient from PumpStat join Pumps on "
         "PumpStat.PumpNo = Pumps.PumpNo"},
        {"TankStat",
         "select TankStat.*, Tanks.ProductCode, Products.ProductName from TankStat join Tanks on Tanks.TankNo = "
         "TankStat.TankNo join Products on Tanks.ProductCode = Products.ProductCode"},
        {"TankMeasurements", "select * from TankMeasurements"},
        {"WareSell", "select WareSell.*, Wares.Name WareName from WareSell join Wares on WareSell.WareCode = Wares.Code"},
        {"AccTrans", "select * from AccTrans"},
    };
}

std::string WriteRelayDataXml(const std::string& rudId, std::int32_t relayId,
                              const std::vector<TRelaySection>& sections)
{
    // The encoding named here has to stay in step with the conversion at the end: the document is
    // built in UTF-8 and converted once, as a whole.
    std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
    xml += "<RelayData FileVer = \"1.0\" RudID=\"" + XmlText(rudId) + "\" RelayID=\"" + std::to_string(relayId) +
           "\">\r\n";
    for (const auto& section : sections) {
        xml += " <" + section.name + ">\r\n";
        for (const auto& row : section.rows) {
            xml += "  <rec>\r\n";
            for (std::size_t i = 0; i < section.columns.size(); ++i) {
                const std::string& column = section.columns[i];
                // Column and section names go in unescaped, so they must be valid element names. A
                // row with two values under three columns gives an empty third element; values
                // beyond the last column are dropped.
                xml += "   <" + column + ">" + (i < row.size() ? ValueText(row[i]) : std::string()) + "</" +
                       column + ">\r\n";
            }
            xml += "  </rec>\r\n";
        }
        xml += " </" + section.name + ">\r\n";
    }
    xml += "</RelayData>";
    return rtl::codec::FromUtf8(xml);
}

std::string ExportRelayData(const std::string& outboundDir, std::int32_t relayId, const std::string& xml,
                            rtl::TDateTime utcNow)
{
    // Shift 17 gives RelayData17.zip holding RelayData17.xml. The name depends on the shift number
    // alone, so exporting the same shift again to the same folder uses the same path.
    const std::string base = "RelayData" + std::to_string(relayId);
    const std::string path = (std::filesystem::path(outboundDir) / (base + ".zip")).string();
    core::TZip zip;
    zip.OpenEmpty(path);
    rtl::TMemoryStream stream(xml);
    stream.Seek(0, rtl::SeekOrigin::Begin);
    zip.AddStream(stream, base + ".xml", utcNow);
    // Closed before the path is returned, so that the caller gets a finished archive.
    zip.Close();
    return path;
}

}  // namespace station
