// Fuzz target for the card record reader: the input is the bytes a card
// interface hands over, read record after record into the classes of a
// client card. Every failure must be a card error, and a record that loads
// must write back a frame that loads to the same data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "devices/terminals/shared/card_records.h"

namespace {

std::unique_ptr<terminals::TCardRecord> RecordOfClass(unsigned which)
{
    using namespace terminals;
    switch (which % 9) {
        case 0:
            return std::make_unique<TCommonCardHeaderRec>();
        case 1:
            return std::make_unique<TClientCardHeaderRec>();
        case 2:
            return std::make_unique<TClientCardVolatileDataRec>();
        case 3:
            return std::make_unique<TClientCardVolatileDataExRec>();
        case 4:
            return std::make_unique<TBonusHeaderRec>();
        case 5:
            return std::make_unique<TBonusDataRec>();
        case 6:
            return std::make_unique<TBonusPaymentsRec>();
        case 7:
            return std::make_unique<TPurseHeaderRec>();
        default:
            return std::make_unique<TPurseDataRec>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtl::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    for (unsigned which = 0; which < 64 && in.Position() < in.Size(); ++which) {
        auto record = RecordOfClass(which);
        try {
            record->LoadFrom(in);
        } catch (const terminals::ECardError&) {
            return 0;
        }
        if (record->Modified()) std::abort();
        rtl::TMemoryStream again(record->Framed());
        auto copy = record->Clone();
        copy->Clear();
        copy->LoadFrom(again);
        if (copy->Framed() != record->Framed()) std::abort();
    }
    return 0;
}
