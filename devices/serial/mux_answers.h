// What the multiplexer's answer frames carry, read apart from the link so
// the readers can be tried on any bytes a line delivers.
//
//   poll (command 1)      data byte 0: free room in the channel's transmit
//                         buffer; the bytes after it arrived on the line
//   version (command 3)   answer 0x52, data byte 0: the channel's version
//                         (any other answer reads as version 0)
//   purge (command 4)     data byte 0: the transmit buffer's size
//   counter (10, 11)      answer 0x55, up to four counter bytes, least
//                         significant first; clearing (11) must give 0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devices/serial/nirt_frame.h"

namespace serial {

struct TMuxPollAnswer {
    std::int32_t freeSpace = 0;
    std::string_view received;  // into the frame's buffer
};

TMuxPollAnswer ReadMuxPollAnswer(const TNirtFrame& answer);
std::int32_t ReadMuxVersionAnswer(const TNirtFrame& answer);
std::int32_t ReadMuxPurgeAnswer(const TNirtFrame& answer);
// Raises core::EDriverError (kDrvErrBadData) on another answer, a counter
// longer than four bytes, or one not cleared; frameText names the frame in
// the message.
std::uint32_t ReadMuxCounterAnswer(const TNirtFrame& answer, bool clear, std::uint8_t requestCommand,
                                   const std::string& frameText);
// The frame's data for the log: "<channel> >>" or " <<", then each byte
// after the mode byte(s) in hexadecimal.
std::string MuxFrameText(const TNirtFrame& frame, bool outgoing);

}  // namespace serial
