/*
 * Pins the byte form of the system state: three lists in the order products, tanks, pumps, each
 * led by a one-byte count. Encoding is compared with literal bytes and decoded back, then damaged
 * streams must decode to nothing, and states that do not fit the form must make the encoder throw.
 */
#include "station/link/system_state.h"

#include <gtest/gtest.h>

#include <string>

namespace station {
namespace {

using namespace std::string_literals;

TEST(SystemState, Bytes)
{
    TSystemState s;
    s.Products = {{95, 615000}};
    s.Tanks = {{1, 0xFF}, {2, 3}};
    s.Pumps = {{4, "\x04\x0A"s}};
    const std::string bytes = EncodeSystemState(s);
    // 1 product: 5F, price 615000 (0x96258); 2 tanks: 1 nobody, 2 held by
    // workstation 3; 1 pump: 4, two bytes of record.
    EXPECT_EQ(bytes, "\x01\x5F\x58\x62\x09\x00\x00\x00\x00\x00"
                     "\x02\x01\xFF\x02\x03"
                     "\x01\x04\x02\x00\x04\x0A"s);
    EXPECT_EQ(DecodeSystemState(bytes), s);
    // Nothing at all is three empty lists.
    EXPECT_EQ(EncodeSystemState({}), "\x00\x00\x00"s);
    // The s suffix keeps the zero bytes; a plain literal would end at the first and give the empty
    // stream, which the decoder refuses.
    EXPECT_EQ(DecodeSystemState("\x00\x00\x00"s), TSystemState{});
}

TEST(SystemState, MalformedStreams)
{
    const std::string record650(650, 'r');
    // Pump record lengths are two little-endian bytes: 8B 02 is 0x028B, or 651. That case carries
    // all 651 bytes, so the limit alone refuses it.
    struct Case {
        const char* name;
        std::string stream;
    } cases[] = {
        {"empty", ""},
        {"no tank count", "\x00"s},
        {"no pump count", "\x00\x00"s},
        {"a product cut short", "\x01\x5F\x58\x62"s},
        {"a product missing", "\x02\x5F\x58\x62\x09\x00\x00\x00\x00\x00\x00\x00"s},
        {"a tank cut short", "\x00\x01\x01"s},
        {"a pump without its length", "\x00\x00\x01\x04\x02"s},
        {"a record cut short", "\x00\x00\x01\x04\x05\x00\x01\x02"s},
        {"a record over 650 bytes", "\x00\x00\x01\x04\x8B\x02"s + record650 + "x"},
        {"a length of 65535", "\x00\x00\x01\x04\xFF\xFF"s + record650},
        {"bytes after the last pump", "\x00\x00\x00\x00"s},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(DecodeSystemState(c.stream).has_value()) << c.name;
    // The limit itself is whole.
    const auto at = DecodeSystemState("\x00\x00\x01\x04\x8A\x02"s + record650);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->Pumps.at(0).Record, record650);
}

TEST(SystemState, WhatTheStreamCannotSayRaises)
{
    // The count is a single byte, so 255 tanks are the most it can say.
    TSystemState tooMany;
    tooMany.Tanks.resize(256);
    EXPECT_THROW(EncodeSystemState(tooMany), std::exception);
    TSystemState tooLong;
    tooLong.Pumps = {{1, std::string(651, 'r')}};
    EXPECT_THROW(EncodeSystemState(tooLong), std::exception);
}

}  // namespace
}  // namespace station
