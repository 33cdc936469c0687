// Named variants of an expression. See var_list.h.
#include "core/expr/var_list.h"

#include "core/expr/expr_errors.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace core {

// Replaces the whole list rather than merging into it; a null pointer empties it, and assigning a
// list to itself changes nothing.
void TVarList::Assign(const TVarList* other)
{
    if (other == this) return;
    if (other) {
        vars_ = other->vars_;
    } else {
        vars_.clear();
    }
}

// Searches from the front and ignores case. The index holds only until an entry is erased, which
// moves the later ones down.
std::int32_t TVarList::IndexOf(std::string_view name) const
{
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        if (rtl::text::SameText(vars_[i].name, name)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// A missing name is no error: value is overwritten with Empty. Put stores no Empty value, so Empty
// stands for "not there", while Null is a real value.
void TVarList::Get(std::string_view name, rtl::Variant& value) const
{
    const std::int32_t i = IndexOf(name);
    value = i < 0 ? rtl::Variant() : vars_[static_cast<std::size_t>(i)].value;
}

rtl::Variant TVarList::Get(std::string_view name) const
{
    rtl::Variant v;
    Get(name, v);
    return v;
}

// An Empty value removes the name, or does nothing if it is absent. An existing entry keeps its
// first spelling: after Put("X", 1) and Put("x", 2) there is one entry, X with 2.
void TVarList::Put(std::string_view name, const rtl::Variant& value)
{
    const std::int32_t i = IndexOf(name);
    if (i >= 0) {
        if (value.IsEmpty()) {
            vars_.erase(vars_.begin() + i);
        } else {
            vars_[static_cast<std::size_t>(i)].value = value;
        }
    } else if (!value.IsEmpty()) {
        vars_.push_back({std::string(name), value});
    }
}

// A missing or Null value counts as 0, so a caller cannot tell it from a stored zero.
std::int32_t TVarList::GetInt(std::string_view name) const
{
    const rtl::Variant v = Get(name);
    if (v.IsEmpty() || v.IsNull()) return 0;
    return rtl::VarToInt(v);
}

double TVarList::GetFloat(std::string_view name) const
{
    const rtl::Variant v = Get(name);
    if (v.IsEmpty() || v.IsNull()) return 0;
    return rtl::VarToDouble(v);
}

namespace {

// A pair's value. Unlike the log helpers' conversion (open_array.h), a
// zero-terminated string gives its whole text, and wide kinds have no form.
rtl::Variant PairValue(const TVarRec& r)
{
    switch (r.vType) {
    case TVarRec::vtInteger: return rtl::Variant(static_cast<int>(r.vInt));
    case TVarRec::vtBoolean: return rtl::Variant(r.vInt != 0);
    case TVarRec::vtChar: {
        std::string s;
        rtl::codec::AppendUtf8(s, r.vChar);
        return rtl::Variant(s);
    }
    case TVarRec::vtString:
    case TVarRec::vtPChar:
    case TVarRec::vtAnsiString: return rtl::Variant(r.vText);
    case TVarRec::vtExtended: return rtl::Variant(r.vExtended);
    case TVarRec::vtCurrency: return rtl::Variant(r.vCurrency);
    case TVarRec::vtVariant: return r.vVariant;
    case TVarRec::vtInt64: return rtl::Variant(static_cast<long long>(r.vInt));
    default: throw EEvalError("unsupported vrec type");
    }
}

// Only plain text kinds can name a value; a variant holding a string is accepted as a value but
// not as a name.
bool IsNameTag(const TVarRec& r)
{
    return r.vType == TVarRec::vtChar || r.vType == TVarRec::vtString || r.vType == TVarRec::vtPChar ||
           r.vType == TVarRec::vtAnsiString;
}

}  // namespace

// An odd count is refused before anything is stored. A bad name or value is found only at its own
// pair, so the pairs before it are already in the list. For a repeated name the later pair wins.
void TVarList::PutPairs(std::span<const TVarRec> pairs)
{
    if (pairs.size() % 2 != 0) throw rtl::Exception("expected even-count array");
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const TVarRec& name = pairs[i];
        if (!IsNameTag(name)) throw EEvalError("expected a string");
        std::string text = name.vText;
        // A single character is held in vChar, not in vText, so the name has to be built from it
        // as UTF-8.
        if (name.vType == TVarRec::vtChar) {
            text.clear();
            rtl::codec::AppendUtf8(text, name.vChar);
        }
        Put(text, PairValue(pairs[i + 1]));
    }
}

}  // namespace core
