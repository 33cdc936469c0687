// A station store with clients and accounts, a fixed clock, recorded message
// boxes and a main workstation's event log, for the account tests.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "data/events/account_records.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace accounttest {

using rtl::Currency;
using rtl::Variant;

// Every box is recorded; questions answer from the script (yes when empty).
class RecordedBoxes : public core::IDialogService {
public:
    // Installs itself as the process-wide dialog service and keeps the former one for the
    // destructor. Nested instances must therefore end in reverse order of their creation.
    RecordedBoxes() : previous_(core::SetDialogService(this)) {}
    ~RecordedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        if (answers.empty())
            return 1;  // yes
        // Each box takes one answer from the script, a plain message as well as a question, so a
        // script has to count both.
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // Text input and folder choice return false, as if the operator had cancelled.
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::string Last() const { return shown.empty() ? std::string() : shown.back(); }
    std::vector<std::string> shown;
    std::deque<int> answers;

private:
    core::IDialogService* previous_;
};

struct StoreClock : station::IComputerClock {
    // A date is a count of days, so 9.0 / 24 adds nine hours and the clock stands at 09:00. It
    // does not run by itself, which lets tests compare exact times.
    rtl::TDateTime now = rtl::EncodeDate(2026, 12, 16) + 9.0 / 24;
    rtl::TDateTime Now() override { return now; }
    void Set(rtl::TDateTime local) override { now = local; }
};

// A register that takes every credit sale (unless refusing) and keeps the
// non-fiscal documents it was given, each as its title and lines joined by
// "|".
struct CreditRegister : pumps::IFiscalRegister {
    bool Present() override { return true; }
    bool RegisterCreditSale(const pumps::TCreditSale& sale) override
    {
        // A refused sale is not added to sales, so that list holds accepted sales only.
        if (refuse)
            return false;
        sales.push_back(sale);
        return true;
    }
    bool PrintNonFiscalDoc(const std::string& title, std::int32_t, const std::vector<std::string>& lines) override
    {
        // A title "T" with the lines "a" and "b" is kept as "T|a|b".
        std::string doc = title;
        for (const std::string& l : lines)
            doc += "|" + l;
        documents.push_back(doc);
        return true;
    }
    bool refuse = false;
    std::vector<pumps::TCreditSale> sales;
    std::vector<std::string> documents;
};

class AccountStore : public ::testing::Test {
protected:
    // The order matters: demo database and clients first, then TData, which loads its
    // configuration from them, then the clock and register, then the shift state, and the event
    // log last.
    void SetUp() override
    {
        // A fixed zone keeps conversions to and from local time independent of the machine's
        // settings.
        setenv("TZ", "UTC0", 1);
        tzset();
        // Program options and pump drivers are global to the process. They are reset here and
        // again in TearDown so that no test sees what another one set.
        core::ResetProgramOptions();
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("accounts"));
        db_ = std::make_unique<db::TSqliteDeskConnection>(station_.DbPath);
        // Client 0 is the one an account falls back to when its own client is missing. Client 3,
        // the default of AddAccount, has angle brackets in its name so that display texts show
        // whether they escape it.
        db_->Exec("INSERT INTO clients (ClientCode, ClientName, InStopList, INN) VALUES (0, 'Без договора', 0, '')");
        db_->Exec("INSERT INTO clients (ClientCode, ClientName, InStopList, INN) VALUES (3, 'ООО <Ромашка>', 0, "
                  "'7701234567')");
        data_ = std::make_unique<station::TData>(*db_);
        station::TForecourtLoadOptions options;
        options.today = rtl::EncodeDate(2026, 12, 16);
        // mainComputer_ is read here once, so changing it after SetUp has no effect.
        options.mainComputer = mainComputer_;
        data_->LoadConfiguration(options);
        data_->ShiftServices().clock = &clock_;
        data_->Forecourt().services.fiscal = &register_;
        pumps::ResumePumpPollers();
        data_->LoadRelayState();
        data_->ShiftServices().dataFolder = station_.StationFolder;
        data_->clientFinanceFile = station_.DbFolder + "cbi.dat";
        data::TRudEventLogSettings settings;
        settings.wsid = 0;
        settings.isMainComputer = true;
        settings.dataDir = settings.dbDir = station_.StationFolder;
        log_ = std::make_unique<data::TRudEventLog>(settings);
        ASSERT_TRUE(log_->Open());
        // The forecourt gets a plain pointer while log_ keeps ownership, so TearDown must clear it
        // before the log is destroyed.
        data_->Forecourt().services.eventLog = log_.get();
    }
    void TearDown() override
    {
        // Taken down in reverse: the log is detached, then TData goes, then the pump pollers are
        // stopped and waited for up to 5000 ms, and only then is the log destroyed.
        data_->Forecourt().services.eventLog = nullptr;
        data_.reset();
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(5000);
        log_.reset();
        pumps::ClearPumpDriverRegistry();
        core::ResetProgramOptions();
    }
    station::TData& D() { return *data_; }
    // An account row; the other columns are set by the caller's SQL.
    void AddAccount(std::int32_t number, int type, double credit, double debit, std::int32_t client = 3,
                    std::int32_t product = 0)
    {
        // The name carries angle brackets too, such as "Счет <7>", for the escaping checks. The
        // row is written straight to the table, so it must exist before Account first loads that
        // number.
        db_->Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, ProductCode, AccountName, Credit, "
                  "Debit, IsBlocked) VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                  {number, client, type, product, "Счет <" + std::to_string(number) + ">", credit, debit});
    }
    // The checked at() throws when the query gives no row, which fails the test instead of reading
    // past the end.
    Variant Value(const std::string& sql) { return db_->Query(sql).Rows.at(0).at(0); }
    double Num(const std::string& sql) { return rtl::VarToDouble(Value(sql)); }
    std::shared_ptr<station::TListAccount> Account(std::int32_t number)
    {
        // The lookup key is the number with the bit 0x20000000 set: 7 becomes 0x20000007. The
        // result is null when nothing is found or when it is not a TListAccount, so tests assert
        // it before use.
        return std::dynamic_pointer_cast<station::TListAccount>(D().FindListAccount(number | 0x20000000));
    }
    // The account records of the event log, in order.
    std::vector<std::unique_ptr<data::TDataRec>> Records(int type)
    {
        std::vector<std::unique_ptr<data::TDataRec>> out;
        auto records = log_->Enumeration();
        std::unique_ptr<data::TDataRec> rec;
        // Each matching record is moved out of rec, and Next fills it again. A log that gives no
        // enumeration yields an empty list.
        while (records && records->Next(rec))
            if (rec && rec->RecType() == type)
                out.push_back(std::move(rec));
        return out;
    }
    std::string FileText(const std::string& path)
    {
        // Binary mode keeps "\r\n" as stored for the byte-exact comparisons. A file that does not
        // exist reads as an empty text.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string LTrans() { return FileText(station_.StationFolder + "ltrans.csv"); }

    // An auxiliary workstation's fixture sets it false before SetUp.
    bool mainComputer_ = true;
    // Members are destroyed in reverse order of declaration, so data_ goes before the log, the
    // database, the register and the clock it points to, even when SetUp stopped halfway. Keep
    // this order when adding members.
    rtl::testing::ScopedDispatcher dispatcher_;
    RecordedBoxes boxes_;
    StoreClock clock_;
    CreditRegister register_;
    data::stationdb::TDemoStation station_;
    std::unique_ptr<db::TSqliteDeskConnection> db_;
    std::unique_ptr<data::TRudEventLog> log_;
    std::unique_ptr<station::TData> data_;
};

}  // namespace accounttest
