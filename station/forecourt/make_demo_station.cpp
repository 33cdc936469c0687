// forecourt_demo_station <folder>: makes a demo station in the folder for
// trying the workstation out (three dispensers, three products in three
// tanks, the first shift open). A folder that already holds a station
// database is left alone, so a second run keeps what the first one sold.
#include <cstdio>
#include <filesystem>

#include "data/db/station_db.h"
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
    std::error_code ec;
    if (std::filesystem::exists(data::stationdb::StationDbPath(folder + "data/db/"), ec)) {
        std::printf("%s\n", folder.c_str());
        return 0;
    }
    try {
        data::stationdb::TDemoStationOptions options;
        options.sides = 3;
        options.shiftOpen = true;
        data::stationdb::BuildDemoStation(folder, options);
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "Не удалось создать демо-станцию в %s: %s\n", folder.c_str(), e.Message().c_str());
        return 1;
    }
    std::printf("%s\n", folder.c_str());
    return 0;
}
