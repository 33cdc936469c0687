// A station database as the oldest stations kept it (structure version 0):
// the tables the upgrade steps alter but never create, with the columns
// they had before any step, and a few rows. Old databases at any later
// version are made from it by the upgrader itself, stopped after a step.
#pragma once

#include <string>
#include <vector>

#include "platform/db/desk_connection.h"

namespace data {
namespace stationdb {

struct TSeedTable {
    const char* Name;
    std::vector<const char*> Columns;  // desktop dialect definitions
    const char* Key;                   // "a, b" or "" for none
};

// The version-0 tables.
const std::vector<TSeedTable>& VersionZeroTables();

// Creates the version-0 tables and their rows on an empty database.
void SeedVersionZero(db::IDeskConnection& connection);

// A station database file at the version: the version-0 seed brought there
// by the upgrader stopped after the step (a version without a step of its
// own stops at the step before it and stores the version). For tests and
// benchmarks of the upgrade.
void MakeOldStationDb(const std::string& path, int version);

// The demo station (BuildDemoStation) with its database at the older
// version: its rows in every table and column that version has.
void BuildOldDemoStation(const std::string& stationFolder, int version);

}  // namespace stationdb
}  // namespace data
