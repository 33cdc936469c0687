// The host's products (code, name, price) as a terminal driver's setup and
// price queries see them. The list owns its products; a code appears once,
// the product last put under it winning.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/abi/card_terminal_abi.h"

namespace terminals {

struct TProduct {
    std::int32_t Code = 0;
    std::string Name;  // UTF-8
    double Price = 0;
};

class TProductList {
public:
    TProductList() = default;
    // The host's setup entries: each name read up to its first zero byte,
    // the whole field when it has none (a name of 32 characters keeps all
    // of them); prices 0.
    TProductList(std::int32_t count, const NrCardProductEntry* entries);

    // The price comes in ten-thousandths.
    void Add(std::int32_t code, const std::string& name, std::int64_t priceTenThousandths);
    std::int32_t GetCount() const { return static_cast<std::int32_t>(products_.size()); }
    // Null when the code is not in the list.
    const TProduct* GetByCode(std::int32_t code) const;
    // In the order of the codes; null outside the list.
    const TProduct* GetByIndex(std::int32_t index) const;
    void Clear() { products_.clear(); }

private:
    std::map<std::int32_t, std::unique_ptr<TProduct>> products_;
};

// The address of the text's characters for the host, null for an empty text.
inline const char* StrToPtr(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace terminals
