// Record data laid out field by field as a writer puts it, independent of
// the loaders: each call appends one primitive in its stream encoding. Also
// the pieces shared by the record group tests (reading a frame, the common
// head of the XML element, the table row).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/events/event_record.h"
#include "event_test_support.h"
#include "platform/rtl/codec.h"

namespace data::test {

class Bytes {
public:
    Bytes& b(std::uint8_t v) { data += static_cast<char>(v); return *this; }
    Bytes& w(std::uint16_t v) { Append(data, v); return *this; }
    Bytes& i(std::int32_t v) { Append(data, v); return *this; }
    Bytes& q(std::int64_t v) { Append(data, v); return *this; }
    // Money as its 1/10000 count.
    Bytes& c(std::int64_t raw) { Append(data, raw); return *this; }
    Bytes& f(float v) { Append(data, v); return *this; }
    Bytes& d(double v) { Append(data, v); return *this; }
    // GetStr: a 4-byte count, then the 1251 bytes.
    Bytes& s(std::string_view utf8)
    {
        const std::string bytes = rtl::codec::FromUtf8(utf8);
        Append(data, static_cast<std::int32_t>(bytes.size()));
        data += bytes;
        return *this;
    }
    // GetStrEncLen: one byte below 128, else n mod 128 + 128 and n div 128.
    Bytes& e(std::string_view utf8)
    {
        const std::string bytes = rtl::codec::FromUtf8(utf8);
        const auto n = static_cast<std::uint32_t>(bytes.size());
        if (n < 128) {
            data += static_cast<char>(n);
        } else {
            data += static_cast<char>(n % 128 + 128);
            Append(data, static_cast<std::uint16_t>(n / 128));
        }
        data += bytes;
        return *this;
    }
    // Level-meter data with a level and a water level only.
    Bytes& lm(std::uint32_t level, std::uint8_t water)
    {
        b(0x11);
        Append(data, level);
        return b(water);
    }
    Bytes& raw(std::string_view bytes) { data += bytes; return *this; }
    // Appends when the condition holds, for fields of later versions.
    template <class F>
    Bytes& when(bool condition, F&& add)
    {
        if (condition)
            add(*this);
        return *this;
    }

    std::string data;
};

inline std::unique_ptr<TDataRec> ReadRecord(const std::string& frame)
{
    return TDataRec::EmitCompleteRecordFromMem(frame.data(), static_cast<std::int64_t>(frame.size()));
}

// "<tag rv="N" tm="05-03-2021 14:07:09.250" wsid="1"" (no event group);
// frames before version 10 store no workstation, which then reads as 0.
inline std::string Head(std::string_view tag, int rver)
{
    return "<" + std::string(tag) + " rv=\"" + std::to_string(rver) + "\" tm=\"05-03-2021 14:07:09.250\" wsid=\"" +
           (rver >= 10 ? "1" : "0") + "\"";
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

template <class T>
T& As(TDataRec& rec)
{
    auto* typed = dynamic_cast<T*>(&rec);
    if (typed == nullptr)
        throw std::logic_error("record of another class");
    return *typed;
}

// Reads each case's frame and compares; then the same data one byte short
// must be refused as damage, whatever field it cuts.
inline void RunRecordCases(const std::vector<RecordCase>& cases)
{
    for (const RecordCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TDataRec> rec;
        ASSERT_NO_THROW(rec = ReadRecord(Frame(row.type, row.data, 0, 1, row.rver)));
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
            EXPECT_THROW(ReadRecord(cut), ECorruptedDataStream) << "one byte short";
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
        EXPECT_THROW(ReadRecord(Frame(row.type, row.data, 0, 1, row.rver)), ECorruptedDataStream);
    }
}

}  // namespace data::test
