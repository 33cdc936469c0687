// The portable query result: a cursor over rows of named fields whose values
// are variants. Every database layer hands its results back as record sets,
// which travel on into in-memory tables, into the object text form and
// across IRecordSetProvider.
//
// TRecordSet holds no data: a derived set implements the cursor (Rewind,
// FetchNext, AtEnd, GetCurPosition) and the field access, and the base gives
// everything else on top of them (positioning by fetching, searches, typed
// getters, sums). TArrayRecordSet keeps its rows in memory; TOleRecordSet
// reads another module's set through the provider interface.
//
// Before changing this, know:
// 1. Position -1 stands before the first row; reading a field there moves
//    an array set onto row 0, as callers that read right after a query
//    expect.
// 2. AtEnd means "no further row follows", so it is already true on the
//    last row; loops are `Rewind(); while (FetchNext()) ...`.
// 3. Texts are UTF-8 inside; an 8-bit text value comes out as a wide text
//    value, as it always did across the interface.
// 4. Field names match without regard to case.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/runtime/program_options.h"
#include "core/expr/evaluable_expression.h"
#include "core/streams/text_serialization.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/interface.h"
#include "platform/rtl/variant.h"

namespace db {
class TDataSet;
}

namespace data {

using TStringDynArray = std::vector<std::string>;
using TRecordSetRow = std::vector<rtl::Variant>;
using TRecordSetRows = std::vector<TRecordSetRow>;

// Statuses of the provider interface.
inline constexpr std::int32_t kRsOk = 0;
inline constexpr std::int32_t kRsUnexpected = static_cast<std::int32_t>(0x8000FFFF);
inline constexpr std::int32_t kRsNoInterface = static_cast<std::int32_t>(0x80004002);
// The interface's booleans.
inline constexpr std::int32_t kRsTrue = -1;
inline constexpr std::int32_t kRsFalse = 0;

// A record set handed across a module boundary. Every method returns 0 on
// success or a negative status; results come through the trailing argument,
// which the implementer clears first. Nothing is thrown across it.
class IRecordSetProvider : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{352E1FC2-FF5D-4A4C-8414-11FC564924D1}");

    virtual std::int32_t GetFieldValue(const rtl::Variant& field, rtl::Variant& value) noexcept = 0;
    virtual std::int32_t GetFieldName(std::int32_t index, std::string& name) noexcept = 0;
    virtual std::int32_t GetFieldCount(std::int32_t& count) noexcept = 0;
    virtual std::int32_t GetCurPosition(std::int32_t& position) noexcept = 0;
    virtual std::int32_t SetCurPosition(std::int32_t position) noexcept = 0;
    virtual std::int32_t GetRowCount(std::int32_t& count) noexcept = 0;
    virtual std::int32_t Rewind() noexcept = 0;
    virtual std::int32_t FetchNext(std::int32_t& fetched) noexcept = 0;
    virtual std::int32_t AtEnd(std::int32_t& atEnd) noexcept = 0;
    virtual std::int32_t IsEmpty(std::int32_t& empty) noexcept = 0;

protected:
    ~IRecordSetProvider() = default;
};

class TArrayRecordSet;

class TRecordSet : public core::TSerializable {
    NR_CLASS_INFO()
public:
    // Field access; a field is a name (text) or a zero-based index.
    virtual rtl::Variant GetFieldValue(const rtl::Variant& field) = 0;
    virtual std::string GetFieldName(std::int32_t index) = 0;
    virtual std::int32_t GetFieldCount() = 0;
    virtual std::int32_t GetCurPosition() = 0;
    virtual std::int32_t GetRowCount();
    virtual rtl::Variant GetFieldValueAtIndex(std::int32_t index);
    virtual void SetCurPosition(std::int32_t position);
    virtual void SetFieldValue(const rtl::Variant& field, const rtl::Variant& value);
    virtual bool GetFieldIsNull(const rtl::Variant& field);
    virtual rtl::TDateTime GetDateTimeFieldValue(const rtl::Variant& field);
    virtual rtl::TDateTime GetDateFieldValue(const rtl::Variant& field);
    virtual rtl::TDateTime GetTimeFieldValue(const rtl::Variant& field);
    virtual rtl::Variant GetRowFieldByIndexOrName(std::int32_t row, const rtl::Variant& field);
    virtual void SetRowFieldByIndexOrName(std::int32_t row, const rtl::Variant& field, const rtl::Variant& value);
    virtual void AddRecord(std::span<const rtl::Variant> values);
    virtual void LoadFromDataset(db::TDataSet& dataSet);
    virtual void Close() {}
    virtual void Rewind() = 0;
    virtual bool FetchNext() = 0;
    virtual bool AtEnd() = 0;
    virtual bool IsEmpty();
    virtual void FillRecordBufferFrom(db::TDataSet& dataSet);

    // From the current row on, fetches while rows match; true on the first
    // row that does not, false when the rows run out.
    virtual bool SkipMatching(std::string_view filter);
    virtual bool HasField(std::string_view name);
    // Rewinds and fetches until keyField equals keyValue; null when none.
    virtual rtl::Variant Lookup(std::string_view resultField, std::string_view keyField, const rtl::Variant& keyValue);
    virtual bool Locate(const rtl::Variant& field, const rtl::Variant& value, bool fromCurrent);
    // values: a variant array, one element per name.
    virtual bool Locate(const std::vector<std::string>& fieldNames, const rtl::Variant& values, bool fromCurrent);
    virtual bool LocateMatching(std::string_view filter, bool fromCurrent);
    virtual std::int32_t FieldIndex(std::string_view name, bool raiseIfMissing);
    virtual std::int32_t IndexOfField(const rtl::Variant& field, bool raiseIfMissing);

    virtual std::int32_t GetInt(std::int32_t index, std::int32_t def);
    virtual std::int64_t GetInt64(std::int32_t index, std::int64_t def);
    virtual double GetNumber(std::int32_t index, double def);
    virtual double GetDouble(std::int32_t index, double def);
    virtual std::string GetStr(std::int32_t index, std::string_view def);
    virtual bool GetBool(std::int32_t index, bool def);
    virtual rtl::TDateTime GetDateTime(std::int32_t index, rtl::TDateTime def);
    virtual rtl::TDateTime GetDate(std::int32_t index, rtl::TDateTime def);
    virtual rtl::TDateTime GetTime(std::int32_t index, rtl::TDateTime def);
    virtual std::string GetAnsiStr(std::int32_t index, std::string_view def);
    virtual std::string GetWideStr(std::int32_t index, std::string_view def);

    virtual std::int32_t GetInt(std::string_view name, std::int32_t def);
    virtual std::int64_t GetInt64(std::string_view name, std::int64_t def);
    virtual double GetNumber(std::string_view name, double def);
    virtual double GetDouble(std::string_view name, double def);
    virtual std::string GetStr(std::string_view name, std::string_view def);
    virtual bool GetBool(std::string_view name, bool def);
    virtual rtl::TDateTime GetDateTime(std::string_view name, rtl::TDateTime def);
    virtual rtl::TDateTime GetDate(std::string_view name, rtl::TDateTime def);
    virtual rtl::TDateTime GetTime(std::string_view name, rtl::TDateTime def);
    virtual std::string GetAnsiStr(std::string_view name, std::string_view def);
    virtual std::string GetWideStr(std::string_view name, std::string_view def);

    virtual bool Exists(std::string_view filter);
    virtual std::int32_t Count(std::string_view filter);
    // Over every row (every matching one with a filter), nulls left out.
    virtual double Sum(const rtl::Variant& field, std::string_view filter);

    bool GetBoolFieldValue(const rtl::Variant& field);
    std::int32_t GetIntFieldValue(const rtl::Variant& field);
    double GetNumFieldValue(const rtl::Variant& field);
    std::string GetStrFieldValue(const rtl::Variant& field);
    [[noreturn]] static void FieldNotFound(std::string_view name);

    // Fields split at ";" and trimmed; no rows; position 0.
    static std::unique_ptr<TArrayRecordSet> CreateArray(std::string_view fieldNames);
    static std::unique_ptr<TArrayRecordSet> CreateArrayInitialized(std::string_view fieldNames,
                                                                   std::span<const rtl::Variant> values);
    static std::unique_ptr<TArrayRecordSet> CreateEmpty();
    // Reads the provider from its current position on.
    static std::unique_ptr<TArrayRecordSet> CloneAsArray(IRecordSetProvider& provider);
};

class TArrayRecordSet : public TRecordSet {
    NR_CLASS_INFO()
public:
    TArrayRecordSet() = default;
    TArrayRecordSet(TStringDynArray fieldNames, TRecordSetRows rows);

    rtl::Variant GetFieldValue(const rtl::Variant& field) override;
    std::string GetFieldName(std::int32_t index) override;
    std::int32_t GetFieldCount() override { return static_cast<std::int32_t>(fieldNames_.size()); }
    std::int32_t GetCurPosition() override { return position_; }
    std::int32_t GetRowCount() override { return static_cast<std::int32_t>(rows_.size()); }
    rtl::Variant GetFieldValueAtIndex(std::int32_t index) override;
    void SetCurPosition(std::int32_t position) override;
    void SetFieldValue(const rtl::Variant& field, const rtl::Variant& value) override;
    rtl::Variant GetRowFieldByIndexOrName(std::int32_t row, const rtl::Variant& field) override;
    void SetRowFieldByIndexOrName(std::int32_t row, const rtl::Variant& field, const rtl::Variant& value) override;
    void AddRecord(std::span<const rtl::Variant> values) override;
    void LoadFromDataset(db::TDataSet& dataSet) override;
    void Close() override;
    void Rewind() override { SetCurPosition(-1); }
    bool FetchNext() override;
    bool AtEnd() override;
    bool IsEmpty() override { return rows_.empty(); }
    void FillRecordBufferFrom(db::TDataSet& dataSet) override;
    std::int32_t FieldIndex(std::string_view name, bool raiseIfMissing) override;

    // The text form: {Fields='a;b' Data=(2 1 'x' 2 NULL)}.
    void SerializeOn(rtl::TStream& stream, const std::string& name) const override;
    void DeserializeField(rtl::TStream& stream, const core::TObjectPropertyAccessor& accessor, core::TextChar& cur,
                          const std::string& name) override;

    void SetFieldNames(std::string_view names);
    void SetFieldNames(TStringDynArray names);
    const TStringDynArray& FieldNames() const { return fieldNames_; }
    const TRecordSetRows& Rows() const { return rows_; }

private:
    void ReadData(rtl::TStream& stream, core::TextChar& cur);
    TRecordSetRow& CheckedRow(std::int32_t row);
    std::size_t CheckedCell(const TRecordSetRow& row, std::int32_t index) const;

    std::int32_t position_ = -1;
    TStringDynArray fieldNames_;
    TRecordSetRows rows_;
};

// A record set of another module, read through its provider; a failure
// status comes back as rtl::Exception.
class TOleRecordSet : public TRecordSet {
    NR_CLASS_INFO()
public:
    TOleRecordSet() = default;
    explicit TOleRecordSet(rtl::IntfPtr<IRecordSetProvider> provider) : provider_(std::move(provider)) {}

    rtl::Variant GetFieldValue(const rtl::Variant& field) override;
    std::string GetFieldName(std::int32_t index) override;
    std::int32_t GetFieldCount() override;
    std::int32_t GetCurPosition() override;
    std::int32_t GetRowCount() override;
    void Rewind() override;
    bool FetchNext() override;
    bool AtEnd() override;
    bool IsEmpty() override;

    IRecordSetProvider* Provider() const { return provider_.Get(); }

private:
    IRecordSetProvider& Checked() const;
    rtl::IntfPtr<IRecordSetProvider> provider_;
};

// A filter text over a record set: names are the fields of its current row.
class TRsFilterExpression : public core::TEvaluableExpression {
public:
    explicit TRsFilterExpression(TRecordSet& recordSet) : recordSet_(recordSet) {}
    std::int32_t FieldIndex(std::string_view name) override;
    void PushFieldValue(std::int32_t index) override;

private:
    TRecordSet& recordSet_;
};

// The current row (or every row) of a record set as the options loader
// reads it.
class TRecordSetFieldReader : public core::IntFieldReader {
public:
    explicit TRecordSetFieldReader(TRecordSet& recordSet) : recordSet_(recordSet) {}
    bool HasField(std::string_view name) const override;
    std::int32_t GetIntFieldValue(std::string_view name) const override;

private:
    TRecordSet& recordSet_;
};

// Appends the rows to the table: all of them from the first, or from the
// current row on. Fields the table lacks, or has as calculated or lookup
// fields, are left out.
void RecordSetToMemTable(TRecordSet& recordSet, db::TDataSet& table, bool fromCurrent);
void AppendRecordSetRow(TRecordSet& recordSet, db::TDataSet& table);

// The XML form: per row " <rec>", one element per field, " </rec>", all
// indented by `indent` blanks and wrapped in <tag> when a tag is given.
// Written in code page 1251.
void RecordSetToXml(TRecordSet& recordSet, std::string_view tag, rtl::TStream& stream, int indent);
void WriteXmlElement(std::string_view name, const rtl::Variant& value, rtl::TStream& stream);
std::string XmlEscape(std::string_view text);

// Makes the reader of the object text form re-create TArrayRecordSet.
void RegisterRecordSetClasses();

}  // namespace data
