// The two text forms of record sets. Inside the object text form an array
// record set writes its own part:
//   {Fields='a;b' Data=(2 1 'x' 2 NULL)}
// (the row count, then every cell row by row), and reads it back from
// whatever a peer or a file sends, so the reader trusts nothing: the count
// must be a number, values beyond count x fields and a set without fields
// that carries data are format errors, and rows are made only as values
// arrive, never presized from the count alone.
// The XML form is written only, for reports and exports, in code page 1251.
#include <cstdint>

#include "core/streams/serialization_error.h"
#include "core/xml/xml_document.h"
#include "data/db/record_set.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

const char kFormatError[] = "Неправильный формат данных";

void Put(rtl::TStream& stream, std::string_view utf8)
{
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::string JoinNames(const TStringDynArray& names)
{
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) joined += ';';
        joined += names[i];
    }
    return joined;
}

bool IsBlank(core::TextChar c) { return c != 0 && c < 33; }

}  // namespace

const rtl::ClassInfo& TArrayRecordSet::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TArrayRecordSet>("TArrayRecordSet", &TRecordSet::StaticClassInfo()).Rtti().Build();
    return info;
}

void RegisterRecordSetClasses() { core::RegisterSerializableClass(TArrayRecordSet::StaticClassInfo()); }

void TArrayRecordSet::SerializeOn(rtl::TStream& stream, const std::string& name) const
{
    if (!name.empty()) Put(stream, name + "=");
    Put(stream, "{Fields=");
    core::WriteVariant(stream, rtl::Variant(JoinNames(fieldNames_)));
    if (!rows_.empty()) {
        Put(stream, " Data=(" + std::to_string(rows_.size()));
        for (const TRecordSetRow& row : rows_) {
            for (const rtl::Variant& cell : row) {
                Put(stream, " ");
                core::WriteVariant(stream, cell);
            }
        }
        Put(stream, ")");
    }
    Put(stream, "}");
}

void TArrayRecordSet::DeserializeField(rtl::TStream& stream, const core::TObjectPropertyAccessor& accessor,
                                       core::TextChar& cur, const std::string& name)
{
    const std::string lower = rtl::text::Lower(name);
    if (lower == "fields") {
        rows_.clear();
        std::string value;
        bool quoted = false;
        core::ReadValue(stream, cur, value, quoted);
        SetFieldNames(std::string_view(value));
        if (IsBlank(cur)) cur = core::NextNonBlank(stream);
    } else if (lower == "data") {
        ReadData(stream, cur);
    } else {
        TRecordSet::DeserializeField(stream, accessor, cur, name);
    }
}

void TArrayRecordSet::ReadData(rtl::TStream& stream, core::TextChar& cur)
{
    if (cur != '(') throw core::ESerializationError(std::string(kFormatError) + ": ожидался символ \"(\"");
    cur = core::NextNonBlank(stream);
    if (cur == 0) throw core::ESerializationError("Неожиданный конец данных");
    std::string token;
    bool quoted = false;
    core::ReadValue(stream, cur, token, quoted);
    std::int64_t announced = 0;
    if (quoted || !rtl::TryStrToInt64(token, announced) || announced < 0 || announced > INT32_MAX)
        throw core::ESerializationError(kFormatError);

    rows_.clear();
    const std::size_t fieldCount = fieldNames_.size();
    std::size_t cell = 0;
    for (;;) {
        if (IsBlank(cur)) cur = core::NextNonBlank(stream);
        if (cur == ')') break;
        if (cur == 0) throw core::ESerializationError("Неожиданный конец данных");
        rtl::Variant value;
        if (cur == '\'') {
            std::string text;
            core::ReadStringValue(stream, cur, text);
            value = rtl::Variant(std::move(text));
        } else {
            core::ReadValue(stream, cur, token, quoted);
            if (token.empty()) throw rtl::Exception("empty val");
            value = core::NonStringVariantFromString(token);
        }
        if (cell == 0) {
            // A value with no row left to hold it: the announced count, or
            // a set without fields, cannot carry it.
            if (fieldCount == 0 || rows_.size() >= static_cast<std::size_t>(announced))
                throw core::ESerializationError(kFormatError);
            rows_.emplace_back(fieldCount, rtl::Variant::Null());
        }
        rows_.back()[cell] = std::move(value);
        cell = (cell + 1) % fieldCount;
    }
    cur = core::NextNonBlank(stream);
    position_ = -1;
}

// ---------------------------------------------------------------------------
// XML form

std::string XmlEscape(std::string_view text) { return core::XMLEncodeAttribute(text); }

void WriteXmlElement(std::string_view name, const rtl::Variant& value, rtl::TStream& stream)
{
    std::string text;
    if (value.IsEmpty() || value.IsNull()) {
        text.clear();
    } else if (rtl::VarIsStr(value)) {
        text = XmlEscape(value.StrValue());
    } else {
        text = rtl::VarToStr(value);
    }
    Put(stream, "<" + std::string(name) + ">" + text + "</" + std::string(name) + ">");
}

void RecordSetToXml(TRecordSet& recordSet, std::string_view tag, rtl::TStream& stream, int indent)
{
    const std::string pad(indent > 0 ? static_cast<std::size_t>(indent) : 0, ' ');
    if (!tag.empty()) Put(stream, pad + "<" + std::string(tag) + ">\r\n");
    const std::int32_t fields = recordSet.GetFieldCount();
    recordSet.Rewind();
    while (recordSet.FetchNext()) {
        Put(stream, pad + " <rec>\r\n");
        for (std::int32_t i = 0; i < fields; ++i) {
            Put(stream, pad + "  ");
            WriteXmlElement(recordSet.GetFieldName(i), recordSet.GetFieldValue(rtl::Variant(i)), stream);
            Put(stream, "\r\n");
        }
        Put(stream, pad + " </rec>\r\n");
    }
    if (!tag.empty()) Put(stream, pad + "</" + std::string(tag) + ">\r\n");
}

}  // namespace data
