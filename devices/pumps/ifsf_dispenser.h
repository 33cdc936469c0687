// One IFSF dispenser (one LON node of subnet 1) as its pump controllers see
// it: a local copy of every device database touched, with a validity state
// per identifier. The controllers only read values, mark identifiers to be
// read or written and look at the flags on later polls; TDspDriver turns
// the marks into read and write messages, one outstanding request at a
// time, splits long messages into blocks and joins received blocks, applies
// answers, acknowledges and unsolicited data, sends the station heartbeat
// and watches the dispenser's.
//
// Time-outs: a request without answer or acknowledge for 8 s is dropped
// with its queue (the controllers mark again); a message whose last block
// does not come within 8 s is dropped; no heartbeat from the dispenser for
// three of its intervals loses the link, as do more than five failed sends
// in a row.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/pumps/ifsf_frame.h"
#include "platform/rtl/exceptions.h"

namespace pumps {

class TPcltaDriver;
class TDspDriver;
class TIfsfPumpController;

// Element flags.
constexpr std::uint32_t kDbStale = 0x0100;
constexpr std::uint32_t kDbValid = 0x0400;
constexpr std::uint32_t kDbWritePending = 0x1000;
constexpr std::uint32_t kDbReadPending = 0x2000;
// 1 << c for a write refused with data acknowledge c (0..6).
constexpr std::uint32_t kDbRefusedMask = 0x7F;

struct TDbElement {
    int Id = 0;
    int DataType = idtNone;
    std::uint32_t Flags = kDbStale;
    TIfsfValue Value;
    std::optional<TIfsfValue> Pending;
    int ArgType = idtNone;  // of a command
    std::optional<TIfsfValue> Argument;
};

// "[<address hex>]: Обращение к неизвестному элементу [<id hex>h(<id>)]".
class EDeviceDBError : public rtl::Exception {
public:
    EDeviceDBError(const TIfsfDbAddress& address, int id);
    TIfsfDbAddress Address;
};

class TDeviceDb {
public:
    TDeviceDb(TDspDriver* driver, const TDBRegRec* rec, const TIfsfDbAddress& address);

    TDbElement* FindElement(int id, bool raise);
    void SetValue(int id, const std::optional<TIfsfValue>& value);
    void SetInt(int id, std::int64_t value);
    void SetDouble(int id, double value);
    void SetAddress(int id, int subnet, int node);
    void RequestRead(int id);
    bool IsValid(int id);
    std::uint32_t GetFlags(int id);
    void Invalidate(int id);
    const TIfsfValue& GetValue(int id);
    std::int64_t GetInt(int id) { return GetValue(id).Int; }
    double GetDouble(int id) { return GetValue(id).Real; }
    // An Address as 16 bits: subnet low, node high.
    std::uint16_t GetWord(int id) { return GetValue(id).Address; }
    std::string GetString(int id) { return GetValue(id).Text; }
    bool HasPendingWrites() const;
    bool HasPendingReads() const;
    void AddWrites(TDBDataFrame& frame) const;
    void AddReads(TDBDataFrame& frame) const;
    void ConfirmWrite(int id);
    void ConfirmAllWrites();
    void FailWrite(int id, std::uint32_t bits);
    void FailAllWrites();
    void CancelWrites();
    void StoreAnswer(int id, const std::uint8_t* bytes, int length);
    void StoreReport(int id, const std::uint8_t* bytes, int length);
    void CancelRead(int id);
    void CancelReads();
    void MarkAllValid();
    // The address is the group form of its description.
    bool IsGroup() const;
    // The other's address is an instance of this database's description.
    bool Covers(const TDeviceDb& other) const;

    TDspDriver* Driver;
    TIfsfDbAddress Address;
    const TDBRegRec* Rec;
    std::vector<TDbElement> Elements;

private:
    void Store(int id, const std::uint8_t* bytes, int length, bool answer);
};

class TDspDriver {
public:
    explicit TDspDriver(int node);
    virtual ~TDspDriver() = default;

    virtual void SetMaxBlock(int bytes) { MaxBlock = bytes; }
    virtual void SetHeartbeatInterval(int ms) { HeartbeatInterval = ms; }
    // The adapter's result; 34 is sent.
    virtual std::int32_t Send(const std::uint8_t* bytes, int length, bool broadcast, int service);
    // A message from the node waiting now, or length 0.
    virtual std::int32_t Receive(std::uint8_t* buffer, int capacity, int& length);
    virtual void SendHeartbeat();

    virtual void OnMessage(const std::uint8_t* bytes, int length);
    virtual void OnHeartbeat();
    virtual void OnUnsolicited(TUnsolicitedFrame& frame);
    virtual void OnAck(TACKFrame& frame);
    virtual void OnAnswer(TAnswerFrame& frame);

    TDeviceDb* FindDb(const TIfsfDbAddress& address);
    TDeviceDb* GetDb(const TIfsfDbAddress& address, const TDBRegRec* rec);
    void DestroyDb(TDeviceDb* db);
    TDeviceDb* CommDb();
    TDeviceDb* CalcDb();
    TDeviceDb* ProductDb(int i);
    TDeviceDb* FpDb(int fp);
    TDeviceDb* NozzleDb(int fp, int nozzle);
    TDeviceDb* FmDb(int fm, std::int64_t product);
    // Sequence number 0: the group form of the transaction buffers.
    TDeviceDb* TrDb(int fp, int sequence);
    TDeviceDb* FirstTrDb(int fp);
    TDeviceDb* NextTrDb(TDeviceDb* db, int fp);

    enum Kind { Read = 0, Write = 1 };
    void Enqueue(TDeviceDb* db, Kind kind);
    void Dequeue();
    void ClearQueue();
    std::int32_t SendFrame(const TDataFrame& frame);
    // Called by every controller poll: may that fuelling point start new
    // requests now?
    bool Step(int fp);
    void Process();
    void Reset(bool clearLink);
    int GetFpState(int fp) const;
    void SetFpState(int fp, int value);
    bool LinkUp() const { return (LinkFlags & 1) != 0; }

    TPcltaDriver* Adapter = nullptr;
    int Node;
    int MaxBlock = 32;
    int Idle = 1;
    int LinkFlags = 1;
    std::int64_t LastHeartbeat = -1;
    int HeartbeatInterval = 5000;
    std::uint8_t TrGroupByte = 1;
    int InitPhases[8] = {};
    int FpStates[4] = {254, 254, 254, 254};
    std::vector<TIfsfPumpController*> Controllers;
    std::vector<int> Users;
    int LastUser = 0;
    int SendErrors = 0;
    bool IgnoreFpStateReports = false;
    std::recursive_mutex Lock;

    struct Entry {
        Kind kind;
        TDeviceDb* db;
        std::int64_t time;
    };
    std::deque<Entry> Queue;
    std::unique_ptr<TDBDataFrame> Request;
    std::unique_ptr<TDBDataFrame> Incoming;
    std::int64_t IncomingTime = 0;
    std::vector<std::unique_ptr<TDataFrame>> Blocks;
    std::vector<std::unique_ptr<TDeviceDb>> Databases;

protected:
    void LogLine(int level, const std::string& text) const;

private:
    TDeviceDb* FoundOrCreated(TDBDataFrame& frame, const char* how);
};

// The time of the last station heartbeat of any dispenser driver (-1
// before the first); the station sends one every 5 s at most.
std::int64_t LastStationHeartbeat();
void ResetStationHeartbeat();

// One adapter per (type name, device name), shared by the dispenser drivers
// and closed when its last user lets it go.
TPcltaDriver* GetLtaDriver(const std::string& driverName, const std::string& deviceName);
void ReleaseLtaDriver(TPcltaDriver* adapter);

}  // namespace pumps
