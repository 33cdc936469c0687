// Fuzz target for the business-card server's answers: any text either
// becomes an entity or fails with an rtl::Exception (an unknown method, JSON
// that does not parse); an entity is written back as JSON and read again
// into the same class without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/values/json_encoder.h"
#include "devices/terminals/bank/dnb_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<terminals::TDnbEntity> entity;
    try {
        entity = terminals::ParseDnbEntity(text);
    } catch (const rtl::Exception&) {
        return 0;
    }
    if (!entity) std::abort();
    const std::string again = core::JsonEncodeObject(entity.get());
    const auto back = terminals::ParseDnbEntity(again);
    if (&back->ClassType() != &entity->ClassType()) std::abort();
    return 0;
}
