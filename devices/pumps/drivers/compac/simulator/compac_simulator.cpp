// The simulated Compac CNG dispensers; see the header.
#include "devices/pumps/drivers/compac/simulator/compac_simulator.h"

#include <cstdio>

namespace pumps::compac {
namespace {

using pumps::testing::TDispenserModel;

// A character's index here is the address it stands for: "!" is 0, "1" is 1, ":" is 10 and "@" is
// 16.
constexpr const char* kAddressChars = "!123456789:;<=>?@";

// Adds up the characters, inverts the sum and keeps its low six bits, so the check lies between
// "0" and "o". "1H3Q" adds up to 253, whose low six bits are 61; inverted they are 2, which gives
// "2".
char Sum(const std::string& body)
{
    unsigned s = 0;
    for (char ch : body) s += static_cast<std::uint8_t>(ch);
    return static_cast<char>(((~s) & 0x3F) + 0x30);
}

// width digits then "%", or width digits then the most significant one.
std::string Fixed(std::int64_t value, int width)
{
    // limit is 10 to the power of width and splits off the leading digit: 1234 in width 3 becomes
    // "234" and then "1", while 105 becomes "105%". The quotient is one digit as long as value is
    // below ten times limit.
    std::int64_t limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*lld", width, static_cast<long long>(value % limit));
    return std::string(digits) + (value < limit ? '%' : static_cast<char>('0' + value / limit));
}

// A fixed-width number of a request; -1 when it is not one.
std::int64_t ReadFixed(const std::string& text, int width)
{
    if (static_cast<int>(text.size()) < width + 1) return -1;
    std::int64_t value = 0;
    for (int i = 0; i < width; ++i) {
        if (text[static_cast<size_t>(i)] < '0' || text[static_cast<size_t>(i)] > '9') return -1;
        value = value * 10 + (text[static_cast<size_t>(i)] - '0');
    }
    // "%" means there is no higher digit. A digit here counts limit times, so "005" in width 2
    // reads 0 + 5 * 100 = 500.
    const char next = text[static_cast<size_t>(width)];
    if (next == '%') return value;
    if (next < '0' || next > '9') return -1;
    std::int64_t limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    return (next - '0') * limit + value;
}

// Four hexadecimal digits with their halves swapped.
std::string Swapped(int value)
{
    char hex[8];
    // 125 is 007D and goes out as "7D00"; 20000 is 4E20 and goes out as "204E".
    std::snprintf(hex, sizeof hex, "%04X", value & 0xFFFF);
    return std::string(hex + 2, 2) + std::string(hex, 2);
}

}  // namespace

TCompacSimulator::TCompacSimulator(std::vector<int> addresses)
    : TModelSimulator(pumps::testing::LineSettings{2400, 7, os::SerialParity::Even, os::SerialStopBits::One})
{
    // operator[] creates each dispenser. The loop takes no lock, so it has to end before the line
    // starts and Answer can look into the map.
    for (int a : addresses) pumps_[a].model.SetPrices({0});
    line_.Start();
}

// Stopped here, while pumps_ and the Answer override still exist; both are gone by the time the
// base destructor runs.
TCompacSimulator::~TCompacSimulator() { line_.Stop(); }

void TCompacSimulator::SetFlow(int address, std::int32_t gramsPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetFlow(gramsPerPoll);
}

void TCompacSimulator::SetTotaliser(int address, std::int64_t grams)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetTotaliser(1, grams);
}

void TCompacSimulator::SetMeasurements(int address, int pressureKpa, int flowTenths)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).pressure = pressureKpa;
    pumps_.at(address).flowTenths = flowTenths;
}

void TCompacSimulator::ForceStatus(int address, char status)
{
    std::lock_guard<std::mutex> l(lock_);
    // Replaces the status character of the answers and leaves the model alone, so a sale can go on
    // behind a forced status.
    pumps_.at(address).forced = status;
}

void TCompacSimulator::SetErrorCode(int address, int code)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).errorCode = code;
}

void TCompacSimulator::SetEchoAuth(char auth)
{
    std::lock_guard<std::mutex> l(lock_);
    echoAuth_ = auth;
}

void TCompacSimulator::SetEchoMode(char mode)
{
    std::lock_guard<std::mutex> l(lock_);
    echoMode_ = mode;
}

std::vector<std::string> TCompacSimulator::Requests()
{
    std::lock_guard<std::mutex> l(lock_);
    return requests_;
}

void TCompacSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> l(lock_);
    requests_.clear();
}

std::string TCompacSimulator::Message(char address, Pump& p, char status, char mode, char auth,
                                      const std::string& blocks)
{
    const TDispenserModel& m = p.model;
    // Bit 0 means no delivery, bit 1 nozzle stowed, bit 2 zero quantity; bits 3 and 4 hold the
    // hose code. Idle and stowed with a quantity still shown is 1 + 2 + 24 = 27, and 59 + 27 is
    // "V".
    int flags = 0;
    if (m.GetPhase() != TDispenserModel::Phase::Filling) flags |= 1;
    if (m.Lifted() == 0) flags |= 2;
    if (m.Volume() == 0) flags |= 4;
    flags |= 3 << 3;  // hose 1
    std::string body;
    body += address;
    body += static_cast<char>(59 + flags);
    body += status;
    // A scripted echo goes in before the sum is taken, so the answer stays well formed and is
    // wrong in its echo alone.
    body += echoMode_ != 0 ? echoMode_ : mode;
    body += echoAuth_ != 0 ? echoAuth_ : auth;
    body += '0';
    body += blocks;
    return "*F" + body + Sum(body) + "\r\n";
}

std::string TCompacSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    // *T addr mode auth command data sum CR LF
    if (received.size() < 9 || received.compare(0, 2, "*T") != 0 ||
        received.compare(received.size() - 2, 2, "\r\n") != 0)
        return {};
    // Drops "*T" in front and the check, CR and LF behind. The minimum of nine characters leaves
    // four, so mode, authorisation and command exist even when the data is empty.
    const std::string body = received.substr(2, received.size() - 5);
    if (Sum(body) != received[received.size() - 3]) return {};
    const std::string chars = kAddressChars;
    const auto at = chars.find(body[0]);
    if (at == std::string::npos || !pumps_.count(static_cast<int>(at))) return {};
    // Recorded after the check and the address have passed but before the command is carried out,
    // so a refused request is listed too.
    requests_.push_back(body);
    Pump& p = pumps_[static_cast<int>(at)];
    TDispenserModel& m = p.model;
    const char mode = body[1];
    const char auth = body[2];
    const char command = body[3];
    const std::string data = body.substr(4);
    std::string blocks;
    switch (command) {
        case 'Q':
            // Cleared before the status is chosen below, so this same answer already carries the
            // model's own status.
            if (p.forced == '?' && auth == '9') p.forced = 0;
            if (auth == '6' && m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
            if (m.GetPhase() == TDispenserModel::Phase::Filling) {
                // Under another authorisation the delivery neither moves nor ends. Step and Stop
                // run before the phase is read below, so this answer reports their result.
                if (auth == '1')
                    m.Step();
                else if (auth == '3')
                    m.Stop();
            }
            break;
        case '$':
            if (data == "$00%") {
                p.presetMoney = -1;
                p.presetGrams = -1;
                p.unlimited = true;
            } else {
                const std::int64_t whole = ReadFixed(data.substr(1), 2);
                if (data.empty() || data[0] != '$' || whole < 0) return Message(body[0], p, '0', mode, 'X', "");
                // Money comes in whole units: "$50%" is kept as 5000 hundredths. Each kind of
                // preset clears the other, so "A" finds one at most.
                p.presetMoney = whole * 100;
                p.presetGrams = -1;
                p.unlimited = false;
                blocks = "$" + Fixed(whole, 3);
            }
            break;
        case 'q': {
            const std::int64_t tens = data.size() > 1 && data[0] == 'l' ? ReadFixed(data.substr(1), 5) : -1;
            // The "X" stands where the request's authorisation would be echoed, so a refusal
            // reaches the driver as a wrong echo. The earlier preset stays in force.
            if (tens < 0) return Message(body[0], p, '0', mode, 'X', "");
            p.presetGrams = tens * 10;
            p.presetMoney = -1;
            p.unlimited = false;
            char text[24];  // room for any long long
            std::snprintf(text, sizeof text, "%05lld", static_cast<long long>(tens));
            blocks = std::string("l") + text + "%";
            break;
        }
        case 'A':
            // The preset is not used up here; it holds until another replaces it. Before the first
            // preset this command leaves the model unauthorised.
            if (p.unlimited)
                m.Authorise(false, 999999, {});
            else if (p.presetMoney >= 0)
                m.Authorise(true, p.presetMoney, {});
            else if (p.presetGrams >= 0)
                m.Authorise(false, p.presetGrams, {});
            break;
        case 'D':
            blocks = "L" + Fixed(m.Volume() / 10, 5);
            break;
        case 'a':
            blocks = "Q" + std::to_string(m.Totaliser(1) / 10) + "%";
            break;
        case 't':
            blocks = "tF" + Swapped(p.flowTenths) + "P" + Swapped(p.pressure) + "%";
            break;
        case 'o':
            blocks = "o1234567801%";
            break;
        case 'y': {
            char text[16];
            std::snprintf(text, sizeof text, "%06lld", static_cast<long long>(p.density));
            blocks = std::string("y") + text + "%";
            break;
        }
        case 'Y':
            if (data.size() == 8 && data[0] == 'y') p.density = std::stoll(data.substr(1, 6));
            break;
        case 'C':
            blocks = "C" + Fixed(m.Price(1), 3);
            break;
        case 'G': {
            const std::int64_t price = data.size() > 1 && data[0] == 'G' ? ReadFixed(data.substr(1), 3) : -1;
            if (price < 0) return Message(body[0], p, '0', mode, 'X', "");
            m.SetPrices({price});
            blocks = "G" + Fixed(price, 3);
            break;
        }
        case 'E': {
            char text[16];
            std::snprintf(text, sizeof text, "%X", p.errorCode);
            std::string hex = text;
            // The hexadecimal digits A to F travel as ":" to "?": 26 is 1A and goes out as "E1:%".
            for (char& ch : hex)
                if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(':' + (ch - 'A'));
            blocks = "E" + hex + "%";
            break;
        }
        default:
            break;
    }
    char status = '0';
    // Read after the command has acted. A lifted nozzle alone still gives "0" here and shows in
    // the flags.
    switch (m.GetPhase()) {
        case TDispenserModel::Phase::Filling:
            status = '3';
            break;
        case TDispenserModel::Phase::Completed:
            status = '8';
            break;
        default:
            break;
    }
    if (p.forced != 0) status = p.forced;
    return Message(body[0], p, status, mode, auth, blocks);
}

std::string TCompacSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    if (answer.size() < 6) return answer.substr(0, answer.size() / 2);
    std::string out = answer;
    switch (fault) {
        case pumps::testing::LineFault::BadCheck:
            out[out.size() - 3] = static_cast<char>(out[out.size() - 3] == '0' ? '1' : '0');
            return out;
        case pumps::testing::LineFault::ForeignAddress: {
            // Moves to the neighbouring character and sums again, so the address is the one thing
            // wrong; "@" wraps round to "!".
            out[2] = out[2] == '@' ? '!' : static_cast<char>(out[2] + 1);
            const std::string body = out.substr(2, out.size() - 5);
            out[out.size() - 3] = Sum(body);
            return out;
        }
        default:
            return out.substr(0, out.size() / 2);
    }
}

}  // namespace pumps::compac
