// Fuzz target for cardrefs.dat: any file must read as records or end with a
// read error, never run past its bytes; a record that loads is written back
// to bytes that load again to the same card data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"
#include "station/cards/card_debit_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtl::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        while (stream.Position() < stream.Size()) {
            auto record = station::TDebitAndRefundData::Load(stream);
            rtl::TMemoryStream again(record->Serialize());
            auto back = station::TDebitAndRefundData::Load(again);
            if (back->CardNumber1251() != record->CardNumber1251() || back->DataBlock() != record->DataBlock() ||
                back->TranID != record->TranID || again.Position() != again.Size())
                __builtin_trap();
        }
    } catch (const rtl::EReadError&) {
    }
    return 0;
}
