// TRudEventLog: the one event log of the operator workstation. Every module
// of the workstation logs through it; it decides where a finished record
// goes.
//
//   main workstation   appends the record to the office stream "dstream",
//                      the local view file "events.rud" (when the option
//                      asks for it) and the current events file "events",
//                      then hands it to the plug-ins and to every other
//                      workstation but the one it came from;
//   other workstation  sends it to the main one over the station link and
//                      hands it to its own plug-ins;
//   every workstation  lets the card, shop and client-balance modules see it.
//
// The office stream lives from one reset to the next (a reset packs it for
// the office and starts it anew, bound to the running shift); the events
// file covers one shift and becomes "prevents" at the next opening. File
// layouts are in event_file_header.h; the local view file has an 8-byte head
// (32-bit tick count, 32-bit 1) and "events.str", which the warehouse
// program fills, holds bare records.
//
// Before changing anything, know that:
//   1. A record that StoreRecord returned from without an exception is on
//      the disk of every open file (written and fsync'ed), so it survives
//      the process being killed right after.
//   2. Each append runs under an open-file-description write lock on a
//      byte far past the file's end, so writers in several processes never
//      interleave their bytes; a record that could only be written in part
//      is cut off again, and one a killed writer left torn is cut off at the
//      next opening (event_file_tail.h), so a file never keeps a torn record
//      and never has a gap in the middle.
//   3. A record is on every file or on none: when one file refuses it
//      (or is not open), the files that took it have it cut off again, so
//      a caller that stores it anew does not put it there twice. File
//      errors are collected and raised together after the record has gone
//      to the plug-ins and the workstations. Nor does any failing step stop the ones after it: the
//      card, shop and client-balance modules still see the record, and the
//      first failure is raised once every step has run.
//   4. File work, header updates, rotation and resets run under the
//      writer's (re-entrant) lock; the plug-ins, the link and the module
//      hooks run outside it.
//   5. A file that could not be opened (a full disk at start-up) is never
//      silently left out: after Open every store tries to open it again, and
//      while it cannot the store raises, so no record is reported stored
//      that is not. A head the disk took only in part is written anew.
//   6. A file that stops taking records (a disk that fills) fails every
//      store until it takes one again. Such a run of failures is heard of
//      once, not once a record: its first failure goes to the program log
//      with the file and the system's reason, the operator gets one notice
//      (posted to the main thread, so no writer waits on a dialog), and the
//      record that ends it logs how many stores the file failed. A failure
//      at opening is the start of a run and its error box is that notice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/events/event_file_header.h"
#include "data/events/event_log_services.h"
#include "data/events/shop_event_log.h"

namespace os {
class TFileStream;
}

namespace data {

class TOutputRec;
class TPumpStartRec;
class TPumpStopRec;
class TStartPumpJobRec;
class TPaymentTypeChangeRec;
class TEndProductInputOrOutputRec;
class TDeleteProductInputOrOutputRec;
class TTankMeasuringEntryRec;
class TTankDataRec;
class TPumpDataRec;
class TOverflowDeletionRec;
class TPumpCancelRequestRec;
class TFuelInventoryRec;
class TRudStateRec;

// An event file stops taking records beyond this size.
inline constexpr std::int64_t kEventFileSizeLimit = 2'100'000'000;

// Where this workstation's log keeps its files; the workstation database
// module fills it at start-up.
struct TRudEventLogSettings {
    std::uint8_t wsid = 0;
    bool isMainComputer = true;
    // Both end with "/"; empty: the station's folders (RudDataDir, RudDbDir).
    std::string dataDir;
    std::string dbDir;
    // The installation folder, where earlier versions of the warehouse
    // program wrote their "events.str": its records are still imported
    // (before the data folder's). Empty: RudPath when dataDir is empty too,
    // else none.
    std::string installDir;
};

// Appends one record block at the end of an event file (see rule 2 above);
// notes a failure in notes (lines joined by "\r\n") instead of raising.
// Returns whether the record is on the disk; appendedAt (when given) gets
// the offset it begins at.
bool AppendEventBlock(os::TFileStream& file, const void* block, std::size_t size, std::string& notes,
                      std::int64_t sizeLimit = kEventFileSizeLimit, std::int64_t* appendedAt = nullptr);
// Takes back the record AppendEventBlock put at offset at: the file is cut
// there when the record is still its last one (no other writer has appended
// since). A failure is noted in notes.
void CutEventBlock(os::TFileStream& file, std::int64_t at, std::size_t size, std::string& notes);

// Asked by the output writer for the discount of a finished fuelling.
class IOutputDiscount {
public:
    virtual ~IOutputDiscount() = default;
    virtual void Discount(double volumeLitres, rtl::Currency price, std::uint8_t& type, double& value) = 0;
};

// The lines and facts of the program information record.
struct TProgramInfo {
    std::string versionText;
    std::uint32_t programCrc = 0;
    std::string commandLine;
    int currencyDecimals = 2;
    std::string programDir, dataDir, tempDir, dbDir;
    std::string computerName;
    std::string osVersion;  // empty: "не удалось получить"
    std::string userName;
    std::vector<std::uint32_t> optionWords;  // eight
};

class TRudEventLog : public TShopEventLog {
public:
    explicit TRudEventLog(TRudEventLogSettings settings, TEventLogServices services = {});
    ~TRudEventLog() override;

    const std::string& OfficeStreamName() const { return officeName_; }
    const std::string& LocalViewName() const { return localViewName_; }
    const std::string& EventsName() const { return eventsName_; }
    const std::string& PrevEventsName() const { return prevEventsName_; }
    // The data folder's "events.str", which the warehouse program writes.
    const std::string& ImportName() const { return importName_; }
    bool IsMainComputer() const { return settings_.isMainComputer; }

    // Main workstation: opens or creates the files; true when every file
    // the log keeps is open (OfficeStreamCreated tells whether the office
    // stream had to be made anew). A record a killed writer left torn at the
    // end of a file is cut off (and logged). A file that cannot be opened
    // stays closed, an error box and the log say so, and every later store
    // tries to open it again and fails while it cannot.
    bool Open();
    bool OfficeStreamCreated() const { return officeCreated_; }
    void Close();

    void StoreDataRec(const void* record, std::size_t size) override;
    void StoreRecord(const void* record, std::size_t size, std::uint8_t originWsid);

    void ResetEventFile();
    void CheckEventFile();
    void UpdateFileHeader(std::int32_t shiftId);
    // Whether a reset can pack the office stream: the office link gives the
    // packager while it runs. Without it the records stay in the stream.
    bool CanPackForOffice() const { return services_.officePackager != nullptr; }
    // Binds the office stream to this workstation's shift in progress (-1
    // without one), as the program start does (UpdateFileHeader).
    void BindOfficeStreamToShift();
    void RotateEventsFile();
    void ImportEventsStr();

    std::unique_ptr<TEventStreamEnumeration> Enumeration() override;
    std::unique_ptr<TEventStreamEnumeration> PrevEventsEnumeration();
    void CopyEventsTo(rtl::TStream& target);

    // ---- Record writers of the forecourt (rud_event_log_writers.cpp) ----

    // Stored as an output record whatever the payment type (an overflow
    // reads back as such): values carries the output's own fields; key,
    // level meter and discount come from the pump and are filled into
    // values, which then hold the record as stored (so with the other pump
    // writers that take values).
    void LogOutput(IEventPump& pump, TOutputRec& values, IOutputDiscount* discount);
    void LogPumpLinkLost(IEventPump& pump);
    void LogPumpLinkRestored(IEventPump& pump);
    void LogPumpStart(IEventPump& pump, TPumpStartRec& values);
    void LogPumpStop(IEventPump& pump, TPumpStopRec& values);
    void LogPumpRestart(IEventPump& pump, std::uint32_t quantity, std::int32_t paymentType, bool cp);
    void LogStopAllPumps();
    // Fills the level meter of the record's tank into values.
    void LogPaymentTypeChange(TPaymentTypeChangeRec& values, std::int64_t eventGroupId);
    void LogStartProductInputOrOutput(IEventTank& tank, std::int32_t ord, bool isInput);
    void LogCancelProductInputOrOutput(IEventTank& tank, std::int32_t ord, bool isInput);
    // The tank writers fill the tank's key and level meter into values,
    // which then hold the record as stored.
    void LogEndProductInputOrOutput(IEventTank& tank, TEndProductInputOrOutputRec& values);
    void LogDeleteProductInputOrOutput(IEventTank& tank, TDeleteProductInputOrOutputRec& values);
    void LogProgStart(std::int32_t code, bool firstStart);
    void LogProgQuit(std::int64_t value);
    void LogProductPriceChange(std::uint8_t productCode, rtl::Currency oldPrice, rtl::Currency newPrice);
    void LogRelayStart();
    void LogRelayEnd();
    void LogRudState();
    // The state record built into a new stream the caller owns.
    std::unique_ptr<rtl::TMemoryStream> RudStateToStream();
    void LogPumpCounterChange(std::uint8_t pumpNo, std::int64_t counter);
    void LogPumpConnectionChange(IEventPump& pump, std::uint8_t tankNo);
    void LogTankReserveRemainderChange(std::uint8_t tankNo, std::int32_t value);
    void LogLmLinkLost(IEventTank& tank);
    void LogLmLinkRestored(IEventTank& tank);
    void LogLmLevelUnstability(IEventTank& tank);
    void LogLmLevelStability(IEventTank& tank);
    void LogOverflowDeletion(const TOverflowDeletionRec& values, std::int64_t eventGroupId);
    void LogConfigEntry(rtl::TDateTime time);
    void LogCouponUsed(std::uint16_t sid, std::int32_t number);
    void LogTankMeasuringEntry(IEventTank& tank, TTankMeasuringEntryRec& values);
    // Reads the measurement from a row of the measurements table.
    void LogTankMeasuringEntryFrom(const TDataRow& row);
    void LogPumpError(IEventPump& pump, std::string_view text);
    void LogPumpCounters(bool manual);
    void LogPumpCancelRequest(IEventPump& pump, std::int32_t code, std::uint8_t ps, std::uint8_t pvs);
    void LogStartPumpJob(IEventPump& pump, TStartPumpJobRec& values);
    void LogLmMeasurement(IEventTank& tank, bool refresh, std::int32_t level);
    void LogFuelInventory(const TFuelInventoryRec& inventory);
    void LogIDEntry(std::int64_t id, std::int32_t number);
    void LogWorkTable();
    void LogAuxRelayStart();
    void LogAuxRelayEnd();
    void LogTankFuelClassChange(IEventTank& tank, std::int32_t oldClass, std::int32_t newClass);
    void LogTankStateChanged(std::int32_t tankNo, std::int32_t state, std::int32_t waterState);
    void LogValveStateChanged(std::int32_t valveNo, std::int32_t state, std::int32_t waterState);
    void LogProgramInfo();
    // The lines of the program information record.
    static std::vector<std::string> ProgramInfoLines(const TProgramInfo& info, bool administrator, bool shell,
                                                     const IShopStorage* shop);
    // What this process knows of itself for that record.
    static TProgramInfo CollectProgramInfo();

    // ---- Shared pieces of the writers (rud_event_log_writers.cpp) ----
    void FillLmData(IEventTank* tank, bool refresh, TLmDataRec& data);
    // The tank's level meter as a sub-record of a record being filled.
    std::unique_ptr<TLmDataRec> LmDataOf(IEventTank* tank, bool refresh, const TDataRec& owner);
    static void FillTankKey(IEventTank& tank, TTankDataRec& rec);
    static void FillPumpKey(IEventPump& pump, TPumpDataRec& rec);

protected:
    // Opens one of the log's files for writing; every file the log writes
    // comes from here (the seam where a test puts a disk that fills).
    virtual std::unique_ptr<os::TFileStream> OpenEventFile(const std::string& name, std::uint32_t mode);

private:
    // One warehouse event file taken over (see ImportEventsStr).
    void ImportEventFile(const std::string& name);
    // A run of failed stores to one file (rule 6 above).
    struct TFileRun {
        bool failing = false;
        std::uint64_t failures = 0;  // stores the file did not take
    };

    // Opening for Open (which shows a failure) and for the retry before a
    // record is stored (which makes it the record's failure).
    void OpenEventsFile();
    void OpenLocalView();
    bool OpenOfficeStream();
    std::unique_ptr<os::TFileStream> OpenEventsFileOrRaise();
    std::unique_ptr<os::TFileStream> OpenLocalViewOrRaise();
    std::unique_ptr<os::TFileStream> OpenOfficeStreamOrRaise(bool& created);
    // After Open, a file that is not open is opened again before each
    // store; a failure goes into notes, so the record is not reported
    // stored. Called under the writer's lock.
    void ReopenMissingFiles(std::string& notes, std::string& notice);
    // Appends a block to one open file; a failure goes into notes and
    // starts or continues the file's run, and into notice when the
    // operator is to hear of it. Returns the offset the block begins at,
    // or -1 when the file is not open or refused it.
    std::int64_t AppendTo(os::TFileStream* file, TFileRun& run, const void* block, std::size_t size,
                          std::string& notes, std::string& notice);
    // Appends a block to every open file (the office stream too when
    // asked); when any refused it, or any file is not open (notes holds
    // something), the files that took it have it cut off again. Under the
    // writer's lock.
    void AppendToAll(bool withOfficeStream, const void* block, std::size_t size, std::string& notes,
                     std::string& notice);
    void FileFailed(TFileRun& run, const std::string& name, const std::string& note, std::string& notice);
    void FileTookRecord(TFileRun& run, const std::string& name);
    // A file that could not be opened by Open or a rotation: its run starts,
    // and the error box shown is the operator's notice.
    void FileFailedToOpen(TFileRun& run);
    // Fills the state record as it stands now.
    void FillRudState(TRudStateRec& rec);
    // Fills the tank's key and level meter into rec and writes it.
    template <class Rec>
    void WriteTankLmRecord(IEventTank& tank, bool refresh, Rec& rec);
    // Fills the pump's key and its tank's level meter into rec and writes it.
    template <class Rec>
    void WritePumpLmRecord(IEventPump& pump, std::int64_t eventGroupId, Rec& rec);
    // The first bytes of the office stream; false when fewer could be read.
    bool ReadOfficeHead(char* bytes, std::int64_t count);
    void WriteOfficeHead(const std::string& bytes);
    void WriteStreamOpeningRecords();
    std::vector<IEventPump*> Pumps();
    std::vector<IEventTank*> Tanks();
    std::vector<IEventProduct*> Products();

    TRudEventLogSettings settings_;
    std::string officeName_, localViewName_, eventsName_, prevEventsName_, importName_;
    std::string importDir_;   // the data folder
    std::string installDir_;  // where earlier warehouse versions wrote events.str; empty: none
    std::unique_ptr<os::TFileStream> office_;
    std::unique_ptr<os::TFileStream> localView_;
    std::unique_ptr<os::TFileStream> events_;
    bool filesWanted_ = false;  // between Open and Close
    bool officeCreated_ = false;
    TFileRun officeRun_, localViewRun_, eventsRun_;
    // The operator has heard of the failures going on; cleared once every
    // file takes records again, so the next run is told anew.
    bool operatorTold_ = false;
};

}  // namespace data
