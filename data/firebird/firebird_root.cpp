#include "data/firebird/firebird_root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/rtl/exceptions.h"

namespace data {
namespace fs = std::filesystem;

namespace {

// A name beside path that no other process or thread picks: the process id,
// a counter and random bits. Two programs preparing one root at once wrote
// the same ".tmp" file, and one of them failed its rename.
fs::path UniqueTempName(const fs::path& path)
{
    static std::atomic<unsigned> counter{0};
    unsigned random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random = 0;
    std::string suffix;
    for (const std::string& part :
         {std::to_string(::getpid()), std::to_string(counter.fetch_add(1)), std::to_string(random)}) {
        suffix += '.';
        suffix += part;
    }
    suffix += ".tmp";
    fs::path temp = path;
    temp += suffix;
    return temp;
}

void WriteFile(const fs::path& path, const std::string& text)
{
    const fs::path temp = UniqueTempName(path);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw rtl::Exception("Не удалось записать файл " + path.string());
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw rtl::Exception("Не удалось записать файл " + path.string() + ": " + ec.message());
    }
}

// The new link is made under a unique name and renamed over the old one, so
// the name never goes missing for a program reading the root meanwhile.
void Link(const fs::path& target, const fs::path& link)
{
    std::error_code ec;
    if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target)
        return;
    const fs::path temp = UniqueTempName(link);
    fs::create_symlink(target, temp, ec);
    if (!ec)
        fs::rename(temp, link, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw rtl::Exception("Не удалось создать ссылку " + link.string() + ": " + ec.message());
    }
}

// Copies unless an identical-looking copy is there; a running program may
// have the old one mapped, so the new file replaces it by rename.
void CopyInto(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (fs::exists(to, ec) && !fs::is_symlink(to, ec) && fs::file_size(to, ec) == fs::file_size(from, ec) &&
        fs::last_write_time(to, ec) == fs::last_write_time(from, ec))
        return;
    const fs::path temp = UniqueTempName(to);
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::last_write_time(temp, fs::last_write_time(from, ec), ec);
    if (!ec)
        fs::rename(temp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
    }
    if (ec)
        throw rtl::Exception("Не удалось скопировать " + from.string() + " в " + to.string() + ": " + ec.message());
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw rtl::Exception("Не найден файл Firebird " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

RootFileLock::RootFileLock(const std::string& fileName)
{
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0)
        throw rtl::Exception("Не удалось открыть файл блокировки " + fileName + ": " + std::strerror(errno));
    int rc;
    do
        rc = ::flock(fd_, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw rtl::Exception("Не удалось заблокировать файл " + fileName + ": " + std::strerror(error));
    }
}

RootFileLock::~RootFileLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string FirebirdRootConfText()
{
    return "# Written by the programs of the station: the embedded engine of a\n"
           "# process that is a database's only user. Programs that share a\n"
           "# database reach it through the station's local server.\n"
           "ServerMode = SuperClassic\n"
           "UdfAccess = None\n"
           "RemoteBindAddress = localhost\n";
}

void WriteFirebirdRoot(const std::string& folder, const std::string& confText, const std::string& lockFolder,
                       const std::string& systemFolder)
{
    const fs::path root(folder);
    const fs::path system(systemFolder);
    const fs::path lock = lockFolder.empty() ? root / "lock" : fs::path(lockFolder);
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec)
        throw rtl::Exception("Не удалось создать папку " + root.string() + ": " + ec.message());
    // Programs starting together prepare the same root: one at a time.
    const RootFileLock guard((root / kRootLockFileName).string());
    fs::create_directories(lock, ec);
    if (ec)
        throw rtl::Exception("Не удалось создать папку " + lock.string() + ": " + ec.message());
    for (const char* part : {"plugins", "intl", "firebird.msg"}) {
        if (!fs::exists(system / part))
            throw rtl::Exception("Не найден файл Firebird " + (system / part).string());
    }
    const std::string plugins = ReadFile(system / "plugins.conf");
    WriteFile(root / "firebird.conf", confText);
    WriteFile(root / "plugins.conf", plugins);
    Link(system / "plugins", root / "plugins");
    // The character sets' module must be a file of the root's own: reached
    // through a link to the system's folder, attaching with lc_ctype fails
    // with "CHARACTER SET … is not defined".
    std::error_code linkEc;
    if (fs::is_symlink(root / "intl", linkEc))
        fs::remove(root / "intl", linkEc);
    fs::create_directories(root / "intl", ec);
    if (ec)
        throw rtl::Exception("Не удалось создать папку " + (root / "intl").string() + ": " + ec.message());
    CopyInto(system / "intl" / "fbintl.conf", root / "intl" / "fbintl.conf");
    CopyInto(system / "intl" / "libfbintl.so", root / "intl" / "libfbintl.so");
    Link(system / "firebird.msg", root / "firebird.msg");
}

void PrepareFirebirdRoot(const std::string& folder, const std::string& lockFolder, const std::string& systemFolder)
{
    WriteFirebirdRoot(folder, FirebirdRootConfText(), lockFolder, systemFolder);
    const fs::path root(folder);
    const fs::path lock = lockFolder.empty() ? root / "lock" : fs::path(lockFolder);
    setenv("FIREBIRD", fs::absolute(root).c_str(), 1);
    setenv("FIREBIRD_LOCK", fs::absolute(lock).c_str(), 1);
}

}  // namespace data
