// Version texts of ELF files (see file_version.h). The records are read by
// version_info, which trusts nothing in the file.
#include "core/base/system/file_version.h"

#include <ctime>

#include "core/base/system/version_info.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace core::sysutil {

bool ReadFileVersion(std::string_view fileName, FileVersion& version)
{
    // One reader of version records serves both record shapes.
    int major = 0, minor = 0, release = 0, build = 0;
    if (!GetFileVersionNumbers(os::NativePath(fileName), major, minor, release, build))
        return false;
    version.major = static_cast<std::uint16_t>(major);
    version.minor = static_cast<std::uint16_t>(minor);
    version.release = static_cast<std::uint16_t>(release);
    version.build = static_cast<std::uint16_t>(build);
    return true;
}

std::string FormatFileVersion(const FileVersion& v)
{
    std::string text = std::to_string(v.major) + "." + std::to_string(v.minor);
    if (v.release != 0 || v.build != 0)
        text += "." + std::to_string(v.release);
    if (v.build != 0)
        text += "." + std::to_string(v.build);
    return text;
}

std::string FileVersionText(std::string_view fileName)
{
    FileVersion v;
    return ReadFileVersion(fileName, v) ? FormatFileVersion(v) : std::string("????");
}

std::string FileInfoText(std::string_view fileName, bool fullPath)
{
    try {
        os::FileInfo info;
        if (!os::GetFileInfo(fileName, info)) {
            const int code = os::GetLastError();
            throw rtl::EOSError(os::SysErrorMessage(code), code);
        }
        const rtl::TDateTime written = rtl::LocalFromTimeT(static_cast<std::time_t>(info.lastWriteUnix));
        const rtl::DateParts d = rtl::DecodeDate(written);
        const rtl::TimeParts t = rtl::DecodeTime(written);
        const std::string name = fullPath ? os::ExpandPath(fileName) : os::ExtractFileName(fileName);
        return rtl::Format("%s ver %s of %.2d.%.2d.%d %d:%.2d:%.2d (size %d)",
                           {name, FileVersionText(fileName), d.day, d.month, d.year, t.hour, t.minute, t.second,
                            static_cast<long long>(info.size)});
    } catch (const std::exception& e) {
        return "# error getting module info(" + std::string(e.what()) + ")";
    }
}

}  // namespace core::sysutil
