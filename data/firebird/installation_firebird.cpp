/*
 * Connects a program to the local Firebird server described by a settings file.
 * ShareInstallationFirebird is the entry point: it registers the data set hooks and services,
 * works out the paths and calls ShareFirebirdOfSettings. That reads and parses the file, prepares
 * the root folder and then shares databases through the server, in this order. A missing settings
 * file gives false, while an unreadable or wrong one raises EFirebirdSettingsError.
 */
#include "data/firebird/installation_firebird.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/base/runtime/log.h"
#include "core/base/system/install_folders.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/firebird_root.h"
#include "data/firebird/ib_fields.h"
#include "data/firebird/ib_service.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace data {
namespace {

// A settings file is a few lines; anything bigger is not one.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

std::uint16_t ParsePort(const std::string& value, const std::string& settingsFile)
{
    std::uint32_t port = 0;
    // Five digits are enough for 65535, and longer values are refused whatever the sum below comes
    // to. "70000" passes the digit test and fails the range test; an empty value fails at once.
    bool digits = !value.empty() && value.size() <= 5;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!digits || port == 0 || port > 65535 || port == 3050)
        throw EFirebirdSettingsError("В файле настроек " + settingsFile +
                                     " неправильный порт локального сервера Firebird (ServerPort=" + value +
                                     "): нужно число от 1 до 65535, кроме 3050");
    return static_cast<std::uint16_t>(port);
}

}  // namespace

LocalFirebirdServer ParseLocalServerSettings(std::string_view text, const std::string& settingsFile)
{
    // Lines without '=' are skipped, section headings among them, and unknown names are ignored.
    // When a name is repeated the last value wins, and an empty ServerPort leaves the port as it
    // was.
    LocalFirebirdServer server;
    std::string root;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack a line break; pos then lands past the end and the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string name = rtl::text::Trim(line.substr(0, eq));
        const std::string value = rtl::text::Trim(rtl::codec::ToUtf8(line.substr(eq + 1)));
        if (rtl::text::SameText(name, "ServerRoot"))
            root = value;
        else if (rtl::text::SameText(name, "ServerPort") && !value.empty())
            server.port = ParsePort(value, settingsFile);
    }
    const std::filesystem::path folder = std::filesystem::absolute(settingsFile).parent_path();
    // A relative ServerRoot counts from the folder of the settings file, not from the current
    // directory: ../fb beside /etc/app/x.ini gives /etc/fb. An absolute one replaces the folder,
    // as the path operator / does.
    server.root = (root.empty() ? folder / kDefaultServerRootName : folder / root).lexically_normal().string();
    server.settingsFile = settingsFile;
    return server;
}

LocalFirebirdServer ReadLocalServerSettings(const std::string& settingsFile)
{
    std::ifstream in(settingsFile, std::ios::binary);
    if (!in)
        throw EFirebirdSettingsError("Не удалось открыть файл настроек " + settingsFile);
    std::string text;
    char buffer[4096];
    // The last block is usually short, which makes read fail with gcount above zero; the second
    // test keeps those bytes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so a huge file is given up at most one block past the limit.
        if (text.size() > kMaxSettingsFileBytes)
            throw EFirebirdSettingsError("Файл настроек " + settingsFile + " слишком велик");
    }
    // The password is not ours to keep.
    LocalFirebirdServer server = ParseLocalServerSettings(text, settingsFile);
    std::fill(text.begin(), text.end(), '\0');
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    return server;
}

bool ShareFirebirdOfSettings(const std::string& settingsFile, const std::string& rootFolder)
{
    if (!std::filesystem::exists(settingsFile))
        return false;
    // The settings are read before the root folder is prepared, so a wrong file raises while that
    // folder is still untouched.
    const LocalFirebirdServer server = ReadLocalServerSettings(settingsFile);
    PrepareFirebirdRoot(rootFolder);
    ShareDatabasesThroughLocalServer(server);
    return true;
}

bool ShareInstallationFirebird()
{
    // Every program that opens Firebird databases comes here first: its
    // data sets get their field classes, blob streams and filters, and the
    // backup service joins core, whatever server the databases go through.
    InstallIbcDataSetHooks();
    RegisterFirebirdServices();
    const std::string settings = core::FirebirdParamsIniFileName();
    const std::string root = (std::filesystem::path(core::RudDataDir()) / kFirebirdRootFolderName).string();
    // False is a normal result: there is no settings file and no local server is shared, but the
    // hooks and services registered above stay in place.
    if (!ShareFirebirdOfSettings(settings, root))
        return false;
    const auto server = SharedDatabaseServer();
    core::Logf("FB", "Базы данных Firebird открываются через локальный сервер станции: порт %d, каталог %s",
               {static_cast<int>(server->port), server->root});
    return true;
}

}  // namespace data
