// A serial line held in memory with a scripted "Petrol+" terminal behind
// it, for the link layer's tests and the answer fuzz target: no device, no
// thread, and a clock that a read without enough bytes advances by its
// time-out, so waits of minutes pass at once.
//
// The script: the station's enquiry gets enqReply, its frame frameReply;
// after the station's EOT come answerEnquiry and, on the station's ACK,
// answerFrame, then answerTail on the next ACK. Each reply is a list used
// in turn, its last entry repeating.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/channels/com_port.h"

namespace proccard::sim {

class TMemoryLine : public core::TComPort {
public:
    std::vector<std::string> enqReply{std::string(1, '\x06')};
    std::vector<std::string> frameReply{std::string(1, '\x06')};
    std::string answerEnquiry{"\x05\x7F\x7F\x00", 4};
    std::vector<std::string> answerFrame;
    std::string answerTail{"\x04"};

    std::string input;    // bytes waiting for the station
    std::string written;  // every byte the station wrote
    std::int64_t now = 0;
    int claims = 0, releases = 0, opens = 0, closes = 0;
    int enquiries = 0, frames = 0, answerFramesSent = 0;

    // A frame of the text with its check byte (corrupt: a wrong one).
    static std::string Frame(std::string_view text, bool corrupt = false)
    {
        std::string f = "\x02" + std::string(text) + "\x03";
        char x = 0;
        for (std::size_t i = 1; i < f.size(); ++i) x ^= f[i];
        return f + static_cast<char>(corrupt ? x ^ 0x5A : x);
    }
    // The station's EOT after its frame; then the answer follows.
    void Answer(std::string_view text) { answerFrame = {Frame(text)}; }

    void Open(std::int32_t comNumber) override
    {
        SetComNumber(comNumber);
        opened_ = true;
        ++opens;
    }
    void Close() override
    {
        if (opened_) ++closes;
        opened_ = false;
    }
    bool IsOpened() const override { return opened_; }
    void AcquireAccess(bool) override { ++claims; }
    void ReleaseAccess() override { ++releases; }
    void ClearInputBuffer() override { input.clear(); }
    void Flush() override {}

    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), input.size());
        std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n), static_cast<char*>(buffer));
        input.erase(0, n);
        if (static_cast<std::int32_t>(n) < count) now += timeout > 0 ? timeout : 1;
        return static_cast<std::int32_t>(n);
    }

    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        const std::string bytes(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        written += bytes;
        React(bytes);
        return count;
    }

private:
    static const std::string& Pick(const std::vector<std::string>& list, int index)
    {
        static const std::string none;
        if (list.empty()) return none;
        return list[std::min<std::size_t>(static_cast<std::size_t>(index), list.size() - 1)];
    }
    void React(const std::string& bytes)
    {
        if (bytes == std::string("\x05\x7F\x7F\x00", 4)) {
            input += Pick(enqReply, enquiries++);
            phase_ = 0;
        } else if (!bytes.empty() && bytes[0] == '\x02') {
            const std::string& reply = Pick(frameReply, frames++);
            input += reply;
            if (reply == "\x06") phase_ = 1;
        } else if (bytes == "\x04" && phase_ == 1) {
            input += answerEnquiry;
            phase_ = 2;
        } else if (bytes == "\x06" && phase_ == 2) {
            input += Pick(answerFrame, answerFramesSent++);
            phase_ = 3;
        } else if (bytes == "\x15" && phase_ == 3) {
            input += Pick(answerFrame, answerFramesSent++);
        } else if (bytes == "\x06" && phase_ == 3) {
            input += answerTail;
            phase_ = 0;
        }
    }
    bool opened_ = false;
    int phase_ = 0;
};

}  // namespace proccard::sim
