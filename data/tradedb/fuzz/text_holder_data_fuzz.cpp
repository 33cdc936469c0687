// Fuzz target: the text holder's Data block as a stored form gives it.
// Damage must come out as the text left unchanged, never as a crash or a
// read outside the block; a block that is accepted must give back the same
// text when written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/tradedb/text_holder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    data::tradedb::TTextHolder holder;
    holder.SetText("unchanged");
    holder.ReadEncodedData(std::string(reinterpret_cast<const char*>(data), size));
    data::tradedb::TTextHolder again;
    again.ReadEncodedData(holder.WriteEncodedData());
    if (again.Text() != holder.Text()) std::abort();
    return 0;
}
