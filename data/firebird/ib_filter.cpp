// The LocalFilter expression. See ib_filter.h.
#include "data/firebird/ib_filter.h"

#include "core/expr/execution_context.h"
#include "data/firebird/ib_dataset.h"
#include "data/firebird/ib_statement.h"
#include "platform/db/dataset.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

// The data set's view of a compiled filter.
class TibcLocalFilter : public TibcLocalFilterBase {
public:
    explicit TibcLocalFilter(std::unique_ptr<TibcFilterExpression> expression) : expression_(std::move(expression)) {}
    bool IsRaw() const override { return expression_->IsRaw(); }
    bool AcceptsRow(const std::uint8_t* row) override { return expression_->AcceptsRow(row); }
    bool AcceptsFields() override { return expression_->ExecForBool(); }

private:
    std::unique_ptr<TibcFilterExpression> expression_;
};

}  // namespace

TibcFilterExpression::TibcFilterExpression(db::TDataSet& dataSet)
    : detail::FilterFieldsHolder(dataSet), core::TdsFilterExpression(fields)
{
}

void TibcFilterExpression::PushFieldValue(std::int32_t index)
{
    if (!statement_) {
        core::TdsFilterExpression::PushFieldValue(index);
        return;
    }
    const db::TField& field = dataSet.Fields(index);
    const int column = field.FieldNo() - 1;
    if (!row_ || column < 0 || column >= statement_->FieldCount()) {
        Context().PushNull();
        return;
    }
    Context().PushVariant(statement_->GetFieldValueFrom(column, reinterpret_cast<const char*>(row_)));
}

bool TibcFilterExpression::AcceptsRow(const std::uint8_t* row)
{
    struct RowScope {
        const std::uint8_t*& slot;
        ~RowScope() { slot = nullptr; }
    } scope{row_};
    row_ = row;
    return ExecForBool();
}

std::unique_ptr<TibcFilterExpression> CompileLocalFilter(db::TDataSet& dataSet, TibcCustomStatement& statement,
                                                         const std::string& text)
{
    const std::string trimmed = rtl::text::Trim(text);
    if (trimmed.empty())
        return nullptr;
    auto expression = std::make_unique<TibcFilterExpression>(dataSet);
    expression->SetExpression(trimmed);
    expression->Prepare();
    if (expression->DataFieldsOnly())
        expression->SetStatement(&statement);
    return expression;
}

std::unique_ptr<TibcLocalFilterBase> CompileDataSetLocalFilter(TibcDataSet& dataSet, const std::string& text)
{
    auto expression = CompileLocalFilter(dataSet, dataSet.SelectStatement(), text);
    if (!expression)
        return nullptr;
    return std::make_unique<TibcLocalFilter>(std::move(expression));
}

}  // namespace data
