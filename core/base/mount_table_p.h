// The kernel's mount table as the drive helpers read it (search paths, USB
// drives): one entry per mount, folders unescaped.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace core::detail {

struct MountEntry {
    std::string folder;  // where it is mounted
    std::string type;    // file-system type
    std::string source;  // "/dev/sdb1", "tmpfs", "server:/share"
};

// mountinfo escapes blanks, tabs, newlines and backslashes in folders as
// \ooo.
inline std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s.find_first_not_of("01234567", i + 1) >= i + 4) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

// Lines of /proc/<pid>/mountinfo: id parent dev root folder options ... -
// type source options. A line without a folder or without the " - " that
// ends the optional fields is skipped.
inline std::vector<MountEntry> ParseMountTable(std::istream& in)
{
    std::vector<MountEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, folder;
        fields >> id >> parent >> dev >> root >> folder;
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos || folder.empty())
            continue;
        std::istringstream tail(line.substr(dash + 3));
        MountEntry entry;
        tail >> entry.type >> entry.source;
        entry.folder = UnescapeMountField(folder);
        entries.push_back(std::move(entry));
    }
    return entries;
}

inline std::vector<MountEntry> ReadMountTable(const std::string& path)
{
    std::ifstream in(path);
    return ParseMountTable(in);
}

}  // namespace core::detail
