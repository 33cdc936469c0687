// Filter texts of the expression language over data sets: field names are
// the data set's fields in its current record, ":name" parameters of an
// in-memory table are its master's fields, "?" parameters positional.
// InstallMemTableFilterExpressions connects the expression language to the
// in-memory tables' filter seam; programs call it once at start-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/expr/ds_filter_expression.h"
#include "data/db/mem_table.h"
#include "platform/db/desk_table.h"

namespace db {
class TDataSet;
}

namespace data {

// A data set as the filter expression reads it.
class TDataSetFilterSource : public core::IFilterDataSet {
public:
    explicit TDataSetFilterSource(db::TDataSet& dataSet) : dataSet_(dataSet) {}
    // -1 for a name that is no field, so that constants and variables of
    // the language keep their meaning.
    std::int32_t FilterFieldIndex(std::string_view name) override;
    bool FilterFieldIsData(std::int32_t index) override;
    core::TFilterFieldType FilterFieldType(std::int32_t index) override;
    rtl::Variant FilterFieldValue(std::int32_t index) override;

private:
    db::TDataSet& dataSet_;
};

// The filter of an in-memory table, with its master's fields as ":name"
// parameters.
class TMemTableFilterExpression : public TmtFilterExpression {
public:
    TMemTableFilterExpression(TCustomMemTable& table, const std::string& text);
    ~TMemTableFilterExpression() override;
    bool ExecForBool() override;
    void AssignUnnamedParams(const std::vector<rtl::Variant>& values) override;
    bool DataFieldsOnly() const;

private:
    class Expr;
    TDataSetFilterSource source_;
    std::unique_ptr<Expr> expr_;
};

void InstallMemTableFilterExpressions();

// The filter text of a desktop table (db::TDeskTable::SetFilterText).
class TDeskTableFilterExpression : public db::IDeskFilter {
public:
    TDeskTableFilterExpression(db::TDataSet& table, const std::string& text);
    bool Accepts() override { return expr_.ExecForBool(); }
    bool DataFieldsOnly() const { return expr_.DataFieldsOnly(); }

private:
    TDataSetFilterSource source_;
    core::TdsFilterExpression expr_;
};

// Connects the expression language to the desktop tables' filter seam;
// programs call it once at start-up.
void InstallDeskTableFilterExpressions();

}  // namespace data
