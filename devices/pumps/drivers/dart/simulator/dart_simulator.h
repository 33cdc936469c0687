// DART dispensers on the far side of a pseudo-terminal: the driver tests,
// the bench and a demo station open its slave as the COM port; each
// address on the line is a dispenser model (devices/pumps/testing) that
// this class maps to DART bytes. A dispenser answers a POLL with its news
// (status and nozzle when they changed or were asked for, the filled
// volume while it moves and when a filling is closed, an alarm, a totals
// answer) or with EOT, and acknowledges the station's DATA frames after
// carrying out their transactions. One flow step of the model passes at
// every POLL.
//
// It reuses the codec to read requests and seal answers; the codec's own
// tests pin literal bytes, so a fault mirrored on both sides cannot pass.
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/drivers/dart/dart_frame.h"
#include "devices/pumps/testing/dispenser_model.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::dart {

class TDartSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    // The dispensers' addresses (1..16), their nozzle count and the line
    // settings they listen at (the DART default: 9600 8O1).
    TDartSimulator(std::vector<int> addresses, int nozzles = 4,
                   pumps::testing::LineSettings settings = {9600, 8, os::SerialParity::Odd, os::SerialStopBits::One});
    ~TDartSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    void Lift(int address, int nozzle);
    void Hang(int address);
    void SetFlow(int address, std::int32_t mlPerPoll);
    void SetEndAt(int address, std::int32_t ml);
    void SetTotaliser(int address, int nozzle, std::int64_t ml);
    void RaiseAlarm(int address, int code);
    // The totals transaction's code and the offset of its value (the
    // driver's TotalsOffset: 3, 8 or 13).
    void SetTotals(int code, int offset);
    // The next count DATA frames of the station get NAK (same sequence,
    // or another one) or EOT instead of ACK.
    void RejectNext(int count, bool foreignSequence = false);
    void RefuseNext(int count);
    // Totals requests go unanswered.
    void SetTotalsSilent(bool silent);
    // Closing requests (command 4) bring no filled volume.
    void SetCloseSilent(bool silent);
    // The next POLL is answered, in place of the polled dispenser, by a
    // DATA frame of another address (1..16) reporting a filling at ml, as a
    // dispenser set to a wrong address talks over the right one.
    void AnswerNextPollFrom(int address, std::int32_t ml);

    // A transaction the station sent: its code and data.
    struct Transaction {
        int address;
        std::uint8_t code;
        std::vector<std::uint8_t> data;
    };
    std::vector<Transaction> Received();
    // The command bytes (transaction 1) sent to the address, in order.
    std::vector<int> Commands(int address);
    int Polls();
    void ClearReceived();
    // The model's state, read under the lock.
    pumps::testing::TDispenserModel Model(int address);

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

private:
    struct Dispenser {
        pumps::testing::TDispenserModel model;
        int lastStatus = -1;
        int lastNozzle = -1;
        std::int32_t lastVolume = -1;
        bool statusAsked = false;
        bool volumeAsked = false;
        std::vector<int> totalsAsked{};
        int seq = 0;
        // Preset parts collected from a DATA frame until its authorise.
        bool byMoney = false;
        std::int64_t preset = 0;
        std::vector<int> nozzles{};
    };

    std::string HandleFrame(const TWDFrame& frame);
    std::string AnswerPoll(int address, Dispenser& d);
    std::string AnswerData(const TWDFrame& frame, Dispenser& d);
    static int StatusOf(const pumps::testing::TDispenserModel& m);

    std::mutex lock_;
    std::map<int, Dispenser> dispensers_;
    TWDFrameReader reader_;
    TWDFrame current_;
    std::vector<Transaction> received_;
    int polls_ = 0;
    int totalsCode_ = 101;
    int totalsOffset_ = 3;
    int rejectCount_ = 0;
    bool rejectForeign_ = false;
    int refuseCount_ = 0;
    bool totalsSilent_ = false;
    bool closeSilent_ = false;
    int foreignAddress_ = 0;
    std::int32_t foreignMl_ = 0;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::dart
