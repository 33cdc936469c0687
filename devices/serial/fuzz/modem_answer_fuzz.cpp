// Fuzz target for the modem probe's answers: the line bytes come in bursts
// (0xFF ends a burst, as a pause on the line would) and the probe asks
// "at" over them. Every answer must end within the bytes the line gives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "core/channels/tests/byte_feed.h"
#include "devices/serial/modem.h"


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
    modem.SetPortMaker([&] { return std::make_unique<core::testing::FeedPort>(core::testing::ByteFeed(bursts)); });
    modem.SetSleeper([](std::int32_t) {});
    if (!modem.OpenAt(0, 115200, core::kStopBitsOne, 8, core::kParityNone))
        std::abort();
    const std::string answer = modem.Command("at\r");
    if (answer.size() > size)
        std::abort();
    (void)modem.Probe();
    return 0;
}
