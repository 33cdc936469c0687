// The password of the cashless accounts window, kept in AccAdmPwHash of the
// station configuration row (afscfg; null: no password).
//
// A new password is stored salted and stretched: "S1$" + 32 hex digits of
// salt + "$" + 64 hex digits of the digest. The configurator only tests the
// field for null and clears it, so no other program reads the hash itself.
// An older station keeps the bare SHA-256 hex of the trimmed password;
// such a hash is still accepted (without regard to case) and is replaced by
// the salted form at the next change.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/db/desk_connection.h"

namespace station {

inline constexpr const char* kAccountsPasswordField = "AccAdmPwHash";

// The stored form of a password (trimmed first) with a fresh salt.
std::string HashAccountsPassword(const std::string& password);
// Whether the entry (trimmed first) matches the stored hash of either form.
bool AccountsPasswordMatches(const std::string& stored, const std::string& entry);

// The field on the station database; added to an older configuration row
// that lacks it on the first write.
std::optional<std::string> LoadAccountsPasswordHash(db::IDeskConnection& station);
// An empty password clears the field (no password).
void StoreAccountsPassword(db::IDeskConnection& station, const std::string& password);

// The entry to the accounts window: without a stored password it opens at
// once; otherwise the password is asked once (false: cancelled) and a wrong
// one is refused with "Неправильный пароль".
bool AccountsManagerAllowed(db::IDeskConnection& station, const std::function<bool(std::string& entry)>& ask,
                            const std::function<void(const std::string& text)>& error);

// The dialogs of a password change.
struct TAccountsPasswordDialogs {
    // The password entry dialog; false when cancelled.
    std::function<bool(const std::string& prompt, const std::string& caption, std::string& entry)> ask;
    std::function<bool(const std::string& question)> confirm;
    std::function<void(const std::string& text)> error;
    std::function<void(const std::string& text)> info;
};
// "Изменить пароль доступа": an empty password (confirmed) removes it,
// otherwise it is asked twice and stored salted. True when it changed.
bool ChangeAccountsPassword(db::IDeskConnection& station, const TAccountsPasswordDialogs& dialogs);

}  // namespace station
