// forecourt_demo_station <folder>: makes a demo station in the folder for
// trying the workstation out (three dispensers, three products in three
// tanks, the first shift open). A folder that already holds a station
// database keeps what was sold there: it only gains the tables and columns
// made since it was built, so a station from an earlier build starts as a
// new one would.
#include <cstdio>

#include "data/db/station_demo.h"
#include "platform/rtl/exceptions.h"

int main(int argc, char** argv)
{
    if (argc != 2 || !argv[1][0]) {
        std::fprintf(stderr, "usage: %s <station folder>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    if (folder.back() != '/')
        folder += '/';
    try {
        data::stationdb::TDemoStationOptions options;
        options.sides = 3;
        options.shiftOpen = true;
        data::stationdb::OpenDemoStation(folder, options);
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "Не удалось создать демо-станцию в %s: %s\n", folder.c_str(), e.Message().c_str());
        return 1;
    }
    std::printf("%s\n", folder.c_str());
    return 0;
}
