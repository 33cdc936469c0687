// Fuzz target for the modem probe's answers: the line bytes come in bursts
// (0xFF ends a burst, as a pause on the line would) and the probe asks
// "at" over them. Every answer must end within the bytes the line gives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "devices/serial/modem.h"

namespace {

class BurstPort : public core::TComPort {
public:
    explicit BurstPort(std::deque<std::string> bursts) : bursts_(std::move(bursts)) {}
    void Open(std::int32_t) override { open_ = true; }
    bool IsOpened() const override { return open_; }
    void Close() override { open_ = false; }
    void Flush() override {}
    void SetDTR() override {}
    void SetRTS() override {}
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        if (bursts_.empty() || count < 1)
            return 0;
        std::string& burst = bursts_.front();
        if (burst.empty()) {
            bursts_.pop_front();
            return 0;
        }
        *static_cast<char*>(buffer) = burst.front();
        burst.erase(0, 1);
        return 1;
    }

private:
    std::deque<std::string> bursts_;
    bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::deque<std::string> bursts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF)
            bursts.emplace_back();
        else
            bursts.back() += static_cast<char>(data[i]);
    }
    serial::TModem modem;
    modem.SetPortMaker([&] { return std::make_unique<BurstPort>(bursts); });
    modem.SetSleeper([](std::int32_t) {});
    if (!modem.OpenAt(0, 115200, core::kStopBitsOne, 8, core::kParityNone))
        std::abort();
    const std::string answer = modem.Command("at\r");
    if (answer.size() > size)
        std::abort();
    (void)modem.Probe();
    return 0;
}
