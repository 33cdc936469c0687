// The XML text form of event records: the helpers records print their
// attributes with, and the element around them. Text is built as UTF-8 and
// becomes code page 1251 bytes where a record is written to a stream
// (TDataRec::PrintToXml). Numbers always use "." as the decimal point,
// whatever the regional settings, so that the office reads them back.
//
// One element: <tag rv="140" tm="05-03-2021 14:07:09.250" wsid="2"
// egid="..." attributes.../>\r\n, with child elements between > and
// \r\n</tag> when the record has sub-records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/events/event_record.h"
#include "platform/rtl/format.h"

namespace data {

// The settings XML numbers are formatted with ("." decimal point).
const rtl::FormatSettings& XmlFormatSettings();

// Formats one fragment; when it is not empty, a blank goes first unless it
// already begins with a blank or control character. A level-meter
// sub-record, when given, then prints its attributes behind it.
void xpr(std::string& out, std::string_view format, std::initializer_list<rtl::FormatArg> args,
         const TAbstractDataRec* lmData = nullptr);
void xprns(std::string& out, std::string_view text);
// "\r\n <names>", per item "\r\n  <name" + attributes + "/>", "\r\n </names>".
void XPrintRecords(std::string& out, std::string_view name,
                   std::span<const TAbstractDataRec* const> items);
// The same over a record's owned list of sub-records.
template <class T>
void XPrintRecords(std::string& out, std::string_view name, const std::vector<std::unique_ptr<T>>& items)
{
    std::vector<const TAbstractDataRec*> list;
    list.reserve(items.size());
    for (const auto& item : items)
        list.push_back(item.get());
    XPrintRecords(out, name, std::span<const TAbstractDataRec* const>(list));
}
// The five XML specials as entities, control characters as &#n;.
std::string ToXmlStr(std::string_view text);
// dd-mm-yyyy hh:nn:ss.zzz, or nothing when t is no date any calendar of
// ours holds (NaN, infinities, a stored double far out of range). Every date
// printed from a record goes through here, so damaged data never stops an
// export.
std::optional<std::string> TryXFmtDateTime(rtl::TDateTime t);
// dd-mm-yyyy hh:nn:ss.zzz; empty when allowed and t < 1; "NaN" for a time no
// calendar holds.
std::string XFmtDateTime(bool emptyAllowed, rtl::TDateTime t);
// XFmtDateTime of t, or empty when t is not above 0.
std::string DateToXmlStr(rtl::TDateTime t);
// folder + "/" (unless it ends with "/" or "\\") + station-package + ext.
std::string MakeDsFname(std::string_view folder, int station, int package, std::string_view ext);

// Bytes and flags printed as the integers the XML form shows ("%d").
inline int AsInt(std::uint8_t v) { return static_cast<int>(v); }
inline int AsInt(bool v) { return v ? 1 : 0; }

// The element of one record (what TDataRec::PrintToXml writes).
void PrintRecordXml(const TDataRec& rec, std::string& out);

}  // namespace data
