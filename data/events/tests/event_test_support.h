// Shared test helpers: an independent frame builder (zlib's CRC-32, written
// without the library's writer) and a log that stores into memory at a
// fixed time.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/events/event_log.h"

namespace data::testing {

// 2021-03-05 14:07:09.250.
inline constexpr double kTestTime = 44260 + 50829250 / 86400000.0;

inline std::string Hex(std::string_view bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string Unhex(std::string_view text)
{
    std::string out;
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out += static_cast<char>(nibble * 16 + v);
            nibble = -1;
        }
    }
    return out;
}

// What the action raised, or "(no error)".
inline std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// The data part of a full frame.
inline std::string DataOf(const std::string& frame)
{
    TReadOnlyStream s(frame.data(), static_cast<std::int64_t>(frame.size()));
    s.SetPosition(10);
    std::int64_t l = s.ReadU8();
    if (l >= 128)
        l = (l - 128) + 128 * s.ReadU8();
    else if (l == 0) {
        l = s.ReadU8();
        l |= s.ReadU8() << 8;
        l |= s.ReadU8() << 16;
    }
    const std::int64_t start = s.Position();
    return frame.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(l - 13));
}

// One frame read back with the record classes.
inline std::unique_ptr<TDataRec> ReadFrame(const std::string& frame)
{
    return TDataRec::EmitCompleteRecordFromMem(frame.data(), static_cast<std::int64_t>(frame.size()));
}

// The record as its class; a record of another class fails the row.
template <class T>
T& RecordAs(TDataRec& rec)
{
    auto* typed = dynamic_cast<T*>(&rec);
    if (typed == nullptr)
        throw std::runtime_error("record of another class");
    return *typed;
}

template <class T>
void Append(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// The stored CRC: the complement of the standard CRC-32 over the covered
// bytes followed by the WSID byte.
inline std::uint32_t StoredCrc(const std::string& covered, std::uint8_t wsid)
{
    std::string all = covered;
    all += static_cast<char>(wsid);
    const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(all.data()), static_cast<uInt>(all.size()));
    return ~static_cast<std::uint32_t>(crc);
}

inline std::string LengthBytes(std::uint32_t l, bool fourByteForm = true)
{
    std::string out;
    if (l < 128) {
        out += static_cast<char>(l);
    } else if (l <= 32767 || !fourByteForm) {
        out += static_cast<char>(l % 128 + 128);
        out += static_cast<char>(l / 128);
    } else {
        out += '\0';
        out += static_cast<char>(l & 255);
        out += static_cast<char>((l >> 8) & 255);
        out += static_cast<char>((l >> 16) & 255);
    }
    return out;
}

// A frame of any record version as the writers of that version laid it out.
inline std::string Frame(std::uint8_t type, const std::string& data, std::int64_t egid,
                         std::uint8_t wsid, std::uint8_t rver = 140, double time = kTestTime,
                         bool withRVer = true)
{
    std::string out;
    Append(out, time);
    out += static_cast<char>(type);
    if (withRVer)
        out += static_cast<char>(rver);
    if (!withRVer || rver <= 4)
        return out + data;
    if (rver <= 9)
        return out + LengthBytes(static_cast<std::uint32_t>(data.size()), false) + data;
    if (rver <= 73)
        return out + LengthBytes(static_cast<std::uint32_t>(data.size() + 1)) + data +
               static_cast<char>(wsid);
    if (rver <= 136) {
        out += LengthBytes(static_cast<std::uint32_t>(data.size() + 5));
        out += data;
        const std::uint32_t crc = StoredCrc(out, wsid);
        Append(out, crc);
        return out + static_cast<char>(wsid);
    }
    out += LengthBytes(static_cast<std::uint32_t>(data.size() + 13));
    out += data;
    Append(out, egid);
    const std::uint32_t crc = StoredCrc(out, wsid);
    Append(out, crc);
    return out + static_cast<char>(wsid);
}

// A log that keeps its records in memory and stamps them with a fixed time.
class MemoryLog : public TEventLog {
public:
    explicit MemoryLog(std::uint8_t wsid = 2) : TEventLog(wsid) {}
    void StoreDataRec(const void* record, std::size_t size) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        stored.emplace_back(static_cast<const char*>(record), size);
    }
    rtl::TDateTime NowDT() override { return rtl::TDateTime(now); }
    bool Logging() override { return logging; }

    std::string All()
    {
        std::lock_guard<std::mutex> hold(mutex);
        std::string out;
        for (const auto& r : stored)
            out += r;
        return out;
    }

    std::mutex mutex;
    std::vector<std::string> stored;
    double now = kTestTime;
    bool logging = true;
};

}  // namespace data::testing
