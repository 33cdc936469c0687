// The expression a host holds: text, compiled form, run state and variable
// lists. See evaluable_expression.h for the rules callers rely on.
#include "core/expr/evaluable_expression.h"

#include "core/expr/expr_parser.h"
#include "platform/rtl/text.h"

namespace core {

// Compiles an expression text when it is first needed, runs it on a context of its own and hands
// the value out. The run operations go through RunCode, which prepares, checks the unnamed
// parameters, rebuilds the variables and executes; the value is then taken off the stack before
// ResetContext wipes it. Context and variable lists are created on first use, so their pointers
// may be null until then. The virtual operations near the end are the defaults of a host that
// binds no fields or parameters.
TEvaluableExpression::TEvaluableExpression() = default;

TEvaluableExpression::~TEvaluableExpression() = default;

// Code and literals go together, because the code refers to literals by index.
void TEvaluableExpression::Discard()
{
    code_.clear();
    literals_.clear();
    inputVarNames_.clear();
    outputVarNames_.clear();
    numLocalVars_ = 0;
    syntaxLevel_ = 0;
}

void TEvaluableExpression::ResetContext()
{
    if (context_) context_->Reset();
}

void TEvaluableExpression::SetExpression(std::string_view text)
{
    if (rtl::text::Trim(text) == text_) return;
    SetPrepared(false);
    text_ = std::string(text);
}

void TEvaluableExpression::SetPrepared(bool flag)
{
    if (flag == prepared_) return;
    Discard();
    // Cleared before compiling, so a text that fails to compile leaves the expression unprepared
    // and without code, and the next Prepare tries again.
    prepared_ = false;
    if (!flag) return;
    TExpressionParser parser(*this);
    try {
        parser.Compile(text_);
    } catch (...) {
        Discard();
        throw;
    }
    numLocalVars_ = parser.MaxLocalSlots();
    inputVarNames_ = parser.InputVarNames();
    outputVarNames_ = parser.OutputVarNames();
    prepared_ = true;
    // Comes last so that an override finds the name lists of the new text already filled.
    CheckVarNames();
}

const std::string& TEvaluableExpression::Literal(std::uint32_t index) const { return literals_[index]; }

void TEvaluableExpression::DoExec()
{
    RunCode();
    rtl::Variant value;
    // Only looks at the top value; it must stay on the stack for the PopBool or PopVariant that
    // follows.
    context_->TosValue(value);
    vars_->SetResult(value);
}

void TEvaluableExpression::RunCode()
{
    Prepare();
    if (static_cast<std::int32_t>(unnamedParams_.size()) != unnamedParamCount_) {
        throw EEvalError("unnamed parameters are not set");
    }
    if (!context_) context_ = std::make_unique<TExecutionContext>(this);
    context_->SetNumLocalVars(numLocalVars_);
    if (!vars_) vars_ = std::make_unique<TVarList>();
    // Must precede the copy below: what an override puts into the input variables here becomes the
    // starting values of this run.
    InitInputVars();
    vars_->Assign(inputVars_.get());
    context_->Exec(code_.data(), code_.size());
}

bool TEvaluableExpression::ExecForBool() { return RunForBool(true); }

bool TEvaluableExpression::ExecConditionForBool() { return RunForBool(false); }

bool TEvaluableExpression::RunForBool(bool storeResult)
{
    try {
        if (storeResult) {
            DoExec();
        } else {
            RunCode();
        }
        const bool result = context_->PopBool();
        // The result is already held in a local, since the reset empties the stack.
        ResetContext();
        return result;
    } catch (...) {
        // Values left by the failed run would otherwise lie under those of the next one.
        ResetContext();
        throw;
    }
}

void TEvaluableExpression::ExecForValue(rtl::Variant& value)
{
    try {
        DoExec();
        context_->PopVariant(value);
        ResetContext();
    } catch (...) {
        ResetContext();
        throw;
    }
}

void TEvaluableExpression::Execute(std::string_view text, std::span<const TVarRec> params, rtl::Variant& value)
{
    SetExpression(text);
    SetPrepared(true);
    // Possible only after compiling, which tells how many unnamed parameters the text uses.
    AssignUnnamedParams(params);
    ExecForValue(value);
}

void TEvaluableExpression::AssignUnnamedParams(std::span<const TVarRec> values)
{
    Prepare();
    if (static_cast<std::int32_t>(values.size()) != unnamedParamCount_) throw EEvalError("parameter count mismatch");
    unnamedParams_.assign(values.begin(), values.end());
}

void TEvaluableExpression::PushUnnamedParamValue(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= unnamedParams_.size()) {
        throw EEvalError("unnamed parameters are not set");
    }
    context_->PushVarRec(unnamedParams_[static_cast<std::size_t>(index)]);
}

std::int32_t TEvaluableExpression::FieldIndex(std::string_view) { return -1; }

// Reached when a subclass reports an index from FieldIndex but does not override this method.
void TEvaluableExpression::PushFieldValue(std::int32_t) { throw EEvalError("PushFieldValue is not overriden"); }

const rtl::Variant* TEvaluableExpression::FieldCell(std::int32_t) { return nullptr; }

std::int32_t TEvaluableExpression::ParamIndex(std::string_view) { return -1; }

void TEvaluableExpression::PushParamValue(std::int32_t) { throw EEvalError("PushParamValue is not overriden"); }

void TEvaluableExpression::GetVar(std::string_view name, rtl::Variant& value)
{
    value = rtl::Variant();
    if (onGetVar_) {
        onGetVar_(name, value);
        // Only an empty variant means unknown; a hook that answers Null has answered, and the
        // variable list is not asked.
        if (!value.IsEmpty()) return;
    }
    if (vars_) vars_->Get(name, value);
}

void TEvaluableExpression::InitInputVars() {}

void TEvaluableExpression::GetParam(std::string_view name, rtl::Variant& value)
{
    value = rtl::Variant();
    if (onGetParam_) onGetParam_(name, value);
    if (value.IsEmpty() && inputVars_) inputVars_->Get(name, value);
    // Null from the hook or the input variables counts as found; only a value still empty after
    // both is an error.
    if (value.IsEmpty()) throw EEvalError("параметр \"" + std::string(name) + "\" не найден");
}

void TEvaluableExpression::CheckVarNames() {}

TVarList& TEvaluableExpression::GetVars()
{
    if (!vars_) vars_ = std::make_unique<TVarList>();
    return *vars_;
}

TVarList& TEvaluableExpression::GetInputVars()
{
    if (!inputVars_) inputVars_ = std::make_unique<TVarList>();
    return *inputVars_;
}

// Creating the list also turns HasConsts true, even while it holds no constants.
TVarList& TEvaluableExpression::GetConsts()
{
    if (!consts_) consts_ = std::make_unique<TVarList>();
    return *consts_;
}

void TEvaluableExpression::ClearInputVars()
{
    if (inputVars_) inputVars_->Clear();
}

std::unique_ptr<TVarList> TEvaluableExpression::ExtractVars()
{
    if (!vars_) vars_ = std::make_unique<TVarList>();
    // The move leaves vars_ null, which RunCode and GetVars take as the sign to create a new list.
    return std::move(vars_);
}

}  // namespace core
