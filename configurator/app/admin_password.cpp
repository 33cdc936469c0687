// Administrator password, card and reset.
#include "configurator/app/admin_password.h"

#include <sys/random.h>

#include <cerrno>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/station_key.h"
#include "data/db/db_adapter.h"
#include "data/db/sql_builder.h"
#include "devices/serial/app_utils.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

namespace {

constexpr const char* kTag = "CONFIG";

std::string StoredValue(const char* field)
{
    // A NULL and an empty field both come back as an empty string, so callers have one "nothing
    // stored" case to handle.
    rtl::Variant v;
    dbx::SelectTableValues("afscfg", field, "", v);
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
}

void StoreHash(const char* field, const std::string& hash)
{
    // There is no WHERE, so the update reaches every row of afscfg. The field name goes into the
    // SQL as it is and must be a fixed name from the code; only the hash is quoted as a literal.
    dbx::ExecSQL(std::string("update afscfg set ") + field + " = " + data::SqlStringLiteral(hash, false));
}

}  // namespace

std::int32_t ConfirmationCode(std::int32_t challenge, std::string_view secret)
{
    // The key is the secret and the message is the challenge as decimal text. Whoever works out
    // the answer must follow the same steps, so the text form, the byte order and the final range
    // cannot change on one side only.
    const std::string mac = core::HmacSha256(secret, std::to_string(challenge));
    std::uint32_t v = 0;
    // Joins the first four bytes, highest first. Without the cast to unsigned char, a byte above
    // 127 could be sign-extended and overwrite the bits already gathered.
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(mac[static_cast<std::size_t>(i)]);
    // Keeps the code at six digits, 100000 to 999999: v = 1234567 leaves 334567 and gives 434567.
    return static_cast<std::int32_t>(100000 + v % 900000);
}

// Characters other than digits are skipped, so "434 567" and "434-567" both read as 434567. No
// digits at all gives -1, which cannot equal a code.
std::int32_t AnswerDigits(std::string_view answer)
{
    std::int64_t n = 0;
    int digits = 0;
    for (char c : answer)
        if (c >= '0' && c <= '9') {
            // Nine digits fit in 32 bits, while ten might not, so the tenth refuses the answer.
            // Leading zeros count as digits too.
            if (++digits > 9)
                return -1;
            n = n * 10 + (c - '0');
        }
    return digits == 0 ? -1 : static_cast<std::int32_t>(n);
}

std::int32_t DrawChallenge()
{
    std::uint32_t v = 0;
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal. The loop
    // continues from the bytes already received, so v is used only when it is complete.
    while (got < sizeof v) {
        const ssize_t n = ::getrandom(reinterpret_cast<char*>(&v) + got, sizeof v - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw rtl::Exception("Нет источника случайных чисел для кода сброса");
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int32_t>(100000 + v % 900000);
}

bool IsEmptyHash(std::string_view hash)
{
    // "No password" has two forms: a field never filled and the stored hash of an empty password.
    // Tests for a set password or card should go through here so that both count. Letter case in
    // the hash is ignored.
    return hash.empty() || rtl::text::SameText(std::string(hash), serial::EmptyPasswordHash());
}

TAdminPassword::TAdminPassword(TAdminPasswordServices services) : services_(std::move(services))
{
    // ConfirmResetCode calls Challenge without testing it, so it is filled in here. The other
    // services may stay empty and are tested where they are used.
    if (!services_.Challenge)
        services_.Challenge = DrawChallenge;
}

std::string TAdminPassword::Secret() const
{
    std::string secret = services_.ResetSecret ? services_.ResetSecret() : std::string();
    if (secret.empty()) {
        core::Log(kTag, "Внимание: код сброса пароля вычисляется по встроенному секрету; задайте свой в настройке " +
                            std::string(kResetSecretSetting));
        secret = kBuiltInResetSecret;
    }
    return secret;
}

// Runs one round: one challenge, up to kResetTries answers. True comes only from a matching code;
// cancelling, a blank answer or an exception all give false.
bool TAdminPassword::ConfirmResetCode(std::string_view caption)
{
    try {
        // The wait comes before the round that follows a failed one, not at the end of the failed
        // round. Only using up the tries counts as failure, and a correct code clears the count.
        if (failedResets_ > 0 && services_.Wait)
            services_.Wait(kResetLockoutSeconds);
        const std::int32_t challenge = services_.Challenge();
        lastChallenge_ = challenge;
        const std::int32_t expected = ConfirmationCode(challenge, Secret());
        // The challenge stays the same for the whole round, so a mistyped answer can be corrected
        // without asking for a new code.
        for (int attempt = 0; attempt < kResetTries; ++attempt) {
            std::string answer;
            if (!core::DialogService().InputQuery(std::string(caption),
                                                   "Подтверждение для кода " + std::to_string(challenge), answer,
                                                   false))
                return false;
            if (rtl::text::Trim(answer).empty())
                return false;
            const std::int32_t typed = AnswerDigits(answer);
            if (typed < 0)
                return false;
            if (typed == expected) {
                failedResets_ = 0;
                return true;
            }
            core::ShowError("Неправильный код подтверждения", "Ошибка");
        }
        ++failedResets_;
        return false;
    } catch (...) {
        // Fails closed: an error from the random source, the secret or the dialog refuses the
        // reset.
        return false;
    }
}

bool TAdminPassword::ResetAdminPassword()
{
    try {
        if (!ConfirmResetCode(kResetCaption))
            return false;
        // Stores the hash of an empty password, which IsEmptyHash recognises, so the next
        // CheckAdminPassword lets the user in without asking.
        dbx::UpdateTable("afscfg", "AdmPwHash=" + data::SqlStringLiteral(serial::EmptyPasswordHash(), false), "");
        core::ShowInfo("Пароль администратора сброшен успешно", "Информация");
        return true;
    } catch (...) {
        return false;
    }
}

// With no password set, access is granted at once. Otherwise the order is the reset asked for by
// the switch, then the password, then the offer of a reset, and a completed reset grants access.
bool TAdminPassword::CheckAdminPassword(bool resetPassSwitch)
{
    std::string stored = StoredValue("AdmPwHash");
    if (IsEmptyHash(stored))
        return true;
    if (resetPassSwitch) {
        ResetAdminPassword();
        // The field is read again instead of relying on the reset's result. If a password is still
        // there, the value read next is the one the user is asked for.
        if (IsEmptyHash(StoredValue("AdmPwHash")))
            return true;
        stored = StoredValue("AdmPwHash");
    }
    if (serial::AskPassword("Вход в Конфигуратор", "Введите пароль", stored, false, 3))
        return true;
    if (core::Confirm("Сбросить пароль администратора?", "Подтвердите"))
        return ResetAdminPassword();
    return false;
}

bool TAdminPassword::PasswordSet() const { return !IsEmptyHash(StoredValue("AdmPwHash")); }

bool TAdminPassword::CardSet() const { return !IsEmptyHash(StoredValue("AdmCardUID")); }

void TAdminPassword::SetPassword()
{
    std::string first;
    if (!serial::PasswordDialog("Пароль администратора", "Введите пароль", first))
        return;
    if (first.empty()) {
        // An empty entry means removal, but only once confirmed; either way the second prompt is
        // not reached.
        if (core::Confirm("Вы ввели пусой пароль, хотите убрать пароль?", "Подтвердите"))
            StoreHash("AdmPwHash", serial::EmptyPasswordHash());
        return;
    }
    std::string second;
    if (!serial::PasswordDialog("Пароль администратора", "Подтвердите пароль", second))
        return;
    // The plain entries are compared before hashing. The store below relies on ErrAbort not
    // returning, since nothing else skips it on a mismatch.
    if (second != first)
        core::ErrAbort("Пароль не подтвержден", "Ошибка");
    StoreHash("AdmPwHash", serial::HashPass(first));
    core::ShowInfo("Пароль успешно установлен", "Информация");
}

void TAdminPassword::RemovePassword()
{
    if (!core::WarnConfirm("Вы действительно хотите убрать пароль администратора?", "Подтвердите"))
        return;
    StoreHash("AdmPwHash", serial::EmptyPasswordHash());
    core::ShowInfo("Пароль успешно удален", "Информация");
}

std::string ReadMakerReaderCardUid(terminals::TCardReaderDriverManager& drivers, const std::string& hostDir)
{
    std::string uid, error;
    // A failed read becomes an exception, with a general text when the driver gives none.
    // AssignCard catches it and shows the text.
    if (!drivers.ReadNirtCardUID(hostDir, 0, uid, error))
        throw rtl::Exception(error.empty() ? std::string("Карта не прочитана") : error);
    return uid;
}

void TAdminPassword::AssignCard()
{
    if (CardSet() && !core::WarnConfirm("Карта администратора уже назначена. Продолжить?", "Подтвердите"))
        return;
    core::ShowInfo("Поднесите карту к считывателю и нажмите \"ОК\"", "Информация");
    std::string uid;
    try {
        // A missing reader is thrown so that it ends in the same error box as a failed read, with
        // the stored card untouched.
        if (!services_.ReadCardUID)
            throw rtl::Exception("Считыватель карт не подключен");
        uid = services_.ReadCardUID();
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    // A reader that answers without a UID has read no card: storing the
    // hash of nothing would make "no card" the administrator's card.
    if (rtl::text::Trim(uid).empty()) {
        core::ShowError("Карта не прочитана", "Ошибка");
        return;
    }
    // The UID is hashed exactly as read; trimming served only the test for emptiness. A later
    // comparison has to hash the same untrimmed form.
    StoreHash("AdmCardUID", serial::HashPass(uid));
    core::ShowInfo("Карта успешно назначена", "Информация");
}

void TAdminPassword::DiscardCard()
{
    if (StoredValue("AdmCardUID").empty()) {
        core::ShowInfo("Карта администратора еще не назначена", "Информация");
        return;
    }
    if (!core::WarnConfirm("Вы действительно хотите изъять карту!", "Подтвердите"))
        return;
    // The hash of an empty password stands for "no card" as well, so CardSet gives false from here
    // on.
    StoreHash("AdmCardUID", serial::EmptyPasswordHash());
    core::ShowInfo("Карта изъята", "Информация");
}

}  // namespace configurator
