// The event record printer: one record of the event journal as a few lines
// of Russian text, for the journal viewer's description pane and the
// current-shift event list. The printer dispatches a record to its rendering
// by the record's type code; each family of records (pumps and tanks,
// shifts and station state, cash desk and service, cards and accounts, shop
// and directories) has its own unit, record_printer_<family>.cpp.
//
// Before changing anything, know that:
//   1. Text is UTF-8 and every line ends with CR LF. Money, numbers and
//      dates come from the process-wide Russian FormatSettings, never from
//      the machine's locale, so one journal reads the same on every
//      computer.
//   2. Renderings name codes (products, operators, wares...) only through
//      the nine On...Name hooks. A hook that throws aborts the rendering;
//      what was written stays in the stream for the caller to show or not.
//   3. The calling order of every user is Reset, PrintRecord, GetText, once
//      per record. Reset does not truncate the stream: GetText reads up to
//      the position, so older bytes behind it never show.
//   4. A rendering must survive any field value the reader hands it
//      (negative counts, huge sizes, missing sub-records): the reader takes
//      records from files and from other stations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/events/event_record.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace data {
class TLmDataRec;
}

namespace station::ev {

class TTablePrinter;

// The newest record version the renderings know; a record of a type
// without a rendering but of a newer version is announced, not refused.
inline constexpr int kMaxKnownRecordVersion = 140;

class TDsRecordPrinter {
public:
    using TNameHook = std::function<std::string(std::int32_t code)>;

    // With a stream, writes into it and does not own it; without, owns a
    // memory stream. Text is appended at the stream's end.
    explicit TDsRecordPrinter(rtl::TStream* stream = nullptr);
    virtual ~TDsRecordPrinter();
    TDsRecordPrinter(const TDsRecordPrinter&) = delete;
    TDsRecordPrinter& operator=(const TDsRecordPrinter&) = delete;

    // Back to position 0 with no indent; the stream keeps its bytes.
    void Reset();
    // Appends the rendering of one record.
    void PrintRecord(const data::TDataRec& rec);
    // The text from position 0 to the current position; "bad stream type"
    // when the stream is not a memory stream.
    std::string GetText();
    // The record's 40-character dashed header line, from the line start.
    virtual void PrintHeader(const data::TDataRec& rec);

    // The name hooks; each is bound to the Lookup operation of its stem.
    TNameHook OnProductName;
    TNameHook OnOperatorName;
    TNameHook OnProviderName;
    TNameHook OnPaymentName;
    TNameHook OnWareName;
    TNameHook OnTradeObjectName;
    TNameHook OnUnitName;
    TNameHook OnCouponSeriesName;
    TNameHook OnClientName;

    virtual std::string LookupProductName(std::int32_t code);
    virtual std::string LookupOperatorName(std::int32_t code);
    virtual std::string LookupProviderName(std::int32_t code);
    virtual std::string LookupPaymentName(std::int32_t code);
    virtual std::string LookupWareName(std::int32_t code);
    virtual std::string LookupTradeObjectName(std::int32_t code);
    virtual std::string LookupUnitName(std::int32_t code);
    virtual std::string LookupCouponSeriesName(std::int32_t code);
    virtual std::string LookupClientName(std::int32_t code);

    // ---- Writing ----
    void Write(std::string_view text);
    void WriteFmt(std::string_view format, std::initializer_list<rtl::FormatArg> args);
    // CR LF, the new line start, then the indent.
    void NewLine();
    void WriteIndent();
    void WriteLine(std::string_view text);
    void WriteFmtLine(std::string_view format, std::initializer_list<rtl::FormatArg> args);
    [[noreturn]] void Fail(const std::string& text);

    int Indent() const { return indent_; }
    void SetIndent(int indent) { indent_ = indent; }
    std::int64_t LineStart() const { return lineStart_; }
    rtl::TStream& Stream() { return *stream_; }

    // ---- Value forms (none ends the line) ----
    void WriteLabelInt(std::string_view label, std::int64_t n);
    void WriteMoney(std::string_view label, rtl::Currency amount);
    void WriteVolume(std::string_view label, std::int32_t ml);
    void WriteNumber(std::string_view label, double x);
    void WriteDensity(std::string_view label, double x);
    void WriteTemperature(std::string_view label, double x);
    void WriteMass(std::string_view label, double x);
    void WriteYesNo(std::string_view label, bool flag);
    void WriteTimeStamp(std::string_view label, rtl::TDateTime time);
    void WriteProduct(std::int32_t code);
    void WriteWare(std::int32_t code);
    void WritePumpTankProduct(int pumpNo, int tankNo, int productCode);
    void WriteTankProduct(int tankNo, int productCode);
    void WriteOperators(std::int32_t a, std::int32_t b, std::int32_t c);
    void WritePayment(std::string_view label, std::int32_t code, std::uint32_t flags);
    void WriteFuelClass(std::int64_t n);
    void WriteCard(std::int32_t issuer, std::int64_t serial, std::uint32_t factoryId);
    void WriteAccount(std::int64_t account, std::uint32_t factoryId);
    void WriteBonusCounters(std::int64_t previousMonth, std::int64_t thisMonth, std::int64_t total);
    // The level-meter sub-record; nothing when it is absent or has no data,
    // else one line that ends with a line break.
    void WriteLevelMeterData(const data::TLmDataRec* data);
    // The table at the current indent; the line start then stands where the
    // printer's next line would begin.
    void PrintTable(const TTablePrinter& table);

    static std::string DensityText(double x);
    // Dates by a pattern, in the short date and long time form, or the
    // short date form. A value the calendar cannot hold (a damaged or
    // hostile field) shows its stored day count instead of failing the
    // whole record.
    static std::string DateForm(std::string_view pattern, rtl::TDateTime t);
    static std::string DateTimeText(rtl::TDateTime t);
    static std::string DateText(rtl::TDateTime t);
    static std::string NumberOrNone(std::int64_t n);
    // The money value in the locale currency form.
    static std::string MoneyText(rtl::Currency amount);
    // CurrStr's currency form: rounded to the currency unit.
    static std::string CurrText(rtl::Currency amount);
    // Money a record keeps as a float, or a difference of two amounts. A
    // value beyond the currency's range (a damaged or hostile field) shows
    // its float form instead of failing the whole record.
    static bool TryMoney(double amount, rtl::Currency& out);
    static std::string MoneyText(double amount);
    static std::string CurrText(double amount);
    static std::string MoneyDifference(rtl::Currency a, rtl::Currency b);
    void WriteMoney(std::string_view label, double amount);
    // -n, saturated at the 64-bit maximum.
    static std::int64_t Negated(std::int64_t n);

private:
    // The family renderings; each answers whether it knows the code.
    bool PrintPumpFamily(int code, const data::TDataRec& rec);
    bool PrintShiftFamily(int code, const data::TDataRec& rec);
    bool PrintServiceFamily(int code, const data::TDataRec& rec);
    bool PrintCardFamily(int code, const data::TDataRec& rec);
    bool PrintShopFamily(int code, const data::TDataRec& rec);

    // The record as the class its code names; a record object of another
    // class (a code read without its class) is refused like an unknown type.
    template <class T>
    const T& As(const data::TDataRec& rec, int code)
    {
        if (auto* typed = dynamic_cast<const T*>(&rec)) return *typed;
        Fail(rtl::Format("Неправильный тип записи: %d", {code}));
    }

    std::unique_ptr<rtl::TStream> owned_;
    rtl::TStream* stream_;
    int indent_ = 0;
    std::int64_t lineStart_ = 0;
};

}  // namespace station::ev
