// The multi-input dialog's logic; see multi_input.h.
#include "devices/terminals/bank/multi_input.h"

#include <cerrno>
#include <cstdlib>

#include "devices/terminals/bank/locked_value_p.h"
#include "platform/rtl/ui_dispatcher.h"

namespace terminals {

namespace {

// Runs an input dialog without knowing how it is drawn: an installed shower function gets the form
// and displays it. MultiInputDialog packs the records and moves to the main thread if needed, and
// ExecMultiInput calls the shower. The form turns records into starting states and, in Accept, the
// edited states into variants stored as the result. An empty result means that nothing was
// accepted. The shower is the only state shared between calls and is kept under a lock.
TLockedValue<TMultiInputShower>& Shower()
{
    static TLockedValue<TMultiInputShower> shower;
    return shower;
}

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool ToInt32(const std::string& text, std::int32_t& out)
{
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // The end check refuses trailing text such as "12a". The range check is needed because long
    // long is wider than the 32-bit result.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool ToDouble(const std::string& text, double& out)
{
    std::string t = Trimmed(text);
    if (t.empty()) return false;
    // A comma is taken as the decimal mark, so "1,5" reads as 1.5. "1,234,5" fails, since reading
    // stops at the second mark.
    for (char& c : t)
        if (c == ',') c = '.';
    errno = 0;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return errno == 0 && *end == '\0';
}

}  // namespace

std::unique_ptr<TInputRecord> NewBoolInput(const std::string& caption, bool checked)
{
    auto r = std::make_unique<TInputRecord>();
    r->kind = TInputKind::CheckBox;
    r->caption = caption;
    r->value = checked ? 1 : 0;
    return r;
}

std::unique_ptr<TInputRecord> NewIntInput(const std::string& caption, std::int32_t value)
{
    auto r = std::make_unique<TInputRecord>();
    r->kind = TInputKind::Integer;
    r->caption = caption;
    r->value = value;
    return r;
}

std::unique_ptr<TInputRecord> NewTextInput(const std::string& caption, const std::string& text)
{
    auto r = std::make_unique<TInputRecord>();
    r->kind = TInputKind::Text;
    r->caption = caption;
    r->text = text;
    return r;
}

TInputState TMultiInputForm::InitialState(std::size_t index) const
{
    TInputState s;
    const TInputRecord* r = Record(index);
    if (!r) return s;
    switch (r->kind) {
    // Only the low byte counts: 1 is checked, but 256 is not.
    case TInputKind::CheckBox: s.checked = (r->value & 0xFF) != 0; break;
    case TInputKind::Integer: s.text = std::to_string(r->value); break;
    case TInputKind::Float: s.text = std::to_string(r->floatValue); break;
    case TInputKind::Text: s.text = r->text; break;
    case TInputKind::IntegerList:
    case TInputKind::StringList:
    case TInputKind::ValueList: {
        const std::size_t n = r->kind == TInputKind::IntegerList ? r->integers.size() : r->strings.size();
        // An index outside the list leaves nothing selected and the text empty.
        if (r->value >= 0 && static_cast<std::size_t>(r->value) < n) {
            s.selected = r->value;
            s.text = r->kind == TInputKind::IntegerList ? std::to_string(r->integers[r->value]) : r->strings[r->value];
        }
        break;
    }
    case TInputKind::ObjectList:
        // The shorter of the two lists bounds the search, and the first of several equal objects
        // is selected.
        for (std::size_t i = 0; i < r->objects.size() && i < r->strings.size(); ++i)
            if (r->objects[i] == r->object) {
                s.selected = static_cast<std::int32_t>(i);
                s.text = r->strings[i];
                break;
            }
        break;
    }
    return s;
}

rtl::Variant TMultiInputForm::GetInputValue(const TInputRecord& r, const TInputState& s)
{
    std::int32_t i = 0;
    double d = 0;
    switch (r.kind) {
    case TInputKind::CheckBox: return rtl::Variant(s.checked);
    case TInputKind::Integer:
    // Text that is no number gives an empty variant rather than an error. A list of integers is
    // read from its text too, not from the selected index.
    case TInputKind::IntegerList: return ToInt32(s.text, i) ? rtl::Variant(i) : rtl::Variant();
    case TInputKind::Float: return ToDouble(s.text, d) ? rtl::Variant(d) : rtl::Variant();
    case TInputKind::Text:
    case TInputKind::StringList: return rtl::Variant(s.text);
    case TInputKind::ObjectList:
        // The order matters: a selected row wins, then a number typed as text, and last the object
        // the record came with.
        if (s.selected >= 0 && static_cast<std::size_t>(s.selected) < r.objects.size())
            return rtl::Variant(static_cast<std::int64_t>(r.objects[s.selected]));
        if (ToInt32(s.text, i)) return rtl::Variant(i);
        return rtl::Variant(r.object);
    case TInputKind::ValueList:
        // The strings are only shown, and the integer at the same index is the value. With strings
        // "A", "B" and integers 10, 20, selecting index 1 gives 20.
        if (s.selected >= 0 && static_cast<std::size_t>(s.selected) < r.integers.size())
            return rtl::Variant(r.integers[s.selected]);
        return rtl::Variant();
    }
    return rtl::Variant();
}

void TMultiInputForm::Accept(const std::vector<TInputState>& states)
{
    // Sized by the records, not the states, so a record without a state keeps an empty variant and
    // positions still match.
    std::vector<rtl::Variant> values(Count());
    for (std::size_t i = 0; i < Count() && i < states.size(); ++i)
        if (const TInputRecord* r = Record(i)) values[i] = GetInputValue(*r, states[i]);
    data_.result = std::move(values);
}

// Returns the shower it replaces, so that a caller can put it back later.
TMultiInputShower SetMultiInputShower(TMultiInputShower shower) { return Shower().Exchange(std::move(shower)); }

void ExecMultiInput(TMultiInputData& data)
{
    data.result.reset();
    // Works on a copy, so the lock is not held while the dialog is open and the shower may be
    // replaced meanwhile.
    const TMultiInputShower shower = Shower().Get();
    try {
        TMultiInputForm form(data);
        // A false return discards the values even if Accept has already stored them.
        if (shower && !shower(form)) data.result.reset();
    } catch (...) {
        // The records are dropped on failure as well as on success, so they don't outlive the
        // dialog.
        data.records.clear();
        throw;
    }
    data.records.clear();
}

TMultiInputResult MultiInputDialog(const std::string& title, const std::string& header, TInputRecords records)
{
    TMultiInputData data{title, header, std::move(records), std::nullopt};
    rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
    if (dispatcher && !dispatcher->InMainThread())
        dispatcher->Invoke([&data] { ExecMultiInput(data); });
    else
        ExecMultiInput(data);
    // The move is written out because a member of a local object is not moved on return by itself.
    return std::move(data.result);
}

TMultiInputResult InputDialog(const std::string& title, TInputRecords records)
{
    return MultiInputDialog(title, {}, std::move(records));
}

}  // namespace terminals
