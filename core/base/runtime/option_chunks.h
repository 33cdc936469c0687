// The option-chunk arithmetic on a set of chunks of any size: the station's
// program options are eight chunks (program_options.h), the warehouse
// program's options two of the same id form (bits 28..31 the chunk index,
// bits 0..27 the mask; a test of several bits is true when any is set).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/runtime/program_options.h"

namespace core {

// An index of chunkCount or more raises rtl::Exception with chunkError.
int ChunkIndexForOpt(std::uint32_t id, std::size_t chunkCount, const char* chunkError);
bool IsOptBit(std::uint32_t id, std::span<const std::uint32_t> chunks, const char* chunkError);
void SetOptBit(std::uint32_t id, std::span<std::uint32_t> chunks, const char* chunkError);
void ClearOptBit(std::uint32_t id, std::span<std::uint32_t> chunks, const char* chunkError);
// The record field of chunk index: baseName, then baseName + "2" ...
std::string OptionChunkFieldName(std::string_view baseName, int index);
// For each chunk whose field exists, current and loaded take its value.
void LoadOptionChunks(const IntFieldReader& record, std::string_view baseName, std::span<std::uint32_t> current,
                      std::span<std::uint32_t> loaded);
// Writes each existing field whose value differs from its chunk.
void SaveOptionChunks(IntFieldWriter& record, std::string_view baseName, std::span<const std::uint32_t> current);

}  // namespace core
