// Fuzz target for the pump controller of a secondary workstation: the
// state records the main workstation sends over the station link, as the
// first record, as the answers to its requests and to a capture, whatever
// their length and their fields. Every question the pump panels ask of it
// is answered from the 650 bytes it keeps, the error text never longer
// than its 513 bytes and never past the bytes that came, and a request
// record is one of the lengths the link carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "devices/pumps/pump_types.h"
#include "station/link/pump_controller_remote.h"

namespace {

// The main workstation: each answer is the next slice of the input, its
// length in the slice's first byte (times 4, so that whole records fit).
class Records : public station::IPumpRequestHandler {
public:
    Records(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::optional<std::string> Next()
    {
        if (at_ >= size_) return std::nullopt;
        const std::size_t n = std::min<std::size_t>(std::size_t{data_[at_]} * 4, size_ - at_ - 1);
        std::string record(reinterpret_cast<const char*>(data_ + at_ + 1), n);
        at_ += n + 1;
        return record;
    }
    std::optional<std::string> PumpRequest(const std::string& record) override
    {
        if (record.size() != 3 && record.size() != 7 && record.size() != 11 && record.size() != 29) std::abort();
        return Next();
    }
    std::optional<std::string> Capture(std::int32_t) override { return Next(); }
    void Release(std::int32_t) override {}

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Records main(data, size);
    station::TPumpControllerRemote pump;
    pump.Init(1, &main);
    if (const auto first = main.Next()) pump.SetFirstStatus(first->data(), first->size());
    const std::uint8_t requests[] = {pumps::prStart, pumps::prStop, pumps::prPause, pumps::prResume,
                                     pumps::prReset, pumps::prReStart, pumps::prSetCounter};
    for (int round = 0; round < 8; ++round) {
        pumps::PumpStatus status;
        (void)pump.GetStatus(status);
        if (pump.GetErrorText().size() > 513) std::abort();
        (void)pump.GetLiftedNozzle();
        (void)pump.GetMaxDose();
        (void)pump.GetMinDose();
        (void)pump.GetMinRestDose();
        (void)pump.GetDoseQuantum();
        (void)pump.IsFueling();
        pump.SetRequest(requests[round % (sizeof requests)]);
        pump.WaitRequest();
        if (round == 3) {
            (void)pump.Capture(2);
            pump.Release(2);
        }
        if (round == 5) pump.ResetLink();
    }
    return 0;
}
