// The info broadcast: the CRC, entry and record bytes, the split into
// datagrams, the flags through a fuelling, malformed packets, and one pass
// received over 127.255.255.255.
#include "station/link/info_broadcast.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/checksums/crc16.h"

namespace {

using namespace station;

TEST(InfoBroadcast, Crc16)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::uint16_t crc;
    } cases[] = {{"abc", "abc", 0x3C5F}, {"digits", "123456789", 0x6EB4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::CalcCRC16(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), 0xFFFF), c.crc);
    }
    // Both strings are as long as an entry, 39 bytes. A 16-bit CRC detects any single changed
    // byte, so the two sums must differ.
    const std::string zeros(39, '\0');
    std::string changed = zeros;
    changed[20] = 1;
    EXPECT_NE(core::CalcCRC16(zeros.data(), 39, 0xFFFF), core::CalcCRC16(changed.data(), 39, 0xFFFF));
}

TEST(InfoBroadcast, RecordBytes)
{
    TInfoEntry e;
    e.Point = 3;
    e.Flags = 1;
    e.Product = "AI-95";
    e.Price = 50.5f;
    const std::string record = EncodeInfoRecord(e);
    // A 10-byte header and the 39-byte entry.
    ASSERT_EQ(record.size(), 49u);
    // Bytes 6 and 7 carry the entry's length, low byte first: 0x27 is 39. The explicit count of 8
    // keeps the closing zero in the expected string.
    EXPECT_EQ(record.substr(0, 8), std::string("\x80\x67\x66\x65\x01\x01\x27\x00", 8));
    const std::string entry = record.substr(10);
    // The sum covers the entry alone, so a changed header byte does not show in it.
    const std::uint16_t crc = core::CalcCRC16(entry.data(), 39, 0xFFFF);
    EXPECT_EQ(static_cast<std::uint8_t>(record[8]), crc & 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(record[9]), crc >> 8);
    // The literal is split because "\x01A" would read the A as one more hex digit. Two bytes of
    // point and flags and 11 of zero-padded product make 13, where the price begins.
    EXPECT_EQ(entry.substr(0, 13), std::string("\x03\x01" "AI-95\0\0\0\0\0\0", 13));
    // 50.5 as a single: 0x424A0000.
    EXPECT_EQ(entry.substr(13, 4), std::string("\x00\x00\x4A\x42", 4));
}

TEST(InfoBroadcast, ThirtyPointsMakeTwoDatagrams)
{
    std::vector<std::uint8_t> points;
    for (int i = 1; i <= 30; ++i) points.push_back(static_cast<std::uint8_t>(i));
    TInfoBroadcast buffer(points);
    // Points without data are not sent, so each one gets a sale first.
    for (int i = 1; i <= 30; ++i) buffer.PumpSale(static_cast<std::uint8_t>(i), 10, 500);
    const auto packets = buffer.Packets();
    ASSERT_EQ(packets.size(), 2u);
    // 26 whole records of 49 bytes; the other four make 196, so the second datagram starts at
    // point 27.
    EXPECT_EQ(packets[0].size(), 1274u);
    EXPECT_EQ(packets[1].size(), 196u);
    const auto entries = DecodeInfoPacket(packets[1]);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->front().Point, 27);
}

TEST(InfoBroadcast, FlagsThroughAFuelling)
{
    TInfoBroadcast buffer({1, 2});
    EXPECT_TRUE(buffer.Packets().empty());
    buffer.Poll([](std::int32_t, double&, double&) {}, true);
    EXPECT_EQ(buffer.Entry(1).Flags, kInfoNoSale);
    // The no-sale flag does not outlast a poll that passes false, and the points are again left
    // out of the packets.
    buffer.Poll([](std::int32_t, double&, double&) {}, false);
    EXPECT_TRUE(buffer.Packets().empty());

    buffer.PumpState(1, 7, "Дизель-Арктика", 61.2, 600, 1500.0, 20, 1224);
    auto e = buffer.Entry(1);
    EXPECT_EQ(e.Flags, kInfoHasData | kInfoFuelling | kInfoOrderAmount);
    EXPECT_EQ(e.Product.size(), 10u);
    EXPECT_EQ(e.Price, 61.2f);
    // The callback is asked by pump number, not by point: point 1 was given pump 7, hence 7 litres
    // and 14 of money below.
    buffer.Poll(
        [](std::int32_t pump, double& litres, double& money) {
            litres = pump;
            money = 2 * pump;
        },
        false);
    e = buffer.Entry(1);
    EXPECT_EQ(e.Volume, 7.0f);
    EXPECT_EQ(e.Money, 14.0f);
    // The sale ends the fuelling: its flag goes, the order flag stays, and the final volume
    // replaces the polled 7.
    buffer.PumpSale(1, 19.5, 1193.4);
    e = buffer.Entry(1);
    EXPECT_EQ(e.Flags, kInfoHasData | kInfoOrderAmount);
    EXPECT_EQ(e.Volume, 19.5f);
    // Point 9 is not in the list the buffer was built with.
    EXPECT_THROW(buffer.PumpSale(9, 1, 1), rtl::Exception);
}

TEST(InfoBroadcast, MalformedPackets)
{
    TInfoEntry e;
    e.Point = 1;
    e.Flags = 1;
    const std::string good = EncodeInfoRecord(e);
    // Each row breaks one thing. Byte 20 lies inside the entry, so only the CRC gives it away; in
    // the last row a cut second record rejects the whole packet, good first record included.
    struct Case {
        const char* name;
        std::string packet;
    } cases[] = {
        {"cut record", good.substr(0, 48)},
        {"another signature", "\x81" + good.substr(1)},
        {"another length", good.substr(0, 6) + std::string("\x26\x00", 2) + good.substr(8)},
        {"changed entry byte", good.substr(0, 20) + "x" + good.substr(21)},
        {"second record cut", good + good.substr(0, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeInfoPacket(c.packet));
    }
    // Whole records back to back are accepted, even for the same point twice.
    EXPECT_TRUE(DecodeInfoPacket(good + good));
}

TEST(InfoBroadcast, PassReachesTheBroadcastAddress)
{
    const int rx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(rx, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t len = sizeof at;
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&at), &len);
    TInfoBroadcast buffer({4});
    buffer.PumpSale(4, 3, 150);
    TInfoBroadcaster broadcaster(buffer, "127.255.255.255", ntohs(at.sin_port));
    broadcaster.SendPass();
    // A lost datagram fails the test after 20 seconds instead of hanging it.
    timeval tv{20, 0};
    ::setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char datagram[1500];
    const auto n = ::recv(rx, datagram, sizeof datagram, 0);
    ::close(rx);
    ASSERT_EQ(n, 49);
    const auto entries = DecodeInfoPacket(std::string_view(datagram, static_cast<std::size_t>(n)));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->front().Point, 4);
    EXPECT_EQ(entries->front().Money, 150.0f);
}

}  // namespace
