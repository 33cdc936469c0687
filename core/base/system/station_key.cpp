/*
 * Loads, creates and holds the station's shared secret and computes the HMAC-SHA256 proofs made
 * with it. The key file is checked and read through one open descriptor, and loading or creating a
 * key only returns its bytes; SetStationKey alone puts a key in force for the process, under a
 * mutex. LinkStationKey joins the two sources, preferring the key in force to the file. The HMAC
 * code takes its key as an argument and never looks at the process key.
 */
#include "core/base/system/station_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/checksums/chacha20.h"
#include "core/checksums/sha.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

std::string KeyPath(std::string_view folder)
{
    // An empty folder gives the bare file name, relative to the current directory. A trailing
    // backslash counts as a separator too, so no slash is added after it.
    std::string path(folder);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path + kStationKeyFileName;
}

std::mutex& KeyLock()
{
    static std::mutex m;
    return m;
}

std::string& ProcessKey()
{
    static std::string key;
    return key;
}

// Closes the descriptor on every way out, including the throws; a failed open leaves -1, which is
// skipped.
struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Permission bits as ls and chmod show them: "0644".
std::string OctalMode(mode_t mode)
{
    char text[8];
    // The mask drops the file type bits: 0100644 prints as "0644".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::string LoadStationKey(std::string_view folder)
{
    const std::string path = KeyPath(folder);
    // Non-blocking: a pipe of that name is refused below instead of waiting
    // for a writer. A plain file reads the same either way.
    FdGuard f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    if (f.fd < 0)
        throw rtl::EOSError("Не удалось открыть файл ключа станции " + path + ": " + std::strerror(errno), errno);
    struct stat st {};
    // fstat asks about the open descriptor, not the path, so the checks below describe the very
    // file that is read even if the name is replaced meanwhile.
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw rtl::Exception("Файл ключа станции " + path + " не является обычным файлом");
    // Any one of the three bits for others is enough: 0644 leaves 4 and is refused, 0640 leaves 0
    // and passes.
    if ((st.st_mode & S_IRWXO) != 0)
        throw rtl::Exception("Файл ключа станции " + path + " доступен посторонним пользователям (права " +
                             OctalMode(st.st_mode) + "); ключ не используется");
    if (st.st_size < static_cast<off_t>(kStationKeyMinBytes) || st.st_size > static_cast<off_t>(kStationKeyMaxBytes))
        throw rtl::Exception("Файл ключа станции " + path + " имеет неверный размер " + std::to_string(st.st_size));
    std::string key(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < key.size()) {
        ssize_t n = ::read(f.fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file shrank after fstat; it counts as a failure, so a key padded with
        // zero bytes is never returned.
        if (n <= 0) throw rtl::Exception("Не удалось прочитать файл ключа станции " + path);
        got += static_cast<std::size_t>(n);
    }
    return key;
}

std::string CreateStationKey(std::string_view folder)
{
    const std::string path = KeyPath(folder);
    // O_EXCL makes an existing file an error, so a key already in use is never overwritten.
    FdGuard f{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640)};
    if (f.fd < 0)
        throw rtl::EOSError("Не удалось создать файл ключа станции " + path + ": " + std::strerror(errno), errno);
    // The umask may have taken group bits away; others never get any.
    ::fchmod(f.fd, 0640);
    std::string key(32, '\0');
    FillRandom(key.data(), key.size());
    std::size_t put = 0;
    while (put < key.size()) {
        ssize_t n = ::write(f.fd, key.data() + put, key.size() - put);
        if (n < 0 && errno == EINTR) continue;
        // The partial file must go: cut to 16 to 31 bytes it would pass the size check of
        // LoadStationKey as a different key, and O_EXCL would block another attempt.
        if (n <= 0) {
            ::unlink(path.c_str());
            throw rtl::Exception("Не удалось записать файл ключа станции " + path);
        }
        put += static_cast<std::size_t>(n);
    }
    return key;
}

void SetStationKey(std::string key)
{
    std::lock_guard g(KeyLock());
    ProcessKey() = std::move(key);
}

std::string CurrentStationKey()
{
    std::lock_guard g(KeyLock());
    return ProcessKey();
}

// A key read from the file is not stored for the process, so while none is set each call reads the
// file again.
std::string LinkStationKey(std::string_view folder)
{
    std::string key = CurrentStationKey();
    if (key.empty()) {
        try {
            key = LoadStationKey(folder);
        } catch (const std::exception& e) {
            Log("APP", std::string("Ключ станции не прочитан: ") + e.what());
        }
    }
    return key;
}

THmacSha256::THmacSha256(std::string_view key)
    : inner_(std::make_unique<TSHA256>()), outer_(std::make_unique<TSHA256>())
{
    constexpr std::size_t kBlock = 64;
    std::uint8_t block[kBlock] = {};
    // A key over 64 bytes is replaced by its 32-byte digest; a shorter one is copied. Either way
    // zeros fill the rest of the block: a 20-byte key is followed by 44.
    if (key.size() > kBlock) {
        TSHA256 h;
        h.Update(key.data(), key.size());
        h.FinalInto(block);
    } else if (!key.empty()) {
        std::memcpy(block, key.data(), key.size());
    }
    std::uint8_t pad[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
    inner_->Update(pad, kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5c;
    outer_->Update(pad, kBlock);
    std::memset(block, 0, sizeof block);
    std::memset(pad, 0, sizeof pad);
}

THmacSha256::THmacSha256(const THmacSha256& other)
    : inner_(std::make_unique<TSHA256>(*other.inner_)), outer_(std::make_unique<TSHA256>(*other.outer_))
{
}

// Defined here because the header only forward-declares TSHA256, and unique_ptr needs the complete
// type to delete it.
THmacSha256::~THmacSha256() = default;

void THmacSha256::Update(std::string_view part)
{
    if (!part.empty()) inner_->Update(part.data(), part.size());
}

std::string THmacSha256::Final()
{
    // The result is the outer hash over the inner digest. This changes outer_, so an object serves
    // one message; copy it beforehand to reuse the key.
    std::uint8_t inner[kHmacSha256Bytes];
    inner_->FinalInto(inner);
    std::string out(kHmacSha256Bytes, '\0');
    outer_->Update(inner, sizeof inner);
    outer_->FinalInto(out.data());
    return out;
}

// The braces select the initializer_list overload; without them this function would call itself.
std::string HmacSha256(std::string_view key, std::string_view message) { return HmacSha256(key, {message}); }

std::string HmacSha256(std::string_view key, std::initializer_list<std::string_view> parts)
{
    THmacSha256 h(key);
    for (std::string_view part : parts) h.Update(part);
    return h.Final();
}

bool ConstantTimeEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered with OR and tested only after the loop, so there is no early exit
    // at the first mismatch. Unequal lengths do return at once.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace core
