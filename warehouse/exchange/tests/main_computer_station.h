// The main computer a local store's tests talk to: the operator
// workstation started headless on a demo station, with the warehouse
// computer among the station's workstations and the station key both ends
// share, and the local store's station-link client connected to it.
//
// The fixture stops what it started in the right order: the client goes
// first, then the program, so the program ends with no client left
// mid-request; a test stops it by hand (Stop) before it reads the station
// database the program wrote.
#pragma once

#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/db/station_demo.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/forecourt/tests/program_test_support.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/exchange/skladar_link.h"

namespace warehouse::testing {

// A demo station with its shift open, as a local store's main computer
// runs it.
inline data::stationdb::TDemoStation DemoStationWithOpenShift(const std::string& stationFolder)
{
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    return data::stationdb::BuildDemoStation(stationFolder, options);
}

// The local store's own trade database, made new at path and opened, with
// the statements run in one transaction (its dictionaries and wares).
inline void OpenNewTradeDatabase(data::TibcDatabase& trade, const std::string& path,
                                 const std::vector<std::string>& statements = {})
{
    data::testing::EnsureFirebirdRoot();
    data::tradedb::testing::MakeCurrentTradeDatabase(path);
    trade.ConnectParams().SetPath(path);
    trade.ConnectParams().SetCharacterSet("WIN1251");
    trade.Open();
    if (statements.empty()) return;
    data::TibcTransaction tr;
    tr.SetDatabase(&trade);
    tr.Start();
    for (const std::string& sql : statements) tr.ExecuteImmediate(sql);
    tr.Commit();
}

class TMainComputerStation {
public:
    // stationFolder ends with "/"; err takes the program's stderr.
    TMainComputerStation(std::string stationFolder, const std::string& dbPath, std::string err, std::string key,
                         std::int32_t wsid)
        : folder_(std::move(stationFolder)), err_(std::move(err)), key_(std::move(key)), wsid_(wsid)
    {
        db::TSqliteDeskConnection db(dbPath);
        db.Exec("INSERT OR REPLACE INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (?, 'SKLAD')", {wsid_});
        const std::string path = folder_ + "station.key";
        std::ofstream(path, std::ios::binary) << key_;
        chmod(path.c_str(), 0640);
    }
    ~TMainComputerStation() { Stop(); }
    TMainComputerStation(const TMainComputerStation&) = delete;
    TMainComputerStation& operator=(const TMainComputerStation&) = delete;

    const std::string& Log() const { return log_; }
    const std::string& Err() const { return err_; }
    pid_t Pid() const { return pid_; }
    std::uint16_t Port() const { return port_; }
    // What the program wrote, for a failed assertion's message.
    std::string Output() const { return forecourt_testing::ReadFile(err_) + forecourt_testing::ReadFile(log_); }

    // Starts the program on free link ports; extraPorts: more lines of its
    // ports file; start: how it is started (by default headless on the
    // folder). False when it did not come to listen.
    bool Start(const std::string& extraPorts = {}, std::function<pid_t()> start = {})
    {
        if (!start) start = [this] { return forecourt_testing::StartProgram(folder_, err_, {"headless"}); };
        const forecourt_testing::TListeningProgram started = forecourt_testing::StartOnFreePorts(
            3, log_,
            [&](int base) { forecourt_testing::WriteLinkPorts(folder_, base, extraPorts); },
            start, [](int base) { return ListeningLine(base); });
        pid_ = started.pid;
        port_ = static_cast<std::uint16_t>(started.port);
        return pid_ > 0 && forecourt_testing::Appears(log_, ListeningLine(port_));
    }

    // The local store's client, connected to the program.
    TSkladarNetworkClient& Connect()
    {
        TSkladarLinkSettings s;
        s.MainComputer = "127.0.0.1";
        s.ComputerName = "SKLAD";
        s.BasePort = port_;
        s.AnswerBindAddress = "127.0.0.1";
        s.Key = key_;
        s.Wsid = wsid_;
        s.ConnectMs = 10000;
        client_ = std::make_shared<TSkladarNetworkClient>(s, handler_, clock_, dispatcher_);
        client_->ConnectToMainComputer();
        return *client_;
    }
    TSkladarNetworkClient& Client() { return *client_; }
    std::shared_ptr<TSkladarNetworkClient> SharedClient() { return client_; }

    void Stop()
    {
        client_.reset();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            forecourt_testing::Wait(pid_);
            pid_ = -1;
        }
    }

    static std::string ListeningLine(int port) { return "Сервер связи станции: порт " + std::to_string(port); }

private:
    class TSystemClock : public IComputerClock {
    public:
        rtl::TDateTime Now() override { return rtl::Now(); }
        bool Set(rtl::TDateTime) override { return true; }
    };

    std::string folder_;
    std::string log_ = folder_ + "data/logs/forecourt.log";
    std::string err_;
    std::string key_;
    std::int32_t wsid_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    rtl::HeadlessDispatcher dispatcher_;
    TNetworkHandler handler_;
    TSystemClock clock_;
    std::shared_ptr<TSkladarNetworkClient> client_;
};

}  // namespace warehouse::testing
