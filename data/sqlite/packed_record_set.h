// TPackedRecordSet: a record set read in place from one packed result set,
// so that SQLite results reach every caller of the portable record set
// without copying rows into objects. It shares the packed bytes and never
// changes them; it is read-only (setting values raises as in the base).
#pragma once

#include <memory>

#include "data/db/record_set.h"
#include "data/sqlite/packed_result.h"

namespace data {

class TPackedRecordSet : public TRecordSet {
    NR_CLASS_INFO()
public:
    TPackedRecordSet() = default;
    explicit TPackedRecordSet(TsqResultSet rs) : rs_(std::move(rs)) {}

    rtl::Variant GetFieldValue(const rtl::Variant& field) override;
    std::string GetFieldName(std::int32_t index) override;
    std::int32_t GetFieldCount() override { return rs_.ColumnCount; }
    std::int32_t GetCurPosition() override { return rs_.CurrentRow; }
    std::int32_t GetRowCount() override { return rs_.RowCount; }
    rtl::Variant GetFieldValueAtIndex(std::int32_t index) override;
    bool GetFieldIsNull(const rtl::Variant& field) override;
    rtl::TDateTime GetDateTimeFieldValue(const rtl::Variant& field) override;
    rtl::TDateTime GetDateFieldValue(const rtl::Variant& field) override;
    rtl::TDateTime GetTimeFieldValue(const rtl::Variant& field) override;
    void Rewind() override;
    bool FetchNext() override;
    bool AtEnd() override;
    bool IsEmpty() override;

    std::int32_t GetInt(std::int32_t index, std::int32_t def) override;
    std::int64_t GetInt64(std::int32_t index, std::int64_t def) override;
    double GetNumber(std::int32_t index, double def) override;
    std::string GetStr(std::int32_t index, std::string_view def) override;
    bool GetBool(std::int32_t index, bool def) override;
    rtl::TDateTime GetDateTime(std::int32_t index, rtl::TDateTime def) override;
    rtl::TDateTime GetDate(std::int32_t index, rtl::TDateTime def) override;
    rtl::TDateTime GetTime(std::int32_t index, rtl::TDateTime def) override;
    std::string GetAnsiStr(std::int32_t index, std::string_view def) override;
    std::string GetWideStr(std::int32_t index, std::string_view def) override;
    std::int32_t GetInt(std::string_view name, std::int32_t def) override;
    std::int64_t GetInt64(std::string_view name, std::int64_t def) override;
    double GetNumber(std::string_view name, double def) override;
    std::string GetStr(std::string_view name, std::string_view def) override;
    bool GetBool(std::string_view name, bool def) override;
    rtl::TDateTime GetDateTime(std::string_view name, rtl::TDateTime def) override;
    rtl::TDateTime GetDate(std::string_view name, rtl::TDateTime def) override;
    rtl::TDateTime GetTime(std::string_view name, rtl::TDateTime def) override;
    std::string GetAnsiStr(std::string_view name, std::string_view def) override;
    std::string GetWideStr(std::string_view name, std::string_view def) override;

    const TsqResultSet& ResultSet() const { return rs_; }

private:
    std::int32_t Column(const rtl::Variant& field);
    std::int32_t Column(std::string_view name) { return TResultSetReader::ColumnIndexOf(rs_, name); }

    TsqResultSet rs_;
};

// Null when no byte remains; the slice moves past the set.
std::unique_ptr<TPackedRecordSet> PackedRecordSetFromSlice(core::TByteSlice& slice);

}  // namespace data
