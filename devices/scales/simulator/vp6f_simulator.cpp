// The simulated VP-6F scale; see the header.
#include "devices/scales/simulator/vp6f_simulator.h"

namespace devices::scales {
namespace {

// Plays the scale as a state machine fed one byte at a time. The line passes received bytes to
// Answer, which gives each one with the line's parity to HandleByte; that goes from address to
// command, then through position or data as the command needs, and back to idle. Reply sends the
// normal or a scripted byte for a step and drops to idle when the exchange may not go on. One lock
// guards the changing state, since other threads may script and query it while the line's thread
// answers.
constexpr std::uint8_t kGoOn = 1;
constexpr std::uint8_t kRefused = 0;
constexpr std::uint8_t kAccepted = 0x10;
constexpr std::size_t kWareBytes = 61;
constexpr std::size_t kLabelBytes = 106;

}  // namespace

TVp6fSimulator::TVp6fSimulator(std::uint8_t address)
    : address_(address), labelParams_(kLabelBytes, '\0'),
      line_(*this, pumps::testing::LineSettings{9600}, pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    // Started in the body, when all members are built, because the line's thread calls back into
    // them.
    line_.SetHearAll(true);
    line_.Start();
}

// Stopped in the destructor body, while the object is still whole, so that Answer is not called on
// members being destroyed.
TVp6fSimulator::~TVp6fSimulator() { line_.Stop(); }

// The replies queue behind those already scripted for the step, and each is used once. With an
// empty queue, ScriptReply(Step::Data, kSilence, 2) silences the next two data steps.
void TVp6fSimulator::ScriptReply(Step step, int reply, int count)
{
    std::lock_guard<std::mutex> l(lock_);
    for (int i = 0; i < count; ++i)
        scripted_[step].push_back(reply);
}

void TVp6fSimulator::SetLabelFormat(std::uint8_t type, std::uint8_t lengthMm)
{
    std::lock_guard<std::mutex> l(lock_);
    labelType_ = type;
    labelLength_ = lengthMm;
}

void TVp6fSimulator::SetLabelParams(const std::string& frame106)
{
    std::lock_guard<std::mutex> l(lock_);
    labelParams_ = frame106;
    labelParams_.resize(kLabelBytes, '\0');
}

// Fills the memory without an exchange, so WriteOrder does not list the position. A short frame is
// padded with zero bytes and a long one cut, which keeps the answer to command 6 at 61 bytes.
void TVp6fSimulator::StoreWare(int position, const std::string& frame61)
{
    std::lock_guard<std::mutex> l(lock_);
    wares_[position] = frame61;
    wares_[position].resize(kWareBytes, '\0');
}

std::uint8_t TVp6fSimulator::LabelType()
{
    std::lock_guard<std::mutex> l(lock_);
    return labelType_;
}

std::uint8_t TVp6fSimulator::LabelLength()
{
    std::lock_guard<std::mutex> l(lock_);
    return labelLength_;
}

std::map<int, std::string> TVp6fSimulator::Wares()
{
    std::lock_guard<std::mutex> l(lock_);
    return wares_;
}

std::vector<int> TVp6fSimulator::WriteOrder()
{
    std::lock_guard<std::mutex> l(lock_);
    return writeOrder_;
}

std::string TVp6fSimulator::LabelParams()
{
    std::lock_guard<std::mutex> l(lock_);
    return labelParams_;
}

std::vector<int> TVp6fSimulator::Commands()
{
    std::lock_guard<std::mutex> l(lock_);
    return commands_;
}

std::vector<os::SerialParity> TVp6fSimulator::AddressParities()
{
    std::lock_guard<std::mutex> l(lock_);
    return addressParities_;
}

std::vector<os::SerialParity> TVp6fSimulator::CommandParities()
{
    std::lock_guard<std::mutex> l(lock_);
    return commandParities_;
}

// Clears only the records of the traffic; the wares, the label settings, the queued replies and
// the current step stay.
void TVp6fSimulator::ClearLog()
{
    std::lock_guard<std::mutex> l(lock_);
    commands_.clear();
    writeOrder_.clear();
    addressParities_.clear();
    commandParities_.clear();
}

// The highest ware position for the current label format. The row is the label type, the column
// the length in tens from 30: type 0 and length 58 give 58 / 10 - 3 = 2, so 416. A format outside
// the table gives 0, which refuses every position. It runs under the lock Answer holds, so it
// reads the fields directly; LabelType() would lock the same mutex again.
int TVp6fSimulator::Limit() const
{
    static constexpr int kLimits[3][7] = {
        {999, 999, 416, 258, 186, 146, 120},
        {999, 416, 258, 186, 146, 120, 102},
        {999, 416, 258, 186, 146, 120, 102},
    };
    if (labelType_ > 2 || labelLength_ < 30 || labelLength_ > 99)
        return 0;
    return kLimits[labelType_][labelLength_ / 10 - 3];
}

// Takes a scripted reply before the normal one. It may set state_ to Idle, so a caller sets the
// next state before the call or checks state_ after it; setting it blindly afterwards would undo a
// scripted fault.
void TVp6fSimulator::Reply(Step step, std::uint8_t normal, std::string& out)
{
    auto& queue = scripted_[step];
    int reply = normal;
    if (!queue.empty()) {
        reply = queue.front();
        queue.erase(queue.begin());
    }
    if (reply != kSilence)
        out += static_cast<char>(reply);
    // A step that was not answered with its go-on leaves the scale waiting
    // for a new address byte, as the program starts over; any answer to
    // the address byte is a go-on (the program waits only for some byte).
    const bool goesOn = step == Step::Address ? reply != kSilence && reply != 0xFF : reply == normal;
    // A scripted 5 goes on after the address byte but ends the command step, where only 1 counts.
    if (!goesOn)
        state_ = State::Idle;
}

void TVp6fSimulator::HandleByte(std::uint8_t byte, os::SerialParity parity, std::string& out)
{
    switch (state_) {
        case State::Idle:
            if (parity != os::SerialParity::Mark || byte != address_)
                return;
            addressParities_.push_back(parity);
            state_ = State::Command;
            Reply(Step::Address, kGoOn, out);
            return;
        case State::Command: {
            if (parity == os::SerialParity::Mark) {
                // A new address byte: the program started over.
                state_ = State::Idle;
                // With Idle set first this call takes the Idle branch, so it goes one level deep.
                // A marked byte for another address leaves the scale idle.
                HandleByte(byte, parity, out);
                return;
            }
            commandParities_.push_back(parity);
            commands_.push_back(byte);
            command_ = byte;
            const bool known = byte == 1 || byte == 2 || byte == 5 || byte == 6 || byte == 10 || byte == 11;
            // An unknown command is already in the log here, and its refusal uses up no scripted
            // reply.
            if (!known) {
                out += static_cast<char>(kRefused);
                state_ = State::Idle;
                return;
            }
            state_ = byte == 5 || byte == 6 ? State::Position : State::DataIn;
            // The count for command 5 is set now although its 61 bytes come only after the
            // position. Zero is left for the commands that read.
            dataNeeded_ = byte == 1 ? 2 : byte == 10 ? kLabelBytes : byte == 5 ? kWareBytes : 0;
            pending_.clear();
            Reply(Step::Command, kGoOn, out);
            if (state_ == State::DataIn && dataNeeded_ == 0) {
                // A read command: the data follow the go-on at once.
                if (command_ == 2) {
                    out += static_cast<char>(labelType_);
                    out += static_cast<char>(labelLength_);
                } else {
                    out += labelParams_;
                }
                out += static_cast<char>(kAccepted);
                state_ = State::Idle;
            }
            return;
        }
        case State::Position: {
            pending_ += static_cast<char>(byte);
            if (pending_.size() < 3)
                return;
            // Low byte first: 0xE7 and 0x03 give 231 + 3 * 256 = 999.
            position_ = static_cast<unsigned char>(pending_[0]) | (static_cast<unsigned char>(pending_[1]) << 8);
            const bool wellFormed = static_cast<unsigned char>(pending_[2]) == 0x21;
            // Emptied here because command 5 collects its data in the same buffer.
            pending_.clear();
            if (!wellFormed || position_ < 1 || position_ > Limit()) {
                out += static_cast<char>(kRefused);
                state_ = State::Idle;
                return;
            }
            Reply(Step::Position, kGoOn, out);
            if (state_ == State::Idle)
                return;
            if (command_ == 6) {
                auto it = wares_.find(position_);
                // A position with nothing stored reads as 61 zero bytes, not as a refusal.
                out += it == wares_.end() ? std::string(kWareBytes, '\0') : it->second;
                out += static_cast<char>(kAccepted);
                state_ = State::Idle;
                return;
            }
            state_ = State::DataIn;
            return;
        }
        case State::DataIn: {
            pending_ += static_cast<char>(byte);
            if (pending_.size() < dataNeeded_)
                return;
            // The reply is settled before anything is stored: after any scripted answer but 0x10
            // the state is Idle and the frame is dropped.
            Reply(Step::Data, kAccepted, out);
            if (state_ != State::Idle) {
                if (command_ == 1) {
                    labelType_ = static_cast<std::uint8_t>(pending_[0]);
                    labelLength_ = static_cast<std::uint8_t>(pending_[1]);
                } else if (command_ == 10) {
                    labelParams_ = pending_;
                } else {
                    wares_[position_] = pending_;
                    writeOrder_.push_back(position_);
                }
            }
            pending_.clear();
            state_ = State::Idle;
            return;
        }
    }
}

std::string TVp6fSimulator::Answer(const std::string& received)
{
    const os::SerialState& line = line_.LastLineSettings();
    std::string out;
    if (line.baudRate != 9600)
        return out;
    // Held for the whole piece, so a script or a query cannot fall between two of its bytes.
    std::lock_guard<std::mutex> l(lock_);
    for (char c : received)
        HandleByte(static_cast<std::uint8_t>(c), line.parity, out);
    return out;
}

}  // namespace devices::scales
