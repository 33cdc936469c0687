#include "platform/db/params.h"

#include "platform/db/db_error.h"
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

bool IsNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Walks text, calling onParam(name) for each marker and appending the
// positional form to out.
template <class F>
void Scan(const std::string& text, std::string& out, F onParam)
{
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t j = text.find(c, i + 1);
            j = j == std::string::npos ? n : j + 1;
            out.append(text, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            size_t j = text.find_first_of("\r\n", i);
            j = j == std::string::npos ? n : j;
            out.append(text, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t j = text.find("*/", i + 2);
            j = j == std::string::npos ? n : j + 2;
            out.append(text, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && text[i + 1] == ':') {
            out.push_back(':');
            i += 2;
        } else if (c == ':' && i + 1 < n && text[i + 1] == '"') {
            size_t j = text.find('"', i + 2);
            if (j == std::string::npos)
                DatabaseError("Unfinished quoted parameter name");
            onParam(text.substr(i + 2, j - i - 2));
            out.push_back('?');
            i = j + 1;
        } else if (c == ':' && i + 1 < n && IsNameChar(static_cast<unsigned char>(text[i + 1]))) {
            size_t j = i + 1;
            while (j < n && IsNameChar(static_cast<unsigned char>(text[j])))
                ++j;
            onParam(text.substr(i + 1, j - i - 1));
            out.push_back('?');
            i = j;
        } else {
            out.push_back(c);
            ++i;
        }
    }
}

}  // namespace

void TParam::SetValue(const rtl::Variant& value)
{
    value_ = value;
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
    std::string out;
    Scan(text, out, [&](const std::string& name) {
        if (doCreate && !FindParam(name))
            CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
    });
    return out;
}

std::vector<std::string> ExtractParamNames(const std::string& text)
{
    std::vector<std::string> names;
    std::string out;
    Scan(text, out, [&](const std::string& name) { names.push_back(name); });
    return names;
}

}  // namespace db
