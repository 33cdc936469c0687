/*
 * Keeps named SQL parameters in a vector and fills that list from query text. Parsing, lookup and
 * value transfer share one linear search that ignores case. Parsing and plain name extraction run
 * the same scan under the same rules, so they agree on which markers a text holds. Parsing leaves
 * the type of a new parameter unknown, and the first value of a recognised type then settles it.
 */
#include "platform/db/params.h"

#include "platform/db/db_error.h"
#include "platform/db/param_scan.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace db {

namespace {

TFieldType TypeOfValue(const rtl::Variant& v)
{
    switch (v.VType() & rtl::varTypeMask) {
    case rtl::varSmallint: case rtl::varShortInt: case rtl::varByte: return TFieldType::ftSmallint;
    case rtl::varInteger: case rtl::varWord: case rtl::varLongWord: return TFieldType::ftInteger;
    case rtl::varInt64: return TFieldType::ftLargeint;
    case rtl::varSingle: case rtl::varDouble: return TFieldType::ftFloat;
    case rtl::varCurrency: return TFieldType::ftCurrency;
    case rtl::varDate: return TFieldType::ftDateTime;
    case rtl::varBoolean: return TFieldType::ftBoolean;
    case rtl::varString: case rtl::varOleStr: return TFieldType::ftString;
    default: return TFieldType::ftUnknown;
    }
}

// The class library's rules: tolerant of unfinished strings and comments,
// which it keeps in the text; "::" is a literal colon; a name may start with
// a digit.
constexpr ParamScanRules kRules{};

}  // namespace

void TParam::SetValue(const rtl::Variant& value)
{
    value_ = value;
    // A known type is kept: after 5 sets ftInteger, a later 2.5 is stored but the type stays
    // ftInteger. A null value maps to ftUnknown and leaves the type open.
    if (DataType == TFieldType::ftUnknown)
        DataType = TypeOfValue(value);
}

std::string TParam::AsString() const { return IsNull() ? std::string() : rtl::VarToStr(value_); }

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType)
{
    TParam p;
    p.Name = name;
    p.DataType = type;
    p.ParamType = paramType;
    // Growing the vector can move its elements, so references and pointers to parameters obtained
    // earlier must not be used after this.
    items_.push_back(std::move(p));
    return items_.back();
}

TParam* TParams::FindParam(const std::string& name)
{
    for (auto& p : items_)
        if (rtl::text::SameText(p.Name, name))
            return &p;
    return nullptr;
}

const TParam* TParams::FindParam(const std::string& name) const
{
    return const_cast<TParams*>(this)->FindParam(name);
}

TParam& TParams::ParamByName(const std::string& name)
{
    TParam* p = FindParam(name);
    if (!p)
        DatabaseError("Parameter '" + name + "' not found");
    return *p;
}

void TParams::AssignValues(const TParams& source)
{
    for (const auto& s : source.items_)
        if (TParam* p = FindParam(s.Name))
            p->AssignValue(s);
}

bool TParams::HasTypedOrValued() const
{
    for (const auto& p : items_)
        if (p.DataType != TFieldType::ftUnknown || !p.IsNull())
            return true;
    return false;
}

std::string TParams::ParseSQL(const std::string& text, bool doCreate)
{
    return ScanParamMarkers(text, kRules, [&](const ParamMarker& marker) {
        // Parameters already in the list keep their value and type. ":a + :A" adds one parameter
        // but returns "? + ?", so marker positions and list indexes can differ.
        if (doCreate && !FindParam(marker.name))
            CreateParam(TFieldType::ftUnknown, marker.name, TParamType::ptInput);
    });
}

std::vector<std::string> ExtractParamNames(const std::string& text)
{
    std::vector<std::string> names;
    ScanParamMarkers(text, kRules, [&](const ParamMarker& marker) { names.push_back(marker.name); });
    return names;
}

}  // namespace db
