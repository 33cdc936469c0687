// CCNET bill validator on a pseudo-terminal; see ccnet_simulator.h.
#include "devices/station/cash/ccnet_simulator.h"

#include "devices/station/cash/ccnet_frame.h"

namespace devices {

TCcnetSimulator::TCcnetSimulator()
{
    device_.Start([this](const std::string& request) { Handle(request); });
}

TCcnetSimulator::~TCcnetSimulator()
{
    device_.Stop();
}

void TCcnetSimulator::QueuePollState(std::uint8_t state, std::uint8_t subCode)
{
    std::lock_guard<std::mutex> guard(lock_);
    pollStates_.push_back({state, subCode});
}

void TCcnetSimulator::SetFault(Fault fault, int count)
{
    std::lock_guard<std::mutex> guard(lock_);
    fault_ = fault;
    faultCount_ = count;
}

std::vector<TCcnetSimulator::Request> TCcnetSimulator::Requests()
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void TCcnetSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
}

std::vector<std::uint8_t> TCcnetSimulator::EnabledTypes()
{
    std::lock_guard<std::mutex> guard(lock_);
    return enabled_;
}

std::vector<std::uint8_t> TCcnetSimulator::Security()
{
    std::lock_guard<std::mutex> guard(lock_);
    return security_;
}

void TCcnetSimulator::Handle(const std::string& bytes)
{
    // Requests sent back to back (an ACK and the next command) arrive in
    // one burst; the validator splits them by their LNG bytes.
    std::size_t at = 0;
    while (bytes.size() - at >= 3) {
        const std::size_t length = static_cast<std::uint8_t>(bytes[at + 2]);
        if (length < 6 || length >= bytes.size() - at) break;
        HandleFrame(bytes.substr(at, length));
        at += length;
    }
    HandleFrame(bytes.substr(at));
}

void TCcnetSimulator::HandleFrame(const std::string& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;
    if (DecodeCcnetRequest(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), command, data) !=
        TCcnetDecode::Ok)
        return;
    requests_.push_back({command, data, bytes});
    if (command == kCcnetAck || command == kCcnetNak) return;

    Fault fault = Fault::None;
    if (faultCount_ != 0) {
        fault = fault_;
        if (faultCount_ > 0) --faultCount_;
    }
    if (fault == Fault::Silent) return;

    std::vector<std::uint8_t> answer{0x00};
    switch (command) {
    case kCcnetIdentification: {
        const std::string id = "SM-RU1353      " "41K012345678" "\0\0\0\0\0\0\0";
        answer.assign(id.begin(), id.end());
        answer.resize(34, 0);
        break;
    }
    case kCcnetEnableBillTypes:
        enabled_ = data;
        break;
    case kCcnetSetSecurity:
        security_ = data;
        break;
    case kCcnetPoll:
        if (!pollStates_.empty()) {
            answer = pollStates_.front();
            pollStates_.pop_front();
        } else {
            const bool on = enabled_.size() >= 3 && (enabled_[0] | enabled_[1] | enabled_[2]);
            answer = {static_cast<std::uint8_t>(on ? 0x14 : 0x19)};
        }
        break;
    default:
        break;
    }
    std::vector<std::uint8_t> frame = EncodeCcnetAnswer(answer);
    if (fault == Fault::BadCrc) frame.back() ^= 0x01;
    if (fault == Fault::FiveBytes) frame.resize(5);
    device_.Write(frame.data(), frame.size());
}

}  // namespace devices
