// The report cursors and the per-run source list.
#include "data/report/report_data.h"

#include "data/db/record_set.h"
#include "platform/db/dataset.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace report {

// The scan goes through the virtual FieldName, so it serves sources that have no lookup of their
// own. With duplicate names the lowest index wins.
int IReportData::FieldIndex(std::string_view name)
{
    const int n = FieldCount();
    for (int i = 0; i < n; ++i) {
        if (rtl::text::SameText(FieldName(i), name)) return i;
    }
    return -1;
}

std::string IReportData::DisplayText(int index) { return rtl::VarToStr(Value(index)); }

// ---- data sets ----

void TDataSetReportData::First() { ds_.First(); }
void TDataSetReportData::Next() { ds_.Next(); }
// A closed data set reads as ended, so a walk over it yields no rows instead of touching the
// closed set.
bool TDataSetReportData::Eof() { return !ds_.Active() || ds_.Eof(); }
int TDataSetReportData::FieldCount() { return ds_.FieldCount(); }
std::string TDataSetReportData::FieldName(int index) { return ds_.Fields(index).FieldName; }

int TDataSetReportData::FieldIndex(std::string_view name)
{
    const db::TField* f = ds_.FindField(std::string(name));
    return f ? f->Index() : -1;
}

rtl::Variant TDataSetReportData::Value(int index) { return ds_.Fields(index).AsVariant(); }
std::string TDataSetReportData::DisplayText(int index) { return ds_.Fields(index).DisplayText(); }
int TDataSetReportData::RecordCount() { return ds_.Active() ? ds_.RecordCount() : 0; }

void TDataSetReportData::BeginRun()
{
    // A second BeginRun keeps the first bookmark. A closed set is not marked as running, so the
    // matching EndRun leaves its controls alone.
    if (running_ || !ds_.Active()) return;
    running_ = true;
    // An empty set has no row to come back to; EndRun recognises the empty bookmark and skips the
    // jump.
    bookmark_ = ds_.IsEmpty() ? db::TBookmark() : ds_.GetBookmark();
    ds_.DisableControls();
}

void TDataSetReportData::EndRun()
{
    if (!running_) return;
    running_ = false;
    try {
        if (ds_.Active() && !bookmark_.empty() && ds_.BookmarkValid(bookmark_)) ds_.GotoBookmark(bookmark_);
    } catch (const rtl::Exception&) {
        // The row went away meanwhile: the data set stays where it is.
    }
    // Standing after the try block, this pairs with DisableControls even when the jump back to the
    // row failed.
    ds_.EnableControls();
}

// ---- record sets ----

void TRecordSetReportData::First()
{
    rs_.Rewind();
    // Rewinding alone gives no current row: the first fetch both loads it and tells whether there
    // is one, so an empty set has eof_ true at once.
    eof_ = !rs_.FetchNext();
}

void TRecordSetReportData::BeginRun() { position_ = rs_.GetCurPosition(); }

void TRecordSetReportData::EndRun()
{
    try {
        rs_.SetCurPosition(position_);
    } catch (const rtl::Exception&) {
    }
}

// Once eof_ is set the short circuit stops further fetches, so extra calls past the end change
// nothing.
void TRecordSetReportData::Next() { eof_ = eof_ || !rs_.FetchNext(); }
int TRecordSetReportData::FieldCount() { return rs_.GetFieldCount(); }
std::string TRecordSetReportData::FieldName(int index) { return rs_.GetFieldName(index); }
rtl::Variant TRecordSetReportData::Value(int index) { return rs_.GetFieldValueAtIndex(index); }
int TRecordSetReportData::RecordCount() { return rs_.GetRowCount(); }

// ---- rows ----

rtl::Variant TRowsReportData::Value(int index)
{
    if (pos_ >= rows_.size()) return rtl::Variant::Null();
    const std::vector<rtl::Variant>& row = rows_[pos_];
    // A row may hold fewer cells than there are field names, and rows made by count hold none; the
    // absent cells read as Null.
    return static_cast<std::size_t>(index) < row.size() ? row[static_cast<std::size_t>(index)] : rtl::Variant::Null();
}

// ---- sources ----

const TReportDataSources::Entry* TReportDataSources::Lookup(std::string_view name) const
{
    for (const Entry& e : entries_) {
        if (rtl::text::SameText(e.name, name)) return &e;
    }
    return nullptr;
}

void TReportDataSources::Register(const std::string& name, std::shared_ptr<IReportData> source)
{
    for (Entry& e : entries_) {
        if (rtl::text::SameText(e.name, name)) {
            // Registering a known name again swaps the source but keeps its place in the list and
            // its row filter.
            e.source = std::move(source);
            return;
        }
    }
    entries_.push_back(Entry{name, std::move(source), {}});
}

void TReportDataSources::RegisterDataSet(const std::string& name, db::TDataSet& dataSet)
{
    Register(name, std::make_shared<TDataSetReportData>(dataSet));
}

void TReportDataSources::RegisterRecordSet(const std::string& name, data::TRecordSet& recordSet)
{
    Register(name, std::make_shared<TRecordSetReportData>(recordSet));
}

void TReportDataSources::SetRowFilter(const std::string& name, TRowFilter filter)
{
    // The filter attaches to an existing entry only. For a name not registered yet it is dropped,
    // so Register has to come first.
    for (Entry& e : entries_) {
        if (rtl::text::SameText(e.name, name)) {
            e.filter = std::move(filter);
            return;
        }
    }
}

IReportData* TReportDataSources::Find(std::string_view name) const
{
    const Entry* e = Lookup(name);
    // The entry keeps ownership; the pointer holds only while the source stays registered or is
    // shared elsewhere.
    return e ? e->source.get() : nullptr;
}

const TReportDataSources::TRowFilter* TReportDataSources::RowFilter(std::string_view name) const
{
    const Entry* e = Lookup(name);
    // An unset filter is reported as nullptr, so a caller that gets a pointer can call it without
    // a further test.
    return e && e->filter ? &e->filter : nullptr;
}

std::vector<std::string> TReportDataSources::Names() const
{
    std::vector<std::string> out;
    for (const Entry& e : entries_) out.push_back(e.name);
    return out;
}

}  // namespace report
