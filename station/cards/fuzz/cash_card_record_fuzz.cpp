// Fuzz target for cctran.dat: any file must read as records or end with a
// read error; a record that loads is written back to bytes that load again
// to the same card data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"
#include "station/cards/cash_card_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rtl::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        while (stream.Position() < stream.Size()) {
            station::TCashCardTranDataRecord record;
            record.Load(stream);
            rtl::TMemoryStream again(record.Serialize());
            station::TCashCardTranDataRecord back;
            back.Load(again);
            if (back.Data != record.Data || back.TranID != record.TranID || back.OperationID != record.OperationID ||
                again.Position() != again.Size())
                __builtin_trap();
        }
    } catch (const rtl::EReadError&) {
    }
    return 0;
}
