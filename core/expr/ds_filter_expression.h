// A filter over a data set: field names of the text are the data set's
// fields, read from its current record. The data set is reached through
// IFilterDataSet, so that the data-set layer (which lies above this
// library) connects by implementing four calls over its fields.
//
// The data-fields-only flag says whether every field the text names is a
// data field (none calculated or lookup): a host that filters record
// buffers may then run the filter before computing calculated fields.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/expr/evaluable_expression.h"

namespace core {

// The field types a filter reads, by what they push.
enum class TFilterFieldType {
    String,       // text
    FixedString,  // text
    Blob,         // text
    SmallInt,     // integer
    Integer,      // integer
    Word,         // integer
    AutoInc,      // integer
    Boolean,      // boolean
    Float,        // double
    Currency,     // double
    BCD,          // double
    Date,         // date-time
    Time,         // date-time
    DateTime,     // date-time
    LargeInt,     // 64-bit integer
    Other,        // memo, graphic, ...: "Unsupprted field type"
};

class IFilterDataSet {
public:
    // The index of the field in the data set's field list; -1 when none.
    virtual std::int32_t FilterFieldIndex(std::string_view name) = 0;
    // False for calculated and lookup fields.
    virtual bool FilterFieldIsData(std::int32_t index) = 0;
    virtual TFilterFieldType FilterFieldType(std::int32_t index) = 0;
    // The field's value in the current record; null when the field is null.
    virtual rtl::Variant FilterFieldValue(std::int32_t index) = 0;

protected:
    ~IFilterDataSet() = default;
};

class TdsFilterExpression : public TEvaluableExpression {
public:
    // The data set is not owned and must outlive the expression.
    explicit TdsFilterExpression(IFilterDataSet& dataSet) : dataSet_(dataSet) {}

    void SetPrepared(bool flag) override;
    std::int32_t FieldIndex(std::string_view name) override;
    void PushFieldValue(std::int32_t index) override;

    bool DataFieldsOnly() const { return dataFieldsOnly_; }

private:
    IFilterDataSet& dataSet_;
    bool dataFieldsOnly_ = true;
};

}  // namespace core
