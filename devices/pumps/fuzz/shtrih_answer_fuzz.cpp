// Arbitrary line bytes as Shtrih answers: the field readers refuse what is
// too short and never read past the bytes, and a side's controllers polled
// over answers cut from the input (a length byte, then that many bytes,
// one answer a request) end their polls without an exception reaching the
// poller and with a volume within the dose.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/pumps/drivers/shtrih/shtrih_controller.h"
#include "devices/pumps/fuzz/line_bytes.h"

namespace {

class AnswersPort : public core::TComPort {
public:
    AnswersPort(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    ~AnswersPort() override { Close(); }
    bool IsOpened() const override { return true; }
    void Close() override {}
    void Flush() override {}
    void AcquireAccess(bool) override {}
    void SetRTS() override {}
    void ClrRTS() override {}
    void Reopen() override {}
    void ClearInputBuffer() override { answer_.clear(); }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override
    {
        answer_.clear();
        if (pos_ < size_) {
            const std::size_t want = data_[pos_];
            ++pos_;
            const std::size_t n = std::min<std::size_t>(want, size_ - pos_);
            answer_.assign(data_ + pos_, data_ + pos_ + n);
            pos_ += n;
        }
        return count;
    }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), answer_.size());
        if (n > 0) std::memcpy(buffer, answer_.data(), n);
        answer_.erase(answer_.begin(), answer_.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<std::int32_t>(n);
    }
    bool Done() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pumps::shtrih;
    {
        // Exactly the input's bytes, so the sanitiser sees a read past them.
        std::vector<std::uint8_t> exact(data, data + size);
        TShtrihStatus s;
        std::uint32_t counter = 0;
        const bool status = DecodeStatus(exact.data(), static_cast<int>(exact.size()), s);
        if (status != (size >= kStatusAnswerSize)) std::abort();
        if (DecodeCounter(exact.data(), static_cast<int>(exact.size()), counter) != (size >= kCounterAnswerSize)) std::abort();
    }
    pumps::fuzzing::NoWaits timing;
    pumps::LineTiming* previous = pumps::SetLineTiming(&timing);
    {
        AnswersPort port(data, size);
        TShtihPumpDriver driver(&port, "");
        std::vector<TShtrihPumpController*> controllers;
        for (int n = 1; n <= 2; ++n) {
            pumps::PumpControllerDesc desc;
            desc.number = n;
            desc.fuelingPoint = 1;
            desc.address = 3;
            desc.nozzle = n;
            desc.price = rtl::Currency::FromDouble(45.67);
            controllers.push_back(static_cast<TShtrihPumpController*>(driver.CreateController(desc)));
        }
        for (auto* c : controllers) c->Connection()->FirstByteTimeoutMs = c->Connection()->ByteTimeoutMs = 0;
        controllers[0]->PostActivate(rtl::Currency::FromDouble(45.67));
        controllers[1]->PostActivate(rtl::Currency::FromDouble(45.67));
        controllers[0]->PostStart(1, pumps::PumpDose::OfVolume(pumps::Millilitres(5000)));
        for (int i = 0; i < 64 && !port.Done(); ++i) {
            auto* c = controllers[static_cast<size_t>(i) % controllers.size()];
            c->Poll();
            if (c->Limited && c->Dose > 0 && c->Dispensed > c->Dose + 10) std::abort();
        }
    }
    pumps::SetLineTiming(previous);
    return 0;
}
