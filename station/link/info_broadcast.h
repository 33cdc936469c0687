// The info broadcast: the main workstation sends the state of every
// fuelling point over UDP four times a second for display systems on the
// station's network (nothing of ours receives it). The pumps fill a buffer
// at the start and end of a fuelling, the data module's poll refreshes it,
// and a thread sends it.
//
// Entry (39 bytes, little-endian, floats single precision):
//   0 point number | 1 flags | 2 product name (10 chars 1251 + zero) |
//   13 price | 17 start minute of the day (u16) | 19 the job's other amount
//   (flag 8) | 23 ordered dose, litres | 27 ordered amount | 31 volume,
//   litres | 35 money
// Flags: 1 holds a fuelling, 2 fuelling in progress, 4 no sale possible,
// 8 the order's amount is at 19 (a terminal order: the sum paid on the
// terminal). An entry with flags 0 is not sent.
//
// Record: 80 67 66 65 | 01 | 01 | u16 39 | u16 CRC-16 of the entry | entry.
// A datagram holds whole records, at most 1,300 bytes: 26 of them.
// CRC-16: core::CalcCRC16 from 0xFFFF ("abc" gives 0x3C5F).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace station {

inline constexpr std::size_t kInfoEntryBytes = 39;
inline constexpr std::size_t kInfoRecordBytes = 10 + kInfoEntryBytes;
inline constexpr std::size_t kInfoPacketBytes = 1300;

enum : std::uint8_t { kInfoHasData = 1, kInfoFuelling = 2, kInfoNoSale = 4, kInfoOrderAmount = 8 };

struct TInfoEntry {
    std::uint8_t Point = 0;
    std::uint8_t Flags = 0;
    std::string Product;  // 1251, at most 10 bytes sent
    float Price = 0;
    std::uint16_t StartMinute = 0;
    float OtherAmount = 0;
    float Dose = 0;
    float OrderAmount = 0;
    float Volume = 0;
    float Money = 0;
};

std::string EncodeInfoEntry(const TInfoEntry& entry);
std::string EncodeInfoRecord(const TInfoEntry& entry);
// The entries of a datagram; nothing when any record is not whole, has
// another signature or length, or fails its CRC.
std::optional<std::vector<TInfoEntry>> DecodeInfoPacket(std::string_view packet);

// The buffer the pumps fill. Every call takes its lock.
class TInfoBroadcast {
public:
    explicit TInfoBroadcast(const std::vector<std::uint8_t>& points);
    // A fuelling starts on the point; the name is UTF-8.
    void PumpState(std::uint8_t point, std::int32_t pump, const std::string& product, double price,
                   std::uint16_t startMinute, std::optional<double> orderKindAmount, double doseLitres,
                   double orderAmount);
    void PumpSale(std::uint8_t point, double litres, double amount);
    // The poll: output(pump, litres, money) of the fuellings under way;
    // noSale while no shift is open or the workstations are locked.
    void Poll(const std::function<void(std::int32_t, double&, double&)>& output, bool noSale);
    // One pass: the datagrams to send.
    std::vector<std::string> Packets();
    TInfoEntry Entry(std::uint8_t point);

private:
    std::size_t IndexOf(std::uint8_t point) const;
    std::mutex lock_;
    std::vector<TInfoEntry> entries_;
    std::vector<std::int32_t> pumps_;
};

// Sends the buffer's passes every 250 ms to address:port (settings).
class TInfoBroadcaster {
public:
    TInfoBroadcaster(TInfoBroadcast& buffer, std::string address, std::uint16_t port);
    ~TInfoBroadcaster();
    void Start();
    void Stop();
    // One pass, on the caller's thread.
    void SendPass();

private:
    TInfoBroadcast& buffer_;
    std::string address_;
    std::uint16_t port_;
    int socket_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace station
