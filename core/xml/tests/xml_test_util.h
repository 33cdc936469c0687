// Loading with the log line a failed load writes, for the XML tests.
#pragma once

#include <string>
#include <string_view>

#include "core/base/runtime/log.h"
#include "core/xml/xml_document.h"
#include "platform/rtl/stream.h"

namespace core::xmltest {

struct LoadOutcome {
    bool loaded = false;
    std::string logged;  // the log lines of the load, joined by "\n"
};

// Loads through a stream, so that an empty input reaches the parser too.
inline LoadOutcome LoadLogged(TXMLDocument& document, std::string_view bytes)
{
    LoadOutcome outcome;
    LogLineHook previous = SetOnLogLine([&outcome](const std::string& line) {
        if (!outcome.logged.empty())
            outcome.logged += "\n";
        outcome.logged += line;
    });
    rtl::TMemoryStream stream(bytes);
    outcome.loaded = document.LoadFromStream(stream);
    SetOnLogLine(previous);
    return outcome;
}

}  // namespace core::xmltest
