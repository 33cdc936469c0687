// Fuzz target for scanned receipt texts: any bytes either are no receipt or
// give an identity whose own ticket text reads back as the same identity
// and whose code is 32 lower-case hexadecimal characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/terminal/pt_receipts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace st = station::terminal;
    st::TReceiptIdentity id;
    if (!st::ParseReceiptText(std::string(reinterpret_cast<const char*>(data), size), id)) return 0;
    st::TReceiptIdentity back;
    if (!st::ParseReceiptText(st::TicketText(id), back) || !(back == id)) std::abort();
    const std::string code = st::ReceiptCode(id, st::kBuiltInReceiptCodeKey);
    if (code.size() != 32) std::abort();
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
    return 0;
}
