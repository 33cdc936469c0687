// Fuzz target for the price display drivers behind the maker's frame
// reader: arbitrary line bytes as the modules' answers to the clock and
// the price positions, for the maker's display and for ТКЦ-2. Showing the
// prices ends, or fails with a driver error, whatever the modules answer;
// never a crash or a read past an answer.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

#include "core/channels/fuzz/byte_fed_port.h"
#include "devices/serial/fuzz/no_line_waits.h"
#include "devices/station/prices/price_display_driver.h"
#include "platform/rtl/exceptions.h"

namespace {

template <class TDriver>
class NoWaits : public TDriver {
public:
    using TDriver::TDriver;

protected:
    std::tm Now() const override
    {
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 11;
        t.tm_mday = 29;
        t.tm_hour = 12;
        return t;
    }
    void Delay(std::int32_t) override {}
};

template <class TDriver>
void Show(const std::uint8_t* data, std::size_t size, const char* params)
{
    // The frame exchange's RTS turn-arounds and send pauses take no time.
    serial::fuzzing::NoLineWaits lineWaits;
    NoWaits<TDriver> driver(1, std::make_unique<core::fuzzing::ByteFedPort>(data, size), params);
    devices::PriceDisplayItems items(11);
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].state = static_cast<std::uint8_t>(2 + i % 3);
        items[i].number = static_cast<std::int32_t>(i * 7);
        items[i].price = 45.6 + static_cast<double>(i);
    }
    try {
        driver.Open(1);
        driver.ShowPrices(items, 10);
        driver.ShowPrices(items, 3);
    } catch (const rtl::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    if (data[0] & 1)
        Show<devices::TTKC2PriceDisplayDriver>(data + 1, size - 1, (data[0] & 2) ? "*2;rt:50" : "ndt;rt:50");
    else
        Show<devices::TNrPriceDisplayDriver>(data + 1, size - 1, (data[0] & 2) ? "ia" : "");
    return 0;
}
