// Office keys, confirmations and the office link's settings files (see the
// header).
#include "core/office/office_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <memory>

#include "core/base/runtime/log.h"
#include "core/base/system/named_mutex.h"
#include "core/office/exchange_files.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace core {

// Keeps the office's numbered RSA public keys, makes the office key pair, checks the confirmations
// that allow sent packages to be deleted, and parses the link's peer and server settings. A key
// file is the number in four little-endian bytes followed by the raw TRsaPublicKey.
// TOfficeKeyStore guards its current number and key with lock_, and number 0 marks the built-in
// key. DeleteConfirmedDstreams passes each confirmation to CheckConfirmation, which picks the key
// by the number in front, and then deletes the package it names under the outbound lock.
const char* const kMissingKeyWarning =
    "Не найден ключевой файл или он испорчен. Будет использован ключ по умолчанию.";
const char* const kWrongKeyWarning =
    "Информация от сервера закодирована неправильным ключем. Эта информация проигнорирована.";

namespace {

// The struct is stored as its raw bytes, so its layout is part of the file format: a change in its
// size makes existing key files be refused.
constexpr std::size_t kKeyFileSize = 4 + sizeof(TRsaPublicKey);

std::string Join(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    // An empty folder gives a path from the root: Join("", "pubkey") is "/pubkey".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// The first bytes of a file, at most count; empty when it cannot be read.
bool ReadHead(const std::string& path, std::string& bytes, std::size_t count)
{
    const int fd = os::OpenFileShared(path, os::fmOpenRead | os::fmShareDenyWrite);
    if (fd < 0) return false;
    os::TFileStream file(fd, path, os::fmOpenRead | os::fmShareDenyWrite);
    bytes.assign(count, '\0');
    const std::int64_t got = file.Read(bytes.data(), static_cast<std::int64_t>(count));
    // A failed read leaves bytes empty but still returns true, so callers must check the size as
    // well.
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return true;
}

bool KeyFromFile(const std::string& path, std::uint32_t& number, TRsaPublicKey& key)
{
    std::string bytes;
    // Only the record's own size is asked for: a shorter file is refused, bytes after the record
    // go unnoticed.
    if (!ReadHead(path, bytes, kKeyFileSize) || bytes.size() != kKeyFileSize) return false;
    number = rtl::GetU32LE(bytes.data());
    std::memcpy(&key, bytes.data() + 4, sizeof key);
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

void RemoveConfirmation(const std::string& path)
{
    os::MakeWritable(path);
    os::DeleteFile(path);
}

}  // namespace

TOfficeKeyStore::TOfficeKeyStore(std::string installDir) : installDir_(std::move(installDir))
{
    // Gives Key() a usable key even before LoadPublicKey has run.
    RsaInitDefaultPublicKey(key_);
}

bool TOfficeKeyStore::LoadPublicKey()
{
    std::uint32_t number = 0;
    TRsaPublicKey key;
    const bool found = KeyFromFile(Join(installDir_, "pubkey"), number, key);
    // The default key is written back as number 0, replacing a damaged file. The call returns
    // false this time, but the next one finds the new file and returns true. If the write fails,
    // the key is still used from memory.
    if (!found) {
        number = 0;
        RsaInitDefaultPublicKey(key);
        try {
            Save(Join(installDir_, "pubkey"), number, key);
        } catch (const rtl::Exception& e) {
            Log("APP", std::string("Не удалось записать ключевой файл: ") + e.what());
        }
    }
    {
        // The lock is taken only after the file work, so readers of the key do not wait for the
        // disk.
        std::lock_guard<std::mutex> guard(lock_);
        number_ = number;
        key_ = key;
    }
    // Tests the number and not found, so the warning also comes when the file exists but holds the
    // built-in key.
    if (number == 0)
        Log("APP", "Предупреждение: для связи с офисом используется встроенный ключ установки, "
                   "одинаковый на всех станциях; офис ещё не прислал свой ключ");
    return found;
}

std::uint32_t TOfficeKeyStore::KeyNumber() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return number_;
}

// Returns a copy. KeyNumber and Key lock separately, so a SetKey between the two calls can pair an
// old number with a new key; LoadPubKey compares and copies under one lock.
TRsaPublicKey TOfficeKeyStore::Key() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return key_;
}

bool TOfficeKeyStore::LoadPubKey(std::uint32_t number, TRsaPublicKey& key) const
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (number == number_) {
            key = key_;
            return true;
        }
    }
    // Any other key comes from keys/pubkey.N, where SetKey files it. The file is found by its
    // name, and the number in its first four bytes is skipped.
    std::string bytes;
    const std::string path = Join(Join(installDir_, "keys"), "pubkey." + std::to_string(number));
    if (!ReadHead(path, bytes, kKeyFileSize) || bytes.size() != kKeyFileSize) return false;
    std::memcpy(&key, bytes.data() + 4, sizeof key);
    return true;
}

void TOfficeKeyStore::SetKey(std::uint32_t number, const TRsaPublicKey& key)
{
    const std::string keys = Join(installDir_, "keys");
    os::ForceFolders(keys);
    std::lock_guard<std::mutex> guard(lock_);
    // The outgoing key is filed before it is overwritten, because a confirmation made with it may
    // still arrive and LoadPubKey will then look for it in keys. Number 0 needs no copy, as the
    // built-in key can be produced at any time.
    if (number_ != 0) Save(Join(keys, "pubkey." + std::to_string(number_)), number_, key_);
    number_ = number;
    key_ = key;
    Save(Join(keys, "pubkey." + std::to_string(number)), number, key);
    // This file goes last: it is the one LoadPublicKey reads, so until it is written a restart
    // comes up with the previous key.
    Save(Join(installDir_, "pubkey"), number, key);
}

// Must not take lock_: SetKey calls it with the lock held, and std::mutex is not recursive.
void TOfficeKeyStore::Save(const std::string& path, std::uint32_t number, const TRsaPublicKey& key) const
{
    std::string bytes(4, '\0');
    rtl::PutU32LE(bytes.data(), number);
    bytes.append(reinterpret_cast<const char*>(&key), sizeof key);
    os::TFileStream file(path, os::fmCreate);
    file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    file.Flush();
}

// The private key is written and synced before the station gets the public one, so the station
// does not adopt a key whose other half was never stored. A failure in either half removes the
// private key file again.
void MakeOfficeKeyPair(const std::string& installDir, std::uint32_t number, const std::string& privateKeyFile,
                       int bits)
{
    // Under number 0 an office key would pass for the built-in one, and SetKey would not file it
    // when the next key comes.
    if (number == 0)
        throw rtl::Exception("Номер ключа 0 занят встроенным ключом установки: задайте другой номер ключа офиса");
    TRsaPublicKey publicKey{};
    TRsaPrivateKey privateKey{};
    if (RsaGenerateKeyPair(publicKey, privateKey, bits) != rsaOk)
        throw rtl::Exception(rtl::Format("Недопустимая длина ключа: %d бит", {bits}));
    // O_EXCL: an office key already made is the one the station trusts and
    // the only one that reads its confirmations; it is not replaced here.
    const int fd = ::open(privateKeyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Kept at once, since the calls that follow may change errno.
        const int error = errno;
        std::memset(&privateKey, 0, sizeof privateKey);
        throw rtl::Exception(error == EEXIST ? "Файл ключа офиса уже есть, он не перезаписывается: " + privateKeyFile
                                             : "Не удалось создать файл ключа офиса " + privateKeyFile + ": " +
                                                   std::strerror(error));
    }
    const char* bytes = reinterpret_cast<const char*>(&privateKey);
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the rest is offered again, and an interrupted call
    // is repeated. Any other failure leaves done short, which the check after the loop notices.
    while (done < sizeof privateKey) {
        const ssize_t n = ::write(fd, bytes + done, sizeof privateKey - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    std::memset(&privateKey, 0, sizeof privateKey);
    const bool written = done == sizeof privateKey && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
        // A short record would be taken for a key by nobody: gone again.
        ::unlink(privateKeyFile.c_str());
        throw rtl::Exception("Не удалось записать файл ключа офиса " + privateKeyFile + ": " + std::strerror(error));
    }
    try {
        // Loading first gives SetKey the station's present key to file under keys. Another
        // TOfficeKeyStore already in memory keeps its old key until its own LoadPublicKey.
        TOfficeKeyStore keys(installDir);
        keys.LoadPublicKey();
        keys.SetKey(number, publicKey);
    } catch (...) {
        // A private key whose public one the station never got reads nothing.
        ::unlink(privateKeyFile.c_str());
        throw;
    }
}

// A confirmation is the key number in four bytes and then one RSA block. package and length are
// written only for ccSound; with any other result the caller's values stay as they were.
TConfirmationCheck CheckConfirmation(std::string_view bytes, const TOfficeKeyStore& keys, std::uint32_t& package,
                                     std::uint32_t& length)
{
    if (bytes.size() < 4) return ccMalformed;
    TRsaPublicKey key;
    if (!keys.LoadPubKey(rtl::GetU32LE(bytes.data()), key)) {
        // The built-in key stands in only while no office key is installed.
        if (!keys.UsingBuiltInKey()) return ccMalformed;
        RsaInitDefaultPublicKey(key);
    }
    // The block must be exactly as long as the key: with 1024 bits the whole confirmation is 4 +
    // 128 = 132 bytes.
    if (key.Bits < 56 || bytes.size() != 4 + key.Bits / 8u) return ccMalformed;
    std::string plain;
    if (RsaDecrypt(&key, std::string(bytes.substr(4)), plain) != rsaOk) return ccWrongKey;
    if (plain.size() != 20) return ccMalformed;
    package = rtl::GetU32LE(plain.data() + 8);
    length = rtl::GetU32LE(plain.data() + 12);
    return ccSound;
}

TConfirmationResult DeleteConfirmedDstreams(const std::string& folder, bool quiet, int station,
                                            const TExchangeFolders& folders, const TOfficeKeyStore& keys,
                                            const std::function<void(const std::string&)>& warn)
{
    TConfirmationResult result;
    for (const os::FileInfo& info : os::ListFolder(folder, std::to_string(station) + "-*.ids")) {
        if (info.isDir) continue;
        const std::string path = Join(folder, info.name);
        std::string bytes;
        {
            // The exclusive open fails while someone else has the file open. A quiet pass then
            // leaves it for a later one and counts it as held.
            const int fd = os::OpenFileShared(path, os::fmOpenRead | os::fmShareExclusive);
            if (fd < 0 && quiet) {
                ++result.held;
                continue;
            }
            if (fd >= 0) {
                os::TFileStream file(fd, path, os::fmOpenRead | os::fmShareExclusive);
                // Nothing sound is longer than a key number and a 2048-bit block.
                bytes.assign(4 + 256 + 1, '\0');
                const std::int64_t got = file.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
                // The buffer has one byte more than the longest sound confirmation. A longer file
                // therefore arrives as 261 bytes and fails the size check, instead of being cut to
                // 260 and looking whole.
                bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            }
        }
        std::uint32_t number = 0, length = 0;
        const TConfirmationCheck check = CheckConfirmation(bytes, keys, number, length);
        if (check == ccWrongKey) {
            // quiet wins over warn: a quiet pass only logs, even when a callback was given.
            if (quiet || !warn) Logf("APP", "Файл %s закодирован неверным ключем", {info.name});
            else warn(kWrongKeyWarning);
        }
        const bool valid = check == ccSound;
        bool confirmed = false;
        if (valid) {
            // The number alone is not enough: the length in the package's own header must match
            // too, so a different package under the same number is kept. LockOutbound stands last
            // in the condition, so the lock is taken only when all else fits, and UnlockOutbound
            // runs only after it succeeded.
            const std::string package = DsFileName(folders.OutboundDirName(), station, number);
            std::string head;
            if (ReadHead(package, head, kDsHeaderSize) && head.size() == kDsHeaderSize &&
                rtl::GetU32LE(head.data() + 20) == length && LockOutbound(-1)) {
                os::MakeWritable(package);
                confirmed = os::DeleteFile(package);
                UnlockOutbound();
            }
        }
        if (confirmed) {
            ++result.confirmed;
        } else {
            ++result.invalid;
            Logf("APP", "Подтверждение %s неверно или относится к пакету, которого уже нет, и удалено", {info.name});
        }
        // The confirmation goes whatever the result, wrong key included, so each one is judged
        // once; held files never get this far.
        RemoveConfirmation(path);
    }
    return result;
}

// The first line that counts is the link's own password, taken whole with its inner blanks. Each
// later one is a number, an address and an optional password: "12 alpha my word" gives peer 12,
// address "alpha", password "my word". A bad line is logged and skipped, and the rest still count.
TPeerLinkConfig ParsePeerLinkConfig(std::string_view text, std::int32_t ownStation)
{
    TPeerLinkConfig config;
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends at size(); start then becomes size() + 1 and the loop
        // stops.
        if (end == std::string_view::npos) end = text.size();
        // Blank lines and remarks are counted too, so the number in the log is the line's place in
        // the file.
        ++lineNumber;
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        // This comes before the password is taken, so a password cannot begin with "#".
        if (line.empty() || line[0] == '#') continue;
        if (!config.present) {
            config.present = true;
            config.password = rtl::codec::ToUtf8(line);
            continue;
        }
        auto refuse = [&](const char* reason) {
            Logf("PL", "Ошибка в строке %d файла peer.cnf: %s", {lineNumber, reason});
        };
        const std::size_t blank = line.find_first_of(" \t");
        std::int32_t number = 0;
        // A number without an address is refused. The search for "$", "x" and "X" keeps out
        // hexadecimal forms such as "$1F", so identifiers are decimal only.
        if (blank == std::string_view::npos ||
            !rtl::TryStrToInt(line.substr(0, blank), number) || number <= 0 ||
            line.substr(0, blank).find_first_of("$xX") != std::string_view::npos) {
            refuse("неправильный идентификатор объекта");
            continue;
        }
        bool repeated = false;
        for (const auto& peer : config.peers) repeated = repeated || peer.number == number;
        if (repeated) {
            refuse("повторяющийся идентификатор объекта");
            continue;
        }
        // The station's own line is passed over silently. It never enters peers, so a second one
        // is not reported as repeated either.
        if (number == ownStation) continue;
        TPeerStation peer;
        peer.number = number;
        std::string_view address = Trim(line.substr(blank + 1));
        const std::size_t inner = address.find_first_of(" \t");
        if (inner != std::string_view::npos) {
            peer.password = rtl::codec::ToUtf8(Trim(address.substr(inner + 1)));
            address = address.substr(0, inner);
        }
        peer.address = rtl::codec::ToUtf8(address);
        config.peers.push_back(std::move(peer));
    }
    return config;
}

TPeerLinkConfig ReadPeerLinkConfig(const std::string& installDir, std::int32_t ownStation,
                                   const TExchangeFolders& folders)
{
    const std::string path = Join(installDir, "peer.cnf");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // Any right for group or others rules the file out: 0600 passes, 0640 leaves 040 and is
    // refused. The caller then gets the same empty config as when there is no file.
    if ((st.st_mode & 077) != 0) {
        Log("PL", "Файл peer.cnf доступен не только владельцу и не используется: в нём пароли связи");
        return {};
    }
    std::string text;
    // At most the first 1 MiB is read.
    if (!ReadHead(path, text, 1 << 20)) return {};
    TPeerLinkConfig config = ParsePeerLinkConfig(text, ownStation);
    for (const auto& peer : config.peers) folders.FolderOfKind(ekUser, false, peer.number);
    return config;
}

TOfficeServerAddress ParseOfficeServerHostAndPort(std::string_view address, std::uint16_t defaultPort)
{
    TOfficeServerAddress result;
    result.port = defaultPort;
    std::string_view rest = address;
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
        result.dialUpEntry = std::string(Trim(rest.substr(slash + 1)));
        rest = rest.substr(0, slash);
    }
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        result.host = std::string(Trim(rest));
        return result;
    }
    result.host = std::string(Trim(rest.substr(0, colon)));
    std::int32_t port = 0;
    // A port that is no number or out of range, as in "office:70000" or "office:", is logged and
    // defaultPort stays; the host is still used.
    if (rtl::TryStrToInt(Trim(rest.substr(colon + 1)), port) && port > 0 && port <= 65535)
        result.port = static_cast<std::uint16_t>(port);
    else
        Log("APP", "Ошибка в адресе офисного сервера: " + std::string(address));
    return result;
}

}  // namespace core
