// The administrator password of the station configuration and its reset.
//
// The reset works with a challenge the program shows and a confirmation
// code the support service computes from it. Two things keep a stranger
// from working the code out:
//  - the challenge comes from the kernel's random source (getrandom), not
//    from a generator seeded by the clock, so it cannot be predicted;
//  - the code is an HMAC-SHA256 of the challenge under a station secret
//    kept in the settings ("AdminResetSecret" of the machine's settings).
//    Without one the built-in secret applies, and every reset says so in
//    the log, since anyone with the program can then compute codes.
// Three wrong codes end a reset; the next reset waits before it draws a
// new challenge, so codes cannot be tried in a fast loop.
//
// The card: an administrator card is the hash of its UID; an empty UID
// (a reader that answered without one) is never taken for a card.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace terminals {
class TCardReaderDriverManager;
}

namespace configurator {

inline constexpr const char* kResetSecretSetting = "AdminResetSecret";
inline constexpr const char* kBuiltInResetSecret = "Nirtek-AZS-config-reset";
inline constexpr const char* kResetCaption = "Сброс пароля администратора";
inline constexpr int kResetTries = 3;
inline constexpr int kResetLockoutSeconds = 30;

// The six-digit confirmation code (100000..999999) of a challenge under a
// secret.
std::int32_t ConfirmationCode(std::int32_t challenge, std::string_view secret);
// The digits of an answer read as a number; -1 without any digit (or more
// digits than a code has).
std::int32_t AnswerDigits(std::string_view answer);
// A challenge 100000..999999 from getrandom.
std::int32_t DrawChallenge();

// What the password logic asks of the program: dialogs and the database
// come through core's dialog service and the database adapter; these are
// the rest.
struct TAdminPasswordServices {
    // The station secret; empty: the built-in one.
    std::function<std::string()> ResetSecret;
    std::function<std::int32_t()> Challenge;  // DrawChallenge by default
    // Waits the lockout (the program keeps its window alive meanwhile).
    std::function<void(int seconds)> Wait;
    // The card UID the reader gives; raises with the reader's text. Absent
    // until the reader exists: "no reader".
    std::function<std::string()> ReadCardUID;
};

// The UID of the card on the maker's reader of the main computer (the
// first "Нирт" terminal of workstation 0 the driver manager knows): what
// "Назначить карту администратора" stores. Raises with the reader's
// reason ("Не настроен считыватель карт \"Нирт\"", "Карта не предъявлена").
std::string ReadMakerReaderCardUid(terminals::TCardReaderDriverManager& drivers, const std::string& hostDir);

class TAdminPassword {
public:
    explicit TAdminPassword(TAdminPasswordServices services = {});

    // ConfirmResetCode: the challenge dialog; true when confirmed.
    bool ConfirmResetCode(std::string_view caption);
    // The configurator's log-in check: true when the program may go on.
    bool CheckAdminPassword(bool resetPassSwitch);
    // Stores the empty-password hash after a confirmed reset.
    bool ResetAdminPassword();

    // TAuthParamsForm's actions.
    bool PasswordSet() const;
    bool CardSet() const;
    void SetPassword();
    void RemovePassword();
    void AssignCard();
    void DiscardCard();

    int FailedResets() const { return failedResets_; }
    std::int32_t LastChallenge() const { return lastChallenge_; }

private:
    std::string Secret() const;

    TAdminPasswordServices services_;
    int failedResets_ = 0;
    std::int32_t lastChallenge_ = 0;
};

// A stored hash that stands for "nothing set": empty, or the hash of the
// empty text (letter case ignored).
bool IsEmptyHash(std::string_view hash);

}  // namespace configurator
