#include "devices/terminals/shared/product_list.h"

#include <cstring>
#include <iterator>

#include "platform/rtl/codec.h"

namespace terminals {

TProductList::TProductList(std::int32_t count, const NrCardProductEntry* entries)
{
    for (std::int32_t i = 0; entries != nullptr && i < count; ++i) {
        const NrCardProductEntry& e = entries[i];
        const void* end = std::memchr(e.name, 0, sizeof e.name);
        const std::size_t length = end ? static_cast<const char*>(end) - e.name : sizeof e.name;
        auto product = std::make_unique<TProduct>();
        product->Code = e.code;
        product->Name = rtl::codec::ToUtf8(std::string(e.name, length));
        products_[e.code] = std::move(product);
    }
}

void TProductList::Add(std::int32_t code, const std::string& name, std::int64_t priceTenThousandths)
{
    auto& slot = products_[code];
    if (!slot) slot = std::make_unique<TProduct>();
    slot->Code = code;
    slot->Name = name;
    slot->Price = static_cast<double>(priceTenThousandths) / 10000.0;
}

const TProduct* TProductList::GetByCode(std::int32_t code) const
{
    auto it = products_.find(code);
    return it == products_.end() ? nullptr : it->second.get();
}

const TProduct* TProductList::GetByIndex(std::int32_t index) const
{
    if (index < 0 || index >= GetCount()) return nullptr;
    return std::next(products_.begin(), index)->second.get();
}

}  // namespace terminals
