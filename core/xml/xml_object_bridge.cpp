// Published properties of an object to and from the attributes of a node,
// through the run-time class descriptors (platform/rtl/class_info.h).
//
// Only three kinds travel: integers (decimal text), floating numbers (up to
// 15 significant digits; "." or the locale's separator read, the locale's
// written) and long texts. Any other selected kind raises with the kind's
// numeric code, which callers have logged for years: 1 integer, 4 float,
// 10 long text in that numbering.
#include <string>
#include <vector>

#include "core/xml/xml_document.h"
#include "core/xml/xml_text_p.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

std::vector<std::string> NamesOf(const std::vector<TVarRec>& entries)
{
    std::vector<std::string> names;
    for (const TVarRec& entry : entries) {
        switch (entry.vType) {
        case TVarRec::vtString:
        case TVarRec::vtAnsiString:
        case TVarRec::vtWideString:
        case TVarRec::vtPChar:
        case TVarRec::vtPWideChar:
            names.push_back(entry.vText);
            break;
        default: throw rtl::Exception("Open array should contain only strings");
        }
    }
    return names;
}

std::vector<std::string> NamesOf(std::initializer_list<std::string_view> entries)
{
    return std::vector<std::string>(entries.begin(), entries.end());
}

const std::vector<rtl::PropInfo>& PublishedProps(const rtl::TObject& object)
{
    const rtl::ClassInfo& info = object.ClassType();
    if (!info.HasRtti())
        throw rtl::Exception("Object doesn't contain RTTI");
    if (info.Props().empty())
        throw rtl::Exception("Object doesn't contain published properties");
    return info.Props();
}

bool IsSelected(const rtl::PropInfo& prop, const std::vector<std::string>& names)
{
    if (names.empty())
        return true;
    for (const std::string& name : names)
        if (rtl::text::SameText(name, prop.name))
            return true;
    return false;
}

std::string KindCode(const rtl::PropInfo& prop)
{
    return std::to_string(static_cast<int>(prop.type.kind));
}

bool ReadProps(TXMLNode& node, rtl::TObject& object, const std::vector<std::string>& names)
{
    for (const rtl::PropInfo& prop : PublishedProps(object)) {
        if (!IsSelected(prop, names))
            continue;
        const TXMLAttribute* attribute = node.GetAttributeByNameIgnoreCase(prop.name);
        if (!attribute)
            return false;
        const std::string& text = attribute->GetValue();
        switch (prop.type.kind) {
        case rtl::TypeKind::Integer: {
            std::int32_t value = 0;
            if (!xml_detail::ParseDecimal(text, value))
                return false;
            rtl::SetOrdProp(object, prop, value);
            break;
        }
        case rtl::TypeKind::Float: {
            std::string local = text;
            const std::size_t dot = local.find('.');
            if (dot != std::string::npos)
                local.replace(dot, 1, rtl::DefaultFormatSettings().decimalSeparator);
            double value = 0;
            if (!rtl::TryStrToFloat(local, value))
                return false;
            rtl::SetFloatProp(object, prop, value);
            break;
        }
        case rtl::TypeKind::LString: rtl::SetStrProp(object, prop, text); break;
        default: throw rtl::Exception("Unsupported property type, cannot load: " + KindCode(prop));
        }
    }
    return true;
}

bool WriteProps(TXMLNode& node, const rtl::TObject& object, const std::vector<std::string>& names, bool lowerFirst)
{
    for (const rtl::PropInfo& prop : PublishedProps(object)) {
        if (!IsSelected(prop, names))
            continue;
        std::string value;
        switch (prop.type.kind) {
        case rtl::TypeKind::Integer: value = std::to_string(rtl::GetOrdProp(object, prop)); break;
        case rtl::TypeKind::Float: value = rtl::FloatToStr(rtl::GetFloatProp(object, prop)); break;
        case rtl::TypeKind::LString: value = rtl::GetStrProp(object, prop); break;
        default: throw rtl::Exception("Unsupported property type, cannot save: " + KindCode(prop));
        }
        TXMLAttribute* attribute = node.GetAttributeByNameIgnoreCase(prop.name);
        if (!attribute) {
            std::string name = prop.name;
            if (lowerFirst && !name.empty() && name[0] >= 'A' && name[0] <= 'Z')
                name[0] = static_cast<char>(name[0] - 'A' + 'a');
            attribute = node.AddAttribute(name, std::string_view());
        }
        attribute->SetValue(value);
    }
    return true;
}

}  // namespace

bool TXMLNode::ReadObject(rtl::TObject& object, const std::vector<TVarRec>& propertyNames)
{
    return ReadProps(*this, object, NamesOf(propertyNames));
}

bool TXMLNode::ReadObject(rtl::TObject& object, std::initializer_list<std::string_view> propertyNames)
{
    return ReadProps(*this, object, NamesOf(propertyNames));
}

bool TXMLNode::WriteObject(const rtl::TObject& object, const std::vector<TVarRec>& propertyNames, bool lowerFirst)
{
    return WriteProps(*this, object, NamesOf(propertyNames), lowerFirst);
}

bool TXMLNode::WriteObject(const rtl::TObject& object, std::initializer_list<std::string_view> propertyNames,
                           bool lowerFirst)
{
    return WriteProps(*this, object, NamesOf(propertyNames), lowerFirst);
}

}  // namespace core
