// Memory the machine has backed before a timed run. A virtual machine's
// host backs a guest's memory on the guest's first touch of it since boot,
// which here costs about 4 ms a megabyte against 0.1 ms for memory touched
// before (a physical machine never pays it). A run that maps much fresh
// memory on one side only would measure that instead of the code, and
// differently from one run to the next, as the machine's memory gets used.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "bench_timing.h"

namespace bench {

// Maps, touches and frees megabytes of memory in huge pages where the
// system gives them; returns the milliseconds it took.
inline double BackMemory(std::size_t megabytes)
{
    const std::size_t bytes = megabytes << 20;
    return Millis([bytes] {
        void* raw = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return;
        madvise(raw, bytes, MADV_HUGEPAGE);
        auto* p = static_cast<volatile std::uint8_t*>(raw);
        for (std::size_t i = 0; i < bytes; i += 4096)
            p[i] = 1;
        munmap(raw, bytes);
    });
}

}  // namespace bench
