// Fuzz target: the VP-6F scale's side of the line, as the driver takes its
// single-byte replies and the bytes of its data (the label format, a ware,
// the label set-up). The first byte picks the command (reading a ware, the
// label set-up or the label format; writing a ware, the set-up or the
// format), the second the ware's position; the rest is what the scale
// sends, in the read sizes the driver asks for, silent once used up.
// What the driver promises and is checked here: every command completes or
// raises rtl::Exception with a text ("Весы не отвечают на запросы", "Весы не
// готовы к приему данных", a label format it does not know, a position out
// of range, a frame that does not decode); it "holds the port's exclusive
// access from its address byte to its last reply, and releases it on
// failure too"; a ware read keeps the asked position and texts that fit
// their 24-character field, a set-up read texts that fit theirs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/channels/com_port.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "warehouse/stock/scales/vp6f_driver.h"

namespace {

class TScaleBytes final : public core::TComPort {
public:
    TScaleBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    ~TScaleBytes() override { Close(); }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), size_ - at_);
        if (n > 0) std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    bool IsOpened() const override { return true; }
    void Close() override {}
    void FreeHandle() override {}
    void Init() override {}
    void Flush() override {}
    void AcquireExclusiveAccess(bool) override { ++held; }
    void ReleaseExclusiveAccess() override { --held; }
    int held = 0;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

bool Fits(const std::string& text) { return rtl::text::Length(text) <= 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    auto owned = std::make_unique<TScaleBytes>(data + 2, size - 2);
    TScaleBytes& port = *owned;
    warehouse::TVP6FDriver driver("PortNumber:1;BaudRate:9600", std::move(owned));
    const std::int32_t position = data[1] + 1;
    try {
        switch (data[0] % 6) {
        case 0: {
            warehouse::TWareParams ware;
            driver.GetWareParams(position, ware);
            if (ware.PLUNumber != position || !Fits(ware.NameFirst) || !Fits(ware.NameSecond))
                std::abort();
            break;
        }
        case 1: {
            warehouse::TLabelParams label;
            driver.GetLabelParams(label);
            if (!Fits(label.AdvLine1) || !Fits(label.AdvLine2) || !Fits(label.TitleLine1) || !Fits(label.TitleLine2))
                std::abort();
            break;
        }
        case 2:
            driver.GetLabelFormat();
            break;
        case 3:
            driver.SetWareParams(warehouse::MakeWare(position, data[1] & 1, 22, 1234, 12.34, 0.05,
                                                     rtl::EncodeDate(2027, 1, 15), "Сыр", "Росс."));
            break;
        case 4: {
            warehouse::TLabelParams label;
            label.AdvLine1 = "Магазин";
            label.TitleLine1 = "Весовой товар";
            driver.SetLabelParams(label);
            break;
        }
        default:
            driver.SetLabelFormat("LabelType:1;LabelLength:30");
            break;
        }
    } catch (const rtl::Exception& e) {
        if (std::string(e.what()).empty())
            std::abort();
    }
    if (port.held != 0)
        std::abort();
    return 0;
}
