// The expression language bound to data sets and in-memory tables.
#include "data/db/ds_filter.h"

#include "core/base/convert/open_array.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace data {

namespace {

// Field types are folded into the kinds the filter language knows: ftString and ftWideString both
// become String. A type without its own case, such as ftBytes, becomes Other instead of raising an
// error.
core::TFilterFieldType TypeOf(db::TFieldType t)
{
    using F = core::TFilterFieldType;
    switch (t) {
    case db::TFieldType::ftString: return F::String;
    case db::TFieldType::ftWideString: return F::String;
    case db::TFieldType::ftFixedChar: return F::FixedString;
    case db::TFieldType::ftBlob: return F::Blob;
    case db::TFieldType::ftSmallint: return F::SmallInt;
    case db::TFieldType::ftInteger: return F::Integer;
    case db::TFieldType::ftWord: return F::Word;
    case db::TFieldType::ftAutoInc: return F::AutoInc;
    case db::TFieldType::ftBoolean: return F::Boolean;
    case db::TFieldType::ftFloat: return F::Float;
    case db::TFieldType::ftCurrency: return F::Currency;
    case db::TFieldType::ftBCD: return F::BCD;
    case db::TFieldType::ftDate: return F::Date;
    case db::TFieldType::ftTime: return F::Time;
    case db::TFieldType::ftDateTime: return F::DateTime;
    case db::TFieldType::ftLargeint: return F::LargeInt;
    default: return F::Other;
    }
}

}  // namespace

// The data set finds the field by name, and comparing addresses then turns it into a position.
// That position is the index the three methods below pass to Fields(), so it is zero-based and is
// not the field's FieldNo.
std::int32_t TDataSetFilterSource::FilterFieldIndex(std::string_view name)
{
    const db::TField* f = dataSet_.FindField(std::string(name));
    if (!f) return -1;
    for (int i = 0; i < dataSet_.FieldCount(); ++i) {
        if (&dataSet_.Fields(i) == f) return i;
    }
    return -1;
}

bool TDataSetFilterSource::FilterFieldIsData(std::int32_t index) { return dataSet_.Fields(index).IsDataField(); }

core::TFilterFieldType TDataSetFilterSource::FilterFieldType(std::int32_t index)
{
    return TypeOf(dataSet_.Fields(index).DataType());
}

// Reads the field anew on each call, so one prepared expression can be run for record after
// record. Null is answered before AsVariant is asked, which keeps it distinct from a zero or an
// empty text.
rtl::Variant TDataSetFilterSource::FilterFieldValue(std::int32_t index)
{
    const db::TField& f = dataSet_.Fields(index);
    if (f.IsNull()) return rtl::Variant::Null();
    return f.AsVariant();
}

// Adds the ":name" parameters to the plain expression: a name becomes an index through the table
// once, and the value is fetched from the table whenever it is pushed. Only a reference is held,
// so the table must outlive the expression.
class TMemTableFilterExpression::Expr : public core::TdsFilterExpression {
public:
    Expr(core::IFilterDataSet& source, TCustomMemTable& table) : TdsFilterExpression(source), table_(table) {}
    std::int32_t ParamIndex(std::string_view name) override { return table_.MasterParamIndex(std::string(name)); }
    void PushParamValue(std::int32_t index) override { Context().PushVariant(table_.MasterParamValue(index)); }

private:
    TCustomMemTable& table_;
};

// Expr keeps working through source_, so source_ has to stay declared before expr_ in the class:
// members are built in that order and destroyed in reverse. An exception from SetExpression or
// Prepare leaves no object behind.
TMemTableFilterExpression::TMemTableFilterExpression(TCustomMemTable& table, const std::string& text)
    : source_(table), expr_(std::make_unique<Expr>(source_, table))
{
    expr_->SetExpression(text);
    expr_->Prepare();
}

// Defined here because Expr is an incomplete type in the header, and unique_ptr needs the complete
// type to delete it.
TMemTableFilterExpression::~TMemTableFilterExpression() = default;

bool TMemTableFilterExpression::ExecForBool() { return expr_->ExecForBool(); }

void TMemTableFilterExpression::AssignUnnamedParams(const std::vector<rtl::Variant>& values)
{
    std::vector<core::TVarRec> recs;
    recs.reserve(values.size());
    for (const rtl::Variant& v : values) recs.push_back(core::TVarRec::OfVariant(v));
    expr_->AssignUnnamedParams(recs);
}

bool TMemTableFilterExpression::DataFieldsOnly() const { return expr_->DataFieldsOnly(); }

// TCustomMemTable::CompileFilter calls the factory set here; until then it reports that filter
// expressions are unavailable.
void InstallMemTableFilterExpressions()
{
    SetFilterExpressionFactory([](TCustomMemTable& table, const std::string& text) {
        return std::make_unique<TMemTableFilterExpression>(table, text);
    });
}

TDeskTableFilterExpression::TDeskTableFilterExpression(db::TDataSet& table, const std::string& text)
    : source_(table), expr_(source_)
{
    expr_.SetExpression(text);
    expr_.Prepare();
}

void InstallDeskTableFilterExpressions()
{
    db::SetDeskFilterFactory([](db::TDataSet& table, const std::string& text) -> std::unique_ptr<db::IDeskFilter> {
        return std::make_unique<TDeskTableFilterExpression>(table, text);
    });
}

}  // namespace data
