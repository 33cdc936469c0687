// The configuration installer: brings the station database up to a
// configuration package from the office (the sections and blocks of
// core/office/config_sections.h) and answers which lists changed, as the
// change mask the workstations reload by.
//
// Per list the station keeps the office version it last installed, in the
// one row of "Versions": 0 marks a list changed at the station, null a list
// that waits for a full configuration. A section's version is stored only
// once all its rows are written.
//
// Before changing anything, know that:
//   1. The station part of an installation is one transaction: a package
//      that fails half way leaves the tables and "Versions" as they were,
//      and the caller keeps the package for the next try.
//   2. The package's format version is checked before anything is cleared,
//      and a compressed package whose length field is out of range is an
//      error, not a silent success.
//   3. Every value from the package reaches the database as a bound
//      parameter, never as SQL text.
//   4. The installation log ("cinst.log" in the logs folder) carries one
//      line a step with the tag "CI"; tests and callers may take the lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/shop/config_install.h"

namespace db {
class IDeskConnection;
}

namespace data {

// Mask bits of the lists a package changed.
enum : std::uint32_t {
    kCfgCoupons = 0x1,
    kCfgOperators = 0x2,
    kCfgProducts = 0x4,
    kCfgProviders = 0x8,
    kCfgStopLists = 0x10,
    kCfgWares = 0x20,
    kCfgAccounts = 0x40,
    kCfgCalTables = 0x80,
    kCfgRemovedItems = 0x100,
    kCfgFuelDrivers = 0x200,
    kCfgTankTrucks = 0x400,
    kCfgProdDiscounts = 0x800,
    kCfgTradeObjects = 0x1000,
    kCfgWarePrices = 0x2000,
    kCfgProductPrices = 0x4000,
    kCfgGivenCoupons = 0x8000,
    kCfgFuelInventorySchedule = 0x10000,
    kCfgTankParams = 0x20000,
    kCfgActLimits = 0x40000,
    kCfgTankMeasureTimes = 0x80000,
    kCfgDelayedCardAdds = 0x100000,
    kCfgTradeObjGroups = 0x200000,
    kCfgBonusSchemes = 0x400000,
    kCfgDiscountSchemes = 0x800000,
    kCfgCardCategories = 0x1000000,
    kCfgDelayedBonusAdds = 0x2000000,
    kCfgCommonOptions = 0x4000000,
    kCfgTankBookRemainders = 0x8000000,
    kCfgContractors = 0x10000000,
    kCfgManufacturers = 0x20000000,
};

// The shop's own store, when the shop keeps its tables outside the station
// database (the Firebird shop database): it opens its work before the
// first section, takes every section's bytes, known or not, and ends its
// work after the station's part is committed. What it raises for one
// section is logged and the installation goes on.
// What the shop's installer reports back into the running installation:
// list versions (stored at its commit), mask bits, and progress as a
// position inside the section it was handed.
struct TFireConfigCallbacks {
    std::function<void(const std::string& field, std::int32_t version)> version;
    std::function<void(std::uint32_t bits)> mask;
    std::function<void(std::int64_t position)> progress;
};

class IConfigShopStore {
public:
    virtual ~IConfigShopStore() = default;
    virtual void BeforeInstallConfig(const TConfigInstallLog& log, bool full, const TFireConfigCallbacks& callbacks) = 0;
    virtual void InstallConfigSection(const TRawConfigSection& section) = 0;
    // Only after the station's part is committed.
    virtual void AfterInstallConfig() = 0;
    // The station's part failed: the shop's work is dropped, not committed.
    virtual void AbortInstallConfig() = 0;
};

struct TConfigInstallOptions {
    // The whole configuration: every cleared list is cleared first.
    bool full = false;
    // Prices go to the next shift's column whatever the shift table says.
    bool shiftOpenForced = false;
    // Accounts and clients are kept at the station: removals and clearing
    // leave them alone.
    bool localAccounts = false;
    // The shop keeps its tables in the station database; otherwise its
    // lists (wares, groups, units, properties, ware prices, trade objects)
    // are left to the shop's own store.
    bool shopInStationDb = true;
    // The shop's store outside the station database; none: no shop work.
    IConfigShopStore* shopStore = nullptr;
    // Marks an advance of the self-service terminal as refunded at the office
    // (its receipt id, the refund's date-time) in the terminal's own store;
    // none: such sections are left for a later package and their version is
    // not stored.
    std::function<void(const std::string& receiptId, double repaidDate)> sstRepaid;
    // The program option that lets ware prices change during a shift.
    bool freeWarePriceChange = false;
    // The percentage done, rising only.
    std::function<void(int percent)> progress;
    // One line of the installation log; unset: "cinst.log".
    std::function<void(const std::string& line)> log;
    // An information record for the station event log (the workstation).
    std::function<void(const std::string& text)> eventInfo;
};

// True while an installation runs in this program; the timers and the
// office link look at it.
bool ConfigInstallInProgress();

// Installs the plain bytes of a package (header or none, then sections)
// into the station database and answers the change mask. Raises, leaving
// the database as it was, when the package is damaged or a write fails.
std::uint32_t InstallConfig(db::IDeskConnection& station, std::string_view plain,
                            const TConfigInstallOptions& options = {});

// The entry point for a package file as it arrives (its length, then
// zlib): unpacks it and installs it. Raises with the reason for a length
// out of range, a damaged or cut package and anything InstallConfig raises.
std::uint32_t DecompressAndInstallConfig(db::IDeskConnection& station, std::string_view package,
                                         const TConfigInstallOptions& options = {});

}  // namespace data
