// One line for the station's event log from the configurator: an audit
// information record stored as the workstation stores its own (the same
// files, the same append locks, so both programs may write at once).
#pragma once

#include <cstdint>
#include <string>

namespace configurator {

struct TStationEventPlace {
    std::uint8_t wsid = 0;
    bool isMainComputer = true;
    std::string dataDir;  // ends with "/"
    std::string dbDir;    // ends with "/"
};

// True when the record is stored; a log that cannot be opened or written
// is noted in the program's log.
bool NoteStationEvent(const TStationEventPlace& place, const std::string& text);

}  // namespace configurator
