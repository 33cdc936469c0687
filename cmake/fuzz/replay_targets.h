// The fuzz targets a replayer holds: every target of one folder's
// CMakeLists, each under its own entry point (cmake/NrTargets.cmake writes
// the table of each replayer).
#pragma once
#include <cstddef>
#include <cstdint>

namespace nr_fuzz {

struct TReplayTarget {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

extern const TReplayTarget kReplayTargets[];
extern const std::size_t kReplayTargetCount;

}  // namespace nr_fuzz
