// forecourt_demo_station <folder> [<secondary>] [-terminal] [-trade]: makes a
// demo station in the
// folder for trying the workstation out (three dispensers, three products in
// three tanks, the first shift open). A folder that already holds a station
// database keeps what was sold there: it only gains the tables and columns
// made since it was built, so a station from an earlier build starts as a
// new one would.
//
// With the name of a secondary workstation the station gets one: its row in
// the workstations table (number 1), the path settings that send it to the
// main workstation on this computer (afspath.ini with MainComputer
// 127.0.0.1) and the station key the link proves. What is there already is
// kept.
//
// With -terminal the station's main workplace becomes the self-service
// payment terminal (workplace type 4); without it the operator workstation
// (type 0) it was made as. The terminal gets the coupon its advance
// receipts are paid under.
//
// With -trade the shop keeps its catalogue in a Firebird trade database of
// the station, shared through the station's local server (trade_demo.h):
// the settings file trade.ini, the database at the current structure with
// a small catalogue, a ware provider and this computer as a store's
// workstation. What is there already is kept.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/system/station_key.h"
#include "data/db/station_demo.h"
#include "data/tradedb/trade_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"

namespace {

void AddSecondaryWorkstation(const std::string& folder, const std::string& dbPath, const std::string& name)
{
    {
        db::TSqliteDeskConnection c(dbPath);
        if (c.Query("SELECT 1 FROM \"Wkst\" WHERE \"WSID\" = 1").Rows.empty())
            c.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, ?, 0)",
                   {rtl::Variant(name)});
    }
    if (!std::filesystem::exists(folder + "afspath.ini"))
        std::ofstream(folder + "afspath.ini") << "RudPath=" << folder << "\nMainComputer=127.0.0.1\n";
    if (!std::filesystem::exists(folder + core::kStationKeyFileName))
        core::CreateStationKey(folder);
}

}  // namespace

int main(int argc, char** argv)
{
    bool terminal = false;
    bool trade = false;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-terminal") == 0)
            terminal = true;
        else if (std::strcmp(argv[i], "-trade") == 0)
            trade = true;
        else
            names.emplace_back(argv[i]);
    }
    if (names.empty() || names.size() > 2 || names[0].empty()) {
        std::fprintf(stderr, "usage: %s <station folder> [<secondary workstation>] [-terminal] [-trade]\n", argv[0]);
        return 2;
    }
    std::string folder = names[0];
    if (folder.back() != '/')
        folder += '/';
    // The Firebird client's deferred work runs on this thread.
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    try {
        data::stationdb::TDemoStationOptions options;
        options.sides = 3;
        options.shiftOpen = true;
        const data::stationdb::TDemoStation station = data::stationdb::OpenDemoStation(folder, options);
        if (names.size() == 2 && !names[1].empty())
            AddSecondaryWorkstation(station.StationFolder, station.DbPath, names[1]);
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = ?", {rtl::Variant(terminal ? 4 : 0)});
        // The terminal pays by its advance receipts under the coupon of
        // its default code (nrpt.ini AdvancePaymentCouponCode).
        // The terminal takes banknotes through the acceptor's emulator window.
        c.Exec("UPDATE \"Devices\" SET \"BillAcceptorType\" = ? WHERE \"WSID\" = 0", {rtl::Variant(terminal ? 2 : 0)});
        if (terminal && c.Query("SELECT 1 FROM \"Coupons\" WHERE \"ID\" = 1000").Rows.empty())
            c.Exec("INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"InLiters\", \"IsHidden\") VALUES (1000, ?, 0, 1)",
                   {rtl::Variant(std::string("Оплата чеком"))});
        if (trade) {
            data::tradedb::OpenDemoTradeDatabase(station);
            dispatcher.ProcessPending();
        }
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "Не удалось создать демо-станцию в %s: %s\n", folder.c_str(), e.Message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Не удалось создать демо-станцию в %s: %s\n", folder.c_str(), e.what());
        return 1;
    }
    std::printf("%s\n", folder.c_str());
    return 0;
}
