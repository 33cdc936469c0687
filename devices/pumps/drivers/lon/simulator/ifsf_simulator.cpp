// The simulated LON network and IFSF dispensers; see the header.
#include "devices/pumps/drivers/lon/simulator/ifsf_simulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/base/time/monotime.h"
#include "devices/pumps/ifsf_database.h"
#include "devices/pumps/lon_message.h"

namespace pumps::lon::testing {

namespace {

// Identifiers count per database, so a number can recur: 20 is the state at a fuelling point
// address but the volume total at a nozzle address, and 21 is the nozzle mask or a transaction's
// state. A test on an id therefore needs a test on the address too.
constexpr int kFpState = 20;
constexpr int kLogNozState = 21;
constexpr int kRemoteAmountPrepay = 27;
constexpr int kRemoteVolumePreset = 28;
constexpr int kFuellingMode = 33;
constexpr int kCurrentVolume = 35;
constexpr int kTransactionSeqNb = 41;
constexpr int kProdPrice = 2;
constexpr int kLogNozVolTotal = 20;
constexpr int kTrSeqNb = 1;
constexpr int kTrVolume = 6;
constexpr int kTransState = 21;
constexpr int kClearTransaction = 30;

// Returned by reference so that the network's constructor and destructor can assign the pointer;
// it is null until a network is built.
TIfsfNetwork*& CurrentNetwork()
{
    static TIfsfNetwork* current = nullptr;
    return current;
}

// The record an address of a dispenser belongs to.
const TDBRegRec* RecordOf(const TIfsfDbAddress& a)
{
    // The length of the address picks the database, and only one-byte addresses are told apart by
    // value. An address outside these ranges gives null, which callers have to check.
    if (a.Length == 1) {
        if (a.Bytes[0] == 0x00) return FindIfsfDbRec("COMM DB");
        if (a.Bytes[0] == 0x01) return FindIfsfDbRec("CALC DB");
        if (a.Bytes[0] >= 0x41 && a.Bytes[0] <= 0x48) return FindIfsfDbRec("PRODUCT DB");
        if (a.Bytes[0] >= 0x21 && a.Bytes[0] <= 0x24) return FindIfsfDbRec("FUELLING POINT DB");
    } else if (a.Length == 2) {
        return FindIfsfDbRec("LOGICAL NOZZLE DB");
    } else if (a.Length == 4) {
        return FindIfsfDbRec("FUELLING TRANSACTION DB");
    } else if (a.Length == 6) {
        return FindIfsfDbRec("PRODUCT PER FM DB");
    }
    return nullptr;
}

// Gives -1 when the address has no record or the record lacks the identifier; Value and OnWrite
// take a negative type as "not held here".
int TypeOf(const TIfsfDbAddress& a, int id)
{
    const TDBRegRec* rec = RecordOf(a);
    const TDataID* d = rec != nullptr ? rec->FindDataId(id) : nullptr;
    return d != nullptr ? d->DataType : -1;
}

TIfsfValue Int(std::int64_t v)
{
    TIfsfValue x;
    x.Int = v;
    return x;
}

TIfsfValue Real(double v)
{
    TIfsfValue x;
    x.Real = v;
    return x;
}

TIfsfValue Text(const char* t)
{
    TIfsfValue x;
    x.Text = t;
    return x;
}

// The sequence number goes into the last two address bytes as four BCD digits: 123 gives 21 21 01
// 23. Value and Apply decode the same two bytes to find the buffer again.
TIfsfDbAddress TrAddress(int sequence)
{
    std::uint8_t s[2];
    EncodeIfsfBcd(sequence, s, 4);
    return MakeDbAddress({0x21, 0x21, s[0], s[1]});
}

// The second byte counts what follows the first two, 17 - 2 = 15, and the code sits in the high
// half of the fourth byte. Write passes 1 for a message taken as sent and 2 for an acknowledged
// one that no dispenser received.
Bytes Completion(int code)
{
    Bytes f(17, 0);
    f[0] = 0x12;
    f[1] = 15;
    f[3] = static_cast<std::uint8_t>(code << 4);
    return f;
}

}  // namespace

// ---- the dispenser

TIfsfDispenserSim::TIfsfDispenserSim(TIfsfNetwork& network, int node, int nozzles)
    : net_(network), node_(node), nozzles_(nozzles)
{
    // Fixed values are kept by the hex text of their address, then by identifier. State, volumes,
    // totals and transactions live in fields instead, and Value answers those first.
    auto& calc = stored_[DbAddressToHex(MakeDbAddress({0x01}))];
    calc[2] = Int(1);
    calc[5] = Int(1);
    calc[6] = Int(643);
    calc[43] = Int(1);
    calc[50] = Text("SIM");
    calc[51] = Text("LN2");
    calc[54] = Text("1.07");
    calc[58] = Int(2);
    calc[59] = Int(20240131);
    stored_[DbAddressToHex(MakeDbAddress({0x41}))][2] = Int(1);
    // A default value still counts as held: the lookup in Value finds the entry, whereas a missing
    // one would be answered with length 0.
    TIfsfValue owner;
    stored_[DbAddressToHex(MakeDbAddress({0x21}))][22] = owner;
    for (int n = 1; n <= nozzles; ++n) {
        stored_[DbAddressToHex(MakeDbAddress({0x21, static_cast<std::uint8_t>(0x10 + n)}))][1] = Int(1);
    }
}

// The change runs with the network's mutex held, and that mutex is not recursive. Inside it, set
// fields or call Store; a call to Lift, Hang or another locking method would block on itself.
void TIfsfDispenserSim::With(const std::function<void(TIfsfDispenserSim&)>& change)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    change(*this);
}

// A lift turns idle (3) into calling (4) and starts an authorised point (5) at once; in other
// states just the new mask is reported. Nozzles count from 1, so nozzle 3 gives mask 4. The mask
// is set before SetFp because SetFp reports it along with the state.
void TIfsfDispenserSim::Lift(int nozzle)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    lifted_ = nozzle;
    mask_ = 1 << (nozzle - 1);
    if (fpState_ == 3) {
        SetFp(4);
    } else if (fpState_ == 5) {
        fuellingNozzle_ = nozzle;
        volume_ = 0;
        SetFp(6);
    } else {
        Report(MakeDbAddress({0x21}), {kFpState, kLogNozState});
    }
}

// Hanging up drops a call back to idle and ends any fuelling from started (6) upwards, suspended
// ones included. An authorised point stays authorised. The mask is cleared first, so the report of
// the idle state already shows no nozzle up.
void TIfsfDispenserSim::Hang()
{
    std::lock_guard<std::mutex> l(net_.lock_);
    lifted_ = 0;
    mask_ = 0;
    if (fpState_ == 4) {
        SetFp(3);
    } else if (fpState_ >= 6) {
        End();
    } else {
        Report(MakeDbAddress({0x21}), {kFpState, kLogNozState});
    }
}

void TIfsfDispenserSim::SetFlow(std::int64_t ml)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    flow_ = ml;
}

void TIfsfDispenserSim::SetVolume(std::int64_t ml)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    volume_ = ml;
}

void TIfsfDispenserSim::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    silent_ = silent;
}

void TIfsfDispenserSim::SetHeartbeats(bool on)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    heartbeats_ = on;
}

// Puts a buffer in place without a report and without moving LastSequence; an existing buffer of
// the same number is replaced.
void TIfsfDispenserSim::AddTransaction(int sequence, int state, std::int64_t volume)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    transactions_[sequence] = {state, volume};
}

void TIfsfDispenserSim::SetTotal(int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    totals_[nozzle] = ml;
}

// Takes no lock, as it has to work inside With, where the lock is already held.
void TIfsfDispenserSim::Store(const TIfsfDbAddress& address, int id, const TIfsfValue& value)
{
    stored_[DbAddressToHex(address)][id] = value;
}

int TIfsfDispenserSim::FpState()
{
    std::lock_guard<std::mutex> l(net_.lock_);
    return fpState_;
}

std::int64_t TIfsfDispenserSim::Volume()
{
    std::lock_guard<std::mutex> l(net_.lock_);
    return volume_;
}

std::int64_t TIfsfDispenserSim::Total(int nozzle)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    return totals_[nozzle];
}

// The key has to equal the text DbAddressToHex makes of the whole six-byte address, blanks
// included; its last byte is 10 hex plus the mode, so mode 2 ends in 12. Without a price written
// for the mode the result is 0.
double TIfsfDispenserSim::Price(int mode)
{
    std::lock_guard<std::mutex> l(net_.lock_);
    const auto it =
        stored_.find("61 00 00 00 01 " + DbAddressToHex(MakeDbAddress({static_cast<std::uint8_t>(0x10 + mode)})));
    if (it == stored_.end() || it->second.count(kProdPrice) == 0) return 0;
    return it->second[kProdPrice].Real;
}

std::vector<TSimWrite> TIfsfDispenserSim::Writes()
{
    std::lock_guard<std::mutex> l(net_.lock_);
    return writes_;
}

std::vector<int> TIfsfDispenserSim::Cleared()
{
    std::lock_guard<std::mutex> l(net_.lock_);
    return cleared_;
}

std::map<int, TSimTransaction> TIfsfDispenserSim::Transactions()
{
    std::lock_guard<std::mutex> l(net_.lock_);
    return transactions_;
}

int TIfsfDispenserSim::Reads()
{
    std::lock_guard<std::mutex> l(net_.lock_);
    return reads_;
}

// Silence drops the message here and nowhere earlier, so the dispenser's state and volume still
// move on while nothing is heard of it.
void TIfsfDispenserSim::Send(const Bytes& message)
{
    if (!silent_) net_.Incoming(node_, message);
}

// Builds a whole message as one block: byte 6 marks block 0 as the last, and the type fills the
// top three bits of byte 7. Bytes 8 and 9 count everything from byte 10 on, so a one-byte address
// with three bytes of data gives 1 + 1 + 3 = 5.
Bytes TIfsfDispenserSim::Frame(int type, const TIfsfDbAddress& address, const Bytes& data) const
{
    // The communication database's messages carry a code of their own.
    const std::uint8_t code = address.Length == 1 && address.Bytes[0] == 0x00 ? 0x02 : 0x00;
    Bytes f{code,
            0x02,
            0x01,
            0x01,
            static_cast<std::uint8_t>(node_),
            code,
            0x80,
            static_cast<std::uint8_t>(type << 5),
            0x00,
            0x00,
            address.Length};
    const std::size_t n = std::min<std::size_t>(address.Length, address.Bytes.size());
    f.reserve(f.size() + n + data.size());
    for (std::size_t i = 0; i < n; ++i) f.push_back(address.Bytes[i]);
    f.insert(f.end(), data.begin(), data.end());
    const std::size_t length = f.size() - 10;
    f[8] = static_cast<std::uint8_t>(length >> 8);
    f[9] = static_cast<std::uint8_t>(length);
    return f;
}

// Looks up one value and its wire type. Commands and unknown identifiers give false, then the live
// fields are tried, then the stored values. On false, OnRead answers with length 0 and Report
// leaves the element out.
bool TIfsfDispenserSim::Value(const TIfsfDbAddress& a, int id, TIfsfValue& v, int& type)
{
    type = TypeOf(a, id);
    if (type < 0 || type == idtCmd) return false;
    const std::string hex = DbAddressToHex(a);
    if (a.Length == 1 && a.Bytes[0] == 0x00) {
        // The comma assigns the value first and then returns true; the same form is used for the
        // live values below.
        if (id == 5) return v = Int(MaxBlock), true;
        if (id == 4) return v = Int(HeartbeatSeconds), true;
    }
    if (a.Length == 1 && a.Bytes[0] == 0x01 && id == 3) return v = Int(FuellingModes), true;
    if (a.Length == 1 && a.Bytes[0] == 0x21) {
        switch (id) {
            case kFpState:
                return v = Int(fpState_), true;
            case kLogNozState:
                return v = Int(mask_), true;
            case kCurrentVolume:
                return v = Real(volume_ / 1000.0), true;
            case kTransactionSeqNb:
                // Predicts the number End will give the next transaction, so both must wrap alike:
                // after 9999 comes 1, not 0.
                return v = Int(LastSequence >= 9999 ? 1 : LastSequence + 1), true;
            default:
                break;
        }
    }
    if (a.Length == 2 && a.Bytes[0] == 0x21 && id == kLogNozVolTotal) {
        // The nozzle number is the second address byte less 10 hex: 21 12 is nozzle 2. Totals are
        // kept in millilitres and sent in litres.
        return v = Real(totals_[a.Bytes[1] - 0x10] / 1000.0), true;
    }
    if (a.Length == 4 && a.Bytes[1] == 0x21) {
        const int seq = static_cast<int>(DecodeIfsfBcd(a.Bytes.data() + 2, 4));
        const auto it = transactions_.find(seq);
        if (it == transactions_.end()) return false;
        if (id == kTrSeqNb) return v = Int(seq), true;
        if (id == kTrVolume) return v = Real(it->second.volume / 1000.0), true;
        if (id == kTransState) return v = Int(it->second.state), true;
        return false;
    }
    const auto db = stored_.find(hex);
    if (db == stored_.end()) return false;
    const auto e = db->second.find(id);
    if (e == db->second.end()) return false;
    v = e->second;
    return true;
}

// Sends an unsolicited message of identifier, length and data for each value. The values are read
// at the moment of the call, so a change has to be made before it is reported.
void TIfsfDispenserSim::Report(const TIfsfDbAddress& address, const std::vector<int>& ids)
{
    Bytes data;
    for (int id : ids) {
        TIfsfValue v;
        int type = 0;
        if (!Value(address, id, v, type)) continue;
        const Bytes wire = EncodeIfsfValue(v, type);
        data.push_back(static_cast<std::uint8_t>(id));
        data.push_back(static_cast<std::uint8_t>(wire.size()));
        data.insert(data.end(), wire.begin(), wire.end());
    }
    Send(Frame(4, address, data));
}

// State changes go through here so that each one is reported. Numbers used: 2 closed, 3 idle, 4
// calling, 5 authorised, 6 started, 7 suspended from 6, 8 fuelling, 9 suspended from 8. Entering 5
// or 6 zeroes the volume; 8 must not, or a resume from 9 would lose what has been delivered.
void TIfsfDispenserSim::SetFp(int state)
{
    fpState_ = state;
    if (state == 5 || state == 6) volume_ = 0;
    Report(MakeDbAddress({0x21}), {kFpState, kLogNozState});
}

// The volume in millilitres at which the fuelling stops, 0 for no limit. An amount is divided by
// the price of the current mode: 30 at 1.5 is 20 litres, so 20000. An amount without a positive
// price sets no limit.
std::int64_t TIfsfDispenserSim::Limit()
{
    if (presetVolume_ > 0) return presetVolume_;
    if (presetAmount_ > 0) {
        const auto it =
            stored_.find("61 00 00 00 01 " + DbAddressToHex(MakeDbAddress({static_cast<std::uint8_t>(0x10 + mode_)})));
        if (it != stored_.end() && it->second.count(kProdPrice) && it->second[kProdPrice].Real > 0) {
            return std::llround(presetAmount_ / it->second[kProdPrice].Real * 1000);
        }
    }
    return 0;
}

// The transaction is stored before its report, since Value reads it from the buffers, and it is
// reported before the point goes idle. The presets are dropped so that the next fuelling does not
// inherit them.
void TIfsfDispenserSim::End()
{
    LastSequence = LastSequence >= 9999 ? 1 : LastSequence + 1;
    transactions_[LastSequence] = {2, volume_};
    if (ReportTransactions) Report(TrAddress(LastSequence), {kTrSeqNb, kTransState, kTrVolume});
    presetVolume_ = 0;
    presetAmount_ = 0;
    SetFp(3);
}

void TIfsfDispenserSim::Tick(std::int64_t now)
{
    // A negative lastBeat_ makes the first tick send a heartbeat. While silent the time is not
    // moved on, so one that fell due meanwhile goes out at the first tick after the silence.
    if (heartbeats_ && !silent_ && (lastBeat_ < 0 || now - lastBeat_ >= HeartbeatSeconds * 1000LL)) {
        lastBeat_ = now;
        net_.Incoming(node_, {0x01, 0x01, static_cast<std::uint8_t>(node_), 0x01, 0x00});
    }
    if (fpState_ == 6 && flow_ > 0) SetFp(8);
    if (fpState_ != 8) return;
    // With a limit of 20000, a volume of 19900, a flow of 300 and an Overshoot of 50, the sum
    // 20200 passes the limit and the volume becomes 20050. The total grows by the 150 really
    // added, not by the flow.
    const std::int64_t limit = Limit();
    std::int64_t next = volume_ + flow_;
    const bool reached = limit > 0 && next >= limit;
    if (reached) next = limit + Overshoot;
    totals_[fuellingNozzle_] += next - volume_;
    volume_ = next;
    if (reached) End();
}

// Joins the blocks of a message. Byte 6 holds the block number in its low five bits and the
// last-block mark in its top bit. Block 0 starts afresh and keeps its header; later blocks add
// what follows their first seven bytes, and are dropped if no block 0 came before.
void TIfsfDispenserSim::OnFrame(const Bytes& f)
{
    if (f.size() < 7) return;
    const bool last = (f[6] & 0x80) != 0;
    const int block = f[6] & 0x1F;
    if (block == 0) {
        partial_ = f;
    } else {
        if (partial_.empty()) return;
        partial_.insert(partial_.end(), f.begin() + 7, f.end());
    }
    if (!last) return;
    Bytes whole;
    whole.swap(partial_);
    OnMessage(whole);
}

void TIfsfDispenserSim::OnMessage(const Bytes& m)
{
    if (m.size() < 11 || (m[0] != 0x00 && m[0] != 0x02)) return;
    const int type = m[7] >> 5;
    // The declared length counts from byte 10, hence the + 10. Taking the smaller of it and the
    // real size keeps the reads below inside the message.
    const int end = std::min<int>(static_cast<int>(m.size()), ((m[8] << 8) | m[9]) + 10);
    const int alen = m[10];
    if (11 + alen > end || alen < 1 || alen > 8) return;
    const TIfsfDbAddress address = MakeDbAddress(m.data() + 11, alen);
    const int data = 11 + alen;
    if (type == 0) {
        ++reads_;
        std::vector<int> ids(m.begin() + data, m.begin() + end);
        OnRead(address, ids);
    } else if (type == 2) {
        OnWrite(address, Bytes(m.begin() + data, m.begin() + end));
    }
}

void TIfsfDispenserSim::OnRead(const TIfsfDbAddress& address, const std::vector<int>& ids)
{
    auto answer = [&](const TIfsfDbAddress& a) {
        Bytes data;
        for (int id : ids) {
            TIfsfValue v;
            int type = 0;
            // The identifier goes in before the lookup, so every one asked for appears in the
            // answer, with length 0 if it has no value.
            data.push_back(static_cast<std::uint8_t>(id));
            if (!Value(a, id, v, type)) {
                data.push_back(0);
                continue;
            }
            const Bytes wire = EncodeIfsfValue(v, type);
            data.push_back(static_cast<std::uint8_t>(wire.size()));
            data.insert(data.end(), wire.begin(), wire.end());
        }
        Send(Frame(1, a, data));
    };
    if (address.Length == 4 && address.Bytes[1] == 0x20) {
        // The group of the transaction buffers: one answer a buffer, then
        // the acknowledge of the group.
        for (const auto& [seq, t] : transactions_) {
            // Cleared buffers are left out. With no buffer to send, the acknowledge alone answers
            // the group.
            if (t.state != 1) answer(TrAddress(seq));
        }
        Send(Frame(7, address, {0x00}));
        return;
    }
    answer(address);
}

// Carries out one accepted element. Data is decoded and stored; a command is decoded by its answer
// type, if it brings any bytes, and is not stored. Both are logged in writes_ before they take
// effect.
void TIfsfDispenserSim::Apply(const TIfsfDbAddress& a, int id, const std::uint8_t* data, int length, int type)
{
    TIfsfValue v;
    if (type != idtCmd) {
        DecodeIfsfValue(data, length, v, type);
        stored_[DbAddressToHex(a)][id] = v;
    } else if (length > 0) {
        const TDBRegRec* rec = RecordOf(a);
        const TDataID* d = rec != nullptr ? rec->FindDataId(id) : nullptr;
        if (d != nullptr) DecodeIfsfValue(data, length, v, d->AnswerType);
    }
    writes_.push_back({DbAddressToHex(a), id, v});
    // Value answers this identifier from the field, and Tick times the heartbeats by it, so the
    // written interval has to reach the field as well as the store.
    if (a.Length == 1 && a.Bytes[0] == 0x00 && id == 4) HeartbeatSeconds = static_cast<int>(v.Int);
    if (a.Length == 4 && id == kClearTransaction) {
        const int seq = static_cast<int>(DecodeIfsfBcd(a.Bytes.data() + 2, 4));
        cleared_.push_back(seq);
        auto it = transactions_.find(seq);
        if (it != transactions_.end() && it->second.state != 1) {
            // The report must come between the change of state and the erase: Value looks the
            // buffer up, and once it is gone there would be no state to send.
            it->second.state = 1;
            Report(a, {kTransState});
            transactions_.erase(it);
        }
        return;
    }
    if (a.Length != 1 || a.Bytes[0] != 0x21) return;
    switch (id) {
        // Volume and amount presets replace each other, so the one written last counts. Litres are
        // rounded to whole millilitres, 12.5 becoming 12500.
        case kRemoteVolumePreset:
            presetVolume_ = std::llround(v.Real * 1000);
            presetAmount_ = 0;
            break;
        case kRemoteAmountPrepay:
            presetAmount_ = v.Real;
            presetVolume_ = 0;
            break;
        case kFuellingMode:
            mode_ = static_cast<int>(v.Int);
            break;
        case 60:  // Open_FP
            if (fpState_ == 2) SetFp(3);
            break;
        case 61:  // Close_FP
            if (fpState_ == 3) SetFp(2);
            break;
        case 62:  // Release_FP
            // With a nozzle up the release starts the fuelling and fixes the nozzle whose total
            // will grow. On an idle point it only authorises, and Lift picks the nozzle later. In
            // other states it does nothing.
            if (fpState_ == 4) {
                fuellingNozzle_ = lifted_;
                SetFp(6);
            } else if (fpState_ == 3) {
                SetFp(5);
            }
            break;
        case 63:  // Terminate_FP
            // Ending a started, fuelling or suspended point makes a transaction, even of volume 0.
            // An authorised point goes back to idle without one, as no fuelling began.
            if (fpState_ >= 6) {
                End();
            } else if (fpState_ == 5) {
                SetFp(3);
            }
            break;
        case 64:  // Suspend_FP
            // Suspension remembers in the state itself where to resume: 8 goes to 9 and back, 6 to
            // 7 and back.
            if (fpState_ == 8) SetFp(9);
            if (fpState_ == 6) SetFp(7);
            break;
        case 65:  // Resume_FP
            if (fpState_ == 9) SetFp(8);
            if (fpState_ == 7) SetFp(6);
            break;
        default:
            break;
    }
}

// Works in three passes: split the elements, acknowledge them together, then apply those not
// refused. A refusal stops just its own element; the others in the same write still take effect.
void TIfsfDispenserSim::OnWrite(const TIfsfDbAddress& address, const Bytes& elements)
{
    struct Element {
        int id;
        int pos;
        int length;
    };
    std::vector<Element> list;
    for (std::size_t i = 0; i + 1 < elements.size();) {
        const int id = elements[i];
        int length = elements[i + 1];
        std::size_t pos = i + 2;
        // A length byte of FF means the real length follows in two bytes, high byte first: FF 01
        // 2C is 300. An element that runs past the end stops the split, and those before it are
        // kept.
        if (length == 0xFF) {
            if (pos + 2 > elements.size()) break;
            length = (elements[pos] << 8) | elements[pos + 1];
            pos += 2;
        }
        if (pos + static_cast<std::size_t>(length) > elements.size()) break;
        list.push_back({id, static_cast<int>(pos), length});
        i = pos + static_cast<std::size_t>(length);
    }
    Bytes acks;
    bool refused = false;
    const bool fp = address.Length == 1 && address.Bytes[0] == 0x21;
    for (const Element& e : list) {
        const auto r = Refused.find(e.id);
        const int code = fp && r != Refused.end() ? r->second : 0;
        acks.push_back(static_cast<std::uint8_t>(e.id));
        acks.push_back(static_cast<std::uint8_t>(code));
        refused = refused || code != 0;
    }
    // The acknowledge goes before what the writes make the dispenser
    // report.
    Bytes ack;
    ack.reserve(1 + acks.size());
    // A plain 0 acknowledges the whole write. If anything was refused, 5 leads and the code of
    // each element follows, 0 for the accepted ones.
    ack.push_back(static_cast<std::uint8_t>(refused ? 5 : 0));
    if (refused) ack.insert(ack.end(), acks.begin(), acks.end());
    Send(Frame(7, address, ack));
    for (const Element& e : list) {
        const auto r = Refused.find(e.id);
        if (fp && r != Refused.end() && r->second != 0) continue;
        const int type = TypeOf(address, e.id);
        if (type < 0) continue;
        Apply(address, e.id, elements.data() + e.pos, e.length, type);
    }
}

// ---- the network

TIfsfNetwork::TIfsfNetwork() : previous_(CurrentNetwork())
{
    RegisterSimLonAdapter();
    CurrentNetwork() = this;
}

// Puts back the network that was current when this one was built, so nested networks have to be
// destroyed in the reverse order of their construction.
TIfsfNetwork::~TIfsfNetwork() { CurrentNetwork() = previous_; }

TIfsfNetwork* TIfsfNetwork::Current() { return CurrentNetwork(); }

// Adding a node that already exists replaces its dispenser, and references to the old one become
// invalid.
TIfsfDispenserSim& TIfsfNetwork::AddDispenser(int node, int nozzles)
{
    std::lock_guard<std::mutex> l(lock_);
    auto& d = dispensers_[node];
    d = std::make_unique<TIfsfDispenserSim>(*this, node, nozzles);
    return *d;
}

// Throws std::out_of_range for a node that was not added.
TIfsfDispenserSim& TIfsfNetwork::Dispenser(int node)
{
    std::lock_guard<std::mutex> l(lock_);
    return *dispensers_.at(node);
}

void TIfsfNetwork::Tick()
{
    std::lock_guard<std::mutex> l(lock_);
    const std::int64_t now = core::monotime::Millis();
    for (auto& [node, d] : dispensers_) d->Tick(now);
}

// The caller must already hold the lock; this method takes none. Byte 1 counts all after the first
// two bytes, and byte 4 leaves out the message code: a five-byte heartbeat gives 19 and 4. As byte
// 1 is a single byte, a message can have at most 241 bytes.
void TIfsfNetwork::Incoming(int node, const Bytes& message)
{
    Bytes f(16, 0);
    f[0] = 0x82;
    f[1] = static_cast<std::uint8_t>(14 + message.size());
    f[4] = static_cast<std::uint8_t>(message.size() - 1);
    f[5] = 2;
    f[6] = 1;
    f[7] = static_cast<std::uint8_t>(node);
    f[8] = 2;
    f[9] = 1;
    f.insert(f.end(), message.begin(), message.end());
    outbox_.push_back(std::move(f));
}

// Hands over one frame a call, oldest first. The rest of the buffer is zeroed, and a frame longer
// than the buffer is cut.
std::int32_t TIfsfNetwork::Read(std::uint8_t* buffer, std::int32_t size)
{
    std::lock_guard<std::mutex> l(lock_);
    if (outbox_.empty()) return kLdvNoMessage;
    const Bytes next = std::move(outbox_.front());
    outbox_.pop_front();
    std::fill_n(buffer, size, std::uint8_t{0});
    std::copy_n(next.begin(), std::min<std::size_t>(next.size(), static_cast<std::size_t>(size)), buffer);
    return kLdvOk;
}

// Logs the frame before any check, so Written shows rejected ones too. Reset and local commands
// are answered directly; anything else is unpacked as a message for a dispenser.
std::int32_t TIfsfNetwork::Write(const std::uint8_t* buffer, std::int32_t length)
{
    std::lock_guard<std::mutex> l(lock_);
    written_.emplace_back(buffer, buffer + length);
    if (length < 1) return 4;
    if (buffer[0] == 0x50) {
        outbox_.push_back({0x50, 0x00});
        return kLdvOk;
    }
    if ((buffer[0] >> 4) == 2) {
        outbox_.push_back({0x16, 0x00});
        return kLdvOk;
    }
    TLonMessage m;
    if (!UnpackLonMessage(buffer, static_cast<std::size_t>(length), m)) return 4;
    Bytes message{m.Code};
    // The message code is put back in front of the data, since OnFrame and OnMessage count their
    // offsets from it.
    message.insert(message.end(), m.Data.begin(), m.Data.begin() + m.Header.DataLength);
    const bool acknowledged = m.Header.ServiceType == kLonServiceAcknowledged;
    if (m.SendAddress.Kind == kLonAddrBroadcast) {
        outbox_.push_back(Completion(1));
        return kLdvOk;
    }
    const auto it = dispensers_.find(m.SendAddress.Node);
    const bool there = m.SendAddress.Subnet == 1 && it != dispensers_.end() && !it->second->silent_;
    // The completion is queued before the dispenser sees the message, so it comes out ahead of any
    // answer. An absent or silent node gives 2 just for the acknowledged service; otherwise the
    // sender gets 1 and learns nothing of the loss.
    outbox_.push_back(Completion(there || !acknowledged ? 1 : 2));
    if (there) it->second->OnFrame(message);
    return kLdvOk;
}

std::vector<Bytes> TIfsfNetwork::Written()
{
    std::lock_guard<std::mutex> l(lock_);
    return written_;
}

// ---- the adapter

TSimLonAdapter::TSimLonAdapter()
{
    DriverType = "SIMLON";
    PassMs = 1;
    ResetPollMs = 1;
}

TSimLonAdapter::~TSimLonAdapter() = default;

std::int32_t TSimLonAdapter::OpenDevice(const std::string&, std::int32_t& handle)
{
    // Opening needs a network built beforehand. Later reads and writes look the current one up on
    // each call, so an open adapter follows a newer network.
    if (TIfsfNetwork::Current() == nullptr) return kLdvOpenFailed;
    handle = DeviceHandle = 1;
    return kLdvOk;
}

std::int32_t TSimLonAdapter::CloseDevice()
{
    DeviceHandle = -1;
    return kLdvOk;
}

std::int32_t TSimLonAdapter::ReadMsg(std::uint8_t* buffer, std::int32_t size)
{
    TIfsfNetwork* net = TIfsfNetwork::Current();
    return net != nullptr ? net->Read(buffer, size) : kLdvNotOpen;
}

std::int32_t TSimLonAdapter::WriteMsg(const std::uint8_t* buffer, std::int32_t length)
{
    TIfsfNetwork* net = TIfsfNetwork::Current();
    return net != nullptr ? net->Write(buffer, length) : kLdvNotOpen;
}

// ---- the far end on a pseudo-terminal

TLonPtyFarEnd::TLonPtyFarEnd(TIfsfNetwork& network) : net_(network)
{
    // Framing is set before the terminal starts, as OnChunk does its own splitting. The pump
    // thread starts last because it writes to the terminal.
    pty_.SetFraming(serial::TPtyDevice::Framing::ByteStream);
    pty_.Start([this](const std::string& chunk) { OnChunk(chunk); });
    pump_ = std::thread([this] { Pump(); });
}

TLonPtyFarEnd::~TLonPtyFarEnd()
{
    // The pump has to be joined before the terminal stops, since it may still be writing to it.
    stop_ = true;
    if (pump_.joinable()) pump_.join();
    pty_.Stop();
}

// A chunk may hold part of a frame or several, so bytes are collected until the two-byte length,
// high byte first, is satisfied: 00 03 waits for five bytes in all. An incomplete frame stays for
// the next chunk.
void TLonPtyFarEnd::OnChunk(const std::string& chunk)
{
    pending_ += chunk;
    while (pending_.size() >= 2) {
        const std::size_t length = (static_cast<std::size_t>(static_cast<std::uint8_t>(pending_[0])) << 8) |
                                   static_cast<std::uint8_t>(pending_[1]);
        if (pending_.size() < 2 + length) return;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(pending_.data() + 2);
        net_.Write(bytes, static_cast<std::int32_t>(length));
        ++in_;
        pending_.erase(0, 2 + length);
    }
}

// The network's frames, whenever they come (answers, heartbeats, reports),
// go out as they appear.
void TLonPtyFarEnd::Pump()
{
    std::uint8_t frame[256];
    while (!stop_) {
        bool any = false;
        while (net_.Read(frame, sizeof frame) == kLdvOk) {
            // The frame's own second byte gives its size less two. With 19 there the frame has 21
            // bytes, the prefix is 00 15, and 23 bytes go out.
            const std::size_t length = 2 + static_cast<std::size_t>(frame[1]);
            std::uint8_t out[258] = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
            std::memcpy(out + 2, frame, length);
            pty_.Write(out, length + 2);
            ++out_;
            any = true;
        }
        // Sleeping only when nothing was sent lets a burst go out without delay and keeps an idle
        // loop from taking a whole processor.
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void RegisterSimLonAdapter()
{
    RegisterAdapterClass("SIMLON", [] { return std::make_unique<TSimLonAdapter>(); });
}

}  // namespace pumps::lon::testing
