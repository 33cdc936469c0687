// The opening both lists share in their stored form: the context, the item
// count, then every item in its own form without a class id.
#pragma once

#include <cstdint>

#include "core/values/prop_list.h"
#include "core/values/variant_stream.h"

namespace terminals {

template <class Items>
void WriteContextAndItems(core::ISequentialStream& stream, const rtl::IntfPtr<core::IPropList>& context,
                          const Items& items)
{
    core::seqstream::WritePropList(stream, context);
    core::seqstream::WriteZigZag(stream, static_cast<std::int64_t>(items.size()));
    for (const auto& item : items) core::seqstream::StoreSeqStreamable(stream, item.Get());
}

}  // namespace terminals
