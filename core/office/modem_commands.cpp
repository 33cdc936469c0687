// The text side of modem control (see the header).
#include "core/office/modem_commands.h"

#include "platform/rtl/format.h"

namespace core {

namespace {

// Pure text work for the modem dialogue: it splits the init string, sorts its parts into waits and
// commands, shapes a command and judges an answer. Trimming drops each byte up to and including
// the space, so the CR and LF around an answer go too; the unsigned cast keeps bytes above 127
// from counting as blanks.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string> ExtractCmdList(std::string_view initString)
{
    std::vector<std::string> commands;
    std::string_view rest = Trim(initString);
    while (!rest.empty()) {
        const std::size_t bar = rest.find('|');
        const std::string_view part = Trim(rest.substr(0, bar));
        if (!part.empty()) commands.emplace_back(part);
        if (bar == std::string_view::npos) break;
        // A bar at the very end is fine: substr at size() gives an empty view and the loop ends.
        rest = rest.substr(bar + 1);
    }
    return commands;
}

std::string NormalizeModemCommand(std::string_view command)
{
    const std::string_view text = Trim(command);
    // The size test comes first, so text[1] exists when it is read: "Z" stays "Z", "E0" becomes
    // "atE0".
    if (text.size() > 1 && !((text[0] == 'a' || text[0] == 'A') && (text[1] == 't' || text[1] == 'T')))
        return "at" + std::string(text);
    return std::string(text);
}

TInitStep ParseInitStep(std::string_view part)
{
    TInitStep step;
    if (!part.empty() && part[0] == '*') {
        step.kind = TInitStep::Wait;
        std::int32_t ms = 0;
        // "*-5" gives 0 as "*abc" does, so a wait is never negative.
        step.waitMs = rtl::TryStrToInt(Trim(part.substr(1)), ms) && ms > 0 ? ms : 0;
    } else if (!part.empty() && part[0] == '^') {
        step.kind = TInitStep::SendUnchecked;
        step.command = std::string(part.substr(1));
    } else {
        step.command = std::string(part);
    }
    return step;
}

std::string TrimModemAnswer(std::string_view answer)
{
    const std::string_view text = Trim(answer);
    return text.empty() ? std::string("<нет ответа>") : std::string(text);
}

bool IsModemOk(std::string_view trimmedAnswer)
{
    return trimmedAnswer == "OK" || trimmedAnswer == "0";
}

}  // namespace core
