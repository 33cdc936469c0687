// Small services the programs share: the fatal halt and the computer
// shutdown, the password question, barcode and keyboard-layout helpers,
// short texts of names and numbers, the error bell, and the message kit
// through which library code shows boxes without knowing the interface.
//
// What a reader must know before changing this:
//  1. FatalHalt and ShutDownWindows never return: the process ends with
//     exit code 1 (or the computer powers off) whatever the dialog or the
//     power service did.
//  2. Powering off and ending the process are the operating system's
//     (platform/os/power.h, whose seam os::SetComputerPower tests use);
//     here are the log lines and the boxes around them: a refusal or a
//     missing bus is logged and shown, never raised.
//  3. The EAN helpers are core::utils's; the names here are the ones the
//     device and station code call them by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/utils_text.h"

namespace serial {

// The set of message boxes library code shows.
class TUIKitAbstract {
public:
    virtual ~TUIKitAbstract() = default;
    virtual void ShowInfo(const std::string& text, const std::string& caption) = 0;
    virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
    virtual bool Confirm(const std::string& text, const std::string& caption, bool defaultNo) = 0;
    virtual bool WarnConfirm(const std::string& text, const std::string& caption, bool defaultNo) = 0;
    // Yellow on red.
    virtual void ShowAlarm(const std::string& text, const std::string& caption) = 0;
    // Black on yellow.
    virtual void ShowAttention(const std::string& text, const std::string& caption) = 0;
    // In the window colours.
    virtual void ShowNotice(const std::string& text, const std::string& caption) = 0;
};

// The kit over the common message dialogs.
class TCommutilUikitImpl : public TUIKitAbstract {
public:
    void ShowInfo(const std::string& text, const std::string& caption) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    void ShowError(const std::string& text, const std::string& caption) override;
    bool Confirm(const std::string& text, const std::string& caption, bool defaultNo) override;
    bool WarnConfirm(const std::string& text, const std::string& caption, bool defaultNo) override;
    void ShowAlarm(const std::string& text, const std::string& caption) override;
    void ShowAttention(const std::string& text, const std::string& caption) override;
    void ShowNotice(const std::string& text, const std::string& caption) override;
};

// The kit. It has no hook of its own: every box goes through the core's
// dialogs, so the program's dialog service (and a test's) sees it.
TUIKitAbstract& UIKit();

// Set by a program that runs as the shell: a fatal halt then powers off.
void SetPowerOffOnFatalHalt(bool value);
bool PowerOffOnFatalHalt();

// Shutdown modes (mode 5 = shut down plus force).
constexpr int kShutdownPowerOff = 5;

[[noreturn]] void FatalHalt(std::string_view reason, bool raiseFirst);
[[noreturn]] void ShutDownWindows(int mode);
// Logs and shows why the shutdown failed.
void ErrorNotify(std::string_view where, int osError = 0);
// The text FatalHalt shows.
std::string FatalHaltMessage(std::string_view reason);

// The password entry; true and the typed text on OK.
bool PasswordDialog(std::string_view caption, std::string_view prompt, std::string& text);
// True when a typed password matches the stored hash (PasswordMatches);
// after cancel or the last wrong
// try: rtl::EAbort with abortOnCancel, else false.
bool AskPassword(std::string_view caption, std::string_view prompt, std::string_view storedHash,
                 bool abortOnCancel, int tries);
// SHA-256 of the text's 1251 bytes as 64 upper-case hex digits.
std::string HashPass(std::string_view text);
// The form a password is stored in: "$1$" + 16 hex digits of random salt +
// "$" + HashPass of the salt followed by the text.
std::string SaltedHashPass(std::string_view text);
// The typed password (trimmed) matches a stored hash: the salted form, or
// the plain HashPass older stations keep (letter case ignored).
bool PasswordMatches(std::string_view typed, std::string_view storedHash);
std::string EmptyPasswordHash();

// Nothing to check on this system (the media-sense setting is a Windows 9x
// one); kept for the callers.
void CheckTcpIpSettings(bool fix);

// The character on the same key of the other layout, upper case; 0 when
// the character is on neither row.
char32_t CharInKeyboardLayout(char32_t c, bool toCyrillic);

inline bool IsEANCodeLike(std::string_view text) { return core::utils::IsEAN8or13CodeLike(text); }
inline char BarCodeCheckSum(std::string_view text, std::size_t count) { return core::utils::BarCodeCheckSum(text, count); }
inline bool BarCodeCheckSumValid(std::string_view text) { return core::utils::BarCodeCheckSumValid(text); }
inline bool IsValidEANCode(std::string_view text) { return core::utils::IsValidEAN8or13Code(text); }
// A GTIN of 8, 12, 13 or 14 digits whose last digit is the check digit of
// the others (weights 3 and 1 from the right).
bool IsValidGTIN(std::string_view text);

// Integers separated by ";" or ","; empty when any piece is not an integer
// (an empty piece too, except after a trailing separator).
std::vector<std::int32_t> StrToIntList(std::string_view text);
inline std::vector<std::int32_t> ParseIntList(std::string_view text) { return StrToIntList(text); }
// "0.###"
std::string QtyStr(double value);
// The money value in the currency format (15 significant digits).
std::string AmountStr(double value);
// "Иванов Иван Иванович" -> "Иванов И. И."
std::string ShortFullName(std::string_view fullName);
// The number followed by the code left-padded with "0" to 9 characters.
std::string PrefixedCode(std::int32_t number, std::string_view code);
// The error sound and two 990 Hz beeps; the text in the transient message.
void RingBell(std::string_view text = {});
// A report template by name: the inbox folder, the program's folder, the
// installation folder.
bool FindReportTemplateFile(std::string_view name, std::string& path);

}  // namespace serial
