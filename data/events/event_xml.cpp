// XML form of event records; see event_xml.h.
#include "data/events/event_xml.h"

#include <cmath>

#include "core/xml/xml_document.h"
#include "data/events/record_types.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"

namespace data {

const rtl::FormatSettings& XmlFormatSettings()
{
    static const rtl::FormatSettings settings = [] {
        rtl::FormatSettings s = rtl::RussianFormatSettings();
        s.decimalSeparator = ".";
        s.thousandSeparator = ",";
        return s;
    }();
    return settings;
}

void xpr(std::string& out, std::string_view format, std::initializer_list<rtl::FormatArg> args,
         const TAbstractDataRec* lmData)
{
    const std::string text = rtl::Format(format, args, XmlFormatSettings());
    if (!text.empty()) {
        if (static_cast<unsigned char>(text[0]) > 32)
            out += ' ';
        out += text;
    }
    if (lmData != nullptr)
        lmData->PrintDataToXml(out);
}

void xprns(std::string& out, std::string_view text) { out += text; }

void XPrintRecords(std::string& out, std::string_view name,
                   std::span<const TAbstractDataRec* const> items)
{
    out += "\r\n <";
    out += name;
    out += "s>";
    for (const TAbstractDataRec* item : items) {
        out += "\r\n  <";
        out += name;
        item->PrintDataToXml(out);
        out += "/>";
    }
    out += "\r\n </";
    out += name;
    out += "s>";
}

std::string ToXmlStr(std::string_view text) { return core::XMLEncodeAttribute(text); }

std::optional<std::string> TryXFmtDateTime(rtl::TDateTime t)
{
    if (!std::isfinite(t.Value()))
        return std::nullopt;
    try {
        const rtl::DateParts d = rtl::DecodeDate(t);
        const rtl::TimeParts tp = rtl::DecodeTime(t);
        return rtl::Format("%.2d-%.2d-%.4d %.2d:%.2d:%.2d.%.3d",
                           {d.day, d.month, d.year, tp.hour, tp.minute, tp.second, tp.msec});
    } catch (const rtl::EConvertError&) {
        return std::nullopt;
    }
}

std::string XFmtDateTime(bool emptyAllowed, rtl::TDateTime t)
{
    if (emptyAllowed && t.Value() < 1)
        return {};
    return TryXFmtDateTime(t).value_or("NaN");
}

std::string DateToXmlStr(rtl::TDateTime t)
{
    if (!(t.Value() > 0))
        return {};
    return XFmtDateTime(false, t);
}

std::string MakeDsFname(std::string_view folder, int station, int package, std::string_view ext)
{
    // Our folders end with "/"; one given with the original's "\\" is kept.
    std::string name(folder);
    if (name.empty() || (name.back() != '/' && name.back() != '\\'))
        name += '/';
    return name + std::to_string(station) + "-" + std::to_string(package) + std::string(ext);
}

void PrintRecordXml(const TDataRec& rec, std::string& out)
{
    const std::string tag = XmlTag(rec.RecType());
    out += '<';
    out += tag;
    out += rtl::Format(" rv=\"%d\" tm=\"%s\" wsid=\"%d\"",
                       {static_cast<int>(rec.RVer()), XFmtDateTime(false, rec.Time()),
                        static_cast<int>(rec.WSID())});
    if (rec.EventGroupID() != 0)
        out += " egid=\"" + std::to_string(rec.EventGroupID()) + "\"";
    rec.PrintDataToXml(out);
    if (rec.HasXmlSubRecords()) {
        out += '>';
        rec.PrintSubRecordsToXml(out);
        out += "\r\n</" + tag + ">";
    } else {
        out += "/>";
    }
    out += "\r\n";
}

}  // namespace data
