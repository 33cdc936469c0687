// The Puma controller of Logitron dispensers ("Версия 2.0", the driver's
// key "new"): the same frames and records as the classic controller, a
// connection of its own with its own process-wide list, and a poll led by
// the dispenser's news. Every poll asks "P"; only when the answer is "C"
// (nothing new) may it ask one more thing, the first that applies of: the
// version "v", the type "I", the status "S1" (when the mode is unknown or
// 200 ms after the last), the dispenser's parameter 02 "r02" (status
// character above '1'), the current record "C".
//
// The records set an event that the mode's rules act on:
//   0 none   1 end processed   2 "A"/"B"   3 start order sent
//   4 delivery running ("S" flag 0x02)   5 "T" sent, end awaited (2 s)
//   6 "F" or "M" end record to process
// Automatic: start order while starting (after "A"/"B" when parameter 02
// is 5), psOutput when running, Finish at "F" or when the stop wait ends.
// Manual: five growing "D" records within 800 ms each open a delivery,
// "M" closes it.
//
// Five attempts an exchange (NAK and line faults only); five failed
// exchanges in a row lose the link and forget the mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/pumps/drivers/logitron/logitron_controller.h"

namespace pumps::logitron {

class EPumaConnectionError : public core::EDriverError {
public:
    using core::EDriverError::EDriverError;
};

class TPumaPumpConnection : public TLgtConnection<TPumaPumpController> {
public:
    TPumaPumpConnection(core::TComChannel* port, int address, std::string key) : TLgtConnection(port, address, std::move(key)) {}

    std::string SnR(const std::string& command);
    // Raises "Вместо ответа получен ACK" for a bare ACK.
    std::string Query(const std::string& command) override;
    void Command(const std::string& command) override { SnR(command); }

    std::int64_t lastExchangeMs = 0;
    char statusChar = 0;
    int parameter02 = -1;
    int mode = -1;
    int h0Sent = -1;
    int event = 0;
    std::int32_t currentVolume = 0;
    std::int32_t fVolume = -1;
    std::int32_t mVolume = -1;
    // The last end record ("F" or "M") had a volume field that could not be
    // read: the filling ends with the volume last known for it.
    bool endVolumeUnread = false;
    // Records refused for a volume field that could not be read.
    int unreadVolumes = 0;
    std::int64_t lastRiseMs = 0;
    // Tick counts at which the timers end; 0 not started.
    std::int64_t statusTimerEndMs = 0;
    std::int64_t stopTimerEndMs = 0;

protected:
    [[noreturn]] void Fail(const std::string& text, std::int32_t code) override;
};

TPumaPumpConnection* AcquirePumaConnection(TPumaPumpController* controller, core::TComChannel* port, int address);
void ReleasePumaConnection(TPumaPumpController* controller, TPumaPumpConnection* connection);
int PumaConnectionCount();

class TPumaPumpController : public TLgtController<TPumaPumpConnection> {
public:
    explicit TPumaPumpController(TPumpDriver* driver);
    ~TPumaPumpController() override;
    void ReadParams(const std::string& text);
    void Connect();
    void PollDevice() override;

private:
    void Process(const std::string& answer);
    void Manual();
    void Automatic();
    void Finish(std::int32_t volume, bool partial);
    // The record's volume by the reader; false (logged, counted) when its
    // field cannot be read.
    bool ReadVolume(const std::string& record, std::int32_t (*read)(const std::string&), std::int32_t& ml);
    void Stop();
};

}  // namespace pumps::logitron
