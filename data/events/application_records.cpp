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


// Moves the application and system records between their stored form and XML text. A record names
// its stored fields once, in Fields, so the order of the io calls is the storage layout. Fields
// that came with later record versions sit behind io.Since; for older records they keep their
// default or get a fixed value. Printing then reads the same members and appends to out:
// attributes in PrintDataToXml, child elements in PrintSubRecordsToXml. Visit passes the record to
// the visitor method for its class, and RegisterApplicationRecords enters the concrete classes in
// the type table.
constexpr std::size_t kImageBytesPerLine = 16;

}  // namespace

// ---- Program start and exit ----

void TProgStartRec::Fields(TFieldIo& io)
{
    io.Int(code);
    // A version 62 record has only code here, so startKind stays at its default 0; from version 63
    // one more byte follows.
    if (io.Since(63))
        io.Byte(startKind);
}

void TProgStartRec::PrintDataToXml(std::string& out) const { xpr(out, " code=\"%d\"", {code}); }

void TProgStartRec::Visit(TEventRecVisitor& visitor) { visitor.VisitProgStartRec(*this); }

void TProgQuitRec::Fields(TFieldIo& io)
{
    // Below version 62 the walk touches nothing and quitValue stays as it was.
    if (io.Since(62))
        io.Int64(quitValue);
}

void TProgQuitRec::Visit(TEventRecVisitor& visitor) { visitor.VisitProgQuitRec(*this); }

// ---- Messages ----

void TApplicationMessageRec::Fields(TFieldIo& io) { io.Str(msg); }

void TApplicationMessageRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " msg=\"%s\"", {ToXmlStr(msg)});
}

// Exception and information records share the base's walk and printing; only the type code and
// this dispatch tell them apart.
void TApplicationExceptionRec::Visit(TEventRecVisitor& visitor) { visitor.VisitApplicationExceptionRec(*this); }
void TApplicationInfoRec::Visit(TEventRecVisitor& visitor) { visitor.VisitApplicationInfoRec(*this); }

void TAuditLogMessageRec::Fields(TFieldIo& io)
{
    io.Byte(mt);
    io.StrEnc(msg);
}

void TAuditLogMessageRec::PrintDataToXml(std::string& out) const
{
    xpr(out, "mt=\"%d\" msg=\"%s\"", {AsInt(mt), ToXmlStr(msg)});
}

void TAuditLogMessageRec::Visit(TEventRecVisitor& visitor) { visitor.VisitAuditLogMessageRec(*this); }

// ---- Configurator, clock, power, temperature, identifiers ----

void TConfigEntryRec::Fields(TFieldIo& io) { io.DateTime(dt); }

void TConfigEntryRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " dt=\"%s\"", {XFmtDateTime(false, dt)});
}

void TConfigEntryRec::Visit(TEventRecVisitor& visitor) { visitor.VisitConfigEntryRec(*this); }

void TPowerStateChangeRec::Fields(TFieldIo& io)
{
    // Old state first, then new. Both are single bytes, so swapped calls would still read without
    // an error and silently reverse the change.
    io.Byte(ops);
    io.Byte(nps);
}

void TPowerStateChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " ops=\"%d\" nps=\"%d\"", {AsInt(ops), AsInt(nps)});
}

void TPowerStateChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitPowerStateChangeRec(*this); }

void TTemperatureStateChangeRec::Fields(TFieldIo& io)
{
    io.Byte(ots);
    io.Byte(nts);
}

void TTemperatureStateChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " ots=\"%d\" nts=\"%d\"", {AsInt(ots), AsInt(nts)});
}

void TTemperatureStateChangeRec::Visit(TEventRecVisitor& visitor)
{
    visitor.VisitTemperatureStateChangeRec(*this);
}

void TIDEntryRec::Fields(TFieldIo& io)
{
    io.Int64(id);
    io.Int(pid);
}

void TIDEntryRec::PrintDataToXml(std::string& out) const { xpr(out, " id=\"%d\" pid=\"%d\"", {id, pid}); }

void TIDEntryRec::Visit(TEventRecVisitor& visitor) { visitor.VisitIDEntryRec(*this); }

void TTimeChangeRec::Fields(TFieldIo& io)
{
    io.DateTime(ot);
    io.DateTime(nt);
    // Version 87 gets the fixed text, version 88 the stored one. Without the else branch an older
    // record would keep whatever reason held before.
    if (io.Since(88))
        io.StrEnc(reason);
    else
        reason = kManualCorrection;
}

void TTimeChangeRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " ot=\"%s\" nt=\"%s\"", {XFmtDateTime(false, ot), XFmtDateTime(false, nt)});
}

// The visitor method is spelled VisitTimeChangerRec, as in NR_APPLICATION_RECORD_VISITS; the two
// must agree.
void TTimeChangeRec::Visit(TEventRecVisitor& visitor) { visitor.VisitTimeChangerRec(*this); }

// ---- Service records ----

void TDataImportRec::Fields(TFieldIo& io)
{
    io.Int(dsid);
    io.Int(dssz);
    io.Int(dsvr);
}

void TDataImportRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " dsid=\"%d\" dssz=\"%d\" dsvr=\"%d\"", {dsid, dssz, dsvr});
}

void TDataImportRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDataImportRec(*this); }

std::string TDataLossageRec::LostKindsText(std::uint8_t lt)
{
    static const char* const kNames[] = {"realization", "input", "stats", "relstart", "relend", "lrealization"};
    std::string text;
    // Bit n stands for kNames[n], so the array order must follow the enum values. With lt = 40 (8
    // + 32) bits 3 and 5 are set and the result is "relstart, lrealization". Zero gives an empty
    // text, and bits 6 and 7 have no name and are passed over.
    for (std::size_t bit = 0; bit < std::size(kNames); ++bit) {
        if ((lt & (1u << bit)) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += kNames[bit];
    }
    return text;
}

void TDataLossageRec::Fields(TFieldIo& io) { io.Byte(lt); }

void TDataLossageRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " lt=\"%s\"", {LostKindsText(lt)});
}

void TDataLossageRec::Visit(TEventRecVisitor& visitor) { visitor.VisitDataLossageRec(*this); }
// Needs its own override: the inherited one would report critical losses as ordinary ones.
void TCriticalDataLossageRec::Visit(TEventRecVisitor& visitor) { visitor.VisitCriticalDataLossageRec(*this); }

// ---- Data blocks ----

void TInternalAppDataRec::Fields(TFieldIo& io)
{
    io.Byte(kind);
    io.Bytes(data);
}

void TInternalAppDataRec::PrintDataToXml(std::string& out) const
{
    // The format leaves the data attribute open; the hex text is appended directly, needing no
    // escaping, and the closing quote follows by hand.
    xpr(out, " kind=\"%d\" data=\"", {AsInt(kind)});
    out += core::utils::EncodeHex(data, false);
    out += '"';
}

void TInternalAppDataRec::Visit(TEventRecVisitor& visitor) { visitor.VisitInternalAppDataRec(*this); }

void TReportImageRec::Fields(TFieldIo& io)
{
    io.Byte(rt);
    io.Byte(rif);
    io.Bytes(image);
}

void TReportImageRec::PrintDataToXml(std::string& out) const
{
    xpr(out, " rt=\"%d\" rif=\"%d\"", {AsInt(rt), AsInt(rif)});
}

void TReportImageRec::PrintSubRecordsToXml(std::string& out) const
{
    out += "\r\n<image>";
    const std::string& bytes = image.Data();
    // Each pass prints at most 16 bytes on a line of its own: 40 bytes give lines of 16, 16 and 8.
    // An empty image skips the loop and leaves just the two tags.
    for (std::size_t pos = 0; pos < bytes.size(); pos += kImageBytesPerLine) {
        out += "\r\n";
        const std::size_t n = std::min(kImageBytesPerLine, bytes.size() - pos);
        out += core::utils::EncodeHex(bytes.data() + pos, n, false);
    }
    out += "\r\n</image>";
}

void TReportImageRec::Visit(TEventRecVisitor& visitor) { visitor.VisitReportImageRec(*this); }

void TWorkTableRec::Fields(TFieldIo& io)
{
    // A damaged count runs into the end of the data, never into memory.
    auto count = static_cast<std::uint32_t>(entries.size());
    // When writing, count already holds the number of entries; when reading, the stored number
    // replaces it. It must come before the list, which depends on it.
    io.VarLen(count);
    ListFields(io, count, entries, [&io](Entry& entry) {
        io.Int(entry.pid);
        io.Int(entry.wkmins);
    });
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
    // The bases TApplicationMessageRec and TSrvDataRec have no kType and are not registered. A new
    // record class needs a line here and one in NR_APPLICATION_RECORD_VISITS.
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
