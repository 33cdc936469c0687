// The login window's decisions without the window: its caption, the user
// names it offers and which one it selects, what "Вход" does with the typed
// name and password, and the remembered last user name in the registry.
// warehouse/exchange/ui/login_form.h is the widget over it.
#pragma once

#include <string>
#include <vector>

namespace warehouse {

class TAccessManager;

inline constexpr char kLoginFailedText[] = "Логин или пароль введены неправильно";

class TLoginLogic {
public:
    // registryKey: the program's settings key under the current user, which
    // holds "Login.LastUsername". versionText follows the title.
    TLoginLogic(TAccessManager& manager, const std::string& title, std::string registryKey,
                const std::string& versionText);

    const std::string& Caption() const { return caption_; }
    // The window opens: the names of all users, and the one selected.
    void Show();
    const std::vector<std::string>& UserNames() const { return names_; }
    const std::string& SelectedName() const { return selected_; }
    const std::string& RememberedName() const { return remembered_; }

    // "Вход": trims both texts and tries the login. True: the window closes
    // with OK and the name is remembered. False: the error box with
    // ErrorText() and the focus back in the user name box.
    bool Enter(const std::string& userName, const std::string& password);
    const std::string& ErrorText() const { return error_; }
    // Enter in the password box presses "Вход" when the name is not blank.
    static bool EnterPressesLogin(const std::string& userName);

private:
    TAccessManager& manager_;
    std::string caption_;
    std::string registryKey_;
    std::string remembered_;
    std::vector<std::string> names_;
    std::string selected_;
    std::string error_;
};

}  // namespace warehouse
