// The DBPath text of the Firebird settings file (trade.ini) as dbsetup
// shows and writes it: the database server and the database file as the
// server sees it, in one of two forms.
//
//   form      text                     example
//   TCP/IP    server ":" path          kassa1:/var/lib/nirtek/trade.fdb
//   NetBEUI   "\\" server "\" path     \\kassa1\/var/lib/nirtek/trade.fdb
//
// Both forms are kept because settings files written on the stations carry
// both. Linux's Firebird client has no named pipes: a NetBEUI text is
// connected over TCP to the same server and path (ConnectionPath).
#pragma once

#include <string>
#include <string_view>

namespace tools::dbsetup {

struct DbPathParts {
    std::string server;
    std::string path;
    bool netBeui = false;

    bool operator==(const DbPathParts&) const = default;
};

// Reads a DBPath text; any text gives parts (no colon: the whole text is
// the path; "\\" without a further "\": the whole rest is the server).
DbPathParts ParseDbPath(std::string_view text);
// The text of the chosen form.
std::string BuildDbPath(std::string_view server, std::string_view path, bool netBeui);
// The path the client attaches to for a DBPath text: the NetBEUI form as
// the TCP form of the same server and path, the TCP form as it is.
std::string ConnectionPath(std::string_view dbPath);

}  // namespace tools::dbsetup
