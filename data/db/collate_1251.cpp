#include "data/db/collate_1251.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>

#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

struct Weights {
    std::array<std::string, 256> utf8;
    std::array<int, 256> rank{};

    Weights()
    {
        for (int b = 0; b < 256; ++b)
            utf8[b] = rtl::codec::ToUtf8(std::string(1, static_cast<char>(b)));
        std::array<int, 256> order;
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return rtl::text::CollateRuNoCase(utf8[x], utf8[y]) < 0; });
        int r = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && rtl::text::CollateRuNoCase(utf8[order[i - 1]], utf8[order[i]]) != 0)
                ++r;
            rank[order[i]] = r;
        }
    }
};

const Weights& W()
{
    static const Weights w;
    return w;
}

}  // namespace

int CollateRu1251NoCase(std::string_view a, std::string_view b)
{
    const auto& rank = W().rank;
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = rank[static_cast<unsigned char>(a[i])], y = rank[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::uint64_t CollateRu1251Head(std::string_view s)
{
    // Rank + 1, so that a text that ends (zero bytes) orders before every
    // text it starts; ranks stay below 255 as letters of two cases share one.
    const auto& rank = W().rank;
    std::uint64_t head = 0;
    const size_t n = std::min<size_t>(s.size(), 8);
    for (size_t i = 0; i < n; ++i)
        head |= static_cast<std::uint64_t>(rank[static_cast<unsigned char>(s[i])] + 1) << (56 - 8 * i);
    return head;
}

int CollateRu1251(std::string_view a, std::string_view b)
{
    int c = CollateRu1251NoCase(a, b);
    if (c != 0)
        return c;
    const Weights& w = W();
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            int d = rtl::text::CollateRu(w.utf8[static_cast<unsigned char>(a[i])], w.utf8[static_cast<unsigned char>(b[i])]);
            return d < 0 ? -1 : (d > 0 ? 1 : 0);
        }
    return 0;
}

}  // namespace data
