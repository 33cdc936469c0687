// Arbitrary bytes as the pending refunds file: every line reads or is left
// out, and what reads is written back and read again to the same refunds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "drivers/vimo/vimo_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto refunds = vimo::ParsePendingRefunds(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string again;
    for (const auto& [card, refund] : refunds) {
        char head[160];
        std::snprintf(head, sizeof head, "%u;%d;%d;%d;%lld;%lld;", card, refund.RefundId1, refund.RefundId2,
                      refund.Product, static_cast<long long>(refund.Price.Raw()), static_cast<long long>(refund.Volume));
        again += head;
        for (std::uint8_t byte : refund.Data) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", byte);
            again += hex;
        }
        again += '\n';
    }
    const auto back = vimo::ParsePendingRefunds(again);
    if (back.size() != refunds.size()) __builtin_trap();
    for (std::size_t i = 0; i < back.size(); ++i)
        if (back[i].first != refunds[i].first || back[i].second.Data != refunds[i].second.Data ||
            back[i].second.Volume != refunds[i].second.Volume || back[i].second.Price != refunds[i].second.Price)
            __builtin_trap();
    return 0;
}
