/*
 * Reads, writes, copies and removes template files with plain system calls and streams, turning
 * failures into an ETemplateFileError that names the file and the system's reason. A copy is a
 * full read followed by a write, so a source that cannot be read leaves the target untouched.
 * While writing, the error number is picked up before the clean-up calls can overwrite errno.
 */
#include "tools/reportstudio/template_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "data/report/report_xml.h"
#include "platform/os/last_error.h"

namespace tools::reportstudio {

namespace {

[[noreturn]] void FailTemplateFile(const std::string& what, const std::string& fileName, int error)
{
    throw ETemplateFileError(what + " " + fileName + ": " + os::SysErrorMessage(error));
}

}  // namespace

void WriteTemplateFile(const std::string& fileName, std::string_view bytes)
{
    // A failed stat, as for a new file, leaves 0644. The mask 07777 keeps the permission, set-id
    // and sticky bits and drops the file type.
    mode_t mode = 0644;
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    const std::string temp = fileName + ".new";
    auto fail = [&](int error) {
        ::unlink(temp.c_str());
        FailTemplateFile("Не удалось записать шаблон", fileName, error);
    };
    // Opened with 0600 whatever the final mode: fchmod sets that later and, unlike the mode given
    // to open, it is not cut by the umask.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as EIO instead of being tried for
        // ever.
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail(error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(temp.c_str(), fileName.c_str()) != 0)
        fail(errno);
}

std::string ReadTemplateBytes(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        FailTemplateFile("Не удалось открыть шаблон", fileName, errno ? errno : ENOENT);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > report::kMaxTemplateFileSize)
        FailTemplateFile("Слишком большой файл шаблона", fileName, EFBIG);
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), size);
    if (in.gcount() != size)
        FailTemplateFile("Не удалось прочитать шаблон", fileName, EIO);
    return bytes;
}

void CopyTemplateFile(const std::string& source, const std::string& target)
{
    WriteTemplateFile(target, ReadTemplateBytes(source));
}

void RemoveTemplateFile(const std::string& fileName)
{
    if (::unlink(fileName.c_str()) != 0 && errno != ENOENT)
        FailTemplateFile("Не удалось удалить шаблон", fileName, errno);
}

}  // namespace tools::reportstudio
