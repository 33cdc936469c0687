// The simulated AZT counting units; see the header.
#include "devices/pumps/drivers/azt/simulator/azt_simulator.h"

namespace pumps::azt {

namespace {

using pumps::testing::TDispenserModel;

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
// Longer than any request a driver sends.
constexpr size_t kMaxRequest = 256;

// The result stays within 00..7F, so a received second byte with bit 7 set matches no first byte.
// Example: '1' is 31, its mate 4E.
char Mate(char c)
{
    return static_cast<char>(~c & 0x7F);
}

// Each character goes through unsigned char so that a signed char cannot spread its sign bit.
// Example: "!1" is 21 XOR 31 = 10, XOR 03 = 13, OR 40 = 53.
char Check(const std::string& characters)
{
    unsigned x = 0;
    for (char c : characters) x ^= static_cast<unsigned char>(c);
    return static_cast<char>((x ^ 0x03) | 0x40);
}

// Example: "0" becomes 02 30 4F 03 03 73. The closing 03 03 is no pair: a real pair would carry 7C
// after 03.
std::string TextAnswer(const std::string& text)
{
    std::string out(1, kStx);
    for (char c : text) {
        out += c;
        out += Mate(c);
    }
    out += kEtx;
    out += kEtx;
    out += Check(text);
    return out;
}

// Digits are never cut: a value wider than the field goes out whole and lengthens the answer. A
// negative value counts as 0.
std::string Padded(std::int64_t value, size_t width)
{
    std::string s = std::to_string(value < 0 ? 0 : value);
    return s.size() >= width ? s : std::string(width - s.size(), '0') + s;
}

// An empty text is refused too, so the conversions in Handle never start on a command without
// data.
bool AllDigits(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

TAztSimulator::TAztSimulator(std::vector<int> units, pumps::testing::LineSettings line, bool groupsOfFifteen)
    : groupsOfFifteen_(groupsOfFifteen), line_(*this, line, pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    // Indexing creates each unit with its defaults. This is finished before the line starts,
    // because Answer may then run on the far end's thread.
    for (int u : units) units_[u];
    line_.Start();
}

TAztSimulator::~TAztSimulator()
{
    // The line stops while the units, the lock and the pending bytes still exist, as Answer uses
    // them.
    line_.Stop();
}

void TAztSimulator::Lift(int unit)
{
    std::lock_guard<std::mutex> l(lock_);
    // at() raises std::out_of_range for a number the constructor did not get, so a wrong number
    // cannot quietly create a unit.
    units_.at(unit).model.Lift(1);
}

void TAztSimulator::Hang(int unit)
{
    std::lock_guard<std::mutex> l(lock_);
    units_.at(unit).model.Hang();
}

void TAztSimulator::SetFlow(int unit, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    units_.at(unit).model.SetFlow(mlPerPoll);
}

void TAztSimulator::SetConfig(int unit, char config)
{
    std::lock_guard<std::mutex> l(lock_);
    units_.at(unit).config = config;
}

void TAztSimulator::SetStatusOverride(int unit, const std::string& status)
{
    std::lock_guard<std::mutex> l(lock_);
    units_.at(unit).statusOverride = status;
}

std::string TAztSimulator::Commands(int unit)
{
    std::lock_guard<std::mutex> l(lock_);
    return units_.at(unit).commands;
}

std::string TAztSimulator::LastData(int unit, char command)
{
    std::lock_guard<std::mutex> l(lock_);
    // Indexing adds an empty entry for a command not yet received, so an empty result means either
    // no such command or one without data.
    return units_.at(unit).data[command];
}

TDispenserModel TAztSimulator::Model(int unit)
{
    std::lock_guard<std::mutex> l(lock_);
    // A copy taken under the lock: changing it does not touch the unit.
    return units_.at(unit).model;
}

// Reads the model without locking; the caller, Handle, already runs under the lock. A finished
// filling reads "45" once the nozzle is hung up and "4" while it is still lifted.
std::string TAztSimulator::Status(const Unit& u) const
{
    if (!u.statusOverride.empty()) return u.statusOverride;
    const bool lifted = u.model.Lifted() != 0;
    switch (u.model.GetPhase()) {
    case TDispenserModel::Phase::Authorised: return "2";
    case TDispenserModel::Phase::Filling:
    case TDispenserModel::Phase::Suspended: return "3";
    case TDispenserModel::Phase::Completed: return lifted ? "4" : "45";
    default: return lifted ? "1" : "0";
    }
}

// Runs under the lock taken by AnswerRequest. A command that does not fit the phase is still
// acknowledged and changes nothing; NAK is kept for bad data and unknown commands.
std::string TAztSimulator::Handle(Unit& u, char command, const std::string& data)
{
    const std::string ack(1, 0x06);
    TDispenserModel& m = u.model;
    const auto phase = m.GetPhase();
    switch (command) {
    case '1': return TextAnswer(Status(u));
    case '7': return TextAnswer(std::string(1, u.config));
    case 'P': return TextAnswer("2");
    case 'Q':
        if (!AllDigits(data)) return std::string(1, 0x15);
        // The field's width does not matter here: "4550" and "004550" set the same price.
        m.SetPrices({std::stoll(data)});
        return ack;
    case 'T':
        // The volume preset is exactly five digits in tens of millilitres: "00200" is 200 x 10 =
        // 2000 ml.
        if (!AllDigits(data) || data.size() != 5) return std::string(1, 0x15);
        u.preset = std::stoll(data) * 10;
        u.presetByMoney = false;
        return ack;
    case 'S':
        if (!AllDigits(data)) return std::string(1, 0x15);
        u.preset = std::stoll(data);
        u.presetByMoney = true;
        return ack;
    case '2':
        // The preset is not cleared by the start, so a later start without a new "T" or "S" uses
        // the same one again.
        if (phase == TDispenserModel::Phase::Idle) m.Authorise(u.presetByMoney, u.preset, {});
        else if (phase == TDispenserModel::Phase::Suspended) m.Resume();
        return ack;
    case '3':
        // A running or suspended filling is only stopped, which keeps its volume readable;
        // clearing the unit takes another "3" or the "8".
        if (phase == TDispenserModel::Phase::Filling || phase == TDispenserModel::Phase::Suspended) {
            m.Stop();
        } else if (phase != TDispenserModel::Phase::NotProgrammed) {
            m.Stop();
            m.Reset();
        }
        return ack;
    case '4':
        // The flow moves only when the volume is asked for, so a filling advances by polls and not
        // by time.
        if (phase == TDispenserModel::Phase::Filling) m.Step();
        return TextAnswer(Padded(m.Volume() / 10, 6));
    // Six volume digits, then two more: 12340 ml gives "00123499". A driver that takes all eight
    // as volume gets a wrong figure.
    case '5': return TextAnswer(Padded(m.Volume() / 10, 6) + "99");
    case '6': return TextAnswer(Padded(m.Totaliser(1) / 10, 10) + "9999999999");
    case '8':
        if (phase == TDispenserModel::Phase::Completed) m.Reset();
        return ack;
    case 'U':
    case 'V': return ack;
    default: return std::string(1, 0x15);
    }
}

// Collects bytes in pending_ and takes whole requests off its front, so one call may return
// several answers joined together or none. Each pass shortens pending_ or leaves the loop.
std::string TAztSimulator::Answer(const std::string& received)
{
    // A driver that raises RTS itself writes a request byte by byte, and a
    // loaded machine may pause its thread between two bytes longer than a
    // silence: the requests are framed here from the stream, as a unit's
    // receiver would, not by the pauses.
    pending_ += received;
    std::string out;
    while (!pending_.empty()) {
        const size_t start = pending_.find(static_cast<char>(0x7F));
        if (start == std::string::npos) {
            pending_.clear();
            break;
        }
        pending_.erase(0, start);
        // 7F, group, pairs up to the first 03 at a pair's place, 03, check.
        size_t i = 2;
        bool broken = false;
        // Steps by pairs, because 03 is also the mate of 7C and must not end the request there. A
        // first byte whose mate has not arrived yet is let through, and the length test below then
        // waits for more.
        while (i < pending_.size() && pending_[i] != kEtx) {
            if (i + 1 < pending_.size() && pending_[i + 1] != Mate(pending_[i])) {
                broken = true;
                break;
            }
            i += 2;
        }
        if (broken) {
            // Noise before a request: look for the next one's start.
            pending_.erase(0, 1);
            continue;
        }
        // i stands on the first 03 and the check byte is at i + 2. For the status request i is 6,
        // so nine bytes are needed.
        if (i + 2 >= pending_.size()) {
            // A request still on its way; a stream that never ends one is
            // noise.
            if (pending_.size() > kMaxRequest) pending_.clear();
            break;
        }
        // Taken off the stream before it is judged, so a request with a wrong check byte is
        // dropped whole.
        const std::string request = pending_.substr(0, i + 3);
        pending_.erase(0, i + 3);
        out += AnswerRequest(request);
    }
    return out;
}

// An empty result is silence, the reply to a bad frame, the broadcast or a number not simulated
// here.
std::string TAztSimulator::AnswerRequest(const std::string& received)
{
    // 7F, group, pairs, 03 03, check.
    if (received.size() < 7 || static_cast<std::uint8_t>(received[0]) != 0x7F) return {};
    const int group = static_cast<std::uint8_t>(received[1]);
    std::string characters;
    size_t i = 2;
    for (; i + 1 < received.size() && received[i] != kEtx; i += 2) {
        if (received[i + 1] != Mate(received[i])) return {};
        characters += received[i];
    }
    // The second 03 and the check byte are tested only here; Answer merely counts them in.
    if (i + 2 >= received.size() || received[i] != kEtx || received[i + 1] != kEtx || received[i + 2] != Check(characters))
        return {};
    if (characters.size() < 2) return {};  // the broadcast
    const int address = static_cast<std::uint8_t>(characters[0]);
    int unit = address - 0x20;
    // Example: unit 20 arrives as group 7 and address 25, giving (7 - 6) * 15 + (25 - 21 = 4) + 1
    // = 20. In the other cases the address alone gives the number: 21 is unit 1.
    if (group != 0x02 && groupsOfFifteen_) unit = (group - 6) * 15 + (address - 0x21) + 1;
    std::lock_guard<std::mutex> l(lock_);
    auto it = units_.find(unit);
    if (it == units_.end()) return {};
    Unit& u = it->second;
    const char command = characters[1];
    const std::string data = characters.substr(2);
    // Recorded before Handle judges the command, so scripts also see the refused ones.
    u.commands += command;
    u.data[command] = data;
    return Handle(u, command, data);
}

// An answer carries no address, so ForeignAddress breaks the mate of its first character instead.
// Other faults cut the answer in half; a single ACK or NAK is cut to nothing, which is silence,
// under these two faults as well.
std::string TAztSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck && out.size() > 1) out.back() = static_cast<char>(out.back() ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() > 2) out[2] = static_cast<char>(out[2] ^ 0x01);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::azt
