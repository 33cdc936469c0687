// Data for reports: the IReportData cursor the layout engine walks, its
// adapters over data sets (in-memory tables, desktop and Firebird sets are
// all data sets), record sets and plain row lists, and the set of sources a
// report run knows by the names its template uses.
//
// The engine owns the cursor position while a report runs: it calls First
// and Next on each source, and a detail source again for every master row.
// A source serves one run at a time; a run off the main thread must be the
// only user of its data sets meanwhile (data sets refuse a second thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/variant.h"

namespace db {
class TDataSet;
}

namespace data {
class TRecordSet;
}

namespace report {

class IReportData {
public:
    virtual ~IReportData() = default;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() = 0;
    virtual int FieldCount() = 0;
    virtual std::string FieldName(int index) = 0;
    // -1 when absent; names compare ignoring letter case (Latin, Cyrillic).
    virtual int FieldIndex(std::string_view name);
    virtual rtl::Variant Value(int index) = 0;
    // The field's text as the source shows it (its display format).
    virtual std::string DisplayText(int index);
    // -1 when unknown; used for progress only.
    virtual int RecordCount() { return -1; }
    // Around each run that uses the source (also when the run fails): a
    // source shown in a window keeps its current row and its controls
    // still while a report walks it.
    virtual void BeginRun() {}
    virtual void EndRun() {}
};

// Over a data set (not owned). The data set must be open.
class TDataSetReportData : public IReportData {
public:
    explicit TDataSetReportData(db::TDataSet& dataSet) : ds_(dataSet) {}
    // Remembers the current row and stills the data set's controls; EndRun
    // returns to the row.
    void First() override;
    void Next() override;
    bool Eof() override;
    int FieldCount() override;
    std::string FieldName(int index) override;
    int FieldIndex(std::string_view name) override;
    rtl::Variant Value(int index) override;
    std::string DisplayText(int index) override;
    int RecordCount() override;
    void BeginRun() override;
    void EndRun() override;

private:
    db::TDataSet& ds_;
    std::vector<std::uint8_t> bookmark_;
    bool running_ = false;
};

// Over a record set (not owned).
class TRecordSetReportData : public IReportData {
public:
    explicit TRecordSetReportData(data::TRecordSet& recordSet) : rs_(recordSet) {}
    void BeginRun() override;
    void EndRun() override;
    void First() override;
    void Next() override;
    bool Eof() override { return eof_; }
    int FieldCount() override;
    std::string FieldName(int index) override;
    rtl::Variant Value(int index) override;
    int RecordCount() override;

private:
    data::TRecordSet& rs_;
    bool eof_ = true;
    std::int32_t position_ = -1;
};

// Rows held in memory: for built-in reports that compute their lines, and
// for a band repeated a given number of times (no fields).
class TRowsReportData : public IReportData {
public:
    TRowsReportData(std::vector<std::string> fieldNames, std::vector<std::vector<rtl::Variant>> rows)
        : names_(std::move(fieldNames)), rows_(std::move(rows))
    {
    }
    // count rows of no fields.
    explicit TRowsReportData(int count) : rows_(static_cast<std::size_t>(count < 0 ? 0 : count)) {}
    void First() override { pos_ = 0; }
    void Next() override { ++pos_; }
    bool Eof() override { return pos_ >= rows_.size(); }
    int FieldCount() override { return static_cast<int>(names_.size()); }
    std::string FieldName(int index) override { return names_.at(static_cast<std::size_t>(index)); }
    rtl::Variant Value(int index) override;
    int RecordCount() override { return static_cast<int>(rows_.size()); }
    void AddRow(std::vector<rtl::Variant> row) { rows_.push_back(std::move(row)); }

private:
    std::vector<std::string> names_;
    std::vector<std::vector<rtl::Variant>> rows_;
    std::size_t pos_ = 0;
};

// The sources of one report, by the names its template uses (compared
// ignoring case). Sources are shared so that a job may keep them alive.
// A detail source may carry a filter callback: the engine asks it for each
// detail row, in place of (or besides) the template's key fields.
class TReportDataSources {
public:
    using TRowFilter = std::function<bool()>;

    void Register(const std::string& name, std::shared_ptr<IReportData> source);
    void RegisterDataSet(const std::string& name, db::TDataSet& dataSet);
    void RegisterRecordSet(const std::string& name, data::TRecordSet& recordSet);
    void SetRowFilter(const std::string& name, TRowFilter filter);

    // nullptr when absent.
    IReportData* Find(std::string_view name) const;
    const TRowFilter* RowFilter(std::string_view name) const;
    std::vector<std::string> Names() const;

private:
    struct Entry {
        std::string name;
        std::shared_ptr<IReportData> source;
        TRowFilter filter;
    };
    const Entry* Lookup(std::string_view name) const;
    std::vector<Entry> entries_;
};

}  // namespace report
