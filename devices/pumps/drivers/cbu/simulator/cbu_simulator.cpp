// The simulated loading-rack units; see the header.
#include "devices/pumps/drivers/cbu/simulator/cbu_simulator.h"

#include "devices/serial/modbus_slave.h"

namespace pumps::cbu {

namespace {

using pumps::testing::TDispenserModel;

// The two masks share no bit, so Lift and Hang can clear one and set the other while the remaining
// inputs, such as overfill (0x0001), stay as a script left them.
constexpr std::uint16_t kConnected = 0x0010 | 0x0020;
constexpr std::uint16_t kParked = 0x0040 | 0x0080;
constexpr std::uint8_t kBusy = 6;
constexpr std::uint8_t kIllegalValue = 3;

// Turns 0x0030 into 0x3000 and back. The shift is done in int, so the cast is what drops the bits
// above 16.
std::uint16_t Swapped(std::uint16_t v)
{
    return static_cast<std::uint16_t>(v << 8 | v >> 8);
}

}  // namespace

// One slave address. Post holds the state and Publish copies it into the registers; the master's
// requests come in through BeforeRead, BeforeWrite and AfterWrite. It has no lock of its own: the
// simulator holds lock_ around each use after construction.
class TCbuSimulator::Unit : public serial::TModbusSlave {
public:
    struct Post {
        std::uint16_t status = 0;
        std::uint16_t inputs = kParked;
        std::uint16_t outputs = 0;
        std::int64_t volumeLitres = 0;
        std::uint16_t e1 = 0;
        std::uint16_t e2 = 0;
        std::vector<int> commands;
    };

    Unit(int address, int posts) : TModbusSlave(static_cast<std::uint8_t>(address)), model(posts), posts_(size_t(posts))
    {
        model.SetPrices(std::vector<std::int64_t>(size_t(posts), 0));
        SetSlaveIdReport({0x31, 0xFF, {0x00, 0x01, 0x00, 0x07}});
        for (int p = 1; p <= posts; ++p) Publish(p);
    }

    Post& At(int post) { return posts_.at(size_t(post - 1)); }
    int Posts() const { return static_cast<int>(posts_.size()); }

    // The post's registers from its state.
    void Publish(int post)
    {
        Post& p = At(post);
        // A post that is not the model's active one keeps its last volume, so a job on another
        // post does not disturb it. Whole litres are shown: 4999 ml reads as 4.
        if (model.ActiveNozzle() == post) p.volumeLitres = model.Volume() / 1000;
        const int base = post * 256;
        SetHoldingRegister(static_cast<std::uint16_t>(base + 0x0D), Swapped(p.outputs));
        SetHoldingRegister(static_cast<std::uint16_t>(base + 0x0E), Swapped(p.inputs));
        Digits(base + 0x10, 6, model.Totaliser(post) / 1000);
        Digits(base + 0x16, 4, p.volumeLitres);
        SetHoldingRegister(static_cast<std::uint16_t>(post * 256 + 0xF8), p.e1);
        SetHoldingRegister(static_cast<std::uint16_t>(post * 256 + 0xF9), p.e2);
    }

    TDispenserModel model;
    int statusReads = 0;

protected:
    // The post comes from the first register alone: 525 is post 2, offset 0x0D. The flow step runs
    // before Publish, so the volume read that follows sees it, and a dose reached in this step is
    // already reported as 80 in this answer.
    std::uint8_t BeforeRead(std::uint8_t, std::uint16_t first, std::uint16_t) override
    {
        const int post = first / 256;
        if (post < 1 || post > Posts()) return 0;
        Post& p = At(post);
        if ((first & 0xFF) == 0x0D) {
            ++statusReads;
            if (p.status == 32 && model.ActiveNozzle() == post) {
                model.Step();
                if (model.GetPhase() == TDispenserModel::Phase::Completed) p.status = 80;
            }
        }
        Publish(post);
        // The status word shares its block with the command register, which
        // holds what was written: put the status back for the read.
        SetHoldingRegister(static_cast<std::uint16_t>(post * 256 + 0x0F), p.status);
        return 0;
    }

    std::uint8_t BeforeWrite(std::uint16_t first, const std::vector<std::uint16_t>& values) override
    {
        const int post = first / 256;
        if (post < 1 || post > Posts()) return 0;
        // A suspended post still counts as loading, so a paused job keeps the other posts out. The
        // loading post itself passes, because its way from 64 back to 32 uses this same command.
        if ((first & 0xFF) == 0x0F && values.size() == 1 && values[0] == 32 && Loading() != 0 && Loading() != post)
            return kBusy;
        // With a null target DoseOf checks the digits without taking the dose; AfterWrite takes
        // it.
        if ((first & 0xFF) == 0x0F && values.size() == 1 && values[0] == 16 && !DoseOf(post, nullptr)) return kIllegalValue;
        return 0;
    }

    void AfterWrite(std::uint16_t first, const std::vector<std::uint16_t>& values) override
    {
        const int post = first / 256;
        if (post < 1 || post > Posts() || (first & 0xFF) != 0x0F || values.size() != 1) return;
        Post& p = At(post);
        const int command = values[0];
        // Recorded before the switch, so Commands also shows a command that the post's status then
        // ignores.
        p.commands.push_back(command);
        switch (command) {
        case 0:
            // Resetting one post must not stop a job that runs on another.
            if (model.ActiveNozzle() == post) model.Stop();
            p.status = 0;
            break;
        case 16:
            if (p.status == 0) {
                // The dose is taken at arming, so later writes to the dose registers do not change
                // this job. BeforeWrite has already checked the digits, hence the unused result.
                DoseOf(post, &dose_[post]);
                p.volumeLitres = 0;
                p.status = 16;
            }
            break;
        case 32:
            if (p.status == 16) {
                model.Reset();
                // The registers give litres and the model counts millilitres: 12 becomes 12000.
                model.Authorise(false, dose_[post] * 1000, {post});
                model.Lift(post);
                p.status = 32;
            } else if (p.status == 64) {
                // Command 64 changed the status alone; the model stays suspended until this second
                // permission.
                model.Resume();
                p.status = 32;
            }
            break;
        case 48:
            if (p.status == 32) {
                model.Suspend();
                p.status = 48;
            }
            break;
        case 64:
            if (p.status == 48) p.status = 64;
            break;
        default:
            break;
        }
        Publish(post);
    }

private:
    // Returns 0 when no post loads, which cannot be mistaken for a post because posts count from
    // 1.
    int Loading() const
    {
        const auto phase = model.GetPhase();
        return phase == TDispenserModel::Phase::Filling || phase == TDispenserModel::Phase::Suspended ? model.ActiveNozzle() : 0;
    }

    // Adds two digits for each register: 0x3132 after three of 0x3030 gives 0 * 100 + 1 * 10 + 2 =
    // 12. The target is written after all four registers have passed, so a refused dose leaves it
    // unchanged.
    bool DoseOf(int post, std::int64_t* litres) const
    {
        std::int64_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint16_t r = HoldingRegister(static_cast<std::uint16_t>(post * 256 + 0x2E + i));
            const int hi = r >> 8;
            const int lo = r & 0xFF;
            if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return false;
            value = value * 100 + (hi - '0') * 10 + (lo - '0');
        }
        if (litres != nullptr) *litres = value;
        return true;
    }

    // Fills from the last register backwards: 1234567 puts 67 (0x3637) in the last, then 45, 23
    // and 01, and the rest become 0x3030. Digits beyond the count are dropped.
    void Digits(int first, int count, std::int64_t value)
    {
        for (int i = count - 1; i >= 0; --i) {
            const int pair = static_cast<int>(value % 100);
            value /= 100;
            SetHoldingRegister(static_cast<std::uint16_t>(first + i), static_cast<std::uint16_t>((0x30 + pair / 10) << 8 | (0x30 + pair % 10)));
        }
    }

    std::vector<Post> posts_;
    std::map<int, std::int64_t> dose_;
};

TCbuSimulator::TCbuSimulator(std::vector<int> addresses, int posts)
    : line_(*this, pumps::testing::LineSettings{9600, 8, os::SerialParity::Even, os::SerialStopBits::One},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    // The units are in the map before the line starts, so the first frame finds them. An address
    // given twice keeps the later unit.
    for (int a : addresses) units_[a] = std::make_unique<Unit>(a, posts);
    line_.Start();
}

TCbuSimulator::~TCbuSimulator()
{
    // Stopped before the members go, since the line calls Answer, which uses lock_ and units_.
    line_.Stop();
}

void TCbuSimulator::Lift(int address, int post)
{
    std::lock_guard<std::mutex> l(lock_);
    Unit& u = *units_.at(address);
    // From the initial 0x00C0 this gives 0x0030. An unknown address or post throws
    // std::out_of_range, here and in the other scripting calls.
    u.At(post).inputs = static_cast<std::uint16_t>((u.At(post).inputs & ~kParked) | kConnected);
    u.Publish(post);
}

void TCbuSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    Unit& u = *units_.at(address);
    for (int p = 1; p <= u.Posts(); ++p) {
        Unit::Post& post = u.At(p);
        // A post with neither connected bit is passed over, so its inputs and job stay as they
        // are.
        if (!(post.inputs & kConnected)) continue;
        post.inputs = static_cast<std::uint16_t>((post.inputs & ~kConnected) | kParked);
        // A post parked while loading ends its job.
        if (post.status == 32 && u.model.ActiveNozzle() == p) {
            u.model.Hang();
            post.status = 80;
        }
        u.Publish(p);
    }
}

void TCbuSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    // 2500 gives 3499 / 1000 = 3, so 3000; 3000 stays 3000 and 0 stays 0.
    units_.at(address)->model.SetFlow((mlPerPoll + 999) / 1000 * 1000);
}

void TCbuSimulator::SetTotaliser(int address, int post, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    Unit& u = *units_.at(address);
    u.model.SetTotaliser(post, ml);
    u.Publish(post);
}

void TCbuSimulator::SetInputs(int address, int post, std::uint16_t inputs)
{
    std::lock_guard<std::mutex> l(lock_);
    Unit& u = *units_.at(address);
    u.At(post).inputs = inputs;
    u.Publish(post);
}

void TCbuSimulator::RaiseFault(int address, int post, std::uint16_t e1, std::uint16_t e2)
{
    std::lock_guard<std::mutex> l(lock_);
    Unit& u = *units_.at(address);
    // The model serves the whole unit, so it is stopped just when the faulted post is the active
    // one.
    if (u.model.ActiveNozzle() == post) u.model.Stop();
    u.At(post).status = 96;
    u.At(post).e1 = e1;
    u.At(post).e2 = e2;
    u.Publish(post);
}

pumps::testing::TDispenserModel TCbuSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // Returns a copy, which the caller can read without the lock while the unit goes on.
    return units_.at(address)->model;
}

int TCbuSimulator::Status(int address, int post)
{
    std::lock_guard<std::mutex> l(lock_);
    return units_.at(address)->At(post).status;
}

std::vector<int> TCbuSimulator::Commands(int address, int post)
{
    std::lock_guard<std::mutex> l(lock_);
    return units_.at(address)->At(post).commands;
}

int TCbuSimulator::StatusReads(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return units_.at(address)->statusReads;
}

std::string TCbuSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    if (received.empty()) return {};
    // The cast matters where char is signed: address 0x81 would otherwise be looked up as a
    // negative number. The hooks of Unit run inside AnswerFrame with lock_ held, and the mutex is
    // not recursive, so they must not call the scripting methods.
    const auto it = units_.find(static_cast<std::uint8_t>(received[0]));
    return it == units_.end() ? std::string() : it->second->AnswerFrame(received);
}

std::string TCbuSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // Shorter answers have no room for an address, a function and a CRC, so one byte at most is
    // left.
    if (out.size() < 4) return out.substr(0, 1);
    switch (fault) {
    case pumps::testing::LineFault::BadCheck: out.back() = static_cast<char>(out.back() ^ 0x01); break;
    case pumps::testing::LineFault::ForeignAddress: {
        // Another slave's well-sealed answer.
        out.resize(out.size() - 2);
        out[0] = static_cast<char>(out[0] + 1);
        // The CRC is made anew, low byte first as Modbus RTU sends it, so the address is the one
        // thing that gives the answer away.
        const std::uint16_t crc = serial::ModbusCrc(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
        out += static_cast<char>(crc & 0xFF);
        out += static_cast<char>(crc >> 8);
        break;
    }
    // Any other fault leaves two bytes, less than a whole frame.
    default: out.resize(2); break;
    }
    return out;
}

}  // namespace pumps::cbu
