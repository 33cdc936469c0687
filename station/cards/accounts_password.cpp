// The cashless accounts password (see accounts_password.h).
#include "station/cards/accounts_password.h"

#include <cstdint>

#include "core/checksums/chacha20.h"
#include "core/checksums/sha.h"
#include "platform/db/desk_sql.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

// AccountsPasswordMatches tells the two stored forms apart by this prefix. A bare hex hash can't
// begin with it, since S isn't a hex digit. The offsets 3 used there are its length.
constexpr const char* kSaltedPrefix = "S1$";
constexpr int kSaltBytes = 16;
// Enough to make each guess cost, little enough for the window to open at once.
constexpr int kRounds = 10000;

// The first hash takes salt and password, and each further round takes the previous raw digest and
// the salt, 10000 hashes in all. The salt goes in as its hex text, not as bytes. Changing the
// round count or this order makes every salted hash already stored unmatchable, as neither is
// recorded with it.
std::string Digest(const std::string& saltHex, const std::string& password)
{
    core::TSHA256 sha;
    sha.UpdateStr(saltHex);
    sha.UpdateStr(password);
    std::string digest = sha.Final();
    for (int i = 1; i < kRounds; ++i) {
        sha.Init();
        sha.Update(digest.data(), digest.size());
        sha.UpdateStr(saltHex);
        digest = sha.Final();
    }
    return core::TSHA::ToHEX(digest);
}

std::string Salted(const std::string& saltHex, const std::string& password)
{
    return kSaltedPrefix + saltHex + "$" + Digest(saltHex, password);
}

// Comparison that takes the same time wherever the first difference lies.
bool SameDigits(const std::string& a, const std::string& b)
{
    // Lengths may differ at once; just the contents are compared in full, with the differences
    // gathered in diff.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a to f are folded to capitals, so hex digits match in either case.
        auto up = [](char c) { return static_cast<unsigned char>(c >= 'a' && c <= 'f' ? c - 32 : c); };
        diff |= static_cast<unsigned char>(up(a[i]) ^ up(b[i]));
    }
    return diff == 0;
}

bool HasField(db::IDeskConnection& station)
{
    for (const auto& row : station.Query("PRAGMA table_info(afscfg)").Rows)
        if (row.size() > 1 && rtl::text::SameText(rtl::VarToStr(row[1]), kAccountsPasswordField)) return true;
    return false;
}

}  // namespace

// Sixteen random bytes become 32 hex digits, so the result is 3 + 32 + 1 + 64 = 100 characters and
// fits the CHAR(200) field. Hashing the same password twice gives different texts, so compare
// through AccountsPasswordMatches.
std::string HashAccountsPassword(const std::string& password)
{
    core::TChacha20 random;
    std::string salt(kSaltBytes, '\0');
    random.GetBytes(salt.data(), salt.size());
    return Salted(core::TSHA::ToHEX(salt), rtl::text::Trim(password));
}

bool AccountsPasswordMatches(const std::string& stored, const std::string& entry)
{
    const std::string password = rtl::text::Trim(entry);
    if (stored.rfind(kSaltedPrefix, 0) == 0) {
        // The search starts behind the prefix, whose own dollar sign would otherwise be found
        // first. Without a second one the value is malformed and matches nothing.
        const std::size_t dollar = stored.find('$', 3);
        if (dollar == std::string::npos) return false;
        const std::string saltHex = stored.substr(3, dollar - 3);
        // The entry is hashed again with the stored salt, and the whole stored text is compared.
        return SameDigits(stored, Salted(saltHex, password));
    }
    // The bare hash older stations stored.
    return SameDigits(stored, core::SHA256HEX(password));
}

std::optional<std::string> LoadAccountsPasswordHash(db::IDeskConnection& station)
{
    // Selecting a column the table lacks would fail, so its absence is answered first and means no
    // password.
    if (!HasField(station)) return std::nullopt;
    const auto rows = station.Query("SELECT AccAdmPwHash FROM afscfg");
    if (rows.Rows.empty() || rows.Rows[0][0].IsNull()) return std::nullopt;
    const std::string hash = rtl::VarToStr(rows.Rows[0][0]);
    if (hash.empty()) return std::nullopt;
    return hash;
}

void StoreAccountsPassword(db::IDeskConnection& station, const std::string& password)
{
    // The column must exist before either UPDATE below, even the one that clears it.
    if (!HasField(station)) db::DeskSql::Execute(station, "ALTER TABLE afscfg ADD AccAdmPwHash CHAR(200)");
    const std::string trimmed = rtl::text::Trim(password);
    if (trimmed.empty())
        station.Exec("UPDATE afscfg SET AccAdmPwHash = NULL");
    else
        station.Exec("UPDATE afscfg SET AccAdmPwHash = ?", {rtl::Variant(HashAccountsPassword(trimmed))});
}

// Nothing is written until the last question is answered; cancelling, declining or a mismatch
// leaves the old password in force. All four dialogs must be set, as they're called without a
// check.
bool ChangeAccountsPassword(db::IDeskConnection& station, const TAccountsPasswordDialogs& dialogs)
{
    std::string first;
    if (!dialogs.ask("Введите новый пароль", "Изменение пароля", first)) return false;
    if (rtl::text::Trim(first).empty()) {
        if (!dialogs.confirm("Вы действительно хотите, что бы вход в админисртирование счетов был без пароля?"))
            return false;
        StoreAccountsPassword(station, "");
        return true;
    }
    std::string second;
    if (!dialogs.ask("Введите новый пароль еще раз", "Изменени пароля", second)) return false;
    // Both entries are compared trimmed, as they're hashed, so a stray space at either end is no
    // mismatch.
    if (rtl::text::Trim(second) != rtl::text::Trim(first)) {
        dialogs.error("Проверочный пароль неверен");
        return false;
    }
    StoreAccountsPassword(station, first);
    dialogs.info("Пароль успешно изменен");
    return true;
}

bool AccountsManagerAllowed(db::IDeskConnection& station, const std::function<bool(std::string& entry)>& ask,
                            const std::function<void(const std::string& text)>& error)
{
    const auto stored = LoadAccountsPasswordHash(station);
    if (!stored) return true;
    std::string entry;
    // With a password stored, a missing dialog refuses entry just as a cancelled one does, and
    // without an error text.
    if (!ask || !ask(entry)) return false;
    if (AccountsPasswordMatches(*stored, entry)) return true;
    if (error) error("Неправильный пароль");
    return false;
}

}  // namespace station
