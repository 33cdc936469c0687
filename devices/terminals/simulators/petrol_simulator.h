// A "Petrol+" processing terminal on the far side of a pseudo-terminal, for
// the driver's tests, its benchmark and a demo station: the program opens
// the slave as its COM port. It plays the terminal's half of the link
// (enquiry, ACK/NAK, frames with their check byte, EOT) and answers purse
// information, debits, credits and refunds on one inserted card with its
// purses, balances, credit bounds and daily limits, the status, the clock
// and prices, receipt control and a short card information; the discount
// (LNR) card's debits and returns at its own prices, and bank card
// operations with their host and terminal results.
//
// Faults on demand, each for a number of occasions: the enquiry answered
// with ENQ, NAK, silence or another byte; the station's frame refused with
// NAK or left without answer; the answer's enquiry wrong, its check byte
// wrong, no EOT after it; a status character or a foreign answer letter;
// no answer at all (the request is taken, the terminal stays silent).
//
// Amounts are kept as the wire has them: kopecks and 1/100 litre. Scripting
// calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace serial {
class TPtyDevice;
}

namespace proccard::sim {

struct TSimPurse {
    int number = 1;         // as configured: "K" carries number - 1
    int product = 0;        // the terminal's product code
    bool open = true;
    std::int64_t balance = 0;     // kopecks or 1/100 l
    std::int64_t creditBound = 0;  // how far below zero the balance may go
    std::int64_t dailyLeft = 99999999;
};

// The discount card the terminal reads for "N": its prices in kopecks per
// litre and the discount it reports.
struct TSimLnrCard {
    int emitter = 42;
    std::string number = "7788000012345678";
    std::int64_t price = 5000;
    std::int64_t discountedPrice = 4800;
    int discountKind = 1;
    std::int64_t discountValue = 200;
};

// What the bank answers to "i".
struct TSimBank {
    std::string pan = "00004276123456789012";
    int cardType = 2;
    std::string hostCode = "0000";
    int terminalResult = 0;
    std::string authCode = "AUTH01";
    std::string reference = "REF000000042";
    std::string terminalReference = "TREF000001";
    std::string holder = "IVANOV/IVAN";
};

enum class Fault {
    None,
    EnqAnswersEnq,
    EnqAnswersNak,
    EnqSilent,
    EnqOtherByte,
    FrameNak,
    FrameSilent,
    AnswerEnqWrong,
    AnswerBadLrc,
    AnswerNoEot,
    AnswerStatus,   // the next answers carry the status character given
    AnswerLetter,   // the next answers carry the letter given
    Silent,         // requests are taken and never answered
    AnswerOldPacket,  // the next answers carry the packet number before the request's
};

class TPetrolSimulator {
public:
    TPetrolSimulator();
    ~TPetrolSimulator();
    TPetrolSimulator(const TPetrolSimulator&) = delete;
    TPetrolSimulator& operator=(const TPetrolSimulator&) = delete;

    const std::string& SlavePath() const;
    // Starts the device thread; Stop ends it (the line stays, silent);
    // PowerOff also closes the master, so the station's port sees the
    // line hang up, as with a terminal switched off mid-exchange.
    void Start();
    void Stop();
    void PowerOff();

    // The card in the reader (20 characters; the last ten are its number);
    // empty: no card.
    void InsertCard(const std::string& cardId);
    void SetPurse(const TSimPurse& purse);
    TSimPurse Purse(int number) const;
    void SetFault(Fault fault, int times = 1, char value = 0);
    void SetLnrCard(const TSimLnrCard& card);
    // What the discount card's debits took, net of returns, in 1/100 l.
    std::int64_t LnrTaken() const;
    // The client name of the card information (7-bit text); empty: none.
    void SetClientName(const std::string& name);
    void SetBank(const TSimBank& bank);
    // Milliseconds between the station's EOT and the answer's enquiry.
    void SetAnswerDelay(int ms);

    // Request texts taken (each once, however often it was sent).
    std::vector<std::string> Requests() const;
    void ClearRequests();
    // Frames of the station refused or resent, enquiries seen.
    int EnquiriesSeen() const;
    int FramesSeen() const;

private:
    enum class State { Idle, Frame, WaitEot, WaitAckEnq, WaitAckFrame };
    void OnBytes(const std::string& bytes);
    void OnByte(std::uint8_t b);
    void Write(const std::string& bytes);
    void WriteByte(std::uint8_t b) { Write(std::string(1, static_cast<char>(b))); }
    bool TakeFault(Fault f);
    std::string Answer(const std::string& request);
    TSimPurse* PurseByNumber(int number);
    TSimPurse* PurseByProduct(int product);
    std::string PurseAnswer(const std::string& pkt, int purse);
    std::string LnrAnswer(const std::string& request);
    std::string BankAnswer(const std::string& request);
    void SendAnswerFrame();

    std::unique_ptr<serial::TPtyDevice> pty_;
    std::string slavePath_;
    mutable std::mutex lock_;
    State state_ = State::Idle;
    std::string inbox_;
    std::string answerText_;
    std::string cardId_ = "00000000001234567890";
    std::map<int, TSimPurse> purses_;
    TSimLnrCard lnr_;
    std::int64_t lnrTaken_ = 0;
    std::string clientName_;
    TSimBank bank_;
    int seriesPurse_ = 0;
    Fault fault_ = Fault::None;
    int faultTimes_ = 0;
    char faultValue_ = 0;
    int answerDelay_ = 0;
    int frameNaks_ = 0;
    std::vector<std::string> requests_;
    std::string lastTaken_;
    int enquiries_ = 0;
    int frames_ = 0;
    bool stopping_ = false;
    bool answerPending_ = false;
};

}  // namespace proccard::sim
