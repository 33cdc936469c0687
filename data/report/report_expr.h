// Expressions of report templates: the system's own expression language
// (core/expr) with what reports add on top — data-source fields, system
// variables (PAGE, PARTPAGE, TOTALPAGES, DATE, TIME, LINE), template and caller
// variables, the aggregates SUM, COUNT, AVG, MIN and MAX, and report
// functions that take their arguments as unevaluated texts.
//
// How the additions reach the language. Before compiling, the text is
// scanned once (strings, quoted and bracketed names skipped): each
// aggregate call, report-function call and system variable is cut out and
// replaced by a slot name "[#n]", which the expression binds like a field.
// So a report function may be named like nothing the language knows, DATE
// and TIME (language functions of one argument) can be variables, and MIN
// and MAX with one argument are aggregates while with two they stay the
// language's own. A call of a name that neither the language nor the
// function registry knows gives an empty value (logged once), as the
// original's report engine did.
//
// A name the language knows as a function (DAY, YEAR, UPPER) with no call
// after it is a field or variable of that name; a field named like a
// system variable is reached in brackets ("[Date]") or with its source
// ("Sales.Date").
//
// An expression that is one field or one slot and nothing else is read
// without the machine, so its value keeps its kind (a date stays a date)
// and a field keeps its display text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/expr/evaluable_expression.h"
#include "platform/rtl/variant.h"

namespace report {

enum class TAggregateFn : std::uint8_t { Sum, Count, Avg, Min, Max };

// What an expression reads while it runs; the layout engine implements it.
class IExprHost {
public:
    // A binding number (>= 0) for a field name as written ("Name",
    // "Source.Name"), or -1 when no source has it.
    virtual int BindField(std::string_view name) = 0;
    virtual rtl::Variant FieldValue(int binding) = 0;
    virtual std::string FieldText(int binding) = 0;
    // System, caller and template variables; empty when unknown.
    virtual rtl::Variant Variable(std::string_view name) = 0;
    // Called while compiling; the id is passed back to AggregateValue.
    virtual int RegisterAggregate(TAggregateFn fn, const std::string& argText, const std::string& bandName) = 0;
    virtual rtl::Variant AggregateValue(int id) = 0;
    virtual rtl::Variant CallFunction(const std::string& name, const std::vector<std::string>& args) = 0;

protected:
    ~IExprHost() = default;
};

class TReportExpression : public core::TEvaluableExpression {
public:
    // Compiles at once; a text that does not compile raises
    // core::EParseError (or another rtl::Exception).
    TReportExpression(IExprHost& host, std::string_view text);

    rtl::Variant Evaluate();
    // The display text of a lone field, or the value's text otherwise.
    std::string EvaluateText(bool& isLoneField);
    // Whether the expression is one field and nothing else (what
    // EvaluateText reports), known without evaluating it.
    bool IsLoneField() const { return lone_ >= static_cast<int>(slots_.size()); }

    std::int32_t FieldIndex(std::string_view name) override;
    void PushFieldValue(std::int32_t index) override;
    void GetVar(std::string_view name, rtl::Variant& value) override;

    const std::string& Rewritten() const { return rewritten_; }

private:
    struct TSlot {
        enum Kind { System, Aggregate, Function } kind;
        std::string name;
        std::vector<std::string> args;
        int aggregateId = -1;
    };
    rtl::Variant SlotValue(const TSlot& slot);
    void Rewrite(std::string_view text);

    IExprHost& host_;
    std::vector<TSlot> slots_;
    std::string rewritten_;
    // A lone slot or field: its index as FieldIndex gives it, else -1.
    int lone_ = -1;
    std::string loneName_;
};

// The report functions: process-wide, registered at start-up by the
// programs' function libraries; a run may add its own (TReportEngine).
class IReportFunctionContext {
public:
    // Evaluates an argument text in the caller's context.
    virtual rtl::Variant Evaluate(const std::string& text) = 0;

protected:
    ~IReportFunctionContext() = default;
};

using TReportFunction =
    std::function<rtl::Variant(IReportFunctionContext& context, const std::vector<std::string>& args)>;

// Names compare ignoring case; a second registration replaces the first.
void RegisterReportFunction(const std::string& name, TReportFunction fn);
void UnregisterReportFunction(const std::string& name);
// An empty function when absent.
TReportFunction FindReportFunction(std::string_view name);

// Splits a call's argument text at its top-level commas (strings, quoted
// names and nested brackets kept whole); each part is trimmed.
std::vector<std::string> SplitArguments(std::string_view text);

// Splits a text object's text into literal parts and [expression] parts:
// even indexes are literals, odd ones expressions. An unclosed "[" leaves
// the rest literal.
std::vector<std::string> SplitTextFields(std::string_view text);

}  // namespace report
