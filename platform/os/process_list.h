// The programs running on the computer, for the event log's record of what
// else was running when the station program started or failed.
#pragma once

#include <string>
#include <vector>

namespace os {

// Empties the list, then adds the full path of the executable of each
// process (up to 4096) whose executable can be read; false when the process
// table cannot be enumerated.
bool GetProcessList(std::vector<std::string>& list);

}  // namespace os
