// Application and system records; field order and defaults in
// application_records.h.
#include "data/events/application_records.h"

#include <algorithm>

#include "core/base/convert/utils_text.h"
#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/record_types.h"

namespace data {

namespace {


constexpr std::size_t kImageBytesPerLine = 16;

}  // namespace

// ---- Program start and exit ----

void TProgStartRec::EmitDataFrom(rtl::TStream& s)
{
    code = GetInt(s);
    if (RVer() >= 63)
        startKind = GetByte(s);
}

void TProgStartRec::PrintDataToXml(std::string& out) const { xpr(out, " code=\"%d\"", {code}); }

void TProgStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitProgStartRec(*this); }

void TProgQuitRec::EmitDataFrom(rtl::TStream& s)
{
    if (RVer() >= 62)
        quitValue = GetInt64(s);
}

void TProgQuitRec::Visit(TEventRecVisitor& visitor) { visitor.VisitProgQuitRec(*this); }

// ---- Messages ----

void TApplicationMessageRec::EmitDataFrom(rtl::TStream& s) { msg = GetStr(s); }

void TApplicationMessageRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " msg=\"%s\"", {ToXmlStr(msg)});
}

void TApplicationExceptionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitApplicationExceptionRec(*this); }
void TApplicationInfoRec::Visit(TEventRecVisitor& visitor) { visitor.VisitApplicationInfoRec(*this); }

void TAuditLogMessageRec::EmitDataFrom(rtl::TStream& s)
{
    mt = GetByte(s);
    msg = GetStrEncLen(s);
}

void TAuditLogMessageRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "mt=\"%d\" msg=\"%s\"", {AsInt(mt), ToXmlStr(msg)});
}

void TAuditLogMessageRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAuditLogMessageRec(*this); }

// ---- Configurator, clock, power, temperature, identifiers ----

void TConfigEntryRec::EmitDataFrom(rtl::TStream& s) { dt = GetDateTime(s); }

void TConfigEntryRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " dt=\"%s\"", {XFmtDateTime(false, dt)});
}

void TConfigEntryRec::Visit(TEventRecVisitor& visitor) { visitor.VisitConfigEntryRec(*this); }

void TPowerStateChangeRec::EmitDataFrom(rtl::TStream& s)
{
    ops = GetByte(s);
    nps = GetByte(s);
}

void TPowerStateChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " ops=\"%d\" nps=\"%d\"", {AsInt(ops), AsInt(nps)});
}

void TPowerStateChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPowerStateChangeRec(*this); }

void TTemperatureStateChangeRec::EmitDataFrom(rtl::TStream& s)
{
    ots = GetByte(s);
    nts = GetByte(s);
}

void TTemperatureStateChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " ots=\"%d\" nts=\"%d\"", {AsInt(ots), AsInt(nts)});
}

void TTemperatureStateChangeRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitTemperatureStateChangeRec(*this);
}

void TIDEntryRec::EmitDataFrom(rtl::TStream& s)
{
    id = GetInt64(s);
    pid = GetInt(s);
}

void TIDEntryRec::PrintDataToXml(std::string& out) const { xpr(out, " id=\"%d\" pid=\"%d\"", {id, pid}); }

void TIDEntryRec::Visit(TEventRecVisitor& visitor) { visitor.VisitIDEntryRec(*this); }

void TTimeChangeRec::EmitDataFrom(rtl::TStream& s)
{
    ot = GetDateTime(s);
    nt = GetDateTime(s);
    if (RVer() >= 88)
        reason = GetStrEncLen(s);
    else
        reason = kManualCorrection;
}

void TTimeChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " ot=\"%s\" nt=\"%s\"", {XFmtDateTime(false, ot), XFmtDateTime(false, nt)});
}

void TTimeChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitTimeChangerRec(*this); }

// ---- Service records ----

void TDataImportRec::EmitDataFrom(rtl::TStream& s)
{
    dsid = GetInt(s);
    dssz = GetInt(s);
    dsvr = GetInt(s);
}

void TDataImportRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " dsid=\"%d\" dssz=\"%d\" dsvr=\"%d\"", {dsid, dssz, dsvr});
}

void TDataImportRec::SaveDataToStream(rtl::TStream& stream) const
{
    stream.WriteU32(static_cast<std::uint32_t>(dsid));
    stream.WriteU32(static_cast<std::uint32_t>(dssz));
    stream.WriteU32(static_cast<std::uint32_t>(dsvr));
}

void TDataImportRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDataImportRec(*this); }

std::string TDataLossageRec::LostKindsText(std::uint8_t lt)
{
    static const char* const kNames[] = {"realization", "input", "stats", "relstart", "relend", "lrealization"};
    std::string text;
    for (std::size_t bit = 0; bit < std::size(kNames); ++bit) {
        if ((lt & (1u << bit)) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += kNames[bit];
    }
    return text;
}

void TDataLossageRec::EmitDataFrom(rtl::TStream& s) { lt = GetByte(s); }

void TDataLossageRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " lt=\"%s\"", {LostKindsText(lt)});
}

void TDataLossageRec::SaveDataToStream(rtl::TStream& stream) const { stream.WriteU8(lt); }

void TDataLossageRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDataLossageRec(*this); }
void TCriticalDataLossageRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCriticalDataLossageRec(*this); }

// ---- Data blocks ----

void TInternalAppDataRec::EmitDataFrom(rtl::TStream& s)
{
    kind = GetByte(s);
    rtl::TMemoryStream bytes;
    GetData(s, bytes);
    data = bytes.TakeData();
}

void TInternalAppDataRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " kind=\"%d\" data=\"", {AsInt(kind)});
    out += core::utils::EncodeHex(data, false);
    out += '"';
}

void TInternalAppDataRec::Visit(TEventRecVisitor& visitor) { visitor.VisitInternalAppDataRec(*this); }

void TReportImageRec::EmitDataFrom(rtl::TStream& s)
{
    rt = GetByte(s);
    rif = GetByte(s);
    image.Clear();
    GetData(s, image);
    image.SetPosition(0);
}

void TReportImageRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " rt=\"%d\" rif=\"%d\"", {AsInt(rt), AsInt(rif)});
}

void TReportImageRec::PrintSubRecordsToXml(std::string& out) const
{
    out += "\r\n<image>";
    const std::string& bytes = image.Data();
    for (std::size_t pos = 0; pos < bytes.size(); pos += kImageBytesPerLine) {
        out += "\r\n";
        const std::size_t n = std::min(kImageBytesPerLine, bytes.size() - pos);
        out += core::utils::EncodeHex(bytes.data() + pos, n, false);
    }
    out += "\r\n</image>";
}

void TReportImageRec::Visit(TEventRecVisitor& visitor) { visitor.VisitReportImageRec(*this); }

void TWorkTableRec::EmitDataFrom(rtl::TStream& s)
{
    entries.clear();
    // A damaged count runs into the end of the data, never into memory.
    const std::uint32_t count = DecodeLength(s);
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry entry;
        entry.pid = GetInt(s);
        entry.wkmins = GetInt(s);
        entries.push_back(entry);
    }
}

void TWorkTableRec::PrintSubRecordsToXml(std::string& out) const
{
    out += "\r\n <wtrs>";
    for (const Entry& entry : entries)
        out += rtl::Format("\r\n  <wtr pid=\"%d\" wkmins=\"%d\"/>", {entry.pid, entry.wkmins});
    out += "\r\n </wtrs>";
}

void TWorkTableRec::Visit(TEventRecVisitor& visitor) { visitor.VisitWorkTable(*this); }

// ---- Registration ----

void RegisterApplicationRecords()
{
    RegisterRecordClass<TProgStartRec>();
    RegisterRecordClass<TProgQuitRec>();
    RegisterRecordClass<TDataImportRec>();
    RegisterRecordClass<TDataLossageRec>();
    RegisterRecordClass<TCriticalDataLossageRec>();
    RegisterRecordClass<TApplicationExceptionRec>();
    RegisterRecordClass<TApplicationInfoRec>();
    RegisterRecordClass<TConfigEntryRec>();
    RegisterRecordClass<TInternalAppDataRec>();
    RegisterRecordClass<TReportImageRec>();
    RegisterRecordClass<TPowerStateChangeRec>();
    RegisterRecordClass<TIDEntryRec>();
    RegisterRecordClass<TTimeChangeRec>();
    RegisterRecordClass<TWorkTableRec>();
    RegisterRecordClass<TAuditLogMessageRec>();
    RegisterRecordClass<TTemperatureStateChangeRec>();
}

}  // namespace data
