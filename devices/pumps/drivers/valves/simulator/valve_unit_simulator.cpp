// The simulated valve-control unit.
#include "devices/pumps/drivers/valves/simulator/valve_unit_simulator.h"

#include "devices/serial/nirt_frame.h"

namespace pumps::valves::testing {
namespace {

// Plays the unit's side of a valve line: checks an incoming frame, records it, applies it to
// outputs and parameters held in memory, and builds the reply in the form of the chosen unit kind.
// Answer() tries scripted refusals first, then the scripted valve answer, and only then the kind's
// own commands. The setters and getters share that state under one mutex, so a test may change the
// unit while a far end is answering. Frame() and Status2K() take no lock; Answer() calls them with
// it held.
constexpr std::uint8_t kSync = 0x15;

}  // namespace

TValveUnitSimulator::TValveUnitSimulator(UnitKind kind, int address, int valveCount)
    : kind_(kind), address_(address), valveCount_(valveCount)
{
}

TValveUnitSimulator::~TValveUnitSimulator()
{
    // The far end was given a reference to this object, so it is stopped while the members
    // Answer() uses still exist.
    if (line_) line_->Stop();
}

pumps::testing::TLineFarEnd& TValveUnitSimulator::Attach()
{
    if (!line_) {
        // Built at the first call only; later calls return the same running far end.
        line_ = std::make_unique<pumps::testing::TLineFarEnd>(*this, pumps::testing::LineSettings{},
                                                              pumps::testing::TLineFarEnd::Framing::Silence);
        line_->Start();
    }
    return *line_;
}

std::string TValveUnitSimulator::Frame(std::uint8_t command, const std::vector<std::uint8_t>& data) const
{
    std::string body;
    body += static_cast<char>(address_);
    // L counts the command byte and the data: command 0x55 with one data byte 01 from address 5
    // starts 15 05 02 55 01.
    body += static_cast<char>(data.size() + 1);
    body += static_cast<char>(command);
    for (std::uint8_t b : data) body += static_cast<char>(b);
    const std::uint8_t crc = serial::CalcCRC8(body.data(), static_cast<std::int32_t>(body.size()));
    return std::string(1, static_cast<char>(kSync)) + body + static_cast<char>(crc);
}

std::string TValveUnitSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // Whatever the fault, an answer too short for a whole frame is only halved; this also keeps
    // the indexing below inside the string.
    if (out.size() < 5) return out.substr(0, out.size() / 2);
    switch (fault) {
        case pumps::testing::LineFault::BadCheck:
            out.back() = static_cast<char>(out.back() ^ 0x5A);
            return out;
        case pumps::testing::LineFault::ForeignAddress: {
            out[1] = static_cast<char>(address_ + 1);
            // The CRC is worked out again for the changed address, so the address is the only
            // thing wrong with the frame.
            const std::uint8_t crc = serial::CalcCRC8(out.data() + 1, static_cast<std::int32_t>(out.size() - 2));
            out.back() = static_cast<char>(crc);
            return out;
        }
        default:
            return out.substr(0, out.size() / 2);
    }
}

std::uint8_t TValveUnitSimulator::Status2K(int n) const
{
    // A fault hides the output: code 2 reads 0x82 whether the valve is on or off.
    const std::uint8_t fault = faults_[static_cast<size_t>(n - 1)];
    if (fault != 0) return static_cast<std::uint8_t>(0x80 | fault);
    return (outputs_ >> (n - 1)) & 1 ? 1 : 0;
}

std::string TValveUnitSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(received[i]); };
    if (received.size() < 5 || byte(0) != kSync) return {};
    const size_t length = byte(2);
    // Sync, address, L and CRC are the four bytes L leaves out; a frame with bytes missing or
    // added gets no answer.
    if (length < 1 || received.size() != length + 4) return {};
    if (serial::CalcCRC8(received.data() + 1, static_cast<std::int32_t>(length + 2)) != byte(length + 3)) return {};
    if (byte(1) != address_) return {};
    // Recorded before the refusals below, so Requests() also holds the refused ones.
    requests_.push_back(received);
    const std::uint8_t command = byte(3);
    std::vector<std::uint8_t> data;
    for (size_t i = 4; i < length + 3; ++i) data.push_back(byte(i));
    // A refusal uses up one count on whatever request comes next and leaves the outputs and
    // parameters as they were.
    if (rejectCount_ > 0) {
        --rejectCount_;
        return Frame(0x54, {rejectCode_});
    }
    if (command == 43 && valveAnswer_ != 0) return Frame(valveAnswer_, {});
    std::vector<std::uint8_t> status;
    switch (kind_) {
        case UnitKind::GraniteK: {
            const auto statusByte = [&] {
                std::uint8_t s = 0;
                for (int n = 1; n <= 4; ++n) {
                    const std::uint8_t fault = faults_[static_cast<size_t>(n - 1)];
                    const int bits = fault != 0 ? fault & 3 : ((outputs_ >> (n - 1)) & 1);
                    // Two bits a valve, valve 1 lowest: valve 1 on with fault 3 on valve 2 gives
                    // 0x0D.
                    s = static_cast<std::uint8_t>(s | (bits << (2 * (n - 1))));
                }
                return s;
            };
            if (command == 43 && !data.empty()) {
                // The byte replaces the whole output mask, so a command must carry every valve's
                // state.
                outputs_ = data[0];
                return answerWithStatus_ ? Frame(0x5C, {statusByte()}) : Frame(0x5B, {});
            }
            if (command == 44) return Frame(0x5C, {statusByte()});
            if (command == 10 && data.size() == 2) {
                params_[1] = data[1];
                return Frame(0x55, {1});
            }
            return {};
        }
        case UnitKind::Granite2K:
            for (int n = 1; n <= valveCount_; ++n) status.push_back(Status2K(n));
            if (command == 10 && data.size() == 2) {
                params_[1] = data[1];
                return Frame(0x55, {1});
            }
            if (command == 5) return Frame(0x50, status);
            if (command == 43 && data.size() == 2 && data[0] < valveCount_) {
                // Valves count from 0 on the wire: data 01 01 switches on valve 2.
                const std::uint32_t bit = 1u << data[0];
                outputs_ = data[1] != 0 ? (outputs_ | bit) : (outputs_ & ~bit);
                status.clear();
                // The list built above shows the outputs before this command, so it is built
                // again.
                for (int n = 1; n <= valveCount_; ++n) status.push_back(Status2K(n));
                return Frame(0x50, status);
            }
            return Frame(0x54, {9});
        case UnitKind::Granite2G:
        case UnitKind::K8:
            if (command == 10 && data.size() == 2 && data[0] < params_.size()) {
                params_[data[0]] = data[1];
                return Frame(0x55, {data[0]});
            }
            if (kind_ == UnitKind::K8) {
                if (command == 5) return Frame(0x50, {inputs_[0], inputs_[1]});
                return Frame(0x54, {9});
            }
            // The first byte selects outputs, the second gives their levels: 01 FF switches output
            // 1 on and leaves output 2 alone.
            if (command == 45 && data.size() == 2)
                outputs_ = (outputs_ & ~data[0]) | (data[1] & data[0]);
            else if (command != 5)
                return Frame(0x54, {9});
            return Frame(0x50, {inputs_[0], static_cast<std::uint8_t>(outputs_ & 0xFF)});
    }
    return {};
}

bool TValveUnitSimulator::Output(int n) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return (outputs_ >> (n - 1)) & 1;
}

void TValveUnitSimulator::SetInputByte(int index, std::uint8_t value)
{
    std::lock_guard<std::mutex> guard(lock_);
    inputs_[static_cast<size_t>(index)] = value;
}

void TValveUnitSimulator::SetValveFault(int n, std::uint8_t code)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_[static_cast<size_t>(n - 1)] = code;
}

void TValveUnitSimulator::RejectNext(std::uint8_t code, int count)
{
    std::lock_guard<std::mutex> guard(lock_);
    rejectCode_ = code;
    rejectCount_ = count;
}

void TValveUnitSimulator::SetValveCommandAnswer(std::uint8_t command)
{
    std::lock_guard<std::mutex> guard(lock_);
    valveAnswer_ = command;
}

void TValveUnitSimulator::SetAnswerWithStatus(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    answerWithStatus_ = on;
}

int TValveUnitSimulator::Parameter(int number) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return number >= 0 && number < static_cast<int>(params_.size()) ? params_[static_cast<size_t>(number)] : -1;
}

std::vector<std::string> TValveUnitSimulator::Requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void TValveUnitSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
}

}  // namespace pumps::valves::testing
