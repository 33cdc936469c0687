// A LonTalk adapter library for the adapter driver tests, built twice: as
// libldv.so (open returns the handle) and, with FAKE_OPEN_LDV, as
// libldv32.so (OpenLDV: open returns a status and a 16-bit handle). The
// tests script it through the fake_ldv_* functions, found with dlsym.
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::deque<std::vector<std::uint8_t>> g_waiting;
std::vector<std::uint8_t> g_written;
int g_calls = 0;
int g_openResult = 0;
int g_closedHandle = -1;

int Read(void* message, std::uint16_t size)
{
    ++g_calls;
    if (g_waiting.empty()) return 6;  // no message
    const std::vector<std::uint8_t>& next = g_waiting.front();
    std::memcpy(message, next.data(), next.size() < size ? next.size() : size);
    g_waiting.pop_front();
    return 0;
}

int Write(const void* message, std::uint16_t length)
{
    ++g_calls;
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    g_written.assign(bytes, bytes + length);
    return 0;
}

}  // namespace

FAKE_EXPORT void fake_ldv_reset(int openResult)
{
    g_waiting.clear();
    g_written.clear();
    g_calls = 0;
    g_openResult = openResult;
    g_closedHandle = -1;
}

FAKE_EXPORT void fake_ldv_queue(const std::uint8_t* message, int length)
{
    g_waiting.emplace_back(message, message + length);
}

FAKE_EXPORT int fake_ldv_calls()
{
    return g_calls;
}

FAKE_EXPORT int fake_ldv_waiting()
{
    return static_cast<int>(g_waiting.size());
}

FAKE_EXPORT int fake_ldv_written(std::uint8_t* out, int size)
{
    const int n = static_cast<int>(g_written.size()) < size ? static_cast<int>(g_written.size()) : size;
    std::memcpy(out, g_written.data(), static_cast<std::size_t>(n));
    return static_cast<int>(g_written.size());
}

FAKE_EXPORT int fake_ldv_closed_handle()
{
    return g_closedHandle;
}

#ifdef FAKE_OPEN_LDV
FAKE_EXPORT std::int32_t ldv_open(const char*, std::int16_t* handle)
{
    ++g_calls;
    *handle = 7;
    return g_openResult;
}
FAKE_EXPORT std::int32_t ldv_close(std::int16_t handle)
{
    ++g_calls;
    g_closedHandle = handle;
    return 0;
}
FAKE_EXPORT std::int32_t ldv_read(std::int16_t, void* message, std::uint16_t size)
{
    return Read(message, size);
}
FAKE_EXPORT std::int32_t ldv_write(std::int16_t, const void* message, std::uint16_t length)
{
    return Write(message, length);
}
#else
FAKE_EXPORT std::int32_t ldv_open(const char*)
{
    ++g_calls;
    return g_openResult;
}
FAKE_EXPORT std::int32_t ldv_close(std::int32_t handle)
{
    ++g_calls;
    g_closedHandle = handle;
    return 0;
}
FAKE_EXPORT std::int32_t ldv_read(std::int32_t, void* message, std::uint16_t size)
{
    return Read(message, size);
}
FAKE_EXPORT std::int32_t ldv_write(std::int32_t, const void* message, std::uint16_t length)
{
    return Write(message, length);
}
#endif
