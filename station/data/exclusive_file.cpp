#include "station/data/exclusive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace station {

namespace {

TRetryWait& Wait()
{
    static TRetryWait wait;
    return wait;
}

void Pause(int ms)
{
    if (Wait())
        Wait()(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

TRetryWait SetRetryWait(TRetryWait wait)
{
    TRetryWait previous = std::move(Wait());
    Wait() = std::move(wait);
    return previous;
}

bool AppendExclusive(const std::string& path, std::string_view bytes, TExclusiveRetry retry, std::string* error)
{
    std::string why;
    for (int attempt = 0; attempt < retry.tries; ++attempt) {
        if (attempt > 0)
            Pause(retry.waitMs);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            why = "файл занят другой программой";
            ::close(fd);
            continue;
        }
        bool ok = ::lseek(fd, 0, SEEK_END) >= 0;
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                done += static_cast<std::size_t>(n);
        }
        ok = ok && ::fsync(fd) == 0;
        if (!ok)
            why = std::strerror(errno);
        ::flock(fd, LOCK_UN);
        ::close(fd);
        if (ok)
            return true;
        break;  // a write error does not go away by waiting
    }
    if (error)
        *error = why;
    return false;
}

}  // namespace station
