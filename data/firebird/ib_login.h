// What the login window ("Подключение к базе данных") decides, without the
// window: which values it shows for a database, which lists it offers, and
// what an OK writes back. The Qt window lives in a ui target and registers
// itself with SetLoginDialog; a database with LoginPrompt and no OnLogin
// asks it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace data {

class TibcDatabase;

struct LoginDialogState {
    std::string userName;
    std::string roleName;
    std::string password;      // shown masked with '#'
    int charSetIndex = 0;      // into LoginCharSets(); -1 none selected
    int dialectIndex = 1;      // into LoginDialects(): 0 "1", 1 "3"
};

// The window's labels, lists and caption.
const std::vector<std::string>& LoginCharSets();
const std::vector<std::string>& LoginDialects();
inline constexpr const char* kLoginCaption = "Подключение к базе данных";
inline constexpr char kLoginPasswordChar = '#';

class TIbcLoginDialogLogic {
public:
    // A fresh window: empty character set, dialect "3".
    static LoginDialogState FormCreate();
    // The values shown for the database.
    static LoginDialogState FromDatabase(const TibcDatabase& database);
    // After OK: the four texts into Params, the dialect.
    static void ApplyTo(const LoginDialogState& state, TibcDatabase& database);
};

// Shows the window modally and returns true on OK. Set by the ui target.
using LoginDialogRunner = std::function<bool(LoginDialogState&)>;
LoginDialogRunner SetLoginDialog(LoginDialogRunner runner);

// Exec: fill, ask, write back; false when cancelled. Without a registered
// window raises EDatabaseError.
bool ShowLoginDialog(TibcDatabase& database);

}  // namespace data
