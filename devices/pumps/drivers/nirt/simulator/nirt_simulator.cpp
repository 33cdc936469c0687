// The simulated pump controllers; see the header.
#include "devices/pumps/drivers/nirt/simulator/nirt_simulator.h"

#include "devices/serial/nirt_frame.h"

namespace pumps::nirt {

namespace {

using pumps::testing::TDispenserModel;

// Plays the device side of the serial line: Answer takes one raw request, checks it and hands it
// to HandleFrame, which acts on the addressed Device and returns a sealed reply, an empty string
// meaning silence. State bits in the replies come from StatusOf, worked out from the model at the
// moment of answering. Answer and most scripting calls share devices_ under lock_; HandleFrame,
// StatusAnswer and StatusOf take no lock and rely on the caller holding it. Numbers travel low
// byte first, as packed BCD or plain binary depending on the command.
std::string Seal(int address, int command, const std::vector<std::uint8_t>& data)
{
    serial::TNirtFrame f;
    f.SetAddress(static_cast<std::uint8_t>(address));
    f.SetCommand(static_cast<std::uint8_t>(command));
    f.SetDataLength(static_cast<std::int32_t>(data.size()));
    for (size_t i = 0; i < data.size(); ++i) f.SetDataByteAt(static_cast<std::int32_t>(i), data[i]);
    f.SetCRC();
    return std::string(reinterpret_cast<const char*>(f.Buffer.data()), data.size() + 5);
}

// Two digits go in a byte, tens in the high nibble, lowest pair first: 1234 in 3 bytes gives 34 12
// 00. Digits that do not fit are dropped, so 1234567 in 3 bytes goes out as 234567.
void PutBcd(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>((value % 10) | (((value / 10) % 10) << 4)));
        value /= 100;
    }
}

// The inverse of PutBcd, read from the highest byte down. Bytes past the end of the data count as
// zero, so a short frame gives a number instead of a read out of range.
std::uint64_t Bcd(const std::vector<std::uint8_t>& data, size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        const std::uint8_t b = at + static_cast<size_t>(i) < data.size() ? data[at + static_cast<size_t>(i)] : 0;
        value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return value;
}

std::uint32_t Word(const std::vector<std::uint8_t>& data, size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | (at + static_cast<size_t>(i) < data.size() ? data[at + static_cast<size_t>(i)] : 0);
    }
    return value;
}

}  // namespace

// The devices are in the map before line_.Start(), so the line has them from its first request. An
// address listed twice keeps its first device, as emplace does not replace.
TNirtSimulator::TNirtSimulator(std::vector<int> addresses, int nozzles, bool multiNozzle)
    : multi_(multiNozzle), line_(*this, pumps::testing::LineSettings{9600}, pumps::testing::TLineFarEnd::Framing::Silence)
{
    for (int a : addresses) {
        Device d;
        d.model = TDispenserModel(nozzles);
        devices_.emplace(a, d);
    }
    line_.Start();
}

TNirtSimulator::~TNirtSimulator()
{
    // Stopped here, while the devices and the lock that Answer uses still exist.
    line_.Stop();
}

void TNirtSimulator::Lift(int address, int nozzle)
{
    // Without multi_ the nozzle argument is ignored and nozzle 1 is lifted. An unknown address
    // throws std::out_of_range from at(), as in the other scripting calls.
    std::lock_guard<std::mutex> l(lock_);
    devices_.at(address).model.Lift(multi_ ? nozzle : 1);
}

void TNirtSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    devices_.at(address).model.Hang();
}

void TNirtSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    devices_.at(address).model.SetFlow(mlPerPoll);
}

void TNirtSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    devices_.at(address).model.SetEndAt(ml);
}

void TNirtSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    devices_.at(address).model.SetTotaliser(nozzle, ml);
}

void TNirtSimulator::Order(int address, int nozzle, bool byAmount, std::int64_t value)
{
    std::lock_guard<std::mutex> l(lock_);
    Device& d = devices_.at(address);
    // Nozzle 0 stands for no order, and StatusAnswer reports the order only while no transaction
    // is open. A second call replaces the first.
    d.orderNozzle = nozzle;
    d.orderByAmount = byAmount;
    d.orderValue = value;
}

void TNirtSimulator::SetStopHalts(bool on)
{
    std::lock_guard<std::mutex> l(lock_);
    stopHalts_ = on;
}

std::vector<int> TNirtSimulator::Commands(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return devices_.at(address).commands;
}

std::vector<int> TNirtSimulator::AddressBytes()
{
    std::lock_guard<std::mutex> l(lock_);
    return addressBytes_;
}

void TNirtSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    addressBytes_.clear();
    // Only the logs are emptied; the models, open transactions and transaction numbers stay as
    // they are.
    for (auto& [a, d] : devices_) d.commands.clear();
}

TDispenserModel TNirtSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // A copy taken under the lock, so the caller can inspect it while the line goes on changing
    // the original.
    return devices_.at(address).model;
}

int TNirtSimulator::Transaction(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return devices_.at(address).transaction;
}

std::string TNirtSimulator::Answer(const std::string& received)
{
    // A silence-framed request; anything that is not one whole frame with
    // its CRC is noise to a real device.
    if (received.size() < 5 || static_cast<std::uint8_t>(received[0]) != serial::kNirtSyncByte) return {};
    serial::TNirtFrame f;
    const size_t length = static_cast<std::uint8_t>(received[2]);
    // The length byte counts the command and the data; sync, address, the length byte and the CRC
    // are the other 4. A bare status request of 5 bytes therefore has length 1.
    if (received.size() != length + 4) return {};
    for (size_t i = 0; i < received.size(); ++i) f.Buffer[i] = static_cast<std::uint8_t>(received[i]);
    if (!f.Valid()) return {};
    std::vector<std::uint8_t> data;
    for (int i = 0; i < f.GetDataLength(); ++i) data.push_back(f.GetDataByteAt(i));
    std::lock_guard<std::mutex> l(lock_);
    return HandleFrame(f.GetAddress(), f.GetCommand(), data);
}

std::string TNirtSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    switch (fault) {
    case pumps::testing::LineFault::BadCheck: out.back() = static_cast<char>(out.back() ^ 0x5A); break;
    case pumps::testing::LineFault::ForeignAddress: {
        serial::TNirtFrame f;
        for (size_t i = 0; i < out.size() && i < f.Buffer.size(); ++i) f.Buffer[i] = static_cast<std::uint8_t>(out[i]);
        // Flips the five address bits and leaves nozzle bits 5..7 alone: address 1 becomes 30. The
        // CRC is set again so that the address is the only thing wrong with the frame.
        f.SetAddress(static_cast<std::uint8_t>(f.GetAddress() ^ 0x1F));
        f.SetCRC();
        out.assign(reinterpret_cast<const char*>(f.Buffer.data()), out.size());
        break;
    }
    default: out.resize(out.size() / 2); break;
    }
    return out;
}

std::uint8_t TNirtSimulator::StatusOf(const Device& d, int nozzle) const
{
    const TDispenserModel& m = d.model;
    std::uint8_t s = 0;
    // A nozzle counts as active when the model says so, when the device has just one side, or when
    // no nozzle is active yet but this is the single one authorised. The last case lets an
    // authorised nozzle that is still hung show state 6.
    const bool active = m.ActiveNozzle() == nozzle || (!multi_ && nozzle == 1) ||
                        (m.ActiveNozzle() == 0 && m.AllowedNozzles().size() == 1 && m.AllowedNozzles()[0] == nozzle);
    if (d.open && active) {
        switch (m.GetPhase()) {
        case TDispenserModel::Phase::Authorised: s = 6; break;
        case TDispenserModel::Phase::Filling: s = 3; break;
        case TDispenserModel::Phase::Suspended: s = 4; break;
        case TDispenserModel::Phase::Completed:
            // Here 0x08 means more was delivered than a volume order asked for; in the branch
            // below the same bit is the request to become active.
            if (!m.PresetByMoney() && m.Volume() > m.Preset()) s |= 0x08;
            break;
        default: break;
        }
    } else if (multi_ && m.Lifted() == nozzle && !d.open && nozzle != m.ActiveNozzle()) {
        s |= 0x08;
    }
    // Added to whatever the phase gave: a filling with the nozzle up reads 0x13.
    if (m.Lifted() == nozzle) s |= 0x10;
    return s;
}

std::string TNirtSimulator::StatusAnswer(int addressByte, Device& d, int nozzle, bool longFrames)
{
    std::vector<std::uint8_t> data;
    int command = 0x50;
    // A keyed order takes the place of the plain status, but an open transaction hides it.
    if (d.orderNozzle != 0 && !d.open) {
        command = d.orderByAmount ? 0x64 : 0x63;
        data.push_back(static_cast<std::uint8_t>(d.orderNozzle - 1));
        // Amounts go as they are, volumes in tens of ml: 12,340 ml is sent as 1234, bytes 34 12
        // 00.
        PutBcd(data, static_cast<std::uint64_t>(d.orderByAmount ? d.orderValue : d.orderValue / 10), 3);
    } else if (d.open && (!multi_ || d.model.ActiveNozzle() == nozzle || d.model.ActiveNozzle() == 0)) {
        const std::int32_t volume = d.model.Volume();
        data.push_back(static_cast<std::uint8_t>(d.transaction));
        if (longFrames) {
            command = 0x65;
            for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(volume) >> (8 * i)));
        } else {
            command = 0x51;
            PutBcd(data, static_cast<std::uint64_t>(volume / 10), 3);
        }
    }
    if (multi_) {
        for (int n = 1; n <= d.model.NozzleCount(); ++n) data.push_back(StatusOf(d, n));
    } else {
        data.push_back(StatusOf(d, 1));
    }
    return Seal(addressByte, command, data);
}

std::string TNirtSimulator::HandleFrame(int addressByte, int command, const std::vector<std::uint8_t>& data)
{
    // In the multi-nozzle form 0x41 is nozzle 2 of address 1.
    const int address = multi_ ? addressByte & 0x1F : addressByte;
    const int nozzle = multi_ ? addressByte >> 5 : 1;
    auto it = devices_.find(address);
    if (it == devices_.end()) return {};
    Device& d = it->second;
    // Logged after the address lookup, so requests to addresses without a device leave no trace in
    // either log.
    addressBytes_.push_back(addressByte);
    d.commands.push_back(command);
    TDispenserModel& m = d.model;
    const auto status = [&] { return Seal(addressByte, 0x50, {StatusOf(d, nozzle)}); };
    const auto start = [&](bool byMoney, std::int64_t preset, std::int64_t priceUnits) {
        std::vector<std::int64_t> prices;
        // SetPrices takes the whole list, so the other nozzles are passed their present prices.
        // This runs before the open check, so a start refused with 0x36 has set the price as well.
        for (int n = 1; n <= m.NozzleCount(); ++n) prices.push_back(n == nozzle ? priceUnits : m.Price(n));
        m.SetPrices(prices);
        if (d.open) return Seal(addressByte, 0x54, {0x36, StatusOf(d, nozzle)});
        m.Authorise(byMoney, preset, {nozzle});
        d.open = true;
        d.orderNozzle = 0;
        // The number travels in one byte, so 255 is followed by 0.
        d.transaction = (d.transaction + 1) & 0xFF;
        return status();
    };
    switch (command) {
    case 0x0B:
        if (!data.empty() && data[0] == 0) return Seal(addressByte, 0x55, {0, static_cast<std::uint8_t>(version_)});
        if (!data.empty() && data[0] == 3) return Seal(addressByte, 0x55, {3, 0});
        return Seal(addressByte, 0x54, {0xF3, StatusOf(d, nozzle)});
    case 0x2C: {
        std::vector<std::uint8_t> v;
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(protocolVersion_ >> (8 * i)));
        return Seal(addressByte, 0x66, v);
    }
    case 0x05:
    case 0x2A:
        // The model moves first, so the answer already carries the volume of this step.
        m.Step();
        return StatusAnswer(addressByte, d, nozzle, command == 0x2A);
    // The BCD start gives the volume in tens of ml, the binary one (0x29) in ml; the money starts
    // need no scaling.
    case 0x01: return start(false, static_cast<std::int64_t>(Bcd(data, 0, 3)) * 10, static_cast<std::int64_t>(Bcd(data, 3, 2)));
    case 0x29: return start(false, Word(data, 0, 4), Word(data, 4, 2));
    case 0x0F: return start(true, static_cast<std::int64_t>(Bcd(data, 0, 3)), static_cast<std::int64_t>(Bcd(data, 3, 2)));
    case 0x2B: return start(true, Word(data, 0, 4), Word(data, 4, 2));
    case 0x03:
        if (stopHalts_ && m.GetPhase() == TDispenserModel::Phase::Filling) {
            m.Suspend();
            return status();
        }
        m.Stop();
        // A stop that leaves the model idle closes the transaction at once; in other phases it
        // stays open for the confirm.
        if (m.GetPhase() == TDispenserModel::Phase::Idle) d.open = false;
        return status();
    case 0x04: m.Resume(); return status();
    case 0x0E:
        // A confirm with another number, or one repeated after the close, changes nothing and gets
        // the status.
        if (d.open && !data.empty() && data[0] == d.transaction) {
            d.open = false;
            m.Reset();
        }
        return status();
    case 0x27:
        d.orderNozzle = 0;
        return status();
    case 0x07: {
        std::vector<std::uint8_t> out;
        const auto total = static_cast<std::uint64_t>(m.Totaliser(nozzle));
        // For 123,456,789 ml the newer form sends 12345678 in 5 bytes, the older one 123456 litres
        // in 3.
        if (version_ >= 0xC0) PutBcd(out, total / 10, 5);
        else PutBcd(out, total / 1000, 3);
        out.push_back(StatusOf(d, nozzle));
        return Seal(addressByte, 0x52, out);
    }
    // Accepted without any effect on the model.
    case 0x02:
    case 0x25:
    case 0x06: return status();
    default: return Seal(addressByte, 0x54, {0xFE, StatusOf(d, nozzle)});
    }
}

}  // namespace pumps::nirt
