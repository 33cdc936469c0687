// The workstation's client keys come from the installation's settings: the
// key pair of cbi.dat and the account cards' PIN multiplier; a malformed or
// zero value leaves the built-in one.
#include "station/cards/client_key_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/system/install_folders.h"
#include "data/events/event_values.h"
#include "platform/os/command_line.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "station/cards/client_finance.h"

namespace {

// An installation whose main computer's afspath.ini carries the lines.
class TInstallation {
public:
    // Lays out a program folder whose ini points to the station folder, where a second ini gives
    // the database folder and the extra lines. The files and the command line have to be in place
    // before InitRudPath runs.
    TInstallation(const std::string& lines)
    {
        for (int i = 0; i <= os::ParamCount(); ++i)
            savedArgs_.push_back(os::ParamStr(i));
        const std::string root = os::testing::FreshTestFolder("client_key_settings");
        os::ForceFolders(root + "/prog");
        os::ForceFolders(root + "/station/db");
        std::ofstream(root + "/station/db/afscfg.db");
        // The ofstream is a temporary that closes at the end of its statement, so the text is
        // written out before the folders are initialised.
        std::ofstream(root + "/prog/afspath.ini") << "RudPath=" << root << "/station\r\n";
        std::ofstream(root + "/station/afspath.ini")
            << "RudPath=" << root << "/station\r\ndbpath=" << root << "/station/db\r\n" << lines;
        core::FinalizeInstallFolders();
        os::SetCommandLine({"prog", "-AppDir", root + "/prog"});
        core::InitRudPath(true, true);
    }
    ~TInstallation()
    {
        // Keys, folders and command line are process-wide. Without this reset, a row with refused
        // values would still see the keys taken by an earlier row.
        station::SetClientFinanceKey(station::kBuiltInClientFinanceKeyLow, station::kBuiltInClientFinanceKeyHigh);
        data::SetAccountPinMultiplier(data::kDefaultAccountPinMultiplier);
        core::FinalizeInstallFolders();
        os::SetCommandLine(savedArgs_);
    }

private:
    std::vector<std::string> savedArgs_;
};

TEST(ClientKeySettings, TheKeysComeFromTheInstallationsSettings)
{
    const int builtInPin = data::AccountPinCode(123456, 77);
    // The last row's values have the full 16 and 8 characters and fail by their final letter
    // alone; those of the row before are hexadecimal throughout but one digit short.
    struct Case {
        const char* name;
        const char* lines;
        bool financeKeyTaken;
        bool multiplierTaken;
    } cases[] = {
        {"no settings: the built-in keys", "", false, false},
        {"both set", "ClientFinanceKey=0123456789ABCDEF\r\nAccountPinMultiplier=2545F491\r\n", true, true},
        {"lower-case digits, blanks around", "ClientFinanceKey= 0123456789abcdef \r\n", true, false},
        {"a zero key", "ClientFinanceKey=0000000000000000\r\nAccountPinMultiplier=00000000\r\n", false, false},
        {"digits missing", "ClientFinanceKey=0123456789ABCDE\r\nAccountPinMultiplier=2545F49\r\n", false, false},
        {"not hexadecimal", "ClientFinanceKey=0123456789ABCDEG\r\nAccountPinMultiplier=2545F49Z\r\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInstallation installation(c.lines);
        station::ApplyClientKeySettings();
        EXPECT_EQ(station::ClientFinanceKeyIsBuiltIn(), !c.financeKeyTaken);
        const int pin = data::AccountPinCode(123456, 77);
        EXPECT_GE(pin, 1000);
        EXPECT_LE(pin, 9999);
        // The multiplier is judged by its effect on the PIN, so new sample numbers must not happen
        // to give the same four digits under both multipliers.
        EXPECT_EQ(pin != builtInPin, c.multiplierTaken);
    }
}

}  // namespace
