// Records for the printer's tests: each sample fills a record object the
// way the station's writers do, stores it through the event log's writer
// and reads it back with the record reader, so that what the printer sees
// is what a journal holds. A printer whose name lookups answer distinct
// texts shows which hook each line went through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_record.h"
#include "journal_fixture.h"
#include "station/evview/record_printer.h"

namespace station::ev::testing {

using TRecPtr = std::unique_ptr<data::TDataRec>;

struct TSample {
    std::string name;
    std::function<TRecPtr()> make;
};

inline rtl::TDateTime SampleTime() { return rtl::EncodeDateTime(2026, 12, 18, 14, 5, 9, 0); }

// Writes the record with the log's writer and reads it back.
template <class Rec>
TRecPtr RoundTrip(const Rec& rec)
{
    TJournalBuilder builder(false);
    builder.Append(SampleTime(), rec);
    builder.Stream().SetPosition(0);
    return data::TDataRec::EmitCompleteRecordFrom(builder.Stream(), data::kCurrentStreamVersion);
}

template <class Rec, class Fill>
TSample Sample(std::string name, Fill fill)
{
    return {std::move(name), [fill] {
                Rec rec;
                fill(rec);
                return RoundTrip(rec);
            }};
}

// The record object itself at a version of the caller's choice, for the
// cases a writer of today cannot store (older versions).
template <class Rec, class Fill>
TSample Direct(std::string name, std::uint8_t rver, Fill fill)
{
    return {std::move(name), [fill, rver]() -> TRecPtr {
                auto rec = std::make_unique<Rec>();
                rec->SetRVer(rver);
                rec->SetTime(SampleTime());
                fill(*rec);
                return rec;
            }};
}

class TNamesPrinter : public TDsRecordPrinter {
public:
    using TDsRecordPrinter::TDsRecordPrinter;
    std::string LookupProductName(std::int32_t c) override { return "АИ-" + std::to_string(c); }
    std::string LookupOperatorName(std::int32_t c) override { return "Оператор " + std::to_string(c); }
    std::string LookupProviderName(std::int32_t c) override { return "Поставщик " + std::to_string(c); }
    std::string LookupWareName(std::int32_t c) override { return "изделие " + std::to_string(c); }
    std::string LookupTradeObjectName(std::int32_t c) override { return "АЗС " + std::to_string(c); }
    std::string LookupUnitName(std::int32_t c) override { return "ед. " + std::to_string(c); }
    std::string LookupCouponSeriesName(std::int32_t c) override { return "Серия " + std::to_string(c); }
    std::string LookupClientName(std::int32_t c) override { return "Клиент " + std::to_string(c); }
};

std::vector<TSample> PumpSamples();
std::vector<TSample> ShiftSamples();
std::vector<TSample> ServiceSamples();
std::vector<TSample> CardSamples();
std::vector<TSample> ShopSamples();

// Reset, PrintRecord, GetText, as the viewer calls them.
inline std::string PrintText(TDsRecordPrinter& printer, const data::TDataRec& rec)
{
    printer.Reset();
    printer.PrintRecord(rec);
    return printer.GetText();
}

}  // namespace station::ev::testing
