// The sub-records that carry the object keys of the shift and state records
// (their product, tank and pump lists). Records derive their list items
// from these and walk their own fields behind the key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "data/events/field_io.h"

namespace data {

// Creates a sub-record of T for the owner and loads it at the stream's
// position.
template <class T>
std::unique_ptr<T> LoadSubRec(const TDataRec& owner, rtl::TStream& stream)
{
    auto sub = std::make_unique<T>(owner);
    sub->EmitDataFrom(stream);
    return sub;
}

// The output totals: money sum, the volume sold for cash and the cashless
// volume; the whole output is the sum of the two.
void OutputFields(TFieldIo& io, TOutputTotals& t);

// A one-byte count, then that many sub-records of T.
template <class T>
void ByteCountedListFields(TFieldIo& io, const TDataRec& owner, std::vector<std::unique_ptr<T>>& list,
                           void (T::*walk)(TFieldIo&) = &T::Fields)
{
    auto count = static_cast<std::uint8_t>(list.size());
    io.Byte(count);
    SubRecListFields(io, owner, count, list, walk);
}

// The product, tank and pump lists of a shift or state record, each after
// its one-byte count.
template <class Rec>
void ShiftListsFields(TFieldIo& io, Rec& rec)
{
    ByteCountedListFields(io, rec, rec.products);
    ByteCountedListFields(io, rec, rec.tanks);
    ByteCountedListFields(io, rec, rec.pumps);
}

// A pump counter: 4 bytes unsigned up to version 2, 64 bits after.
void CounterFields(TFieldIo& io, std::int64_t& counter);

// Product code: `pc`.
class TProdSubRec : public TDataSubRec {
public:
    using TDataSubRec::TDataSubRec;
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::uint8_t productCode = 0;
};

// A product's shift counters behind its code, the same in the closing and
// the station state records: `prc`, `inp`, `ret`, `cash`, `cout`, `clout`,
// `erm`, `clovf`.
class TProdCounterSubRec : public TProdSubRec {
public:
    using TProdSubRec::TProdSubRec;
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    rtl::Currency prc;
    std::int32_t inp = 0;
    std::int32_t ret = 0;
    TOutputTotals output;  // cash, cout, clout
    std::int32_t erm = 0;
    std::int32_t clovf = 0;  // RVer >= 2

protected:
    // The fields after the price.
    void CountersFields(TFieldIo& io);
};

// Tank number and product code: `tn`, `pc`.
class TTankSubRec : public TDataSubRec {
public:
    using TDataSubRec::TDataSubRec;
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
};

// Pump number, tank number and product code: `pn`, `tn`, `pc`.
class TPumpSubRec : public TDataSubRec {
public:
    using TDataSubRec::TDataSubRec;
    void Fields(TFieldIo& io) override;
    void PrintDataToXml(std::string& out) const override;

    std::uint8_t pumpNo = 0;
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
};

}  // namespace data
