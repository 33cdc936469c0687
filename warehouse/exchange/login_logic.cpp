/*
 * Offers the stored user names for a login, checks the typed name and password through the access
 * manager, and keeps the last successful name in the current user's registry. The constructor
 * reads that name, Show preselects it, and Enter replaces it after a success. Registry errors are
 * logged and do not change the login's result.
 */
#include "warehouse/exchange/login_logic.h"

#include <algorithm>

#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "platform/os/registry.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/exchange/access_rights.h"

namespace warehouse {

namespace {
const char* const kLastUser = "Login.LastUsername";
}

TLoginLogic::TLoginLogic(TAccessManager& manager, const std::string& title, std::string registryKey,
                         const std::string& versionText)
    : manager_(manager), caption_(title + " " + versionText), registryKey_(std::move(registryKey))
{
    // A missing key or value is no error and logs nothing.
    try {
        os::TRegistry reg(os::RegRoot::CurrentUser);
        if (reg.OpenKeyReadOnly(registryKey_) && reg.ValueExists(kLastUser))
            remembered_ = reg.ReadString(kLastUser);
    } catch (const std::exception& e) {
        core::Log("LOGIN", std::string("Ошибка при загрузке имени пользователя из реестра: ") + e.what());
    }
}

void TLoginLogic::Show()
{
    names_.clear();
    for (const auto& row : manager_.Db().Query("SELECT ASJ.name AS name FROM access_subjects ASJ").Rows)
        if (!row.empty() && !row[0].IsNull())
            names_.push_back(rtl::VarToStr(row[0]));
    // The name that logged in last, where it is still a user; else the
    // first of the list.
    const bool known = std::find(names_.begin(), names_.end(), remembered_) != names_.end();
    // With users "a" and "b", a remembered "c" selects "a"; with no users the selection is empty.
    selected_ = known ? remembered_ : names_.empty() ? std::string() : names_.front();
}

bool TLoginLogic::EnterPressesLogin(const std::string& userName) { return !rtl::text::Trim(userName).empty(); }

bool TLoginLogic::Enter(const std::string& userName, const std::string& password)
{
    const std::string name = rtl::text::Trim(userName);
    error_.clear();
    if (!manager_.Login(name, rtl::text::Trim(password))) {
        // One text for every failure; the manager logs the actual reason.
        error_ = kLoginFailedText;
        return false;
    }
    // The trimmed name is kept because Show looks for an exact match.
    remembered_ = name;
    try {
        os::TRegistry reg(os::RegRoot::CurrentUser);
        // This throw lands in the handler below, so Enter still returns true.
        if (!reg.OpenKey(registryKey_, true))
            throw rtl::Exception("не открыт ключ " + registryKey_);
        reg.WriteString(kLastUser, name);
    } catch (const std::exception& e) {
        core::Log("LOGIN", std::string("Ошибка при записи имени пользователя в реестр: ") + e.what());
    }
    return true;
}

}  // namespace warehouse
