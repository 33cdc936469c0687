// The text side of modem control: the commands of the init string, the
// "at" a command gets in front, and which answers count as done. The line
// work (echo, time-outs, DTR/RTS, carrier) belongs to the port that sends
// them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

// The init string split at every "|", each part trimmed, empty parts dropped.
std::vector<std::string> ExtractCmdList(std::string_view initString);

// The command trimmed, with "at" in front when it is longer than one
// character and does not begin with the letters a and t (either case).
std::string NormalizeModemCommand(std::string_view command);

// What one init string part asks for.
struct TInitStep {
    enum Kind { Wait, SendUnchecked, SendChecked } kind = SendChecked;
    int waitMs = 0;
    std::string command;
};
// "*500" waits 500 ms (a part that is no number waits 0), "^cmd" sends cmd
// and ignores its answer, anything else is sent and must be answered OK.
TInitStep ParseInitStep(std::string_view part);

// The answer trimmed; empty becomes "<нет ответа>".
std::string TrimModemAnswer(std::string_view answer);
// "OK" or the numeric "0".
bool IsModemOk(std::string_view trimmedAnswer);

}  // namespace core
