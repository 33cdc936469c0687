// Packages the installer tests of both programs feed in: a compressed
// package of one operators section, as the office would send it.
#pragma once

#include <string>

#include "core/office/config_sections.h"

namespace core::testing {

inline std::string OperatorsPackage(int count)
{
    TConfigSection s;
    s.SetSectionID(kOperatorSectionId);
    s.version = 3;
    for (int i = 1; i <= count; ++i) {
        auto& b = s.AppendAs<TOperatorConfigBlock>();
        b.id = i;
        b.name = "Оператор " + std::to_string(i);
    }
    return CompressConfigPackage(WriteConfigPackage({&s}));
}

}  // namespace core::testing
