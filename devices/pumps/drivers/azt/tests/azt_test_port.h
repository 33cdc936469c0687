// What the AZT controller tests share: answer texts with their pairs and
// check byte, and scripted ports that answer by command letter.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "devices/pumps/drivers/azt/azt_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::azt::testing {

inline std::string Text(const std::string& text)
{
    std::string out(1, 0x02);
    for (char c : text) {
        out += c;
        out += static_cast<char>(~c & 0x7F);
    }
    out += "\x03\x03";
    out += static_cast<char>(AztCheck(text));
    return out;
}

inline const std::string kAckByte(1, 0x06);

// A scripted port without a descriptor to purge.
class PlainPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override {}
};

// Answers each request by its command letter (ACK when none is set) and
// keeps the commands with their data.
class AztPort : public pumps::testing::ScriptPort {
public:
    AztPort() { autoDirection = true; }
    void PurgeComm() override {}
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        const std::string frame(static_cast<const char*>(buffer), static_cast<size_t>(count));
        std::string characters;
        for (size_t i = 2; i + 1 < frame.size() && frame[i] != 0x03; i += 2) characters += frame[i];
        if (characters.size() >= 2) {
            const char command = characters[1];
            const int unit = static_cast<unsigned char>(characters[0]) - 0x20;
            sent.push_back(std::string(1, command) + characters.substr(2));
            units.push_back(unit);
            auto it = answers.find(command);
            std::string reply = kAckByte;
            const auto own = statusByUnit.find(unit);
            if (command == '1' && own != statusByUnit.end()) {
                reply = Text(own->second);
            } else if (it != answers.end() && !it->second.empty()) {
                reply = it->second.front();
                if (it->second.size() > 1) it->second.erase(it->second.begin());
            }
            replies.push_back(reply);
        }
        return ScriptPort::Write(buffer, count, timeout);
    }
    // Commands with their data, e.g. "Q4550".
    std::vector<std::string> sent;
    // The unit (device number) of each command.
    std::vector<int> units;
    // Status texts of single units, before the answers by command.
    std::map<int, std::string> statusByUnit;
    // Replies by command; the last one repeats.
    std::map<char, std::vector<std::string>> answers;
};

}  // namespace pumps::azt::testing
