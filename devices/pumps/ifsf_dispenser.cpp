// The IFSF dispenser driver and its device databases; see the header.
#include "devices/pumps/ifsf_dispenser.h"

#include <algorithm>
#include <cstdio>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "devices/pumps/lon_adapter.h"

namespace pumps {

namespace {

constexpr std::int64_t kRequestTimeoutMs = 8000;
constexpr std::int64_t kBlockTimeoutMs = 8000;
constexpr std::int64_t kStationHeartbeatMs = 5000;
constexpr int kReceiveBufferSize = 244;

std::mutex g_heartbeatLock;
std::int64_t g_lastHeartbeat = -1;

std::mutex g_adapterLock;
struct SharedAdapter {
    std::unique_ptr<TPcltaDriver> adapter;
    int users = 0;
};
std::vector<SharedAdapter>& Adapters()
{
    static std::vector<SharedAdapter> adapters;
    return adapters;
}

std::string Hex(const std::uint8_t* bytes, int count)
{
    std::string text;
    char buf[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i > 0) text += ' ';
        text += buf;
    }
    return text;
}

std::int64_t Now() { return core::monotime::Millis(); }

}  // namespace

// ---- EDeviceDBError

EDeviceDBError::EDeviceDBError(const TIfsfDbAddress& address, int id)
    : rtl::Exception([&] {
          char buf[160];
          std::snprintf(buf, sizeof buf, "Обращение к неизвестному элементу [%.2xh(%d)]", id & 0xFF, id);
          return "[" + DbAddressToHex(address) + "]: " + buf;
      }()),
      Address(address)
{
}

// ---- TDeviceDb

TDeviceDb::TDeviceDb(TDspDriver* driver, const TDBRegRec* rec, const TIfsfDbAddress& address)
    : Driver(driver), Address(address), Rec(rec)
{
    if (rec == nullptr) return;
    for (const TDataID& d : rec->DataIds) {
        TDbElement e;
        e.Id = d.Id;
        e.DataType = d.DataType;
        e.ArgType = d.DataType == idtCmd ? d.AnswerType : idtNone;
        Elements.push_back(e);
    }
}

TDbElement* TDeviceDb::FindElement(int id, bool raise)
{
    for (TDbElement& e : Elements) {
        if (e.Id == id) return &e;
    }
    if (raise) throw EDeviceDBError(Address, id);
    return nullptr;
}

void TDeviceDb::SetValue(int id, const std::optional<TIfsfValue>& value)
{
    TDbElement* e = FindElement(id, true);
    if (e->DataType == idtCmd) {
        e->Argument = e->ArgType == idtNone ? std::nullopt : value;
    } else {
        e->Pending = value.value_or(TIfsfValue{});
    }
    e->Flags |= kDbWritePending;
    if (Driver != nullptr) Driver->Enqueue(this, TDspDriver::Write);
}

void TDeviceDb::SetInt(int id, std::int64_t value)
{
    TIfsfValue v;
    v.Int = value;
    SetValue(id, v);
}

void TDeviceDb::SetDouble(int id, double value)
{
    TIfsfValue v;
    v.Real = value;
    SetValue(id, v);
}

void TDeviceDb::SetAddress(int id, int subnet, int node)
{
    TIfsfValue v;
    v.Address = static_cast<std::uint16_t>((subnet & 0xFF) | ((node & 0xFF) << 8));
    SetValue(id, v);
}

void TDeviceDb::RequestRead(int id)
{
    FindElement(id, true)->Flags |= kDbReadPending;
    if (Driver != nullptr) Driver->Enqueue(this, TDspDriver::Read);
}

bool TDeviceDb::IsValid(int id) { return (FindElement(id, true)->Flags & kDbValid) != 0; }

std::uint32_t TDeviceDb::GetFlags(int id) { return FindElement(id, true)->Flags; }

void TDeviceDb::Invalidate(int id)
{
    TDbElement* e = FindElement(id, true);
    e->Flags = (e->Flags | kDbStale) & ~kDbValid;
}

const TIfsfValue& TDeviceDb::GetValue(int id) { return FindElement(id, true)->Value; }

bool TDeviceDb::HasPendingWrites() const
{
    return std::any_of(Elements.begin(), Elements.end(), [](const TDbElement& e) { return e.Flags & kDbWritePending; });
}

bool TDeviceDb::HasPendingReads() const
{
    return std::any_of(Elements.begin(), Elements.end(), [](const TDbElement& e) { return e.Flags & kDbReadPending; });
}

void TDeviceDb::AddWrites(TDBDataFrame& frame) const
{
    for (const TDbElement& e : Elements) {
        if (!(e.Flags & kDbWritePending)) continue;
        std::vector<std::uint8_t> bytes;
        if (e.DataType == idtCmd) {
            if (e.Argument) bytes = EncodeIfsfValue(*e.Argument, e.ArgType);
        } else if (e.Pending) {
            bytes = EncodeIfsfValue(*e.Pending, e.DataType);
        }
        frame.AddElement(static_cast<std::uint8_t>(e.Id), static_cast<int>(bytes.size()), bytes.data());
    }
}

void TDeviceDb::AddReads(TDBDataFrame& frame) const
{
    for (const TDbElement& e : Elements) {
        if (e.Flags & kDbReadPending) frame.AddId(static_cast<std::uint8_t>(e.Id));
    }
}

void TDeviceDb::ConfirmWrite(int id)
{
    TDbElement* e = FindElement(id, true);
    e->Flags = (e->Flags & ~(kDbWritePending | kDbStale)) | kDbValid;
    if (e->DataType == idtCmd) {
        e->Argument.reset();
    } else if (e->Pending) {
        e->Value = *e->Pending;
        e->Pending.reset();
    }
}

void TDeviceDb::ConfirmAllWrites()
{
    for (TDbElement& e : Elements) {
        if (e.Flags & kDbWritePending) ConfirmWrite(e.Id);
    }
}

void TDeviceDb::FailWrite(int id, std::uint32_t bits)
{
    TDbElement* e = FindElement(id, true);
    e->Flags = bits | (e->Flags & ~kDbWritePending);
    e->Pending.reset();
    e->Argument.reset();
}

void TDeviceDb::FailAllWrites()
{
    for (TDbElement& e : Elements) {
        if (e.Flags & kDbWritePending) FailWrite(e.Id, 0);
    }
}

void TDeviceDb::CancelWrites()
{
    for (TDbElement& e : Elements) {
        e.Flags &= ~kDbWritePending;
        e.Pending.reset();
        e.Argument.reset();
    }
}

void TDeviceDb::Store(int id, const std::uint8_t* bytes, int length, bool answer)
{
    TDbElement* e = FindElement(id, false);
    if (e == nullptr) return;
    // An element too short for its type keeps the value it had and is not
    // taken as confirmed.
    if (!DecodeIfsfValue(bytes, length, e->Value, e->DataType)) {
        if (answer) e->Flags &= ~kDbReadPending;
        return;
    }
    e->Flags = (e->Flags & ~(kDbStale | (answer ? kDbReadPending : 0))) | kDbValid;
}

void TDeviceDb::StoreAnswer(int id, const std::uint8_t* bytes, int length) { Store(id, bytes, length, true); }

void TDeviceDb::StoreReport(int id, const std::uint8_t* bytes, int length) { Store(id, bytes, length, false); }

void TDeviceDb::CancelRead(int id) { FindElement(id, true)->Flags &= ~kDbReadPending; }

void TDeviceDb::CancelReads()
{
    for (TDbElement& e : Elements) e.Flags &= ~kDbReadPending;
}

void TDeviceDb::MarkAllValid()
{
    for (TDbElement& e : Elements) e.Flags = (e.Flags & ~(kDbReadPending | kDbStale)) | kDbValid;
}

bool TDeviceDb::IsGroup() const
{
    if (Rec == nullptr || Rec->SecondSets.size() != Address.Length) return false;
    for (int i = 0; i < Address.Length; ++i) {
        if (!Rec->SecondSets[static_cast<std::size_t>(i)].test(Address.Bytes[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

bool TDeviceDb::Covers(const TDeviceDb& other) const
{
    return Rec != nullptr && Rec->MatchesPattern(1, other.Address.Bytes.data(), other.Address.Length);
}

// ---- TDspDriver

TDspDriver::TDspDriver(int node) : Node(node) {}

void TDspDriver::LogLine(int level, const std::string& text) const
{
    if (!core::WillLog(level)) return;
    core::Log(level, "DD" + std::to_string(Node), text);
}

std::int32_t TDspDriver::Send(const std::uint8_t* bytes, int length, bool broadcast, int service)
{
    if (core::WillLog(core::kLogLevelFullLog)) LogLine(core::kLogLevelFullLog, ">> " + Hex(bytes, length));
    if (Adapter == nullptr) return kLdvNotOpen;
    TLonSendAddress a;
    a.Kind = broadcast ? kLonAddrBroadcast : kLonAddrSubnetNode;
    a.Node = static_cast<std::uint8_t>(broadcast ? 0 : Node);
    a.Subnet = broadcast ? 0 : 1;
    a.RetryCount = 3;
    a.RepeatTimer = 4;
    a.TransmitTimer = 5;
    return Adapter->WriteMessage(bytes, length, a, service, false, false, 0);
}

std::int32_t TDspDriver::Receive(std::uint8_t* buffer, int capacity, int& length)
{
    length = 0;
    if (Adapter == nullptr) return kLdvNotOpen;
    const std::int32_t result =
        Adapter->ReadMessage(static_cast<std::uint16_t>(1 | (Node << 8)), buffer, capacity, length, 0);
    if (length > 0 && core::WillLog(core::kLogLevelFullLog)) {
        LogLine(core::kLogLevelFullLog, "<< " + Hex(buffer, length));
    }
    return result;
}

void TDspDriver::SendHeartbeat()
{
    THeartBeatFrame beat(2, 0, 1);
    {
        std::lock_guard<std::mutex> l(g_heartbeatLock);
        g_lastHeartbeat = Now();
    }
    Send(beat.Bytes(), beat.Length(), true, kLonServiceUnacknowledged);
}

std::int64_t LastStationHeartbeat()
{
    std::lock_guard<std::mutex> l(g_heartbeatLock);
    return g_lastHeartbeat;
}

void ResetStationHeartbeat()
{
    std::lock_guard<std::mutex> l(g_heartbeatLock);
    g_lastHeartbeat = -1;
}

TDeviceDb* TDspDriver::FindDb(const TIfsfDbAddress& address)
{
    for (const auto& db : Databases) {
        if (db->Address == address) return db.get();
    }
    return nullptr;
}

TDeviceDb* TDspDriver::GetDb(const TIfsfDbAddress& address, const TDBRegRec* rec)
{
    if (TDeviceDb* db = FindDb(address)) return db;
    if (rec == nullptr) return nullptr;
    Databases.push_back(std::make_unique<TDeviceDb>(this, rec, address));
    return Databases.back().get();
}

void TDspDriver::DestroyDb(TDeviceDb* db)
{
    LogLine(core::kLogLevelFullLog, "[" + DbAddressToHex(db->Address) + "] Destroyed");
    // No queue entry may outlive its database.
    Queue.erase(std::remove_if(Queue.begin(), Queue.end(), [&](const Entry& e) { return e.db == db; }), Queue.end());
    Databases.erase(std::remove_if(Databases.begin(), Databases.end(), [&](const auto& d) { return d.get() == db; }),
                    Databases.end());
}

TDeviceDb* TDspDriver::CommDb() { return GetDb(MakeDbAddress({0x00}), FindIfsfDbRec("COMM DB")); }

TDeviceDb* TDspDriver::CalcDb() { return GetDb(MakeDbAddress({0x01}), FindIfsfDbRec("CALC DB")); }

TDeviceDb* TDspDriver::ProductDb(int i)
{
    if (i < 0 || i > 8) return nullptr;
    return GetDb(MakeDbAddress({static_cast<std::uint8_t>(0x40 + i)}), FindIfsfDbRec("PRODUCT DB"));
}

TDeviceDb* TDspDriver::FpDb(int fp)
{
    if (fp < 0 || fp > 4) return nullptr;
    return GetDb(MakeDbAddress({static_cast<std::uint8_t>(0x20 + fp)}), FindIfsfDbRec("FUELLING POINT DB"));
}

TDeviceDb* TDspDriver::NozzleDb(int fp, int nozzle)
{
    if (fp < 1 || fp > 4 || nozzle < 1 || nozzle > 8) return nullptr;
    return GetDb(MakeDbAddress({static_cast<std::uint8_t>(0x20 + fp), static_cast<std::uint8_t>(0x10 + nozzle)}),
                 FindIfsfDbRec("LOGICAL NOZZLE DB"));
}

TDeviceDb* TDspDriver::FmDb(int fm, std::int64_t product)
{
    if (fm < 1 || fm > 8) return nullptr;
    std::uint8_t p[4];
    EncodeIfsfBcd(product, p, 8);
    return GetDb(MakeDbAddress({0x61, p[0], p[1], p[2], p[3], static_cast<std::uint8_t>(0x10 + fm)}),
                 FindIfsfDbRec("PRODUCT PER FM DB"));
}

TDeviceDb* TDspDriver::TrDb(int fp, int sequence)
{
    if (fp < 0 || fp > 4 || sequence < 0 || sequence > 9999) return nullptr;
    const auto f = static_cast<std::uint8_t>(0x20 + fp);
    if (sequence == 0)
        return GetDb(MakeDbAddress({f, 0x20, 0x00, TrGroupByte}), FindIfsfDbRec("FUELLING TRANSACTION DB"));
    std::uint8_t s[2];
    EncodeIfsfBcd(sequence, s, 4);
    return GetDb(MakeDbAddress({f, 0x21, s[0], s[1]}), FindIfsfDbRec("FUELLING TRANSACTION DB"));
}

TDeviceDb* TDspDriver::NextTrDb(TDeviceDb* db, int fp)
{
    bool past = db == nullptr;
    for (const auto& d : Databases) {
        if (!past) {
            past = d.get() == db;
            continue;
        }
        const TIfsfDbAddress& a = d->Address;
        if (a.Length == 4 && a.Bytes[0] == 0x20 + fp && a.Bytes[1] == 0x21) return d.get();
    }
    return nullptr;
}

TDeviceDb* TDspDriver::FirstTrDb(int fp) { return NextTrDb(nullptr, fp); }

void TDspDriver::Enqueue(TDeviceDb* db, Kind kind)
{
    for (const Entry& e : Queue) {
        if (e.db == db && e.kind == kind) return;
    }
    Queue.push_back({kind, db, 0});
}

void TDspDriver::Dequeue()
{
    if (Queue.empty()) return;
    const Entry e = Queue.front();
    Queue.pop_front();
    if (e.kind == Write) {
        e.db->CancelWrites();
    } else {
        e.db->CancelReads();
    }
}

void TDspDriver::ClearQueue()
{
    while (!Queue.empty()) Dequeue();
}

std::int32_t TDspDriver::SendFrame(const TDataFrame& frame)
{
    const int max = std::max(MaxBlock, 8);  // a block must carry something after its header
    const int length = frame.Length();
    std::vector<std::uint8_t> first(frame.Bytes(), frame.Bytes() + std::min(length, max));
    first[6] = static_cast<std::uint8_t>(length <= max ? 0x80 : 0x00);
    auto sendBlock = [&](const std::uint8_t* bytes, int n) {
        const std::int32_t result = Send(bytes, n, false, kLonServiceAcknowledged);
        if (result != kLonDone) {
            ++SendErrors;
            LogLine(core::kLogLevelDefault,
                    "Send error: " + std::to_string(result) + ", data: [" + Hex(bytes, n) + "]");
        } else {
            SendErrors = 0;
        }
        return result;
    };
    std::int32_t result = sendBlock(first.data(), static_cast<int>(first.size()));
    if (result != kLonDone) return result;
    int at = max;
    for (int block = 1; at < length; ++block) {
        const int n = std::min(length - at, max - 7);
        TDataFrame next(static_cast<std::uint8_t>(frame.Bytes()[0]), static_cast<std::uint8_t>(frame.GetDstNode()),
                        static_cast<std::uint8_t>(frame.GetDstSubnet()), static_cast<std::uint8_t>(frame.GetSrcNode()),
                        static_cast<std::uint8_t>(frame.GetSrcSubnet()));
        next.SetBlockNumber(block);
        next.SetLastBlock(at + n >= length);
        next.AppendPayload(frame.Bytes() + at, n);
        result = sendBlock(next.Bytes(), next.Length());
        if (result != kLonDone) return result;
        at += n;
    }
    return result;
}

bool TDspDriver::Step(int fp)
{
    {
        std::unique_lock<std::mutex> l(g_heartbeatLock);
        const bool due = g_lastHeartbeat < 0 || Now() - g_lastHeartbeat > kStationHeartbeatMs;
        l.unlock();
        if (due) SendHeartbeat();
    }
    std::uint8_t buffer[kReceiveBufferSize];
    for (int i = 0; i < 1024; ++i) {
        int length = 0;
        Receive(buffer, kReceiveBufferSize, length);
        if (length <= 0) break;
        LinkFlags |= 1;
        OnMessage(buffer, length);
    }
    Process();
    if (!Request && !Incoming) {
        Idle = 1;
        LinkFlags &= ~2;
    } else {
        Idle = 0;
        LinkFlags |= 2;
    }
    if (std::find(Users.begin(), Users.end(), fp) == Users.end()) Users.push_back(fp);
    if (Idle == 0) return false;
    if (Users.size() > 1 && fp == LastUser) return false;
    LastUser = fp;
    return true;
}

void TDspDriver::Process()
{
    while (!Queue.empty()) {
        const Entry& head = Queue.front();
        const bool work = head.kind == Write ? head.db->HasPendingWrites() : head.db->HasPendingReads();
        if (work) break;
        Dequeue();
    }
    const std::int64_t now = Now();
    if (!Queue.empty()) {
        Entry& head = Queue.front();
        if (!Request && !Incoming) {
            std::unique_ptr<TDBDataFrame> frame;
            if (head.kind == Write) {
                frame = std::make_unique<TWriteFrame>(2, 1, 1, static_cast<std::uint8_t>(Node), head.db->Address, 0);
                head.db->AddWrites(*frame);
            } else {
                frame = std::make_unique<TReadFrame>(2, 1, 1, static_cast<std::uint8_t>(Node), head.db->Address, 0);
                head.db->AddReads(*frame);
            }
            Request = std::move(frame);
            if (SendFrame(*Request) == kLonDone) {
                head.time = now;
            } else {
                Reset(SendErrors > 5);
            }
        } else if (Request && now - head.time > kRequestTimeoutMs) {
            LogLine(core::kLogLevelDefault, std::string("No ") + (head.kind == Read ? "answer" : "ack") + " to [" +
                                                Hex(Request->Bytes(), Request->Length()) + "]");
            Reset(false);
        }
        return;
    }
    if (LastHeartbeat >= 0 && now - LastHeartbeat > 3LL * HeartbeatInterval) {
        if (LinkFlags & 1) LogLine(core::kLogLevelDefault, "No heartbeat");
        Reset(true);
        return;
    }
    if (Incoming && now - IncomingTime > kBlockTimeoutMs) {
        LogLine(core::kLogLevelDefault, "No last block of [" + Hex(Incoming->Bytes(), Incoming->Length()) + "]");
        Incoming.reset();
        Blocks.clear();
    }
}

void TDspDriver::Reset(bool clearLink)
{
    Idle = 1;
    if (clearLink) LinkFlags &= ~1;
    Request.reset();
    Incoming.reset();
    Blocks.clear();
    ClearQueue();
}

int TDspDriver::GetFpState(int fp) const { return (fp >= 1 && fp <= 4) ? FpStates[fp - 1] : 254; }

void TDspDriver::SetFpState(int fp, int value)
{
    if (fp >= 1 && fp <= 4) FpStates[fp - 1] = value;
}

void TDspDriver::OnHeartbeat() { LastHeartbeat = Now(); }

void TDspDriver::OnMessage(const std::uint8_t* bytes, int length)
{
    std::unique_ptr<TMsgFrame> frame = CreateIfsfFrame(bytes, length);
    if (!frame) {
        LogLine(core::kLogLevelLog, "Unknown message: [" + Hex(bytes, length) + "]");
        return;
    }
    if (dynamic_cast<THeartBeatFrame*>(frame.get()) != nullptr) {
        OnHeartbeat();
        return;
    }
    auto* first = dynamic_cast<TDBDataFrame*>(frame.get());
    bool complete = false;
    if (first == nullptr) {
        auto* block = static_cast<TDataFrame*>(frame.release());
        std::unique_ptr<TDataFrame> owned(block);
        if (!Incoming) {
            LogLine(core::kLogLevelLog,
                    "Unexpected data block: [" + Hex(owned->Payload(), owned->PayloadLength()) + "]");
            return;
        }
        IncomingTime = Now();
        Blocks.push_back(std::move(owned));
        std::stable_sort(Blocks.begin(), Blocks.end(),
                         [](const auto& a, const auto& b) { return a->GetBlockNumber() < b->GetBlockNumber(); });
        // Complete when the last block has come and every number before it.
        for (const auto& b : Blocks) {
            if (b->IsLastBlock() && b->GetBlockNumber() == static_cast<int>(Blocks.size())) complete = true;
        }
    } else {
        frame.release();
        Incoming.reset(first);
        Blocks.clear();
        IncomingTime = Now();
        LinkFlags |= 2;
        complete = first->IsLastBlock();
    }
    if (!complete) return;
    std::vector<std::uint8_t> whole(Incoming->Bytes(), Incoming->Bytes() + Incoming->Length());
    for (const auto& b : Blocks) whole.insert(whole.end(), b->Payload(), b->Payload() + b->PayloadLength());
    Incoming.reset();
    Blocks.clear();
    std::unique_ptr<TMsgFrame> joined = CreateIfsfFrame(whole.data(), static_cast<int>(whole.size()));
    // A message that ends before the length it claims would be read on into
    // zeros: up to 65,535 phantom elements of identifier 0.
    const auto* message = dynamic_cast<const TDBDataFrame*>(joined.get());
    if (message != nullptr && message->GetMsgLength() + 10 > message->Length()) {
        LogLine(core::kLogLevelLog, "Incomplete message: [" + Hex(whole.data(), static_cast<int>(whole.size())) + "]");
        return;
    }
    if (auto* u = dynamic_cast<TUnsolicitedFrame*>(joined.get())) {
        OnUnsolicited(*u);
    } else if (auto* a = dynamic_cast<TACKFrame*>(joined.get())) {
        OnAck(*a);
    } else if (auto* n = dynamic_cast<TAnswerFrame*>(joined.get())) {
        OnAnswer(*n);
    }
}

TDeviceDb* TDspDriver::FoundOrCreated(TDBDataFrame& frame, const char* how)
{
    const TIfsfDbAddress address = frame.GetDbAddress();
    if (frame.GetDbAddressLength() > 8) return nullptr;
    if (TDeviceDb* db = FindDb(address)) return db;
    const TDBRegRec* rec = FindIfsfDbRec(frame.GetSrcSubnet(), address.Bytes.data(), address.Length);
    if (rec == nullptr) return nullptr;
    TDeviceDb* db = GetDb(address, rec);
    std::string line = how;
    if (std::string(how) == "answer") {
        const bool covered = !Queue.empty() && Queue.front().db->IsGroup() && Queue.front().db->Covers(*db);
        line = covered ? "Created from answer msg" : "Created from unexpected answer msg";
    }
    LogLine(core::kLogLevelLog, "[" + DbAddressToHex(address) + "] " + line);
    return db;
}

void TDspDriver::OnAck(TACKFrame& frame)
{
    TDeviceDb* db = FindDb(frame.GetDbAddress());
    if (db == nullptr) {
        LogLine(core::kLogLevelLog, "Acknowledge from ? " + DbAddressToHex(frame.GetDbAddress()) + " ?");
        return;
    }
    if (Queue.empty() || Queue.front().db != db) {
        LogLine(core::kLogLevelLog, "Unexpected acknowledge from [" + DbAddressToHex(db->Address) + "]");
        return;
    }
    const int ack = frame.GetMsgAck();
    if (ack == 5) {
        const int count = frame.ElementCount();
        for (int i = 0; i < count; ++i) {
            const int id = frame.IdAt(i);
            const int code = frame.DataAckAt(i);
            if (db->FindElement(id, false) == nullptr) continue;
            if (code == 0) {
                db->ConfirmWrite(id);
            } else {
                db->FailWrite(id, code >= 0 && code <= 6 ? (1u << code) : 0u);
            }
        }
    } else if (ack != 0) {
        db->FailAllWrites();
    } else if (db->IsGroup()) {
        db->MarkAllValid();
    } else {
        db->ConfirmAllWrites();
    }
    Dequeue();
    Request.reset();
}

void TDspDriver::OnAnswer(TAnswerFrame& frame)
{
    TDeviceDb* db = FoundOrCreated(frame, "answer");
    if (db == nullptr) {
        LogLine(core::kLogLevelLog, "Unexpected answer from ? " + DbAddressToHex(frame.GetDbAddress()) + " ?");
        return;
    }
    const bool awaited = !Queue.empty() && Queue.front().db == db;
    const int count = frame.ElementCount();
    for (int i = 0; i < count; ++i) {
        const int id = frame.IdAt(i);
        const int length = frame.ElementLength(i);
        if (length > 0) {
            db->StoreAnswer(id, frame.ElementData(i), length);
        } else if (awaited && db->FindElement(id, false) != nullptr) {
            db->CancelRead(id);
        }
    }
    if (awaited) {
        Dequeue();
        Request.reset();
    } else if (Queue.empty() || !Queue.front().db->IsGroup() || !Queue.front().db->Covers(*db)) {
        LogLine(core::kLogLevelLog, "Unexpected answer from [" + DbAddressToHex(db->Address) + "]");
    }
}

void TDspDriver::OnUnsolicited(TUnsolicitedFrame& frame)
{
    TDeviceDb* db = FoundOrCreated(frame, "Created from unsolicited msg");
    if (db == nullptr) {
        LogLine(core::kLogLevelLog, "Unslolicited msg from: ? " + DbAddressToHex(frame.GetDbAddress()) + " ?");
        return;
    }
    const bool fpDb = db->Address.Length == 1 && db->Address.Bytes[0] >= 0x20 && db->Address.Bytes[0] <= 0x2F;
    const int count = frame.ElementCount();
    for (int i = 0; i < count; ++i) {
        const int id = frame.IdAt(i);
        const int length = frame.ElementLength(i);
        if (length < 1) continue;
        if (IgnoreFpStateReports && fpDb && id == 20) {
            if (db->FindElement(id, false) != nullptr) db->Invalidate(id);
            continue;
        }
        db->StoreReport(id, frame.ElementData(i), length);
    }
    if (Queue.empty()) LinkFlags &= ~2;
}

// ---- shared adapters

TPcltaDriver* GetLtaDriver(const std::string& driverName, const std::string& deviceName)
{
    std::lock_guard<std::mutex> l(g_adapterLock);
    for (SharedAdapter& s : Adapters()) {
        if (s.adapter->DriverType == driverName && s.adapter->DeviceName == deviceName) {
            ++s.users;
            return s.adapter.get();
        }
    }
    std::unique_ptr<TPcltaDriver> adapter = CreateAdapter(driverName);
    if (!adapter) {
        adapter = std::make_unique<TPcltaDriver>();
        adapter->DriverType = driverName;
    }
    adapter->DeviceName = deviceName;
    Adapters().push_back({std::move(adapter), 1});
    return Adapters().back().adapter.get();
}

void ReleaseLtaDriver(TPcltaDriver* adapter)
{
    std::unique_ptr<TPcltaDriver> closing;
    {
        std::lock_guard<std::mutex> l(g_adapterLock);
        auto& list = Adapters();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->adapter.get() != adapter) continue;
            if (--it->users > 0) return;
            closing = std::move(it->adapter);
            list.erase(it);
            break;
        }
    }
    if (closing) closing->Close();
}

}  // namespace pumps
