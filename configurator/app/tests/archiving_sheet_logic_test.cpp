// The archiving sheet's edits and checks, the archive folder and
// background period checks, and the configuration import through the
// installer service with its error texts.
#include "configurator/app/archiving_sheet_logic.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/office/config_package_installer.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace configurator {
namespace {

// Feeds archiving settings and a configuration package through the code behind the archiving sheet
// and compares the texts and values that come back. ArchivingSheetFrom turns stored parameters
// into sheet texts, and ArchivingSheetTo checks those texts and writes them back, or names the
// field at fault. The folder and period checks answer with message texts, where an empty text
// means no objection. The import test swaps a recording installer into the process-wide slot, so
// it has to put the previous one back at the end.
TEST(ArchivingSheet, EditsAndTheirChecks)
{
    data::TArchivingParams params;
    const TArchivingSheet unread = ArchivingSheetFrom(params, false);
    EXPECT_EQ(unread.maxRelays, "31");
    EXPECT_EQ(unread.minFreeMb, "16");
    EXPECT_FALSE(unread.external);
    // The numbers are left as constructed. The same params gave "31" and "16" above only because
    // the second argument was false, which shows the sheet's defaults in place of the stored
    // values.
    params.folders = {"/a/"};
    const TArchivingSheet read = ArchivingSheetFrom(params, true);
    EXPECT_EQ(read.maxRelays, "") << "negative: left empty";
    EXPECT_EQ(read.folders, params.folders);

    // In a refused row only the field is compared, so its max and min of 0 mean nothing. In an
    // accepted row an empty shift count is stored as 7 and an empty free space as -1.
    struct Case {
        const char* name;
        TArchivingSheet sheet;
        TSheetField field;
        std::int32_t max, min;
    } cases[] = {
        {"empty numbers", {{"/x"}, "", "", false, "", ""}, TSheetField::None, 7, -1},
        {"numbers", {{"/x"}, " 5 ", "40", false, "", ""}, TSheetField::None, 5, 40},
        {"zero shifts", {{"/x"}, "0", "", false, "", ""}, TSheetField::MaxRelays, 0, 0},
        {"zero space", {{"/x"}, "", "0", false, "", ""}, TSheetField::MinFree, 0, 0},
        {"text shifts", {{"/x"}, "abc", "", false, "", ""}, TSheetField::MaxRelays, 0, 0},
        {"external without pack", {{"/x"}, "", "", true, " ", "x %%A"}, TSheetField::PackCmd, 0, 0},
        {"external without unpack", {{"/x"}, "", "", true, "p %%A @%%L", ""}, TSheetField::UnpackCmd, 0, 0},
        {"external", {{"/x"}, "", "", true, " p %%A @%%L ", "u %%A"}, TSheetField::None, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from new parameters, so nothing written for an earlier row can make a
        // later one pass.
        data::TArchivingParams p;
        const TSheetError e = ArchivingSheetTo(c.sheet, p);
        EXPECT_EQ(e.field, c.field) << e.text;
        if (c.field != TSheetField::None) {
            EXPECT_FALSE(e.text.empty());
            continue;
        }
        // " 5 " is stored as 5: blanks around a number are not an error, while "abc" is.
        EXPECT_EQ(p.maxRelayCount, c.max);
        EXPECT_EQ(p.minFreeDriveSpace, c.min);
        // The folder "/x" comes back as "/x/", so stored folders end with a slash.
        EXPECT_EQ(p.folders, (std::vector<std::string>{"/x/"}));
        EXPECT_EQ(p.internalPack, !c.sheet.external);
        if (c.sheet.external) {
            // The blanks around " p %%A @%%L " are trimmed. A pack command of a single blank
            // counts as missing for the same reason.
            EXPECT_EQ(p.externalPackCmd, "p %%A @%%L");
        }
    }
    // Both percent signs are part of the text, since a C++ string literal does not fold them into
    // one.
    EXPECT_EQ(PackerSamples().at(0).pack, std::string("rar a -y -- %%A @%%L"));
}

TEST(ArchivingSheet, FoldersAndBackgroundPeriod)
{
    EXPECT_EQ(RefusedArchivingFolder("/mnt/архивы"),
              "Невозможно произвести архивацию в \"/mnt/архивы\"\r\nИмя каталога архива должно состоять только из "
              "английских букв и цифр");
    const std::string dir = os::testing::FreshTestFolder("archiving_folder");
    EXPECT_EQ(RefusedArchivingFolder(dir), "");
    EXPECT_EQ(ProbeArchivingFolder(dir), "");
    // The probe proves the folder writable by creating a file there, and it must not leave that
    // trial file behind.
    EXPECT_FALSE(std::filesystem::exists(dir + "/tst"));
    // rfind with position 0 is a "starts with" test. The reason that follows the line break is
    // left out of the comparison.
    EXPECT_EQ(ProbeArchivingFolder(dir + "/missing").rfind("Не удалось создать файл в каталоге " + dir + "/missing\r\n", 0),
              0u);
    // Error and warning are separate answers: 4 is refused, 5 passes with a warning, and 30 passes
    // silently. An empty period is accepted too.
    struct {
        const char* text;
        const char* error;
        const char* warning;
    } periods[] = {
        {"", "", ""},
        {"x", "Период фонового архивирования введен неверно.", ""},
        {"4", "Период фонового архивирования меньше 5-ти минут недопустим.", ""},
        {"5", "", "Период фонового архивирования меньше 30-ти минут может замедлить работу системы."},
        {"30", "", ""},
    };
    for (const auto& p : periods) {
        const TPeriodCheck c = CheckBackgroundPeriod(p.text);
        EXPECT_EQ(c.error, p.error) << p.text;
        EXPECT_EQ(c.warning, p.warning) << p.text;
    }
}

// An installer that keeps what it was given and refuses a package that
// says so.
class TRecordingInstaller final : public core::IConfigPackageInstaller {
public:
    void InstallConfigWithProgress(rtl::TStream& package) override
    {
        // The buffer is sized from the stream first, because ReadBuffer fills exactly the room it
        // is given.
        std::string bytes(static_cast<std::size_t>(package.Size()), '\0');
        package.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // The refusal comes before the assignment below, so a refused package leaves the bytes of
        // the last good one in place.
        if (bytes.rfind("BAD", 0) == 0) throw rtl::Exception("раздел 7 повреждён");
        installed = bytes;
    }
    std::string installed;
};

TEST(ConfigurationImport, FromAFolder)
{
    const std::string dir = os::testing::FreshTestFolder("config_import");
    os::testing::WriteFileBytes(dir + "/config.4021", "PACKAGE sections of station 4021");
    TRecordingInstaller installer;
    int posted = 0, refreshed = 0, versions = 0;
    TImportHooks hooks{[&] { ++posted; }, [&] { ++refreshed; }, [&] { ++versions; }};

    // Without an installer the import refuses and nothing is refreshed.
    core::IConfigPackageInstaller* before = core::SetConfigPackageInstaller(nullptr);
    // The hooks and the station number stay the same in the good import below, so the missing
    // installer is what makes this one fail.
    TImportResult r = ImportConfiguration(dir, 4021, hooks);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text.rfind("Не удалось установить новую конфигурацию: ", 0), 0u);
    EXPECT_EQ(refreshed, 0);

    core::SetConfigPackageInstaller(&installer);
    // The number selects the file: station 77 would need config.77, and the folder holds only
    // config.4021.
    r = ImportConfiguration(dir, 77, hooks);
    EXPECT_EQ(r.text, "Не удалось открыть файл конфигурации");
    EXPECT_EQ(r.caption, "Ошибка");

    // The folder is given with a trailing slash here and without one elsewhere; both must lead to
    // the same file.
    r = ImportConfiguration(dir + "/", 4021, hooks);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "Новая конфигурация установлена успешно");
    EXPECT_EQ(r.caption, "Информация");
    EXPECT_EQ(installer.installed, "PACKAGE sections of station 4021");
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(versions, 1);

    os::testing::WriteFileBytes(dir + "/config.4021", "BAD package");
    r = ImportConfiguration(dir, 4021, hooks);
    EXPECT_FALSE(r.ok);
    // The text of the installer's exception is appended to the fixed beginning of the message, so
    // the user sees the cause.
    EXPECT_EQ(r.text, "Не удалось установить новую конфигурацию: раздел 7 повреждён");
    EXPECT_EQ(refreshed, 1);
    // Four imports were run and the counter stands at 3, so one of them ended before reaching the
    // hook.
    EXPECT_EQ(posted, 3) << "posted before each install";
    // The installer is a local object. Without this step the global slot would point at a
    // destroyed object once the test returns.
    core::SetConfigPackageInstaller(before);
}

}  // namespace
}  // namespace configurator
