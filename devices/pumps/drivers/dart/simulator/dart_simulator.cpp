// Simulated DART dispensers; see the header.
#include "devices/pumps/drivers/dart/simulator/dart_simulator.h"

namespace pumps::dart {

using pumps::testing::LineFault;
using pumps::testing::TDispenserModel;

namespace {

// Plays the dispenser side of the line: Answer folds received bytes into frames, HandleFrame picks
// the dispenser by address, AnswerPoll reports what changed in its model and AnswerData carries
// out the station's transactions. What a DATA frame asks for is kept as a mark in the Dispenser
// and goes out with a later POLL. The scripting calls change the same state under lock_. Answer
// holds that lock for the whole batch of bytes, so the helpers it calls must not take it again.
std::int64_t Bcd(const std::vector<std::uint8_t>& data, size_t from, size_t count)
{
    // Two decimal digits a byte, most significant first: 12 34 gives 1234. Bytes missing from
    // short data are left out, not read as zeros, so 12 34 with a count of 4 still gives 1234.
    std::int64_t v = 0;
    for (size_t i = from; i < from + count && i < data.size(); ++i) v = v * 100 + (data[i] >> 4) * 10 + (data[i] & 0x0F);
    return v;
}

}  // namespace

TDartSimulator::TDartSimulator(std::vector<int> addresses, int nozzles, pumps::testing::LineSettings settings)
    : line_(*this, settings, pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    // An address listed twice gives one dispenser, as emplace keeps the first.
    for (int a : addresses) dispensers_.emplace(a, Dispenser{.model = TDispenserModel(nozzles)});
    reader_.Start();
    // Started last, when the dispensers and the reader that Answer works on are in place.
    line_.Start();
}

TDartSimulator::~TDartSimulator()
{
    // Stopped before the members are destroyed, since the line holds a reference to this object
    // and Answer uses them.
    line_.Stop();
}

// An address the simulator was not built with makes at() throw std::out_of_range, here and in the
// other calls that use it.
void TDartSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.Lift(nozzle);
}

void TDartSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.Hang();
}

void TDartSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetFlow(mlPerPoll);
}

void TDartSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetEndAt(ml);
}

void TDartSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetTotaliser(nozzle, ml);
}

void TDartSimulator::RaiseAlarm(int address, int code)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.RaiseError(code);
}

// Both values are read when an answer is built, so a change also applies to totals requests
// already waiting. The offset must be at least 3, the bytes taken by code, length and nozzle.
void TDartSimulator::SetTotals(int code, int offset)
{
    std::lock_guard<std::mutex> l(lock_);
    totalsCode_ = code;
    totalsOffset_ = offset;
}

// Replaces what is left of an earlier count instead of adding to it.
void TDartSimulator::RejectNext(int count, bool foreignSequence)
{
    std::lock_guard<std::mutex> l(lock_);
    rejectCount_ = count;
    rejectForeign_ = foreignSequence;
}

void TDartSimulator::RefuseNext(int count)
{
    std::lock_guard<std::mutex> l(lock_);
    refuseCount_ = count;
}

void TDartSimulator::SetTotalsSilent(bool silent)
{
    std::lock_guard<std::mutex> l(lock_);
    totalsSilent_ = silent;
}

void TDartSimulator::SetCloseSilent(bool silent)
{
    std::lock_guard<std::mutex> l(lock_);
    closeSilent_ = silent;
}

// Address 0 means that no foreign answer is waiting, so it cannot be used as an address here.
void TDartSimulator::AnswerNextPollFrom(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    foreignAddress_ = address;
    foreignMl_ = ml;
}

std::vector<TDartSimulator::Transaction> TDartSimulator::Received()
{
    std::lock_guard<std::mutex> l(lock_);
    return received_;
}

std::vector<int> TDartSimulator::Commands(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    std::vector<int> out;
    for (const auto& t : received_) {
        if (t.address == address && t.code == 1 && !t.data.empty()) out.push_back(t.data[0]);
    }
    return out;
}

int TDartSimulator::Polls()
{
    std::lock_guard<std::mutex> l(lock_);
    return polls_;
}

void TDartSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    received_.clear();
}

// Returns a copy, so the caller's model does not follow later polls.
TDispenserModel TDartSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return dispensers_.at(address).model;
}

// Maps the model's phase to the status byte; 3 and 6 are not produced.
int TDartSimulator::StatusOf(const TDispenserModel& m)
{
    switch (m.GetPhase()) {
    case TDispenserModel::Phase::NotProgrammed: return 0;
    case TDispenserModel::Phase::Idle: return 1;
    case TDispenserModel::Phase::Authorised: return 2;
    case TDispenserModel::Phase::Filling: return 4;
    case TDispenserModel::Phase::Completed: return 5;
    case TDispenserModel::Phase::Off: return 7;
    case TDispenserModel::Phase::Suspended: return 8;
    }
    return 0;
}

// The reader and current_ keep their state between calls, so a frame may arrive split over several
// of them. The answers to all frames completed in one call are returned joined, in order.
std::string TDartSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    std::string out;
    for (char ch : received) {
        // A frame begins after a stop byte: a stray FA between frames (the
        // rest of one the station's purge cut short) is skipped, so the
        // reader falls back into step with the station's frames.
        if (reader_.AtStart() && static_cast<std::uint8_t>(ch) == kStopByte) continue;
        const auto step = reader_.Feed(static_cast<std::uint8_t>(ch), current_);
        if (step == TWDFrameReader::Step::More) continue;
        if (step == TWDFrameReader::Step::Done) {
            out += HandleFrame(current_);
        } else if (step == TWDFrameReader::Step::BadCrc) {
            // A damaged DATA frame gets NAK with its own sequence.
            TWDFrame nak(kTypeNak);
            nak.Address = current_.Address;
            nak.SetSeq(current_.GetSeq());
            if (dispensers_.count(current_.GetAddress())) out += nak.Encode();
        }
        // Taken before Start, as the value belongs to the frame that has just ended.
        const std::uint8_t badStop = reader_.BadStopByte();
        // After TooLong the reader is left alone while it still skips; a restart there would take
        // the rest of the refused frame for a new one.
        if (step != TWDFrameReader::Step::TooLong || reader_.Resynchronised()) reader_.Start();
        // A short frame whose closing byte looks like an address: the
        // station's purge cut the end off the last frame and this byte
        // starts the next one. Taking it as such keeps a stream of
        // three-byte polls from staying out of step for good.
        if (step == TWDFrameReader::Step::BadStop && (badStop & 0xF0) == 0x50) reader_.Feed(badStop, current_);
    }
    return out;
}

std::string TDartSimulator::HandleFrame(const TWDFrame& frame)
{
    const auto it = dispensers_.find(frame.GetAddress());
    // GetAddress looks at the low four bits only, so without the second test an address byte of 61
    // would pass for pump 2.
    if (it == dispensers_.end() || (frame.Address & 0xF0) != 0x50) return {};
    Dispenser& d = it->second;
    switch (frame.GetType()) {
    case kTypePoll:
        ++polls_;
        // The polled dispenser is not touched: its news waits for the next POLL and its model
        // makes no step.
        if (foreignAddress_ != 0) {
            TWDFrame foreign(kTypeData);
            foreign.SetAddress(foreignAddress_);
            foreign.PutHeader(1, 1);
            foreign.PutByte(4);
            foreign.PutHeader(2, 8);
            foreign.PutVolume(foreignMl_);
            foreign.PutAmountUnits(0);
            foreignAddress_ = 0;
            return foreign.Encode();
        }
        return AnswerPoll(frame.GetAddress(), d);
    case kTypeData:
        return AnswerData(frame, d);
    default:
        return {};  // ACK of our data, or nothing for us
    }
}

std::string TDartSimulator::AnswerPoll(int address, Dispenser& d)
{
    TDispenserModel& m = d.model;
    // Fuel flows once the station has seen the filling begin, as a real
    // dispenser's first report after the lift is the filling status.
    if (d.lastStatus == 4) m.Step();
    TWDFrame reply(kTypeData);
    reply.SetAddress(address);
    const int status = StatusOf(m);
    const int nozzle = m.Lifted();
    // Both last values start at -1, which no status equals, so the first POLL always brings status
    // and nozzle.
    if (d.statusAsked || status != d.lastStatus || nozzle != d.lastNozzle) {
        reply.PutHeader(1, 1);
        reply.PutByte(static_cast<std::uint8_t>(status));
        reply.PutHeader(3, 4);
        for (int i = 0; i < 3; ++i) reply.PutByte(0);
        // 0x10 marks a nozzle that is out: nozzle 2 lifted goes out as 12. With none lifted the
        // active nozzle goes out without the mark.
        reply.PutByte(static_cast<std::uint8_t>(nozzle > 0 ? 0x10 | (nozzle & 0x0F) : (m.ActiveNozzle() & 0x0F)));
        d.lastStatus = status;
        d.lastNozzle = nozzle;
        d.statusAsked = false;
    }
    // Status 5 is included so that the final volume still goes out after the filling has ended.
    const bool moving = status == 4 || status == 8 || (status == 5 && !closeSilent_);
    if (d.volumeAsked || (moving && m.Volume() != d.lastVolume)) {
        reply.PutHeader(2, 8);
        reply.PutVolume(m.Volume());
        reply.PutAmountUnits(m.Amount());
        d.lastVolume = m.Volume();
        d.volumeAsked = false;
    }
    if (const int alarm = m.TakeError()) {
        reply.PutHeader(5, 2);
        reply.PutByte(static_cast<std::uint8_t>(alarm));
        reply.PutByte(0);
    }
    for (int n : d.totalsAsked) {
        // The offset counts from the transaction's code byte. Offset 8 gives 5 padding bytes and a
        // length of 1 + 5 + 5 = 11, with the value starting at byte 8.
        const int pad = totalsOffset_ - 3;
        reply.PutHeader(static_cast<std::uint8_t>(totalsCode_), static_cast<std::uint8_t>(1 + pad + 5));
        reply.PutByte(static_cast<std::uint8_t>(n));
        for (int i = 0; i < pad; ++i) reply.PutByte(0);
        reply.PutBcd(m.Totaliser(n) / 10, 5);
    }
    d.totalsAsked.clear();
    // With no news the EOT carries the current sequence and does not use it up; only a DATA frame
    // moves it on, from 15 back to 0.
    if (reply.DataLength == 0) {
        TWDFrame eot(kTypeEot);
        eot.SetAddress(address);
        eot.SetSeq(d.seq);
        return eot.Encode();
    }
    reply.SetSeq(d.seq);
    d.seq = (d.seq + 1) & 0x0F;
    return reply.Encode();
}

std::string TDartSimulator::AnswerData(const TWDFrame& frame, Dispenser& d)
{
    TWDFrame reply(kTypeAck);
    reply.Address = frame.Address;
    reply.SetSeq(frame.GetSeq());
    // A refused or rejected frame is neither carried out nor added to received_. With both counts
    // set, the EOTs come first.
    if (refuseCount_ > 0) {
        --refuseCount_;
        reply.SetType(kTypeEot);
        return reply.Encode();
    }
    if (rejectCount_ > 0) {
        --rejectCount_;
        reply.SetType(kTypeNak);
        // Flipping all four bits always gives a different sequence: 5 becomes 10.
        if (rejectForeign_) reply.SetSeq(frame.GetSeq() ^ 0x0F);
        return reply.Encode();
    }
    TDispenserModel& m = d.model;
    int pos = 0;
    // A transaction needs its code and length bytes, so a single byte left at the end is ignored.
    while (pos + 1 < frame.DataLength) {
        const std::uint8_t code = frame.Data[static_cast<size_t>(pos)];
        const int length = frame.Data[static_cast<size_t>(pos + 1)];
        std::vector<std::uint8_t> data;
        // The stated length may run past the frame; only the bytes that are there are taken.
        for (int i = 0; i < length && pos + 2 + i < frame.DataLength; ++i) data.push_back(frame.Data[static_cast<size_t>(pos + 2 + i)]);
        received_.push_back({frame.GetAddress(), code, data});
        if (code == 1 && !data.empty()) {
            switch (data[0]) {
            case 0: d.statusAsked = true; break;
            case 4: d.volumeAsked = !closeSilent_; break;
            case 5: m.Reset(); break;
            // Takes the nozzles and preset read so far, so their transactions must stand before
            // this command in the frame.
            case 6: m.Authorise(d.byMoney, d.preset, d.nozzles); break;
            case 8: m.Stop(); break;
            case 13: m.Suspend(); break;
            case 14: m.Resume(); break;
            default: break;
            }
        } else if (code == 2) {
            d.nozzles.clear();
            for (auto n : data) {
                // Zeros are dropped, so a list holding only 0 leaves nozzles empty.
                if (n != 0) d.nozzles.push_back(n);
            }
        } else if (code == 3) {
            d.byMoney = false;
            // The line carries volume in units of 10 ml: 00 00 02 50 is 250, stored as 2500 ml.
            // Money below is stored unscaled.
            d.preset = Bcd(data, 0, 4) * 10;
        } else if (code == 4) {
            d.byMoney = true;
            d.preset = Bcd(data, 0, 4);
        } else if (code == 5) {
            std::vector<std::int64_t> prices;
            // Three bytes a price; an incomplete price at the end is dropped.
            for (size_t i = 0; i + 2 < data.size() + 0 && i + 3 <= data.size(); i += 3) prices.push_back(Bcd(data, i, 3));
            m.SetPrices(prices);
        } else if (code == totalsCode_ && !data.empty()) {
            // A request that arrives during silence is forgotten, not answered once the silence
            // ends.
            if (!totalsSilent_) d.totalsAsked.push_back(data[0]);
        }
        // Moves on by the stated length, which also steps over codes not handled above and ends
        // the loop after a transaction cut short.
        pos += length + 2;
    }
    return reply.Encode();
}

std::string TDartSimulator::Corrupt(LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (out.size() < 3) return out;
    switch (fault) {
    // Counting back from the end, FA, 03 and CRC-hi come before CRC-lo. In 50 30 01 01 00 9F 5C 03
    // FA the byte 9F becomes BE.
    case LineFault::BadCheck:
        // DATA: a CRC byte; a short frame: its closing byte.
        if (out.size() > 5) out[out.size() - 4] = static_cast<char>(out[out.size() - 4] ^ 0x21);
        else out[out.size() - 1] = 0x55;
        break;
    case LineFault::ShortFrame:
        out.resize(out.size() - 2);
        break;
    case LineFault::ForeignAddress: {
        TWDFrame f;
        std::size_t used = 0;
        if (DecodeFrame(reinterpret_cast<const std::uint8_t*>(out.data()), out.size(), f, used) ==
            TWDFrameReader::Step::Done) {
            // Moves the address five places round the sixteen: 50 becomes 55, 5C becomes 51.
            // Encoding again gives a matching CRC, so only the address is wrong.
            f.Address = static_cast<std::uint8_t>(0x50 | ((f.Address + 5) & 0x0F));
            out = f.Encode();
        }
        break;
    }
    default:
        break;
    }
    return out;
}

}  // namespace pumps::dart
