// What the Nirt tests share: a scripted port that counts purges, and the
// bytes of a device answer. Answers are sealed with the line's CRC-8
// (devices/serial, pinned by its own vectors), never with the codec under
// test; requests are compared with literal bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "devices/serial/nirt_frame.h"

namespace pumps::nirt::testing {

class NirtScriptPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override { ++purges; }
    int purges = 0;
};

// 11 <address> <L> <command> <data...> <CRC-8>
inline std::string AnswerBytes(int address, int command, std::vector<int> data)
{
    std::string body;
    body += static_cast<char>(address);
    body += static_cast<char>(data.size() + 1);
    body += static_cast<char>(command);
    for (int b : data) body += static_cast<char>(b);
    const std::uint8_t crc = serial::CalcCRC8(body.data(), static_cast<std::int32_t>(body.size()));
    return std::string(1, '\x11') + body + static_cast<char>(crc);
}

}  // namespace pumps::nirt::testing
