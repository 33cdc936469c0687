// A LonTalk adapter library for the LON drivers' tests, built as
// libwldv32.so with the four entries of the WLDV32 interface. It carries
// whole interface frames over a pseudo-terminal, each behind its length in
// two bytes (most significant first), to a far end that plays the adapter
// and the network (TLonPtyFarEnd). The device path "LDV/\\.\<slave>" names
// the terminal's slave.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define PTY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::int32_t kOk = 0;
constexpr std::int32_t kOpenFailed = -1;
constexpr std::int32_t kNotOpen = 3;
constexpr std::int32_t kDeviceError = 4;
constexpr std::int32_t kNoMessage = 6;
// Handles stay clear of the small numbers the interface gives meanings.
constexpr int kHandleBase = 100;

struct Line {
    int fd = -1;
    std::vector<std::uint8_t> pending;
};

std::mutex g_lock;
std::map<int, Line> g_lines;

Line* Find(std::int32_t handle)
{
    const auto it = g_lines.find(handle);
    return it == g_lines.end() ? nullptr : &it->second;
}

}  // namespace

PTY_EXPORT std::int32_t wldv_open(const char* name)
{
    const std::string path(name != nullptr ? name : "");
    const std::size_t at = path.find("\\\\.\\");
    if (at == std::string::npos) return kOpenFailed;
    const int fd = ::open(path.c_str() + at + 4, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return kOpenFailed;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    std::lock_guard<std::mutex> l(g_lock);
    const int handle = kHandleBase + fd;
    g_lines[handle].fd = fd;
    return handle;
}

PTY_EXPORT std::int32_t wldv_close(std::int32_t handle)
{
    std::lock_guard<std::mutex> l(g_lock);
    Line* line = Find(handle);
    if (line == nullptr) return kNotOpen;
    ::close(line->fd);
    g_lines.erase(handle);
    return kOk;
}

PTY_EXPORT std::int32_t wldv_write(std::int32_t handle, const void* message, std::uint16_t length)
{
    std::lock_guard<std::mutex> l(g_lock);
    Line* line = Find(handle);
    if (line == nullptr) return kNotOpen;
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    out.insert(out.end(), bytes, bytes + length);
    std::size_t done = 0;
    for (int tries = 0; done < out.size() && tries < 1000; ++tries) {
        const ssize_t n = ::write(line->fd, out.data() + done, out.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return kDeviceError;
        } else {
            usleep(1000);
        }
    }
    return done == out.size() ? kOk : kDeviceError;
}

PTY_EXPORT std::int32_t wldv_read(std::int32_t handle, void* message, std::uint16_t size)
{
    std::lock_guard<std::mutex> l(g_lock);
    Line* line = Find(handle);
    if (line == nullptr) return kNotOpen;
    std::uint8_t chunk[512];
    for (;;) {
        const ssize_t n = ::read(line->fd, chunk, sizeof chunk);
        if (n <= 0) break;
        line->pending.insert(line->pending.end(), chunk, chunk + n);
    }
    if (line->pending.size() < 2) return kNoMessage;
    const std::size_t length = (static_cast<std::size_t>(line->pending[0]) << 8) | line->pending[1];
    if (line->pending.size() < 2 + length) return kNoMessage;
    std::memset(message, 0, size);
    std::memcpy(message, line->pending.data() + 2, length < size ? length : size);
    line->pending.erase(line->pending.begin(), line->pending.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    return kOk;
}
