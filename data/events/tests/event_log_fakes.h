// Recording fakes of the event log's neighbours (event_log_services.h) and
// a station log with a fixed clock, for the station and shop log tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/events/event_log_services.h"
#include "data/events/pump_records.h"
#include "data/events/rud_event_log.h"
#include "event_test_support.h"
#include "platform/os/file_stream.h"
#include "platform/os/last_error.h"

namespace data::testing {

// Keeps a copy of each record it is given. A test clears active to play a manager that is switched
// off; the fake itself still records whatever reaches it.
struct RecordingPlugins : IEventPluginManager {
    bool active = true;
    std::vector<std::string> records;
    bool Active() const override { return active; }
    // Built from pointer and length, so zero bytes inside a record are kept and the copy outlives
    // the caller's buffer.
    void RecordEvent(const void* r, std::size_t n) override { records.emplace_back(static_cast<const char*>(r), n); }
};

struct RecordingClient : IStationLinkClient {
    std::vector<std::string> records;
    void RecordEvent(const void* r, std::size_t n) override { records.emplace_back(static_cast<const char*>(r), n); }
};

// A station link server with connected workstations: records what each of
// them would receive.
struct RecordingServer : IStationLinkServer {
    std::vector<std::uint8_t> connected{1, 2, 3, 4};
    std::map<std::uint8_t, std::vector<std::string>> received;
    // A record does not go back to where it came from: with origin 2 the stations 1, 3 and 4
    // receive it, and with an origin that is not in the list all four do.
    void SendDataFromPeer(const void* r, std::size_t n, std::uint8_t origin) override
    {
        for (std::uint8_t ws : connected) {
            if (ws != origin)
                received[ws].emplace_back(static_cast<const char*>(r), n);
        }
    }
};

struct RecordingCards : ICardReaderManager {
    int decoded = 0;
    void DecodeEvent(const void*, std::size_t) override { ++decoded; }
};

// Query gives the same rows for any text and remembers only the last one, so a test that expects
// several queries sees just the final text.
struct FakeShop : IShopStorage {
    bool initialized = true;
    int handled = 0;
    std::vector<TDataRow> rows;
    std::string lastSql;
    bool IsInitialized() const override { return initialized; }
    void HandleDataRec(const void*, std::size_t) override { ++handled; }
    std::vector<TDataRow> Query(std::string_view sql) override
    {
        lastSql = std::string(sql);
        return rows;
    }
};

struct RecordingPackager : IOfficePackager {
    std::vector<std::string> packets;
    bool fail = false;
    void BuildEventPacket(rtl::TStream& s) override
    {
        // Thrown before the stream is touched: a failed packet leaves the position as it was and
        // adds nothing to packets.
        if (fail)
            throw rtl::Exception("нет места для пакета");
        // Takes what lies between the current position and the end, so a stream of 100 bytes
        // standing at 40 gives a packet of 60.
        std::string all(static_cast<std::size_t>(s.Size() - s.Position()), '\0');
        s.ReadBuffer(all.data(), static_cast<std::int64_t>(all.size()));
        packets.push_back(all);
    }
};

// Answers come from maps that a test fills. A tank or pump number without an entry gives a default
// row, and a query finds its rows only if the text matches exactly; any other text gives none.
struct FakeStation : IStationData {
    bool inProgress = false;
    TDataRow relay;
    std::map<int, TDataRow> tankStat, pumpStat;
    std::map<std::string, std::vector<TDataRow>> queries;
    TRelayCashInfo cashInfo;
    TCashStateFigures cashState;
    rtl::Currency drawer;
    int balanceUpdates = 0;
    bool IsLocalRelayInProgress() override { return inProgress; }
    TDataRow RelayRow() override { return relay; }
    TDataRow TankStatRow(int n) override { return tankStat[n]; }
    TDataRow PumpStatRow(int n) override { return pumpStat[n]; }
    std::vector<TDataRow> Query(std::string_view sql) override { return queries[std::string(sql)]; }
    TRelayCashInfo FillRelayCashInfo() override { return cashInfo; }
    rtl::Currency CashInDrawer() override { return drawer; }
    TCashStateFigures CashState() override { return cashState; }
    void ApplyClientBalanceUpdate(const void*, std::size_t) override { ++balanceUpdates; }
};

// Each has flag decides only what the getter returns. The value is written to the argument even
// when the answer is false, so a caller that ignores the result would pick up a plausible number.
struct FakeTank : IEventTank {
    std::uint8_t number = 1, product = 2;
    bool hasLevel = true, hasVolume = true, hasWater = true, hasTemp = true, hasDensity = true, hasGrad = false;
    double level = 1234.4, volume = 5000.25, water = 12.6, temp = 15.5, density = 0.75;
    int refreshes = 0;
    TTankFigures figures;
    std::uint8_t Number() const override { return number; }
    std::uint8_t ProductCode() const override { return product; }
    void ProcessGaugeData() override { ++refreshes; }
    bool GetGaugeLevel(double& v) override { v = level; return hasLevel; }
    bool GetGaugeVolume(double& v) override { v = volume; return hasVolume; }
    bool GetGaugeWaterLevel(double& v) override { v = water; return hasWater; }
    bool GetGaugeTemperature(double& v) override { v = temp; return hasTemp; }
    bool GetGaugeDensity(double& v) override { v = density; return hasDensity; }
    bool HasGradTable() override { return hasGrad; }
    // Doubling keeps the computed volume apart from the measured one: level 1234.4 gives 2468.8,
    // while the gauge reports 5000.25.
    double LevelToVolume(double l) override { return l * 2; }
    TTankFigures Figures() override { return figures; }
};

struct FakePump : IEventPump {
    std::uint8_t number = 3;
    // Not owned, and null until a test connects a tank, which must then live as long as the pump
    // is used.
    FakeTank* tank = nullptr;
    std::uint8_t product = 2;
    std::int32_t fpId = 31;
    std::int64_t jobId = 0x1122334455667788LL;
    bool startRequested = false;
    std::int64_t counter = 100000, pending = -1, initial = 90000, third = 7;
    bool enabled = true;
    TPumpFigures figures;
    std::uint8_t Number() const override { return number; }
    IEventTank* Tank() override { return tank; }
    std::uint8_t ProductCode() const override { return product; }
    std::int32_t FpID() const override { return fpId; }
    std::int64_t GetJobId() override { return jobId; }
    bool IsStartRequested() override { return startRequested; }
    std::int64_t GetCounterMl() override { return counter; }
    // A negative value means that no counter is pending, which is the default; 0 is a valid
    // pending counter.
    bool GetPendingCounter(std::int64_t& v) override { v = pending; return pending >= 0; }
    std::int64_t GetInitialCounter() override { return initial; }
    std::int64_t GetThirdCounter() override { return third; }
    bool GetIsEnabled() override { return enabled; }
    TPumpFigures Figures() override { return figures; }
};

struct FakeProduct : IEventProduct {
    std::uint8_t code = 2;
    // Raw units are ten-thousandths, so this is 45.25.
    rtl::Currency price = rtl::Currency::FromRaw(452500);
    TProductFigures figures;
    std::uint8_t Code() const override { return code; }
    rtl::Currency Price() const override { return price; }
    TProductFigures Figures() override { return figures; }
};

// Holds plain pointers and hands out copies of the lists; the pumps, tanks and products belong to
// the test and must outlive their use.
struct FakeForecourt : IForecourtModel {
    std::vector<IEventPump*> pumps;
    std::vector<IEventTank*> tanks;
    std::vector<IEventProduct*> products;
    std::vector<IEventPump*> Pumps() override { return pumps; }
    std::vector<IEventTank*> Tanks() override { return tanks; }
    std::vector<IEventProduct*> Products() override { return products; }
};

struct FakeEcr : IEventEcr {
    std::string serial = "0012345";
    std::int32_t kind = 7;
    rtl::TDateTime lastZ = rtl::TDateTime(44260.5);
    // Raw -10000 is -1, the same amount that SectionValue gives for a section without an entry.
    rtl::Currency cash = rtl::Currency::FromRaw(-10000), second = rtl::Currency::FromRaw(-10000);
    std::map<int, rtl::Currency> sections;
    std::string GetSerialNumber() override { return serial; }
    std::int32_t GetEcrKind() override { return kind; }
    rtl::TDateTime GetLastZReportTime() override { return lastZ; }
    rtl::Currency CashTotal() override { return cash; }
    rtl::Currency SecondTotal() override { return second; }
    rtl::Currency SectionValue(int s) override
    {
        // A lookup with find leaves the map unchanged, where the index operator would add a
        // section with a default amount.
        const auto it = sections.find(s);
        return it == sections.end() ? rtl::Currency::FromInt(-1) : it->second;
    }
};

// The station log at a fixed time.
class FixedTimeRudLog : public TRudEventLog {
public:
    using TRudEventLog::TRudEventLog;
    // Each call gives the same moment, so times taken from it can be compared exactly.
    rtl::TDateTime NowDT() override { return rtl::TDateTime(kTestTime); }
};

// A disk that fills under some of the log's files: they share the room
// left, and a write beyond it moves what fits and then fails as a full disk
// does (a short count, "No space left on device").
struct FillingDisk {
    static constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();
    // Compared with the name passed at opening, character for character.
    std::set<std::string> files;  // full names
    // One amount for all the files listed: what one of them writes is missing for the others.
    std::int64_t room = kUnlimited;
};

class FillingDiskFile : public os::TFileStream {
public:
    FillingDiskFile(const std::string& name, std::uint32_t mode, FillingDisk& disk)
        : os::TFileStream(name, mode), disk_(disk)
    {
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        // With room for 10 bytes a write of 25 stores 10, returns 10 and sets the error. Room
        // below zero counts as none.
        const std::int64_t fits = std::clamp<std::int64_t>(disk_.room, 0, count);
        const std::int64_t written = fits > 0 ? os::TFileStream::Write(buffer, fits) : 0;
        // Only bytes that really reached the file use up room.
        disk_.room -= written;
        // Set after the real write, so that call cannot replace the error. A write of 0 bytes is
        // not short and sets none, even on a full disk.
        if (written < count)
            os::SetLastError(ENOSPC);
        return written;
    }

private:
    FillingDisk& disk_;
};

// The station log at a fixed time whose files named by the disk are on it.
class FillingDiskRudLog : public FixedTimeRudLog {
public:
    // The disk is kept by reference, here and in each file opened on it, so it must outlive both
    // the log and its files. A test can change the room while they are in use.
    FillingDiskRudLog(TRudEventLogSettings settings, TEventLogServices services, FillingDisk& disk)
        : FixedTimeRudLog(std::move(settings), services), disk_(disk)
    {
    }

protected:
    std::unique_ptr<os::TFileStream> OpenEventFile(const std::string& name, std::uint32_t mode) override
    {
        // The names are looked up at opening, so adding one later affects only files opened after
        // that.
        if (disk_.files.count(name) == 0)
            return FixedTimeRudLog::OpenEventFile(name, mode);
        return std::make_unique<FillingDiskFile>(name, mode, disk_);
    }

private:
    FillingDisk& disk_;
};

// Notes every message box and answers it with its default button, adding
// no line to the program log (the tests count those); while it lives it is
// the dialog service.
class RecordingDialogs final : public core::IDialogService {
public:
    // Construction installs the object as the service and destruction puts the previous one back.
    // Nested instances must therefore end in reverse order. Copying is ruled out because a copy
    // would restore the service a second time.
    RecordingDialogs() : previous_(core::SetDialogService(this)) {}
    ~RecordingDialogs() override { core::SetDialogService(previous_); }
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        texts.push_back(r.message);
        // The default index counts from 0 and the answer from 1, so default index 0 is answered
        // with 1.
        return r.defaultIndex + 1;
    }
    // Answers as if the user had cancelled, and leaves the text argument untouched.
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> texts;

private:
    core::IDialogService* previous_;
};

// Records of a byte block, read back with the record classes.
inline std::vector<std::unique_ptr<TDataRec>> ReadRecords(const std::string& bytes)
{
    std::vector<std::unique_ptr<TDataRec>> out;
    TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Stops at the first call that yields no record and does not report bytes left over after it;
    // a caller that cares has to check the number of records.
    while (auto rec = TDataRec::EmitCompleteRecordFrom(s, kCurrentStreamVersion))
        out.push_back(std::move(rec));
    return out;
}

// The one record a writer stored, of the type and event group it should
// carry; nullptr (the failure noted) when the block holds another count.
inline std::unique_ptr<TDataRec> ReadOneRecord(const std::string& bytes, int type, std::int64_t egid)
{
    auto records = ReadRecords(bytes);
    EXPECT_EQ(records.size(), 1u);
    // EXPECT_EQ notes a failure and goes on, so this return is what keeps the access to the first
    // element valid when the block was empty.
    if (records.size() != 1)
        return nullptr;
    EXPECT_EQ(records[0]->RecType(), type);
    EXPECT_EQ(records[0]->EventGroupID(), egid);
    // A wrong type or group is noted as a failure, but the record is still handed over. The
    // pointer has to be moved out, since a unique_ptr cannot be copied.
    return std::move(records[0]);
}

}  // namespace data::testing
