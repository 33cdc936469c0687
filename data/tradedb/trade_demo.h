// The demo station's trade database (forecourt_demo_station -trade): the
// shop's catalogue in Firebird, shared through the station's local server
// by forecourt, skladarFB and config.
//
// What it makes, each only when missing (what a station has stays):
//   - the Firebird settings file trade.ini in the station folder: DBPath of
//     trade.fdb in the station's database folder, User SYSDBA and a random
//     password made once for the station (mode 0600); other keys (the local
//     server's ServerRoot and ServerPort among them) stay as they are;
//   - the trade database, made through the station's local server under a
//     name of its own (trade.fdb.new) and renamed into place only once it
//     holds the base schema, every upgrade step to version 104 and the
//     catalogue, so a maker killed half-way leaves no half-made database:
//     the next run makes it again;
//   - the catalogue: ware groups under the root group 0 "<Все>", the units
//     "шт" (code 0), "л" and "кг", a dozen wares with prices, stock, the
//     cash register's item kind and a barcode of their own (right check
//     digits), a few more barcodes (a pack, a second label);
//   - two trade objects, 1 "АЗС Демо" and 2 "Магазин Демо", one of them the
//     station's own (its RudID), in the trade database and the station
//     database, and the exchange folder (ioLongPath) transfers and requests
//     between them go through, when none is set;
//   - in the station database: a ware provider with its contractor (the
//     rows the warehouse copies into the trade database) and this
//     computer's workstation row of a store (TradeObjType 2), by which a
//     local store finds its workstation number.
// A database already there is upgraded (nothing when at 104) and gains the
// catalogue rows it lacks; the wares an earlier maker made get their
// mended barcodes and item kind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/db/station_demo.h"
#include "platform/rtl/datetime.h"

namespace data {
class TShopStorageAdapter;
}

namespace data::tradedb {

struct TDemoTradeDatabase {
    std::string SettingsFile;  // <station>/trade.ini
    std::string DbPath;        // the database file the settings' DBPath names
    bool Created = false;      // the database was made by this call
};

struct TDemoTradeObject {
    int code;
    int objType;  // the kinds of the trade objects dictionary
    const char* name;
};

struct TDemoTradeObjects {
    int own = 1;  // afscfg's RudID
    std::vector<TDemoTradeObject> objects;
    std::string exchangeFolder;  // ends with "/"
    // The earliest StartTime of the station's Relay rows; none without one.
    std::optional<rtl::TDateTime> firstShiftStart;
};

// The demo's trade objects as the station database names its own one;
// the exchange folder given, else <station>/exchange/.
TDemoTradeObjects DemoTradeObjects(const stationdb::TDemoStation& station, const std::string& exchangeFolder);

// The catalogue, the trade objects, the exchange folder, the opening stock
// and the opening slice "Начальные остатки" in a trade database at the
// current structure, each only when missing, in one transaction. The
// opening stock is a posted stock count "Начальные остатки" (quantity and
// cost of each ware) and a posted revaluation "Начальные цены" (each ware's
// price), dated 1 January 2000 (a document the user dates back comes after
// them), before the opening slice, which holds the same;
// the slice is dated one second before the station's first shift and every
// shift, sale and document of the database. An earlier maker's opening
// slice dated later moves back there, and a database made before the
// opening documents gains them.
void FillDemoCatalogue(TShopStorageAdapter& db, const TDemoTradeObjects& objects);

// Runs on a thread with a UiDispatcher (the Firebird client's deferred
// work); shares the process's databases through the settings' local
// server, whose root it prepares in <station>/data. Raises with the reason.
TDemoTradeDatabase OpenDemoTradeDatabase(const stationdb::TDemoStation& station,
                                         const std::string& exchangeFolder = {});

// A new random password: 24 Latin letters and digits from the kernel's
// random source.
std::string NewFirebirdPassword();

}  // namespace data::tradedb
