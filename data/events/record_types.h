// The record type table: for each type code its description (shown to
// users), its XML tag (part of the XML export) and the factory of its record
// class (part of the stored data). Codes 0 and 122 are guards for invalid
// codes; valid codes are 1..121.
//
// Record classes reach the table through RegisterRecordClass, called only
// from the record groups' Register functions, which record_groups.cpp calls
// from one table the first time the table is used. A code whose group is
// not built yet reads as TRawDataRec: its data is kept unparsed, so streams
// that hold it still read through, and it prints only the common XML
// attributes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/events/event_record.h"

namespace data {

using RecordFactory = std::unique_ptr<TDataRec> (*)();

struct TDsRecDef {
    const char* description;
    const char* xmlTag;
    RecordFactory factory;  // null: no class registered (TRawDataRec)
};

inline constexpr int kRecDefCount = 123;

// The entry of a code; codes outside 0..122 answer the guard entry 0.
const TDsRecDef& RecDef(int code);
std::string XmlTag(int code);
std::string RecTypeDescr(int code);
// An empty record object of the code's class (codes 1..121; others raise
// ECorruptedDataStreamRecord).
std::unique_ptr<TDataRec> CreateRecord(int code);

// Registration, for the record groups' Register functions only. Raises when
// the code is outside 1..121 or already has a class.
void RegisterRecordClass(int code, RecordFactory factory);
inline void RegisterRecordClass(RecordType type, RecordFactory factory)
{
    RegisterRecordClass(TypeCode(type), factory);
}

// The factory of a record class, as the groups' Register functions pass it.
template <class T>
std::unique_ptr<TDataRec> MakeRecord()
{
    return std::make_unique<T>();
}

// Registers T under its own code, T::kType.
template <class T>
void RegisterRecordClass()
{
    RegisterRecordClass(T::kType, &MakeRecord<T>);
}

// Start-up check: no two tags of codes 0..121 equal without regard to case;
// raises rtl::Exception "duplicate XML tag: <tag>".
void ValidateXmlTags();

// A record of a type whose class is not built: keeps its data bytes.
class TRawDataRec : public TDataRec {
public:
    explicit TRawDataRec(int code) : code_(code) {}
    void EmitDataFrom(rtl::TStream& stream) override;
    void SetDataSize(std::int64_t size) override { dataSize_ = size; }
    int RecType() const override { return code_; }
    void Visit(TEventRecVisitor& visitor) override;
    // The 1251 data bytes as stored.
    const std::string& Data() const { return data_; }

private:
    int code_;
    std::int64_t dataSize_ = -1;
    std::string data_;
};

}  // namespace data
