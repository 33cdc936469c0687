// An expression text, compiled on demand and run on its own execution
// context: what the rest of the system holds. The base class binds nothing;
// subclasses bind field names to the columns of their host (a data set, a
// dynamic table), named parameters to the host's values, and named
// variables to the variable lists, through the virtual operations below.
//
// Before changing this, know:
// 1. Names are bound when the text is compiled: a name the host reports as
//    a field is read by index; a name among the constants becomes a literal
//    (so changing a constant needs a new compilation); any other name is a
//    variable read through GetVar.
// 2. Every run starts its variables afresh as a copy of the input
//    variables; after the run they hold what the run assigned plus
//    "<result>", until the next run or ExtractVars.
// 3. Every run operation resets the context when it is done, also on
//    failure, so texts made during a run die with it.
// 4. An expression serves one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/expr/execution_context.h"
#include "core/expr/expr_errors.h"
#include "core/expr/var_list.h"

namespace core {

class TExpressionParser;

class TEvaluableExpression {
public:
    // Called with a name and a variant to fill; leaving it empty means "not
    // known here".
    using TNamedValueHook = std::function<void(std::string_view name, rtl::Variant& value)>;

    TEvaluableExpression();
    virtual ~TEvaluableExpression();
    TEvaluableExpression(const TEvaluableExpression&) = delete;
    TEvaluableExpression& operator=(const TEvaluableExpression&) = delete;

    // Runs the compiled code (preparing first); the value stays on the
    // context's stack.
    virtual void DoExec();
    // A text whose trimmed form differs from the kept one unprepares.
    virtual void SetExpression(std::string_view text);
    virtual void SetPrepared(bool flag);
    virtual void PushUnnamedParamValue(std::int32_t index);
    // -1 when the name is no field.
    virtual std::int32_t FieldIndex(std::string_view name);
    virtual void PushFieldValue(std::int32_t index);
    // The field's value where the host holds it as a variant that stays put
    // through the run, else null (PushFieldValue is then the way to it).
    virtual const rtl::Variant* FieldCell(std::int32_t index);
    // -1 when the name is no bound parameter.
    virtual std::int32_t ParamIndex(std::string_view name);
    virtual void PushParamValue(std::int32_t index);
    virtual void GetVar(std::string_view name, rtl::Variant& value);
    virtual void InitInputVars();
    virtual void GetParam(std::string_view name, rtl::Variant& value);
    virtual void CheckVarNames();

    void Prepare() { SetPrepared(true); }
    bool Prepared() const { return prepared_; }
    const std::string& Expression() const { return text_; }

    // The run's value read as a boolean (NULL is the coercion error).
    bool ExecForBool();
    // The same for a condition run once per row whose variables nobody
    // reads: the value is not stored as the variables' result, and the
    // code runs directly, not through DoExec.
    bool ExecConditionForBool();
    void ExecForValue(rtl::Variant& value);
    rtl::Variant ExecForValue()
    {
        rtl::Variant v;
        ExecForValue(v);
        return v;
    }
    void Execute(std::string_view text, std::span<const TVarRec> params, rtl::Variant& value);
    void Execute(std::string_view text, rtl::Variant& value) { Execute(text, {}, value); }
    // The number of values must equal the number of unnamed parameters the
    // text uses ("parameter count mismatch"); copies are kept.
    void AssignUnnamedParams(std::span<const TVarRec> values);

    TVarList& GetVars();
    TVarList& GetInputVars();
    TVarList& GetConsts();
    void ClearInputVars();
    // The variables, handed to the caller; the next run makes new ones.
    std::unique_ptr<TVarList> ExtractVars();

    void SetOnGetVar(TNamedValueHook hook) { onGetVar_ = std::move(hook); }
    void SetOnGetParam(TNamedValueHook hook) { onGetParam_ = std::move(hook); }

    std::uint8_t SyntaxLevel() const { return syntaxLevel_; }
    // Names read before any write (or never written), and names written.
    const std::vector<std::string>& InputVarNames() const { return inputVarNames_; }
    const std::vector<std::string>& OutputVarNames() const { return outputVarNames_; }
    std::int32_t UnnamedParamCount() const { return unnamedParamCount_; }
    std::int32_t LocalVarCount() const { return numLocalVars_; }

    // The compiled form, for the parser and the run loop.
    const std::vector<std::uint8_t>& Code() const { return code_; }
    const std::string& Literal(std::uint32_t index) const;
    std::int32_t LiteralCount() const { return static_cast<std::int32_t>(literals_.size()); }
    // Present while a run is going on or after the first one.
    TExecutionContext& Context() { return *context_; }

protected:
    bool HasConsts() const { return consts_ != nullptr; }

private:
    friend class TExpressionParser;

    void Discard();
    void ResetContext();
    // DoExec without the result store.
    void RunCode();
    // The run (through DoExec when storeResult) read as a boolean.
    bool RunForBool(bool storeResult);

    std::vector<std::uint8_t> code_;
    std::vector<std::string> literals_;
    std::unique_ptr<TExecutionContext> context_;
    std::string text_;
    bool prepared_ = false;
    std::vector<TVarRec> unnamedParams_;
    std::int32_t unnamedParamCount_ = 0;
    std::unique_ptr<TVarList> vars_;
    std::unique_ptr<TVarList> inputVars_;
    TNamedValueHook onGetVar_;
    TNamedValueHook onGetParam_;
    std::unique_ptr<TVarList> consts_;
    std::int32_t numLocalVars_ = 0;
    std::uint8_t syntaxLevel_ = 0;
    std::vector<std::string> inputVarNames_;
    std::vector<std::string> outputVarNames_;
};

}  // namespace core
