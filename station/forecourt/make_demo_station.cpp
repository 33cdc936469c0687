// forecourt_demo_station <folder> [<secondary>] [-terminal] [-trade]
//   [-object <code>] [-exchange <folder>]: makes a demo station in the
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
// workstation. What is there already is kept. The trade database names two
// trade objects, 1 and 2; the station is object 1 unless -object makes it
// the other one (a second demo station, to exchange transfers and requests
// with the first), and the two exchange their files through -exchange (by
// default <folder>/exchange/), set when the trade database has no exchange
// folder yet.
//
// Every demo station gets a demo office key pair, so that no program
// greets it with the missing-key warning and the office exchange can be
// tried with skladar_office: the office's private key in office/office.key
// (owner only), its public key as the station's key 1. A station whose key
// is already an office's keeps it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/system/station_key.h"
#include "core/office/office_keys.h"
#include "data/db/station_demo.h"
#include "data/db/station_schema.h"
#include "data/tradedb/trade_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"

namespace {

void AddSecondaryWorkstation(const std::string& folder, const std::string& dbPath, const std::string& name)
{
    {
        db::TSqliteDeskConnection c(dbPath);
        // A station with a shop, as the main workstation of the demo: a
        // plain filling station's workstation sells no wares.
        if (c.Query("SELECT 1 FROM \"Wkst\" WHERE \"WSID\" = 1").Rows.empty())
            c.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, ?, 1)",
                   {rtl::Variant(name)});
        else
            c.Exec("UPDATE \"Wkst\" SET \"TradeObjType\" = 1 WHERE \"WSID\" = 1 AND COALESCE(\"TradeObjType\", 0) = 0");
        // Its devices row, as the configurator makes one with the
        // workstation (a station made earlier gets it now): without it the
        // configurator shows the workstation's devices greyed, not to be set.
        data::stationdb::AddWorkstationDevices(c, 1);
    }
    if (!std::filesystem::exists(folder + "afspath.ini"))
        std::ofstream(folder + "afspath.ini") << "RudPath=" << folder << "\nMainComputer=127.0.0.1\n";
    if (!std::filesystem::exists(folder + core::kStationKeyFileName))
        core::CreateStationKey(folder);
}

// The demo office's key number and where its private key is kept.
constexpr std::uint32_t kDemoOfficeKeyNumber = 1;
constexpr const char* kDemoOfficeKeyFile = "office/office.key";

void AddDemoOfficeKey(const std::string& folder)
{
    const std::string privateKey = folder + kDemoOfficeKeyFile;
    if (std::filesystem::exists(privateKey))
        return;
    // Key number 0 is the built-in key a program wrote when it found none:
    // an office's own key (any other number) stays.
    char number[4] = {};
    std::ifstream installed(folder + "pubkey", std::ios::binary);
    if (installed && installed.read(number, sizeof number) && (number[0] | number[1] | number[2] | number[3]) != 0)
        return;
    std::filesystem::create_directories(folder + "office");
    core::MakeOfficeKeyPair(folder, kDemoOfficeKeyNumber, privateKey);
}

}  // namespace

int main(int argc, char** argv)
{
    bool terminal = false;
    bool trade = false;
    bool wrong = false;
    int object = 0;
    std::string exchange;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-terminal") == 0) {
            terminal = true;
        } else if (std::strcmp(argv[i], "-trade") == 0) {
            trade = true;
        } else if (std::strcmp(argv[i], "-object") == 0 && i + 1 < argc) {
            const std::string code = argv[++i];
            wrong |= code != "1" && code != "2";
            object = code == "2" ? 2 : 1;
        } else if (std::strcmp(argv[i], "-exchange") == 0 && i + 1 < argc) {
            exchange = argv[++i];
            wrong |= exchange.empty() || exchange.front() != '/';
        } else {
            names.emplace_back(argv[i]);
        }
    }
    if (wrong || names.empty() || names.size() > 2 || names[0].empty()) {
        std::fprintf(stderr,
                     "usage: %s <station folder> [<secondary workstation>] [-terminal] [-trade] [-object 1|2] "
                     "[-exchange <full path of a folder>]\n",
                     argv[0]);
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
        // The self-service terminal, or a station with a shop: the demo's
        // shop is on, and only such a workplace sells wares.
        c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = ?", {rtl::Variant(terminal ? 4 : 1)});
        // The terminal pays by its advance receipts under the coupon of
        // its default code (nrpt.ini AdvancePaymentCouponCode).
        // The terminal takes banknotes through the acceptor's emulator window.
        c.Exec("UPDATE \"Devices\" SET \"BillAcceptorType\" = ? WHERE \"WSID\" = 0", {rtl::Variant(terminal ? 2 : 0)});
        if (terminal && c.Query("SELECT 1 FROM \"Coupons\" WHERE \"ID\" = 1000").Rows.empty())
            c.Exec("INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"InLiters\", \"IsHidden\") VALUES (1000, ?, 0, 1)",
                   {rtl::Variant(std::string("Оплата чеком"))});
        if (object != 0)
            c.Exec("UPDATE \"afscfg\" SET \"RudID\" = ?", {rtl::Variant(object)});
        AddDemoOfficeKey(station.StationFolder);
        if (trade) {
            data::tradedb::OpenDemoTradeDatabase(station, exchange);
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
