// Report expressions: the rewrite that cuts report additions out of a text,
// the binding of slots and fields, and the process-wide function registry.
#include "data/report/report_expr.h"

#include <cctype>
#include <map>

#include "core/expr/expr_lexer.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace report {

namespace {

// Compiles a report text for the expression language and reads its values back from the host. The
// constructor has Rewrite replace the report additions with "[#n]" names and collect them in
// slots_, then compiles rewritten_ and checks whether a single slot or field is all there is.
// FieldIndex numbers k slots 0 to k-1 and host fields from k up, so slots_ must be complete before
// an index is given out; the evaluating methods split an index at k again. One mutex guards the
// function registry.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// The index just past a quoted run starting at i (the quote doubled inside
// stands for itself); the text's end when it is not closed.
std::size_t SkipQuoted(std::string_view s, std::size_t i, char quote)
{
    ++i;
    while (i < s.size()) {
        if (s[i] == quote) {
            // Only the single quote can be doubled: 'it''s' is one run of seven characters, while
            // "a""b" is scanned as two runs back to back.
            if (quote == '\'' && i + 1 < s.size() && s[i + 1] == '\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return s.size();
}

std::size_t SkipBracketed(std::string_view s, std::size_t i)
{
    // Brackets do not nest here: the first "]" ends the name, and quotes inside it mean nothing.
    const std::size_t close = s.find(']', i + 1);
    return close == std::string_view::npos ? s.size() : close + 1;
}

// Moves i past a string, quoted name or bracketed name that starts at i;
// false (i unchanged) when none starts there.
bool SkipLiteral(std::string_view s, std::size_t& i)
{
    const char c = s[i];
    if (c == '\'' || c == '"') {
        i = SkipQuoted(s, i, c);
        return true;
    }
    if (c == '[') {
        i = SkipBracketed(s, i);
        return true;
    }
    return false;
}

// The index of the ")" that closes the "(" at open, or npos.
std::size_t MatchParen(std::string_view s, std::size_t open)
{
    // The "(" at open itself raises the count to one, so open must point at a parenthesis. For
    // "(a,(b))" the answer is 6, not 5.
    int depth = 0;
    for (std::size_t i = open; i < s.size();) {
        if (SkipLiteral(s, i)) continue;
        const char c = s[i];
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return i;
        ++i;
    }
    return std::string_view::npos;
}

bool IsLanguageWord(const std::string& upper)
{
    // These words may stand before "(" without being calls; Rewrite would otherwise cut "IN (1,
    // 2)" out as a report function named IN.
    static const char* const kWords[] = {"AND",    "OR",   "NOT",    "IN",   "BETWEEN", "LIKE",   "IS",
                                         "NULL",   "TRUE", "FALSE",  "COALESCE", "NVL", "IF",     "WHILE",
                                         "CASE",   "SELECT", "GOTO", "CALL", "RETURN"};
    for (const char* w : kWords) {
        if (upper == w) return true;
    }
    return false;
}

bool IsSystemVariable(const std::string& upper)
{
    return upper == "PAGE" || upper == "PARTPAGE" || upper == "TOTALPAGES" || upper == "DATE" || upper == "TIME" || upper == "LINE";
}

bool AggregateOf(const std::string& upper, std::size_t argCount, TAggregateFn& fn)
{
    // MIN and MAX must have exactly one argument here, so unlike SUM, COUNT and AVG they cannot
    // name a band. fn is left alone when the answer is false.
    if (upper == "SUM") fn = TAggregateFn::Sum;
    else if (upper == "COUNT") fn = TAggregateFn::Count;
    else if (upper == "AVG") fn = TAggregateFn::Avg;
    else if (upper == "MIN" && argCount == 1) fn = TAggregateFn::Min;
    else if (upper == "MAX" && argCount == 1) fn = TAggregateFn::Max;
    else return false;
    return argCount <= 2 || upper == "SUM" || upper == "COUNT" || upper == "AVG";
}

std::string Unquote(const std::string& s)
{
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

// Whether the trimmed text is one name token and nothing else.
bool IsLoneName(std::string_view s, std::string& name)
{
    if (s.empty()) return false;
    std::size_t end = 0;
    if (s[0] == '"') {
        end = SkipQuoted(s, 0, '"');
        name = std::string(s.substr(1, end >= 2 ? end - 2 : 0));
    } else if (s[0] == '[') {
        end = SkipBracketed(s, 0);
        name = std::string(s.substr(1, end >= 2 ? end - 2 : 0));
    } else if (IsIdentStart(s[0])) {
        while (end < s.size() && (IsIdentChar(s[end]) || (s[end] == '.' && end + 1 < s.size() && IsIdentStart(s[end + 1])))) ++end;
        name = std::string(s.substr(0, end));
        const std::string upper = rtl::text::Upper(name);
        // Words such as TRUE and NULL must go to the language instead of being looked up as
        // fields.
        if (IsLanguageWord(upper) || core::FuncRegistry().Find(name)) return false;
    } else {
        return false;
    }
    // Anything after the name makes end stop short: "Price * 2" stops at 5 of 9 characters. The
    // name may have been filled in even when the answer is false.
    return end == s.size() && !name.empty();
}

std::mutex& RegistryLock()
{
    // Created on first use, so a registration made by another unit's static initialiser finds a
    // working lock.
    static std::mutex m;
    return m;
}

std::map<std::string, TReportFunction>& Registry()
{
    static std::map<std::string, TReportFunction> r;
    return r;
}

}  // namespace

TReportExpression::TReportExpression(IExprHost& host, std::string_view text) : host_(host)
{
    Rewrite(text);
    SetExpression(rewritten_);
    Prepare();
    const std::string trimmed = rtl::text::Trim(rewritten_);
    // "[#0]" is the shortest match. Requiring the first "]" to be the last character rules out
    // "[#0] + [#1]", which also starts and ends with brackets.
    if (trimmed.size() > 3 && trimmed.front() == '[' && trimmed[1] == '#' && trimmed.back() == ']' &&
        trimmed.find(']') == trimmed.size() - 1) {
        lone_ = FieldIndex(trimmed.substr(1, trimmed.size() - 2));
    } else if (IsLoneName(trimmed, loneName_)) {
        const std::int32_t index = FieldIndex(loneName_);
        // An unbound name gives -1, which fails this test whatever the slot count, so lone_ stays
        // -1 and Evaluate runs the compiled expression.
        if (index >= static_cast<std::int32_t>(slots_.size())) lone_ = index;
    }
}

void TReportExpression::Rewrite(std::string_view s)
{
    std::string& out = rewritten_;
    out.clear();
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = SkipQuoted(s, i, c);
            out.append(s.substr(i, end - i));
            i = end;
        } else if (c == '[') {
            const std::size_t end = SkipBracketed(s, i);
            out.append(s.substr(i, end - i));
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Letters after digits belong to the number, so "1e5" is not split into 1 and a name
            // e5.
            std::size_t end = i;
            while (end < s.size() && (IsIdentChar(s[end]) || s[end] == '.')) ++end;
            out.append(s.substr(i, end - i));
            i = end;
        } else if ((c == '@' || c == ':') && i + 1 < s.size() && IsIdentStart(s[i + 1])) {
            // The prefix is copied with its name; otherwise ":Date" would become ":[#0]".
            std::size_t end = i + 1;
            while (end < s.size() && IsIdentChar(s[end])) ++end;
            out.append(s.substr(i, end - i));
            i = end;
        } else if (IsIdentStart(c)) {
            std::size_t end = i;
            bool dotted = false;
            while (end < s.size()) {
                if (IsIdentChar(s[end])) {
                    ++end;
                } else if (s[end] == '.' && end + 1 < s.size() && (IsIdentStart(s[end + 1]) || s[end + 1] == '"')) {
                    // A dotted name is never a call or a system variable. The dot joins only when
                    // a name or a double quote follows it.
                    dotted = true;
                    ++end;
                    if (s[end] == '"') end = SkipQuoted(s, end, '"');
                } else {
                    break;
                }
            }
            const std::string ident(s.substr(i, end - i));
            const std::string upper = rtl::text::Upper(ident);
            std::size_t j = end;
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n')) ++j;
            const bool call = !dotted && j < s.size() && s[j] == '(';
            if (call && !IsLanguageWord(upper)) {
                const std::size_t close = MatchParen(s, j);
                const std::string argText(close == std::string_view::npos ? s.substr(j + 1) : s.substr(j + 1, close - j - 1));
                std::vector<std::string> args = SplitArguments(argText);
                TAggregateFn fn{};
                if (close != std::string_view::npos && AggregateOf(upper, args.size(), fn)) {
                    TSlot slot{TSlot::Aggregate, upper, args};
                    const std::string band = args.size() > 1 ? Unquote(args[1]) : std::string();
                    // The host gets the argument as raw text and the scan then jumps past the
                    // call, so names inside it get no slots here. SUM(Price, 'Items') registers
                    // "Price" with the band Items.
                    slot.aggregateId = host_.RegisterAggregate(fn, args.empty() ? std::string() : args[0], band);
                    out += "[#" + std::to_string(slots_.size()) + "]";
                    slots_.push_back(std::move(slot));
                    i = close + 1;
                    continue;
                }
                // The language's own functions win over report functions of the same name. Whether
                // a report function exists is not checked here: the slot is made either way and
                // the name goes to the host's CallFunction.
                if (close != std::string_view::npos && !core::FuncRegistry().Find(ident)) {
                    out += "[#" + std::to_string(slots_.size()) + "]";
                    slots_.push_back(TSlot{TSlot::Function, ident, std::move(args)});
                    i = close + 1;
                    continue;
                }
                // Reached by the language's functions and by unclosed calls. Only the name is
                // copied, so the arguments are scanned in their turn: MAX(SUM(a), SUM(b)) becomes
                // MAX([#0], [#1]).
                out += ident;
                i = end;
            } else if (!call && !dotted && IsSystemVariable(upper)) {
                out += "[#" + std::to_string(slots_.size()) + "]";
                slots_.push_back(TSlot{TSlot::System, upper, {}});
                i = end;
            } else if (!call && !dotted && core::FuncRegistry().Find(ident)) {
                // A field named like a language function (Day, Year, Upper)
                // is meant when no call follows: the language would refuse it.
                out += "[" + ident + "]";
                i = end;
            } else {
                // A language word before "(" also ends here, and what follows is still scanned:
                // "NOT (PAGE = 1)" becomes "NOT ([#0] = 1)".
                out += ident;
                i = end;
            }
        } else {
            out += c;
            ++i;
        }
    }
}

std::int32_t TReportExpression::FieldIndex(std::string_view name)
{
    if (name.size() > 1 && name[0] == '#') {
        std::size_t n = 0;
        for (std::size_t k = 1; k < name.size(); ++k) {
            // The size test stops a long number before n can overflow: with 2 slots, "#999" has n
            // = 9 after its first digit and is refused at the second.
            if (!std::isdigit(static_cast<unsigned char>(name[k])) || n > slots_.size()) return -1;
            n = n * 10 + static_cast<std::size_t>(name[k] - '0');
        }
        return n < slots_.size() ? static_cast<std::int32_t>(n) : -1;
    }
    const int binding = host_.BindField(name);
    return binding < 0 ? -1 : static_cast<std::int32_t>(slots_.size()) + binding;
}

rtl::Variant TReportExpression::SlotValue(const TSlot& slot)
{
    switch (slot.kind) {
    case TSlot::System: return host_.Variable(slot.name);
    case TSlot::Aggregate: return host_.AggregateValue(slot.aggregateId);
    case TSlot::Function: return host_.CallFunction(slot.name, slot.args);
    }
    return rtl::Variant::Null();
}

void TReportExpression::PushFieldValue(std::int32_t index)
{
    const std::size_t k = slots_.size();
    // The index must be one that FieldIndex gave, not -1. With 3 slots, index 4 reads host binding
    // 1.
    const rtl::Variant v = static_cast<std::size_t>(index) < k ? SlotValue(slots_[static_cast<std::size_t>(index)])
                                                              : host_.FieldValue(index - static_cast<std::int32_t>(k));
    Context().PushVariant(v);
}

void TReportExpression::GetVar(std::string_view name, rtl::Variant& value)
{
    // The base class is asked first, then the host. Empty means "unknown" between these steps, so
    // a name nobody knows is turned into Null at the end.
    TEvaluableExpression::GetVar(name, value);
    if (value.IsEmpty()) value = host_.Variable(name);
    if (value.IsEmpty()) value = rtl::Variant::Null();
}

rtl::Variant TReportExpression::Evaluate()
{
    if (lone_ >= 0) {
        const std::size_t k = slots_.size();
        if (static_cast<std::size_t>(lone_) < k) return SlotValue(slots_[static_cast<std::size_t>(lone_)]);
        return host_.FieldValue(lone_ - static_cast<int>(k));
    }
    // Only the compiled path converts errors; an exception the host raises for a lone slot or
    // field passes through unchanged.
    return core::ConvertErrorsToEval([this] { return ExecForValue(); });
}

std::string TReportExpression::EvaluateText(bool& isLoneField)
{
    // The cast keeps the comparison signed: against an unsigned size, a lone_ of -1 would count as
    // a huge index and pass for a field.
    isLoneField = lone_ >= static_cast<int>(slots_.size());
    if (isLoneField) return host_.FieldText(lone_ - static_cast<int>(slots_.size()));
    return rtl::VarToStr(Evaluate());
}

// ---- registry ----

void RegisterReportFunction(const std::string& name, TReportFunction fn)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry()[rtl::text::Upper(name)] = std::move(fn);
}

void UnregisterReportFunction(const std::string& name)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry().erase(rtl::text::Upper(name));
}

TReportFunction FindReportFunction(std::string_view name)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    const auto it = Registry().find(rtl::text::Upper(name));
    // The copy is made under the lock, so the caller can still run the function after another
    // thread has unregistered it.
    return it == Registry().end() ? TReportFunction() : it->second;
}

// ---- splitting ----

std::vector<std::string> SplitArguments(std::string_view s)
{
    std::vector<std::string> out;
    // Blank text means no arguments at all, so COUNT() has a count of 0 and not one empty
    // argument.
    if (rtl::text::Trim(s).empty()) return out;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (SkipLiteral(s, i)) continue;
        const char c = s[i];
        if (c == '(' || c == '{') ++depth;
        // A stray closing bracket must not take the depth below zero, or later commas would no
        // longer split.
        if ((c == ')' || c == '}') && depth > 0) --depth;
        if (c == ',' && depth == 0) {
            out.push_back(rtl::text::Trim(s.substr(start, i - start)));
            start = i + 1;
        }
        ++i;
    }
    out.push_back(rtl::text::Trim(s.substr(start)));
    return out;
}

std::vector<std::string> SplitTextFields(std::string_view s)
{
    std::vector<std::string> parts(1);
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '[') {
            parts.back() += s[i++];
            continue;
        }
        int depth = 0;
        std::size_t j = i;
        std::size_t close = std::string_view::npos;
        while (j < s.size()) {
            const char c = s[j];
            // Quotes count only inside a field, where they may hide a "]". An apostrophe in the
            // literal text is an ordinary character.
            if ((c == '\'' || c == '"') && depth > 0) {
                j = SkipQuoted(s, j, c);
                continue;
            }
            if (c == '[') ++depth;
            if (c == ']' && --depth == 0) {
                close = j;
                break;
            }
            ++j;
        }
        if (close == std::string_view::npos) {
            parts.back().append(s.substr(i));
            break;
        }
        parts.emplace_back(s.substr(i + 1, close - i - 1));
        // A literal follows each field even when it is empty, which keeps expressions at odd
        // indexes: "[a][b]" gives "", "a", "", "b", "".
        parts.emplace_back();
        i = close + 1;
    }
    return parts;
}

}  // namespace report
