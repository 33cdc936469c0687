// Reading the multiplexer's answer frames; see mux_answers.h.
#include "devices/serial/mux_answers.h"

#include <algorithm>

#include "core/base/byte_dump.h"
#include "core/base/crash_trace.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace serial {

namespace {

// Data bytes a frame's buffer holds at most (after sync, address, length
// and command).
constexpr std::int32_t kBufferData = static_cast<std::int32_t>(kFrameBufferSize) - 4;

std::int32_t FirstDataByte(const TNirtFrame& frame) { return frame.GetDataByteAt(0); }

}  // namespace

TMuxPollAnswer ReadMuxPollAnswer(const TNirtFrame& answer)
{
    TMuxPollAnswer out;
    const std::int32_t length = std::min(answer.GetDataLength(), kBufferData);
    out.freeSpace = length >= 1 ? FirstDataByte(answer) : 0;
    if (length > 1)
        out.received = std::string_view(reinterpret_cast<const char*>(answer.Buffer.data()) + 5,
                                        static_cast<std::size_t>(length - 1));
    return out;
}

std::int32_t ReadMuxVersionAnswer(const TNirtFrame& answer)
{
    return answer.GetCommand() == 0x52 ? FirstDataByte(answer) : 0;
}

std::int32_t ReadMuxPurgeAnswer(const TNirtFrame& answer) { return FirstDataByte(answer); }

std::uint32_t ReadMuxCounterAnswer(const TNirtFrame& answer, bool clear, std::uint8_t requestCommand,
                                   const std::string& frameText)
{
    const std::int32_t length = answer.GetDataLength();
    if (answer.GetCommand() != 0x55)
        core::Raise(core::EDriverError(
            rtl::Format(clear ? "Неправильный ответ на команду сброса счетчика импульсов (%.2x) (len:%d) (cmd:%.2x) (%s)"
                              : "Неправильный ответ на запрос счетчика импульсов (%.2x) (len:%d) (cmd:%.2x) (%s)",
                        {static_cast<int>(answer.GetCommand()), length, static_cast<int>(requestCommand), frameText}),
            core::kDrvErrBadData));
    if (length > 5)
        core::Raise(core::EDriverError(rtl::Format("Неправильная длина счетчика импульсов (%d)", {length - 1}),
                                       core::kDrvErrBadData));
    std::uint32_t counter = 0;
    for (std::int32_t i = length - 1; i >= 1; --i)
        counter = (counter << 8) | answer.GetDataByteAt(i);
    if (clear && counter != 0)
        core::Raise(core::EDriverError(
            rtl::Format("Не нулевое значение счетчика импульсов после сброса (%d)", {static_cast<std::int64_t>(counter)}),
            core::kDrvErrBadData));
    return counter;
}

std::string MuxFrameText(const TNirtFrame& frame, bool outgoing)
{
    std::string out = std::to_string(frame.GetAddress() + 3) + (outgoing ? " >>" : " <<");
    const std::int32_t from = frame.GetCommand() == 6 ? 3 : 1;
    const std::int32_t length = std::min<std::int32_t>(frame.GetDataLength(), kMaxFrameLength - 1);
    for (std::int32_t i = from; i < length; ++i)
        out += " " + core::BytesToHex(&frame.Buffer[4 + static_cast<std::size_t>(i)], 1, 2, false);
    return out;
}

}  // namespace serial
