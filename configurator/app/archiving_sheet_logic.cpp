#include "configurator/app/archiving_sheet_logic.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/office/config_package_installer.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace configurator {

namespace {

// A whole number of at least 1.
bool Positive(const std::string& text, std::int32_t& value)
{
    return rtl::TryStrToInt(rtl::text::Trim(text), value) && value >= 1;
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

}  // namespace

TArchivingSheet ArchivingSheetFrom(const data::TArchivingParams& params, bool loaded)
{
    TArchivingSheet s;
    if (!loaded) {
        s.maxRelays = "31";
        s.minFreeMb = "16";
        return s;
    }
    s.folders = params.folders;
    if (params.maxRelayCount >= 0)
        s.maxRelays = std::to_string(params.maxRelayCount);
    if (params.minFreeDriveSpace >= 0)
        s.minFreeMb = std::to_string(params.minFreeDriveSpace);
    s.external = !params.internalPack;
    s.packCmd = params.externalPackCmd;
    s.unpackCmd = params.externalUnpackCmd;
    return s;
}

TSheetError ArchivingSheetTo(const TArchivingSheet& sheet, data::TArchivingParams& params)
{
    const std::string pack = rtl::text::Trim(sheet.packCmd), unpack = rtl::text::Trim(sheet.unpackCmd);
    if (sheet.external && pack.empty())
        return {TSheetField::PackCmd, "Укажите команду вызова внешнего архиватора для упаковки данных"};
    if (sheet.external && unpack.empty())
        return {TSheetField::UnpackCmd, "Укажите команду вызова внешнего архиватора для распаковки данных"};
    std::int32_t maxRelays = data::kDefaultMaxRelayCount, minFree = -1;
    if (!rtl::text::Trim(sheet.maxRelays).empty() && !Positive(sheet.maxRelays, maxRelays))
        return {TSheetField::MaxRelays,
                "Неверный параметр архивирования.\r\nПожалуйста укажите корректное количество смен (больше 0)\r\n"
                "либо оставьте это поле пустым для отмены архивирования"};
    if (!rtl::text::Trim(sheet.minFreeMb).empty() && !Positive(sheet.minFreeMb, minFree))
        return {TSheetField::MinFree, "Пожалуйста укажите корректный минимальный объём свободного места (больше 0)\r\n"
                                      "либо не указывайте его вовсе"};
    params.maxRelayCount = maxRelays;
    params.minFreeDriveSpace = minFree;
    params.ClearDirs();
    for (const std::string& f : sheet.folders)
        params.AddDir(f);
    params.internalPack = !sheet.external;
    params.externalPackCmd = pack;
    params.externalUnpackCmd = unpack;
    return {};
}

std::string RefusedArchivingFolder(const std::string& folder)
{
    for (unsigned char c : folder)
        if (c >= 128)
            return "Невозможно произвести архивацию в \"" + folder +
                   "\"\r\nИмя каталога архива должно состоять только из английских букв и цифр";
    return {};
}

std::string ProbeArchivingFolder(const std::string& folder)
{
    const std::string probe = WithSlash(folder) + "tst";
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f)
        return "Не удалось создать файл в каталоге " + folder + "\r\n" + std::strerror(errno) +
               "\r\nВсе равно добавить каталог?";
    std::fclose(f);
    std::remove(probe.c_str());
    return {};
}

TPeriodCheck CheckBackgroundPeriod(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty())
        return {};
    std::int32_t minutes = 0;
    if (!rtl::TryStrToInt(t, minutes))
        return {"Период фонового архивирования введен неверно.", {}};
    if (minutes < 5)
        return {"Период фонового архивирования меньше 5-ти минут недопустим.", {}};
    if (minutes < 30)
        return {{}, "Период фонового архивирования меньше 30-ти минут может замедлить работу системы."};
    return {};
}

const std::vector<TPackerSample>& PackerSamples()
{
    static const std::vector<TPackerSample> samples = {
        {"WinRAR", "rar a -y -- %%A @%%L", "rar e -y -c- -kb -- %%A"},
        {"PkZip25", "pkzip25 -add -attr=all %%A @%%L", "pkzip25 -ext -over=all -nozip -mask=none %%A"},
    };
    return samples;
}

TImportResult ImportConfiguration(const std::string& folder, std::int32_t stationCode, const TImportHooks& hooks)
{
    const std::string file = WithSlash(folder) + "config." + std::to_string(stationCode);
    std::unique_ptr<os::TFileStream> package;
    try {
        package = std::make_unique<os::TFileStream>(file, os::fmOpenRead | os::fmShareDenyWrite);
    } catch (const std::exception&) {
        return {false, "Не удалось открыть файл конфигурации", "Ошибка"};
    }
    if (hooks.postTables)
        hooks.postTables();
    core::IConfigPackageInstaller* installer = core::ConfigPackageInstaller();
    try {
        if (!installer)
            throw rtl::Exception("установка пакетов конфигурации в этой программе недоступна");
        installer->InstallConfigWithProgress(*package);
    } catch (const std::exception& e) {
        return {false, std::string("Не удалось установить новую конфигурацию: ") + e.what(), "Ошибка"};
    }
    package.reset();
    if (hooks.refreshTables)
        hooks.refreshTables();
    if (hooks.fillVersions)
        hooks.fillVersions();
    return {true, "Новая конфигурация установлена успешно", "Информация"};
}

}  // namespace configurator
