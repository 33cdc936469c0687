// Test helpers for record groups: a writer of record data field by field
// (written from the field tables, independently of the loaders), reading a
// frame back, the expected XML element around a record's attributes, the two
// table shapes the group tests run (rows compared by attributes, and cases
// compared by whole element with a one-byte-short check), and a small
// well-formedness check of XML elements.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/events/event_log.h"
#include "data/events/event_record.h"
#include "data/events/record_types.h"
#include "event_test_support.h"
#include "platform/rtl/codec.h"

namespace data::testing {

// Record data in the primitive encodings; texts are given as UTF-8 and
// stored as 1251. The one-letter spellings are the compact form the dense
// tables use: b Byte, w Word, i Int, q I64, c Curr, f Float, d Dbl, s Str,
// e StrEnc.
class Fields {
public:
    Fields& Bool(bool v) { return Byte(v ? 1 : 0); }
    Fields& Byte(std::uint8_t v) { return Put(v); }
    Fields& Word(std::uint16_t v) { return Put(v); }
    Fields& Int(std::int32_t v) { return Put(v); }
    Fields& Dword(std::uint32_t v) { return Put(v); }
    Fields& I64(std::int64_t v) { return Put(v); }
    Fields& Curr(std::int64_t raw) { return Put(raw); }  // 1/10000 units
    Fields& Float(float v) { return Put(v); }
    Fields& Dbl(double v) { return Put(v); }
    // GetStr: a 4-byte count, then the 1251 bytes.
    Fields& Str(std::string_view utf8)
    {
        const std::string b = rtl::codec::FromUtf8(utf8);
        Put(static_cast<std::int32_t>(b.size()));
        data += b;
        return *this;
    }
    // GetStrEncLen: one byte below 128, else n mod 128 + 128 and n div 128.
    Fields& StrEnc(std::string_view utf8)
    {
        const std::string b = rtl::codec::FromUtf8(utf8);
        if (b.size() < 128) {
            data += static_cast<char>(b.size());
        } else {
            data += static_cast<char>(b.size() % 128 + 128);
            Put(static_cast<std::uint16_t>(b.size() / 128));
        }
        data += b;
        return *this;
    }
    Fields& VarLen(std::uint32_t v)
    {
        do {
            std::uint8_t b = v & 0x7F;
            v >>= 7;
            if (v != 0)
                b |= 0x80;
            data += static_cast<char>(b);
        } while (v != 0);
        return *this;
    }
    Fields& Data(std::string_view raw)
    {
        VarLen(static_cast<std::uint32_t>(raw.size()));
        data += raw;
        return *this;
    }
    Fields& Raw(std::string_view raw)
    {
        data += raw;
        return *this;
    }
    // Level-meter data with a level and a water level only.
    Fields& LevelAndWater(std::uint32_t level, std::uint8_t water) { return Byte(0x11).Dword(level).Byte(water); }
    // Appends when the condition holds, for fields of later versions.
    template <class F>
    Fields& When(bool condition, F&& add)
    {
        if (condition)
            add(*this);
        return *this;
    }

    Fields& b(std::uint8_t v) { return Byte(v); }
    Fields& w(std::uint16_t v) { return Word(v); }
    Fields& i(std::int32_t v) { return Int(v); }
    Fields& q(std::int64_t v) { return I64(v); }
    Fields& c(std::int64_t raw) { return Curr(raw); }
    Fields& f(float v) { return Float(v); }
    Fields& d(double v) { return Dbl(v); }
    Fields& s(std::string_view utf8) { return Str(utf8); }
    Fields& e(std::string_view utf8) { return StrEnc(utf8); }
    Fields& lm(std::uint32_t level, std::uint8_t water) { return LevelAndWater(level, water); }
    Fields& raw(std::string_view bytes) { return Raw(bytes); }
    template <class F>
    Fields& when(bool condition, F&& add)
    {
        return When(condition, std::forward<F>(add));
    }

    const std::string& Bytes() const { return data; }
    operator std::string() const { return data; }

    std::string data;

private:
    template <class T>
    Fields& Put(T v)
    {
        Append(data, v);
        return *this;
    }
};

// The name the dense tables write their data under.
using Bytes = Fields;

// The event group id and workstation the rows' frames carry.
inline constexpr std::int64_t kRowEgid = 9;
inline constexpr std::uint8_t kRowWsid = 1;

// "<tag rv="N" tm="05-03-2021 14:07:09.250" wsid="1"" (no event group);
// frames before version 10 store no workstation, which then reads as 0.
inline std::string Head(std::string_view tag, int rver)
{
    return "<" + std::string(tag) + " rv=\"" + std::to_string(rver) + "\" tm=\"05-03-2021 14:07:09.250\" wsid=\"" +
           (rver >= 10 ? "1" : "0") + "\"";
}

// A record's element without event group: the head, the attributes, then
// "/>" or the children and the end tag (frames before version 10 carry no
// workstation number, which Head knows).
inline std::string Elem(std::string_view tag, int rver, const std::string& attrs, std::string_view children = {})
{
    const std::string head = Head(tag, rver);
    if (children.empty())
        return head + attrs + "/>\r\n";
    return head + attrs + ">" + std::string(children) + "\r\n</" + std::string(tag) + ">\r\n";
}

// The element a record of the row prints: the common attributes, the
// record's attributes, then either "/>" or its children and the end tag.
inline std::string Element(const std::string& tag, int rver, std::string_view attrs, const char* children)
{
    std::string out = Head(tag, rver);
    if (rver >= 137)
        out += " egid=\"9\"";
    out += attrs;
    if (children == nullptr)
        out += "/>";
    else
        out += std::string(">") + children + "\r\n</" + tag + ">";
    return out + "\r\n";
}

// One row of a group's table: a frame of the type and version with the
// data, the attributes and children it prints, and a check of the fields
// the XML does not show.
struct RecordRow {
    const char* name;
    std::uint8_t type;
    std::uint8_t rver;
    std::string data;
    std::string attrs;
    const char* children = nullptr;
    std::function<void(TDataRec&)> check = {};
    // False where the data hold what no writer stores (a field the record
    // drops, a count below 0, a text in another line form): written back,
    // such a record gives the writers' form, which must then be stable.
    bool writtenAsIs = true;
};

// Empty when the text is a sequence of well-formed elements: names, quoted
// attributes without duplicates, '<' never inside a value, '&' only as one
// of the five entities or a decimal character reference, no raw control
// characters in values, matching end tags. Character references to control
// characters are what ToXmlStr writes; they are XML 1.1 characters.
inline std::string XmlProblem(std::string_view x)
{
    std::vector<std::string> open;
    std::size_t i = 0;
    auto isName = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    auto entityAt = [&](std::size_t at) -> std::size_t {  // length, or 0
        for (const char* e : {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"}) {
            if (x.substr(at, std::strlen(e)) == e)
                return std::strlen(e);
        }
        if (x.substr(at, 2) == "&#") {
            std::size_t j = at + 2;
            while (j < x.size() && x[j] >= '0' && x[j] <= '9')
                ++j;
            if (j > at + 2 && j < x.size() && x[j] == ';')
                return j + 1 - at;
        }
        return 0;
    };
    while (i < x.size()) {
        const char c = x[i];
        if (c == '&') {
            const std::size_t n = entityAt(i);
            if (n == 0)
                return "bare & at " + std::to_string(i);
            i += n;
            continue;
        }
        if (c == '>')
            return "stray > at " + std::to_string(i);
        if (c != '<') {
            ++i;
            continue;
        }
        ++i;
        const bool closing = i < x.size() && x[i] == '/';
        if (closing)
            ++i;
        const std::size_t nameStart = i;
        while (i < x.size() && isName(x[i]))
            ++i;
        const std::string name(x.substr(nameStart, i - nameStart));
        if (name.empty())
            return "no element name at " + std::to_string(nameStart);
        if (closing) {
            if (open.empty() || open.back() != name)
                return "unmatched </" + name + ">";
            open.pop_back();
            if (i >= x.size() || x[i] != '>')
                return "bad end tag " + name;
            ++i;
            continue;
        }
        std::set<std::string> attrs;
        for (;;) {
            const std::size_t before = i;
            while (i < x.size() && x[i] == ' ')
                ++i;
            if (i >= x.size())
                return "element " + name + " not closed";
            if (x.substr(i, 2) == "/>") {
                i += 2;
                break;
            }
            if (x[i] == '>') {
                open.push_back(name);
                ++i;
                break;
            }
            if (i == before)
                return "no blank before an attribute of " + name;
            const std::size_t a = i;
            while (i < x.size() && isName(x[i]))
                ++i;
            const std::string attr(x.substr(a, i - a));
            if (attr.empty())
                return "bad attribute in " + name + " at " + std::to_string(i);
            if (!attrs.insert(attr).second)
                return "duplicate attribute " + attr + " in " + name;
            while (i < x.size() && x[i] == ' ')
                ++i;
            if (i >= x.size() || x[i] != '=')
                return "no = after " + attr;
            ++i;
            while (i < x.size() && x[i] == ' ')
                ++i;
            if (i >= x.size() || x[i] != '"')
                return "unquoted " + attr;
            ++i;
            while (i < x.size() && x[i] != '"') {
                const auto v = static_cast<unsigned char>(x[i]);
                if (v == '<')
                    return "< in the value of " + attr;
                if (v < 32)
                    return "raw control character in the value of " + attr;
                if (v == '&') {
                    const std::size_t n = entityAt(i);
                    if (n == 0)
                        return "bare & in the value of " + attr;
                    i += n;
                    continue;
                }
                ++i;
            }
            if (i >= x.size())
                return "value of " + attr + " not closed";
            ++i;
        }
    }
    if (!open.empty())
        return "element " + open.back() + " not ended";
    return {};
}

// The data a record's own field walk writes at the current version.
inline std::string WrittenData(const TDataRec& rec)
{
    MemoryLog log;
    log.WriteRecord(RecordType::StopAllPumps, 0, [&](TEventLog& l) { l.PutFields(rec); });
    return log.stored.empty() ? std::string() : DataOf(log.stored[0]);
}

// Runs a group's table: each row's frame reads as a record of the row's
// type, prints exactly its element, and passes the row's check; a row of
// the current version, written back through the record's own field walk,
// gives the row's bytes again (the writers store through that walk).
inline void RunRecordRows(const std::vector<RecordRow>& rows)
{
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TDataRec> rec = ReadFrame(Frame(row.type, row.data, kRowEgid, kRowWsid, row.rver));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->RecType(), row.type);
        EXPECT_EQ(rec->RVer(), row.rver);
        std::string xml;
        rec->PrintToXml(xml);
        EXPECT_EQ(xml, Element(XmlTag(row.type), row.rver, row.attrs, row.children));
        EXPECT_EQ(XmlProblem(xml), "") << xml;
        if (row.check)
            row.check(*rec);
        if (row.rver == kCurrentRecordVersion) {
            const std::string written = WrittenData(*rec);
            if (row.writtenAsIs) {
                EXPECT_EQ(Hex(written), Hex(row.data)) << "written back through the field walk";
            } else {
                auto again = ReadFrame(Frame(row.type, written, kRowEgid, kRowWsid, row.rver));
                ASSERT_NE(again, nullptr);
                EXPECT_EQ(Hex(WrittenData(*again)), Hex(written)) << "the writers' form reads and writes as it is";
            }
        }
    }
}

// Every strict prefix of a row's data, framed whole, is damage: at the
// current version the loaders read every byte of their data, so a cut one
// runs into the trailer or the end of the stream.
inline void ExpectEveryCutIsDamage(const RecordRow& row)
{
    SCOPED_TRACE(row.name);
    for (std::size_t n = 0; n < row.data.size(); ++n) {
        const std::string frame = Frame(row.type, row.data.substr(0, n), kRowEgid, kRowWsid, row.rver);
        EXPECT_THROW(ReadFrame(frame), ECorruptedDataStream) << "data cut to " << n << " bytes";
    }
}

// Texts that must never break an element.
inline constexpr std::string_view kHostileText = "<&\"'\x01\t\r\n>";

// Data blocks: each a 7-bit-group length, then its bytes.
inline std::string Blocks(std::initializer_list<std::string> blocks)
{
    Fields out;
    for (const std::string& block : blocks)
        out.Data(block);
    return out.Bytes();
}
inline constexpr std::string_view kHostileXml = "&lt;&amp;&quot;&apos;&#1;&#9;&#13;&#10;&gt;";

inline int Occurrences(std::string_view text, std::string_view part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// One case of a record group's table: the frame's type and version, its
// data, the XML element expected (empty: not compared), the object key and
// a check of the fields the XML does not show.
struct RecordCase {
    const char* name;
    std::uint8_t type;
    std::uint8_t rver;
    std::string data;
    std::string xml;
    std::int32_t objType = 0x40000;
    std::function<void(TDataRec&)> check = {};
};

// Reads each case's frame and compares; then the same data one byte short
// must be refused as damage, whatever field it cuts.
inline void RunRecordCases(const std::vector<RecordCase>& cases)
{
    for (const RecordCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TDataRec> rec;
        ASSERT_NO_THROW(rec = ReadFrame(Frame(row.type, row.data, 0, 1, row.rver)));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->RecType(), row.type);
        EXPECT_EQ(rec->RVer(), row.rver);
        EXPECT_EQ(rec->ObjType(), row.objType);
        if (!row.xml.empty()) {
            std::string xml;
            rec->PrintToXml(xml);
            EXPECT_EQ(xml, row.xml);
        }
        if (row.check)
            row.check(*rec);
        if (!row.data.empty()) {
            const std::string cut = Frame(row.type, row.data.substr(0, row.data.size() - 1), 0, 1, row.rver);
            EXPECT_THROW(ReadFrame(cut), ECorruptedDataStream) << "one byte short";
        }
    }
}

// Frames whose data no writer could have produced: each must be refused
// as damage, never read past its data or allocate by a damaged count.
struct DamagedCase {
    const char* name;
    std::uint8_t type;
    std::uint8_t rver;
    std::string data;
};

inline void RunDamagedCases(const std::vector<DamagedCase>& cases)
{
    for (const DamagedCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(ReadFrame(Frame(row.type, row.data, 0, 1, row.rver)), ECorruptedDataStream);
    }
}

}  // namespace data::testing
