// Journals for the analyser's tests: the journal fixture's stream, with
// records of any workstation stamped with the time the test gives; and the
// small record makers the tables use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/events/event_enumeration.h"
#include "data/events/event_log.h"
#include "data/events/record_groups.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev::testing {

// December 2026, day d, h:m:s.
inline rtl::TDateTime Dec(int day, int hour, int minute = 0, int second = 0)
{
    return rtl::EncodeDateTime(2026, 12, day, hour, minute, second, 0);
}

// The fixture's journal, written by any workstation: the analyser tells the
// main computer (0) from the others.
class TAnalyserJournal {
public:
    // Any record object, under its class's code, written by workstation wsid.
    template <class Rec>
    TAnalyserJournal& Add(rtl::TDateTime time, const Rec& rec, std::uint8_t wsid = 0)
    {
        TStampedLog log(wsid);
        log.now = time;
        log.WriteFields(rec, 0, &builder_.Stream());
        return *this;
    }
    // A level-meter measurement of a tank (the level data refers to its
    // record, so the record is made here).
    TAnalyserJournal& AddLevel(rtl::TDateTime time, std::uint8_t tank, std::uint32_t level, std::uint32_t volumeMl)
    {
        data::TLmMeasurementRec r;
        r.tn = tank;
        r.lmData = std::make_unique<data::TLmDataRec>(r);
        r.lmData->flags = data::TLmDataRec::kHaveLevel | data::TLmDataRec::kHaveVolume;
        r.lmData->level = level;
        r.lmData->volume = volumeMl;
        return Add(time, r);
    }
    // Bare bytes (damage, a cut record).
    TAnalyserJournal& AddRaw(const std::string& bytes)
    {
        builder_.AppendRaw(bytes);
        return *this;
    }

    rtl::TMemoryStream& Stream() { return builder_.Stream(); }
    std::string Bytes()
    {
        rtl::TMemoryStream& s = builder_.Stream();
        std::string out(static_cast<std::size_t>(s.Size()), '\0');
        s.SetPosition(0);
        s.ReadBuffer(out.data(), s.Size());
        return out;
    }
    // The records behind the head, as the report walks them.
    std::unique_ptr<data::TSimpleEventStreamEnumeration> Records()
    {
        rtl::TMemoryStream& s = builder_.Stream();
        s.SetPosition(8);
        return std::make_unique<data::TSimpleEventStreamEnumeration>(&s, false, s.Size() - 8);
    }

private:
    class TStampedLog : public data::TEventLog {
    public:
        explicit TStampedLog(std::uint8_t wsid) : data::TEventLog(wsid) {}
        void StoreDataRec(const void*, std::size_t) override {}
        rtl::TDateTime NowDT() override { return now; }
        rtl::TDateTime now;
    };

    TJournalBuilder builder_;
};

// ---- record makers ----

inline data::TProgStartRec ProgStart(std::int32_t code = 1, std::uint8_t kind = 2)
{
    data::TProgStartRec r;
    r.code = code;
    r.startKind = kind;
    return r;
}

inline data::TRelayStartRec RelayStart(std::int32_t rid, std::int32_t rn, std::int32_t op1, std::int32_t op2 = 0,
                                       std::int32_t op3 = 0)
{
    data::TRelayStartRec r;
    r.rid = rid;
    r.rn = rn;
    r.op1 = op1;
    r.op2 = op2;
    r.op3 = op3;
    return r;
}

inline data::TRelayEndRec RelayEnd(std::int32_t rid)
{
    data::TRelayEndRec r;
    r.rid = rid;
    r.rn = rid;
    return r;
}

inline data::TOutputRec Output(std::uint8_t pump, std::int32_t ml, std::int32_t pt = 0, std::string cn = {},
                               std::string bcn = {}, std::uint8_t tank = 1, std::uint8_t product = 92,
                               double cost = 0)
{
    data::TOutputRec r;
    r.pumpNo = pump;
    r.tankNo = tank;
    r.productCode = product;
    r.quantity = ml;
    r.paymentType = pt;
    r.cn = std::move(cn);
    r.bcn = std::move(bcn);
    r.price = rtl::Currency::FromDouble(50);
    r.cost = rtl::Currency::FromDouble(cost);
    return r;
}

inline data::TStartPumpJobRec PumpJob(std::uint8_t pump, std::uint32_t ml, double sum, std::uint8_t st = 0,
                                      std::int32_t pt = 0, std::uint8_t ct = 0, std::uint8_t product = 92)
{
    data::TStartPumpJobRec r;
    r.pumpNo = pump;
    r.productCode = product;
    r.quantity = ml;
    r.sum = rtl::Currency::FromDouble(sum);
    r.st = st;
    r.paymentType = pt;
    r.ct = ct;
    return r;
}

inline data::TPaymentTypeChangeRec PaymentChange(double newCost)
{
    data::TPaymentTypeChangeRec r;
    r.ncst = rtl::Currency::FromDouble(newCost);
    return r;
}

}  // namespace station::ev::testing
