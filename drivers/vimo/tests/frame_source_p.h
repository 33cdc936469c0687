// A byte source of scripted line input for the frame reader's tests and
// fuzzing: bytes in order, kSilence standing for a read that timed out.
#pragma once

#include <cstdint>
#include <vector>

#include "core/channels/com_channel.h"
#include "core/drivers/nirt_driver.h"
#include "devices/terminals/vimo/nirt_frame_ext.h"

namespace vimo::testing {

constexpr int kSilence = -1;

class TScriptSource final : public TFrameByteSource {
public:
    explicit TScriptSource(std::vector<int> script) : script_(std::move(script)) {}
    bool ReadByte(std::uint8_t& byte, std::int32_t) override
    {
        if (at_ >= script_.size()) return false;
        const int next = script_[at_++];
        if (next == kSilence) return false;
        byte = static_cast<std::uint8_t>(next);
        return true;
    }
    [[noreturn]] void RaiseNoAnswer() override
    {
        core::Raise(core::EDriverError("Нет ответа от запрашиваемого устройства.", core::kChErrNoAnswer));
    }
    std::size_t Consumed() const { return at_; }

private:
    std::vector<int> script_;
    std::size_t at_ = 0;
};

}  // namespace vimo::testing
