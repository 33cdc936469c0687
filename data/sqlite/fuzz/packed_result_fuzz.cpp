// Packed result sets and tagged values arrive from the network: whatever the
// bytes, reading them must end in a result or an exception, never in a read
// past the data. Walks every set in the input, every row back and forth and
// every value through each conversion.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/sqlite/packed_result.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace data;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(data, data + size);
    std::int32_t pos = 0;
    auto end = static_cast<std::int32_t>(size);
    try {
        for (int sets = 0; sets < 8 && end - pos >= kPackedHeaderSize; ++sets) {
            TsqResultSet rs = TResultSetReader::Open(bytes, pos, end);
            for (int rows = 0; rows < 64 && TResultSetReader::Next(rs); ++rows) {
                for (std::int32_t c = 0; c < rs.ColumnCount && c < 16; ++c) {
                    try {
                        TResultSetReader::AsVariant(rs, c);
                        TResultSetReader::AsString(rs, c);
                        TResultSetReader::AsInt64(rs, c);
                        TResultSetReader::AsFloat(rs, c);
                        TResultSetReader::AsBoolean(rs, c);
                        TResultSetReader::AsDateTime(rs, c);
                    } catch (const std::exception&) {
                    }
                }
            }
            TResultSetReader::Prior(rs);
        }
    } catch (const std::exception&) {
    }
    // The same bytes as a stream of tagged values.
    core::TByteSlice slice;
    slice.bytes.assign(data, data + size);
    slice.len = static_cast<std::int32_t>(size);
    try {
        for (int i = 0; i < 256 && !core::TByteReader::AtEnd(slice); ++i) ReadVariantValue(slice);
    } catch (const std::exception&) {
    }
    return 0;
}
