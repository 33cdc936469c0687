/*
 * Splits a DBPath text into server, path and form, and joins them again. ConnectionPath uses both
 * steps to turn the NetBEUI form into the TCP one.
 */
#include "tools/dbsetup/db_path.h"

namespace tools::dbsetup {

DbPathParts ParseDbPath(std::string_view text)
{
    DbPathParts parts;
    if (text.substr(0, 2) == "\\\\") {
        const std::string_view rest = text.substr(2);
        // Without a further backslash the position is npos, and substr then takes the whole rest
        // as the server.
        const size_t slash = rest.find('\\');
        parts.netBeui = true;
        parts.server = std::string(rest.substr(0, slash));
        if (slash != std::string_view::npos)
            parts.path = std::string(rest.substr(slash + 1));
        return parts;
    }
    // The first colon divides, so "srv:C:\db" keeps the drive's colon in the path.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        parts.path = std::string(text);
        return parts;
    }
    parts.server = std::string(text.substr(0, colon));
    parts.path = std::string(text.substr(colon + 1));
    return parts;
}

std::string BuildDbPath(std::string_view server, std::string_view path, bool netBeui)
{
    if (netBeui)
        return "\\\\" + std::string(server) + "\\" + std::string(path);
    return std::string(server) + ":" + std::string(path);
}

std::string ConnectionPath(std::string_view dbPath)
{
    const DbPathParts parts = ParseDbPath(dbPath);
    if (!parts.netBeui)
        return std::string(dbPath);
    return BuildDbPath(parts.server, parts.path, false);
}

}  // namespace tools::dbsetup
