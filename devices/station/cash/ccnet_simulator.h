// A CCNET bill validator on the far side of a pseudo-terminal, for the
// driver tests and a demo terminal: it answers IDENTIFICATION with its
// model and number, RESET, ENABLE BILL TYPES and SET SECURITY with ACK (and
// remembers the bitmaps), and POLL with the next scripted state (a note
// stacked, a jam, the cash box out...) or, with nothing scripted, idling or
// unit disabled. It can keep silent, answer with a bad CRC or answer with
// only five bytes.
//
// It reuses the codec to check requests and seal answers; the codec's own
// tests pin literal bytes. Requests are framed by silence (serial::TPtyDevice) and
// a burst holding several is split by their LNG bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "devices/serial/pty_device.h"

namespace devices {

class TCcnetSimulator {
public:
    TCcnetSimulator();
    ~TCcnetSimulator();
    TCcnetSimulator(const TCcnetSimulator&) = delete;
    TCcnetSimulator& operator=(const TCcnetSimulator&) = delete;

    const std::string& SlavePath() const { return device_.SlavePath(); }

    // The answer data of the next POLL requests, in order.
    void QueuePollState(std::uint8_t state, std::uint8_t subCode = 0);
    enum class Fault { None, Silent, BadCrc, FiveBytes };
    // For the next count requests (-1: until changed).
    void SetFault(Fault fault, int count = -1);

    struct Request {
        std::uint8_t command;
        std::vector<std::uint8_t> data;
        std::string raw;
    };
    std::vector<Request> Requests();
    void ClearRequests();
    // The last ENABLE BILL TYPES and SET SECURITY data.
    std::vector<std::uint8_t> EnabledTypes();
    std::vector<std::uint8_t> Security();

private:
    void Handle(const std::string& bytes);
    void HandleFrame(const std::string& bytes);

    serial::TPtyDevice device_;
    std::mutex lock_;
    std::deque<std::vector<std::uint8_t>> pollStates_;
    Fault fault_ = Fault::None;
    int faultCount_ = -1;
    std::vector<Request> requests_;
    std::vector<std::uint8_t> enabled_;
    std::vector<std::uint8_t> security_;
};

}  // namespace devices
