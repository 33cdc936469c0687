// Fuzz target: the card-operations terminal's settings file (termapp.ini)
// as any bytes, and the receipt laid out with what it gives. Reading never
// raises; a header or footer is the text after "=", blanks cut, each "\n"
// typed in it a line break; the receipt is laid out on its page with the
// header's first line on it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "station/cards/card_ops_receipt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const station::TCardOpsSettings s =
        station::ParseCardOpsSettings(std::string_view(reinterpret_cast<const char*>(data), size));
    if (s.receiptHeader.find("\\n") != std::string::npos || s.receiptFooter.find("\\n") != std::string::npos)
        std::abort();
    if (!s.templateFiles.empty())
        std::abort();
    const auto report =
        station::PrepareCardOpsReceipt(s, 7, rtl::EncodeDateTime(2026, 3, 5, 12, 0, 0, 0), "Чек", {"PAYMENT", "SUM 5"});
    if (!report || report->pages.empty())
        std::abort();
    return 0;
}
