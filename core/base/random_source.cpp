// The random source; see the header.
#include "core/base/random_source.h"

#include <string.h>

#include <memory>
#include <mutex>

#include "core/base/monotime.h"
#include "core/checksums/rc4.h"
#include "platform/rtl/datetime.h"

namespace core {

namespace {

std::mutex g_lock;
std::unique_ptr<TRc4> g_rng;

void InitLocked()
{
    if (g_rng) return;
    std::uint8_t key[16];
    const double now = rtl::Now().Value();
    const std::int64_t counter = monotime::NanosSinceOsStart();
    memcpy(key, &now, 8);
    memcpy(key + 8, &counter, 8);
    g_rng = std::make_unique<TRc4>();
    g_rng->Init(key, sizeof key);
    explicit_bzero(key, sizeof key);
}

}  // namespace

void InitRng()
{
    std::lock_guard<std::mutex> lock(g_lock);
    InitLocked();
}

void FiniRng()
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_rng.reset();
}

void RngBytes(void* buffer, std::size_t count)
{
    std::lock_guard<std::mutex> lock(g_lock);
    InitLocked();
    g_rng->Next(buffer, count);
}

std::int32_t RngRandom(std::int32_t range)
{
    if (range <= 0) return 0;
    std::uint32_t value;
    RngBytes(&value, sizeof value);
    return static_cast<std::int32_t>(value % static_cast<std::uint32_t>(range));
}

}  // namespace core
