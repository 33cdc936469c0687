// "События за смену"; see current_events.h.
#include "station/evview/current_events.h"

#include <cmath>

#include "data/db/ds_filter.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_file_header.h"
#include "data/events/event_record.h"
#include "data/events/event_transfer.h"
#include "data/events/event_values.h"
#include "platform/os/paths.h"
#include "platform/rtl/format.h"
#include "station/evview/event_viewer.h"
#include "station/evview/record_printer.h"

namespace station::ev {

// Gives false when the host has no password dialog, so a missing callback refuses entry. A
// cancelled dialog returns no text and fails as well; an empty entry confirmed with OK still goes
// to password.Check.
bool CheckViewPassword(const TCurEventsHost& host, const TViewPassword& password)
{
    if (!host.askPassword)
        return false;
    const std::optional<std::string> typed = host.askPassword(kAuthCaption, kAuthPrompt);
    return typed && password.Check(*typed);
}

TCurEventsLogic::TCurEventsLogic(TCurEventsHost host, TEventFilterLogic& filter, TViewPassword& password)
    : host_(std::move(host)), filter_(filter), password_(password)
{
    // Installed only when no factory is present, so one set up earlier stays in place and a second
    // window changes nothing.
    if (!data::HasFilterExpressionFactory())
        data::InstallMemTableFilterExpressions();
    // These names are a contract: Fill, MoveToTime, QuickFilter and Find look the fields up by the
    // same strings, so a rename has to be made in all of them.
    events_.AddField("Time", db::TFieldType::ftDateTime);
    events_.AddField("WSID", db::TFieldType::ftInteger);
    events_.AddField("RecType", db::TFieldType::ftInteger);
    events_.AddField("ObjType", db::TFieldType::ftInteger);
    events_.AddField("DozeInfo", db::TFieldType::ftFloat);
    events_.AddField("Description", db::TFieldType::ftMemo);
    events_.AddField("TypeName", db::TFieldType::ftString, 80);
    events_.AddField("ObjectName", db::TFieldType::ftString, 60);
    events_.AddField("RecID", db::TFieldType::ftInteger);
}

TCurEventsLogic::~TCurEventsLogic() = default;

// Works in two passes: all records are first read into rows, and only then is the table emptied
// and refilled. If reading or printing a record throws, the old rows are still there, which
// OpenPackage relies on to leave the window as it was. Null records give an empty table.
void TCurEventsLogic::Fill(data::TEventStreamEnumeration* records)
{
    struct TRow {
        rtl::TDateTime time;
        int wsid, recType, objType;
        rtl::Variant dose;
        std::string description;
    };
    std::vector<TRow> rows;
    try {
        if (records)
            while (std::unique_ptr<data::TDataRec> rec = records->Next()) {
                // The mask drops bit 7 of the type, so 0x85 is stored as 0x05; the RecType that
                // QuickFilter later compares is this masked value.
                TRow row{rec->Time(), rec->WSID(), rec->RecType() & 0x7F, rec->ObjType(), {}, {}};
                rec->DozeInfo(row.dose);
                if (host_.printer) {
                    host_.printer->Reset();
                    host_.printer->PrintRecord(*rec);
                    row.description = host_.printer->GetText();
                }
                std::string xml;
                rec->PrintToXml(xml);
                row.description += "\r\n\r\n" + xml;
                rows.push_back(std::move(row));
            }
    } catch (...) {
        // The count still describes the rows on show, since the table has not been touched yet; it
        // is 0 when the table was never opened.
        countText_ = rtl::Format("Событий: %d", {events_.Active() ? events_.GetRowCount() : 0});
        throw;
    }
    // The filter flag is put aside while rows are written and restored afterwards, so a reload
    // keeps the user's filter switched on or off as it was.
    const bool filtered = events_.Filtered();
    events_.SetFiltered(false);
    if (events_.Active())
        events_.Close();
    events_.OpenEmpty();
    // Numbers rows from 1 in reading order; Find by row looks for this number.
    std::int32_t recId = 0;
    for (const TRow& r : rows) {
        events_.Append();
        events_.FieldByName("Time").SetAsDateTime(r.time);
        events_.FieldByName("WSID").SetAsInteger(r.wsid);
        events_.FieldByName("RecType").SetAsInteger(r.recType);
        events_.FieldByName("ObjType").SetAsInteger(r.objType);
        events_.FieldByName("DozeInfo").SetAsVariant(r.dose);
        events_.FieldByName("Description").SetAsString(r.description);
        events_.FieldByName("TypeName").SetAsString(RecTypeText(r.recType).substr(0, 80));
        events_.FieldByName("ObjectName").SetAsString(data::ObjTypeName(r.objType));
        events_.FieldByName("RecID").SetAsInteger(++recId);
        events_.Post();
    }
    events_.SetFiltered(filtered);
    events_.First();
    countText_ = rtl::Format("Событий: %d", {events_.GetRowCount()});
}

// The flag and caption are set before reading, so after a failed load they already name the
// requested shift and TogglePrevious goes back from there. Without a shiftRecords callback the
// table ends up empty with a count of 0.
void TCurEventsLogic::LoadShift(bool previous)
{
    previous_ = previous;
    caption_ = previous ? kPreviousShiftCaption : kCurrentShiftCaption;
    std::unique_ptr<data::TEventStreamEnumeration> records;
    if (host_.shiftRecords)
        records = host_.shiftRecords(previous);
    Fill(records.get());
}

bool TCurEventsLogic::OpenPackage(const std::string& path)
{
    try {
        std::unique_ptr<rtl::TMemoryStream> stream = data::LoadEventFile(path, kPackageLimit);
        // The reader stops after the block that reaches the limit: a larger
        // package would show only part of its records.
        if (stream->Size() >= kPackageLimit)
            throw std::runtime_error("пакет больше 64 МБ");
        stream->SetPosition(0);
        data::TEventFileHeader header;
        data::ReadEventStreamHeader(*stream, header, true);
        stream->SetPosition(header.firstRecordOffset);
        // The length passed is what follows the header: a 1000-byte stream whose first record is
        // at 64 leaves 936. The enumeration gets a plain pointer, so stream has to live until Fill
        // returns.
        data::TSimpleEventStreamEnumeration records(stream.get(), false, stream->Size() - header.firstRecordOffset,
                                                    header.streamVersion);
        Fill(&records);
    } catch (const std::exception& e) {
        if (host_.error)
            host_.error("Файл " + path + " не является пакетом данных: " + e.what(), "Ошибка");
        return false;
    }
    // Reached only after Fill succeeded, so a rejected file leaves the old caption. previous_ is
    // not changed by a package.
    caption_ = os::ExtractFileName(path);
    return true;
}

// Expects rows in time order. With rows at 8:00, 9:00 and 10:00, 9:30 stops at 10:00 and steps
// back to 9:00; an exact 9:00 stays on the first such row; 7:00 stays on the first row and 11:00
// goes to the last.
void TCurEventsLogic::MoveToTime(rtl::TDateTime t)
{
    if (!events_.Active() || events_.IsEmpty())
        return;
    for (events_.First(); !events_.Eof(); events_.Next())
        if (events_.FieldByName("Time").AsDateTime().Value() >= t.Value())
            break;
    if (events_.Eof())
        events_.Last();
    else if (events_.FieldByName("Time").AsDateTime().Value() > t.Value() && !events_.Bof())
        events_.Prior();
}

// The current row's time is taken before the filter changes, because filtering can hide that row;
// MoveToTime then returns to the nearest place. In SetFilter, -1 stands for a value the current
// row does not supply or the entry leaves open.
void TCurEventsLogic::QuickFilter(int entry)
{
    const bool empty = !events_.Active() || events_.IsEmpty();
    const rtl::TDateTime time = empty ? rtl::TDateTime(0) : events_.FieldByName("Time").AsDateTime();
    if (entry == 0) {
        quickEntry_ = 0;
        events_.SetFiltered(false);
    } else {
        if (entry == kQuickFilterSpecial) {
            if (!host_.runFilterDialog || !host_.runFilterDialog(filter_))
                return;
        } else {
            const std::int32_t recType = empty ? -1 : events_.FieldByName("RecType").AsInteger();
            const std::int32_t objType = empty ? -1 : events_.FieldByName("ObjType").AsInteger();
            switch (entry) {
            case 1: filter_.SetFilter(-1, objType); break;
            case 2: filter_.SetFilter(recType, -1); break;
            case 3: filter_.SetFilter(recType, objType); break;
            // Sets all the number bits and leaves the other bits as the row has them, so objects
            // differing only in number give the same filter value. A negative type stays -1.
            case 4: filter_.SetFilter(-1, objType < 0 ? -1 : (objType & ~kAnyObjectNumber) | kAnyObjectNumber); break;
            default: return;
            }
        }
        quickEntry_ = entry;
        const std::string text = filter_.FilterText();
        // Picking the same filter again while it is active leaves the table alone; a changed text
        // or a switched-off filter applies it anew.
        if (!(text == events_.Filter() && events_.Filtered())) {
            events_.SetFilterText(text);
            events_.SetFiltered(true);
        }
    }
    MoveToTime(time);
}

void TCurEventsLogic::Find()
{
    if (!host_.findEvent || !events_.Active())
        return;
    bool byRow = false;
    // value has two meanings: it goes in as a time, and comes back as a row number when byRow is
    // set, otherwise as a time.
    double value = events_.IsEmpty() ? rtl::Now().Value() : events_.FieldByName("Time").AsDateTime().Value();
    if (!host_.findEvent(byRow, value))
        return;
    if (byRow) {
        events_.Locate("RecID", rtl::Variant(static_cast<std::int32_t>(std::trunc(value))), {});
        return;
    }
    // The last row not later than the time (the first row when all are).
    const double t = value;
    // Unlike MoveToTime, this passes over equal times, so of several rows at 9:00 it lands on the
    // last one.
    for (events_.First(); !events_.Eof(); events_.Next())
        if (events_.FieldByName("Time").AsDateTime().Value() > t)
            break;
    if (events_.Eof())
        events_.Last();
    else if (!events_.Bof())
        events_.Prior();
}

// The old password has to pass before the new one is asked for, and cancelling either dialog
// changes nothing. Change returns its outcome as text, which is shown whatever it says.
void TCurEventsLogic::ChangePassword()
{
    if (!CheckViewPassword(host_, password_) || !host_.askPassword)
        return;
    const std::optional<std::string> typed = host_.askPassword(kChangePasswordCaption, kNewPasswordPrompt);
    if (!typed)
        return;
    const std::string message = password_.Change(*typed);
    if (host_.info)
        host_.info(message, "Информация");
}

}  // namespace station::ev
