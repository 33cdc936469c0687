// A small working station for tests and for trying the programs out: the
// folder layout the programs look for (<station>/data/db with the afscfg.db
// marker and station.db3), the current structure, and rows for a station
// with three products in three tanks, two dispensers of three nozzles each
// on the demo pump driver, two operators, the statistics of a first shift
// that is not open yet and its relay row.
#pragma once

#include <string>
#include <vector>

#include "platform/db/desk_connection.h"

namespace data {
namespace stationdb {

struct TDemoStation {
    std::string StationFolder;  // ends with "/"
    std::string DbFolder;       // <station>/data/db/
    std::string DbPath;         // <db folder>/station.db3
};

struct TDemoStationOptions {
    // Dispensers, each with one nozzle per product.
    int sides = 2;
    // The first shift is open on workstation 0 (started at build time).
    bool shiftOpen = false;
};

// Makes the folder layout and a fresh database in it (an existing
// station.db3 there is replaced).
TDemoStation BuildDemoStation(const std::string& stationFolder, const TDemoStationOptions& options = {});

// A demo station made earlier, brought up to what a new one has: the
// tables and columns the schema gained since (CompleteStationSchema), and
// in the columns just added the values the demo products get. What was
// sold there stays. Answers what was added.
std::vector<std::string> UpdateDemoStation(db::IDeskConnection& connection);

// The demo station of the folder: made when the folder holds no station
// database, else brought up to date (UpdateDemoStation).
TDemoStation OpenDemoStation(const std::string& stationFolder, const TDemoStationOptions& options = {});

// Fills an empty station database made by CreateStationSchema with the
// demo rows.
void FillDemoRows(db::IDeskConnection& connection, const TDemoStationOptions& options = {});

}  // namespace stationdb
}  // namespace data
