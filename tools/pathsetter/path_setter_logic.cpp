/*
 * Chooses an afspath.ini, loads its values into the fields and writes them back once the checks
 * pass. The constructor only stores the file name, so Load has to run before the fields show what
 * the file holds; the setters then change them in memory. Ok reads the file again, replaces its
 * own four keys in those lines and writes the result, and a refusal or a question leaves the file
 * untouched.
 */
#include "tools/pathsetter/path_setter_logic.h"

#include <exception>

#include "core/base/system/install_folders.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/text.h"

namespace tools::pathsetter {

namespace {

// Credentials in the file: the owner and the station's group only.
constexpr unsigned kPathIniMode = 0640;

// The trailing slash goes first; otherwise it would count as the last separator and the folder
// itself would come back instead of its parent.
std::string Parent(const std::string& folder)
{
    return os::ExtractFilePath(os::ExcludeTrailingSlash(folder));
}

}  // namespace

const std::vector<std::string>& ServerTypes()
{
    static const std::vector<std::string> types{"АЗС", "Магазин"};
    return types;
}

std::string ChoosePathIniFile(const std::string& programFolder)
{
    const std::string own = os::IncludeTrailingSlash(programFolder) + kPathIniName;
    if (os::FileExists(own))
        return own;
    const std::string parent = Parent(programFolder);
    if (parent.empty())
        return own;
    const std::string parentFile = os::IncludeTrailingSlash(parent) + kPathIniName;
    if (core::IsValidRudPath(parent) && os::FileExists(parentFile))
        return parentFile;
    return own;
}

TPathSetterLogic::TPathSetterLogic(std::string iniFile) : iniFile_(std::move(iniFile)) {}

void TPathSetterLogic::SetServerTypeIndex(int index)
{
    // An index outside the list, such as -1 for no selection, becomes 0, so Ok can index
    // ServerTypes() unchecked.
    serverType_ = index >= 0 && index < static_cast<int>(ServerTypes().size()) ? index : 0;
}

std::optional<std::string> TPathSetterLogic::Load()
{
    std::vector<std::string> lines;
    std::optional<std::string> info;
    std::string type = ServerTypes()[0];
    if (core::ReadIniLinesFile(iniFile_, lines)) {
        const std::string login = rtl::text::Trim(core::IniLinesValue(lines, "Login"));
        if (!login.empty()) {
            try {
                user_ = core::DecryptWNetStr(login);
            } catch (const std::exception&) {
                info = "Не удалось расшифровать имя пользователя";
            }
        }
        rudPath_ = core::IniLinesValue(lines, "RudPath");
        type = core::IniLinesValue(lines, "SrvType");
    }
    // A SrvType that matches no entry, or a missing file, ends as index 0.
    serverType_ = 0;
    for (size_t i = 0; i < ServerTypes().size(); ++i)
        if (ServerTypes()[i] == type)
            serverType_ = static_cast<int>(i);
    // The stored Pwd is never loaded, so saving a kept user name without retyping the password
    // leads to the question in Ok.
    password_.clear();
    return info;
}

PathSetterAnswer TPathSetterLogic::Ok(bool noPasswordConfirmed)
{
    using Kind = PathSetterAnswer::Kind;
    if (rudPath_.empty())
        return {Kind::Refused, "Не выбран каталог АЗС"};
    // A name of blanks counts as no name.
    const std::string user = rtl::text::Trim(user_);
    if (!password_.empty() && user.empty())
        return {Kind::Refused, "Не задано имя пользователя"};
    if (!user.empty() && password_.empty() && !noPasswordConfirmed)
        return {Kind::Ask, "Пароль не был введён. Запомнить имя пользователя без пароля?"};
    std::vector<std::string> lines;
    // The result is ignored: without a readable file the lines written are just those set below.
    core::ReadIniLinesFile(iniFile_, lines);
    // Where the station's database lies below the folder: the programs' own
    // rule (db, or data/db as the demo station keeps it).
    if (user.empty() && password_.empty() && !core::IsValidRudPath(rudPath_))
        return {Kind::Refused, "Указан неправильный каталог"};
    std::string login, pwd;
    try {
        // Without a user both values stay empty, which overwrites any stored credentials.
        if (!user.empty()) {
            login = core::EncryptWNetStr(user);
            pwd = core::EncryptWNetStr(password_);
        }
        core::SetIniLinesValue(lines, "RudPath", rudPath_);
        core::SetIniLinesValue(lines, "SrvType", ServerTypes()[serverType_]);
        core::SetIniLinesValue(lines, "Login", login);
        core::SetIniLinesValue(lines, "Pwd", pwd);
        core::WriteIniLinesFile(iniFile_, lines, kPathIniMode, false);
    } catch (const std::exception& e) {
        return {Kind::Refused, e.what()};
    }
    return {Kind::Saved, {}};
}

}  // namespace tools::pathsetter
