/*
 * Turns the text of a settings file into a FirebirdLogin and copies that login into a database's
 * connect parameters. Reading goes through ReadFirebirdSettings, which checks the file, hands its
 * text to ParseFirebirdSettings and then decides from the file's mode whether a password found
 * there may be used. The installation and maintenance readers are thin layers over it, so the same
 * checks and exceptions apply to both. No state is kept between calls: each one reads the file
 * again.
 */
#include "data/firebird/fb_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/system/install_folders.h"
#include "data/firebird/ib_database.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace data {
namespace {

// Only what the reader needs; a settings file is a few lines.
constexpr size_t kMaxSettingsFileBytes = 1 << 20;

void Wipe(std::string& s)
{
    std::fill(s.begin(), s.end(), '\0');
}

std::string ModeText(mode_t mode)
{
    char buffer[8];
    // The mask keeps the permission bits and drops the file type, so a regular file's 0100640
    // becomes "0640".
    std::snprintf(buffer, sizeof buffer, "%04o", static_cast<unsigned>(mode & 07777));
    return buffer;
}

}  // namespace

// Lines without '=' are skipped and unknown names ignored. When a key is repeated the last line
// wins, and an empty "User=" replaces the default name with an empty one.
FirebirdLogin ParseFirebirdSettings(std::string_view text)
{
    FirebirdLogin login;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a newline this puts pos past the end, which stops the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only the first '=' splits, so "Password=a=b" gives "a=b".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string name = rtl::text::Trim(line.substr(0, eq));
        const std::string_view value = line.substr(eq + 1);
        // The user name is trimmed and converted, but the password keeps its spaces: "Password= x"
        // gives " x".
        if (rtl::text::SameText(name, "User"))
            login.user = rtl::text::Trim(rtl::codec::ToUtf8(value));
        else if (rtl::text::SameText(name, "Password"))
            login.password.assign(value);
    }
    return login;
}

FirebirdLogin ReadFirebirdSettings(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return FirebirdLogin{};
        throw EFirebirdSettingsError("Не удалось открыть файл настроек " + fileName + ": " + std::strerror(errno));
    }
    std::string text;
    struct stat st {};
    const bool statOk = ::fstat(fd, &st) == 0;
    if (statOk && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<unsigned long long>(st.st_size) <= kMaxSettingsFileBytes) {
        char buffer[4096];
        ssize_t n;
        // May overshoot the limit by up to one buffer if the file grows meanwhile; the size check
        // below then rejects it.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxSettingsFileBytes)
            text.append(buffer, static_cast<size_t>(n));
        std::fill(std::begin(buffer), std::end(buffer), '\0');
    }
    ::close(fd);
    if (!statOk || !S_ISREG(st.st_mode))
        throw EFirebirdSettingsError("Файл настроек " + fileName + " не является обычным файлом");
    // The st_size half catches a file that was too big from the start, whose text was never read
    // and is empty.
    if (text.size() > kMaxSettingsFileBytes || static_cast<unsigned long long>(st.st_size) > kMaxSettingsFileBytes)
        throw EFirebirdSettingsError("Файл настроек " + fileName + " слишком велик");
    FirebirdLogin login = ParseFirebirdSettings(text);
    Wipe(text);
    // Checked after parsing because an open file is acceptable without a password: 0640 & 077 is
    // 040 and is refused, 0600 gives 0.
    if (!login.password.empty() && (st.st_mode & 077) != 0) {
        Wipe(login.password);
        throw EFirebirdSettingsError("Файл настроек " + fileName + " хранит пароль Firebird, но доступен не только "
                                     "владельцу (права " + ModeText(st.st_mode) +
                                     "); пароль не используется. Разрешите доступ только владельцу: chmod 600 " +
                                     fileName);
    }
    return login;
}

FirebirdLogin ReadMaintenanceToolLogin(const std::string& fileName)
{
    FirebirdLogin login = ReadFirebirdSettings(fileName);
    // A User from the file is kept; only the password is filled in.
    if (login.password.empty()) {
        // The password a fresh Firebird installation of the station's
        // maintenance set-up was given; only these tools still try it.
        login.password = "plovnibur";
        core::Log(core::kLogLevelDefault, "FBSETTINGS",
                  "В файле настроек " + fileName + " не задан пароль Firebird: утилита использует пароль "
                  "администратора по умолчанию; задайте User и Password в файле настроек");
    }
    return login;
}

FirebirdLogin ReadInstallationFirebirdSettings()
{
    return ReadFirebirdSettings(core::FirebirdParamsIniFileName());
}

void ApplyFirebirdLogin(TibcDatabase& database, const FirebirdLogin& login)
{
    database.ConnectParams().SetUsername(login.user);
    database.ConnectParams().SetPassword(login.password);
}

}  // namespace data
