// The LocalFilter expression of a Firebird data set: a text of the
// expression language (core/expr) whose names are the data set's fields,
// run on every row the data set reads while Filtered is set.
//
// When every field the text names is a data field, the expression works in
// raw mode: it reads the columns straight from the cached row image through
// the select statement (field number n is column n - 1), so rejected rows
// cost no field objects and no calculated fields. Otherwise it reads the
// fields, which the data set points at its FilterBuffer meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/expr/ds_filter_expression.h"
#include "data/db/ds_filter.h"

namespace db {
class TDataSet;
}

namespace data {

class TibcCustomStatement;
class TibcDataSet;
class TibcLocalFilterBase;

namespace detail {
// Holds the field source so that it exists before the expression base.
struct FilterFieldsHolder {
    explicit FilterFieldsHolder(db::TDataSet& dataSet) : dataSet(dataSet), fields(dataSet) {}
    db::TDataSet& dataSet;
    TDataSetFilterSource fields;
};
}  // namespace detail

class TibcFilterExpression : private detail::FilterFieldsHolder, public core::TdsFilterExpression {
public:
    explicit TibcFilterExpression(db::TDataSet& dataSet);

    // Present only in raw mode.
    TibcCustomStatement* Statement() const { return statement_; }
    void SetStatement(TibcCustomStatement* statement) { statement_ = statement; }
    bool IsRaw() const { return statement_ != nullptr; }
    // The cached row being tested (raw mode).
    const std::uint8_t* Row() const { return row_; }
    void SetRow(const std::uint8_t* row) { row_ = row; }

    // Raw mode: the column's value from the row, as the statement converts
    // it; otherwise the field's value.
    void PushFieldValue(std::int32_t index) override;

    // Raw mode: tests one row image.
    bool AcceptsRow(const std::uint8_t* row);

private:
    TibcCustomStatement* statement_ = nullptr;
    const std::uint8_t* row_ = nullptr;
};

// Compiles a LocalFilter text (trimmed; empty gives nullptr) for a data set
// whose rows come from statement: parsed, names resolved to fields, raw
// mode when every named field is a data field. Parse and name errors pass
// on.
std::unique_ptr<TibcFilterExpression> CompileLocalFilter(db::TDataSet& dataSet, TibcCustomStatement& statement,
                                                         const std::string& text);

// The same for a Firebird data set, in the form the data set runs it (its
// compileLocalFilter hook).
std::unique_ptr<TibcLocalFilterBase> CompileDataSetLocalFilter(TibcDataSet& dataSet, const std::string& text);

}  // namespace data
