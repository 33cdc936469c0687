// The office link's settings in the station configuration ("afscfg"): the
// bind address, the office server, the named pipe and the modem, with the
// start-up switches that move a test station's ports; and the office's key
// with its warning. The workstation's main computer and the warehouse
// program's main store start their link threads from them.
#pragma once

#include <functional>
#include <string>

#include "core/office/office_link_thread.h"

namespace core {
class TOfficeKeyStore;
}
namespace db {
class IDeskConnection;
}

namespace station {

// The link thread's settings from the configuration row and the port table;
// empty serverHost when no office server is named. The session times are
// kept under the program's own registry key.
core::TOfficeLinkSettings ReadOfficeLinkSettings(db::IDeskConnection& connection, const std::string& sessionTimeKey);
// The network link to the office is switched on (over TCP, or the named
// pipe without the TCP option) and an office server is named, or, without
// the network option, the station has a modem of a kind this build drives
// (ModemType 1, 3 or 4).
bool OfficeLinkConfigured(db::IDeskConnection& connection);

inline constexpr const char* kMissingOfficeKey =
    "Не найден ключевой файл или он испорчен. Будет использован ключ по умолчанию.";
// Loads the office's key; when its file is missing or damaged the built-in
// key is written and used and warn gets kMissingOfficeKey with the caption
// "Предупреждение" (none: core::ShowWarning). False then.
bool LoadOfficeKey(core::TOfficeKeyStore& keys,
                   const std::function<void(const std::string& text, const std::string& caption)>& warn);

}  // namespace station
