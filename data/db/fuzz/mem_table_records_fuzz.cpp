// Feeds arbitrary bytes to the in-memory table as its "Records" property and
// reads every row back: malformed data must fail with a stream error, never
// read outside a row.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/db/mem_table.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    data::TMemTable table;
    table.AddField("Id", db::TFieldType::ftInteger);
    table.AddField("Name", db::TFieldType::ftString, 5);
    table.AddField("Wide", db::TFieldType::ftWideString, 3);
    table.AddField("When", db::TFieldType::ftDateTime);
    table.AddField("Raw", db::TFieldType::ftVarBytes, 4);
    rtl::TMemoryStream in(std::string_view(reinterpret_cast<const char*>(data), size));
    table.ReadRecords(in);
    try {
        table.Open();
    } catch (const rtl::Exception&) {
        return 0;
    }
    while (!table.Eof()) {
        for (int i = 0; i < table.FieldCount(); ++i) {
            try {
                (void)table.Fields(i).DisplayText();
            } catch (const rtl::Exception&) {
            }
        }
        table.Next();
    }
    return 0;
}
