// The shop storage the warehouse's document benchmarks post through, over
// their trade database: negative stock allowed, remainders checked only
// when the benchmark asks; the program ends when the storage cannot start.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/firebird/ib_database.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"

namespace bench {

inline std::unique_ptr<data::TShopStorage> OpenDocumentShopStorage(data::TibcDatabase& db,
                                                                   bool controlRemainders = false)
{
    data::TShopServices services;
    services.dontControlWareRemainders = [controlRemainders] { return !controlRemainders; };
    services.enableNegativeWareRemainders = [] { return true; };
    auto storage = std::make_unique<data::TShopStorage>(
        nullptr, [&db] { return std::make_unique<data::TFbShopStorageAdapter>(db); }, services);
    std::string error;
    if (!storage->Init(false, error)) {
        std::fprintf(stderr, "shop storage: %s\n", error.c_str());
        std::exit(1);
    }
    return storage;
}

}  // namespace bench
