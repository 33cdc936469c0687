// Fuzz target for the debit control's decoding of stored event records: any
// bytes must be ignored or come back as an error text, never raise, never
// read past the buffer, and never leave a registration without a card.
#include <cstddef>
#include <cstdint>
#include <string>

#include "station/cards/card_debit_control.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static terminals::TCardReaderDriverManager* terms = [] {
        auto* m = new terminals::TCardReaderDriverManager;
        terminals::TCardTermDescriptor d;
        d.termID = 1;
        d.fuelPaymentID = 5;
        d.ControlFuelDebits = true;
        d.ControlFuelLnrDebits = true;
        m->SetTerminals({d});
        return m;
    }();
    station::TCardTranCounter counter([] { return rtl::TDateTime(46000.5); });
    station::TCardDebitControl control(counter, [] { return rtl::TDateTime(46000.5); });
    control.Configure(60, 3);
    // A copy of exactly `size` bytes, so a read past the end is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    control.DecodeEvent(bytes.data(), bytes.size(), terms);
    if (control.CheckCardDebit(5, "") != 0) __builtin_trap();
    return 0;
}
