// Application utilities and the message kit (see the header).
#include "devices/serial/app_utils.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/base/system/crash_trace.h"
#include "core/base/system/install_folders.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/system_helpers.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/runtime/transient_message.h"
#include "core/checksums/chacha20.h"
#include "core/checksums/sha.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/power.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"


namespace serial {

namespace {

// Gives the programs message boxes, a halt of last resort, password checks and small text, barcode
// and file helpers. The kit's methods pass their texts on to the core dialogs. FatalHalt logs and
// shows the reason, then ends the process itself or leaves that to ShutDownWindows; both swallow
// exceptions on the way so that the end is reached. AskPassword joins PasswordDialog with
// PasswordMatches, which understands the output of both SaltedHashPass and HashPass. The only
// setting kept here is the power-off flag, which chooses how a fatal halt ends and what it tells
// the user.
constexpr core::TColor kRed = 0x000000FF;
constexpr core::TColor kYellow = 0x0000FFFF;
constexpr core::TColor kBlack = 0x00000000;

// Atomic, so that a halt on one thread can read what another thread has set.
std::atomic<bool> g_powerOffOnFatalHalt{false};

void ColouredBox(const std::string& text, const std::string& caption, core::TColor background, core::TColor fontColour)
{
    core::TDlgFont font = core::DefaultDlgFont();
    font.color = fontColour;
    core::CustomDlg(core::TMsgDlgKind::None, text, caption, {"ОК"}, 0, background, &font);
}

// The common end of both halts. Log files are flushed first, because nothing here runs after the
// process is halted.
[[noreturn]] void EndProcess()
{
    core::FlushLogFiles();
    os::HaltProcess(1);
}

}  // namespace

void TCommutilUikitImpl::ShowInfo(const std::string& text, const std::string& caption) { core::ShowInfo(text, caption); }
void TCommutilUikitImpl::ShowWarning(const std::string& text, const std::string& caption)
{
    core::ShowWarning(text, caption);
}
void TCommutilUikitImpl::ShowError(const std::string& text, const std::string& caption)
{
    core::ShowError(text, caption);
}
bool TCommutilUikitImpl::Confirm(const std::string& text, const std::string& caption, bool defaultNo)
{
    return core::Confirm(text, caption, defaultNo);
}
bool TCommutilUikitImpl::WarnConfirm(const std::string& text, const std::string& caption, bool defaultNo)
{
    return core::WarnConfirm(text, caption, defaultNo);
}
void TCommutilUikitImpl::ShowAlarm(const std::string& text, const std::string& caption)
{
    ColouredBox(text, caption, kRed, kYellow);
}
void TCommutilUikitImpl::ShowAttention(const std::string& text, const std::string& caption)
{
    ColouredBox(text, caption, kYellow, kBlack);
}
void TCommutilUikitImpl::ShowNotice(const std::string& text, const std::string& caption)
{
    ColouredBox(text, caption, core::clBtnFace, core::clWindowText);
}

TUIKitAbstract& UIKit()
{
    static TCommutilUikitImpl kit;
    return kit;
}

void SetPowerOffOnFatalHalt(bool value)
{
    g_powerOffOnFatalHalt = value;
}

bool PowerOffOnFatalHalt()
{
    return g_powerOffOnFatalHalt;
}

// The last sentence follows the same flag that FatalHalt tests after the box, so the text and the
// action agree as long as the flag is not changed while the box is open.
std::string FatalHaltMessage(std::string_view reason)
{
    return core::utils::ClosedSentence(rtl::text::Trim(reason), ".") + "\r\nПродолжение работы невозможно.\r\n" +
           (PowerOffOnFatalHalt() ? "Компьютер будет выключен" : "Будет выполнен аварийный выход из программы");
}

void FatalHalt(std::string_view reasonIn, bool raiseFirst)
{
    const std::string reason = rtl::text::Trim(reasonIn);
    // Covers the logging as well as the box: an exception from either must not leave a function
    // that promises not to return.
    try {
        core::Log("APP", "АВАРИЙНЫЙ ВЫХОД. ПРИЧИНА: " + reason);
        if (raiseFirst) {
            try {
                core::Raise(rtl::Exception("FATAL HALT: " + reason));
            } catch (const rtl::Exception&) {
                // Raised only so that the crash trace records where we are.
            }
        }
        core::ShowBigError(FatalHaltMessage(reason), "Ошибка");
    } catch (...) {
        // Nothing may keep the process alive now.
    }
    // ShutDownWindows ends the process itself, so the call below it is reached only with the flag
    // off.
    if (PowerOffOnFatalHalt())
        ShutDownWindows(kShutdownPowerOff);
    EndProcess();
}

void ErrorNotify(std::string_view where, int osError)
{
    std::string text = "Ошибка при выключении компьютера";
    // A code given by the caller wins over the system's last error. If both are 0, the text names
    // no system reason.
    const int error = osError != 0 ? osError : os::GetLastError();
    if (error != 0)
        text += ": " + std::string(std::strerror(error));
    if (!where.empty())
        text += " (" + std::string(where) + ")";
    // Logged before the box is tried, so the cause is on record even if the box cannot be shown.
    core::Log("APP", text);
    try {
        UIKit().ShowError(text, "Ошибка при выходе из программы");
    } catch (...) {
    }
}

// Only kShutdownPowerOff is carried out. Any other mode is reported as unsupported, and the
// process still ends.
void ShutDownWindows(int mode)
{
    try {
        core::Log(2, "APP", "Выключение компьютера...");
        // Flushed before the request, since the computer may go down before EndProcess gets to do
        // it.
        core::FlushLogFiles();
        std::string error;
        if (mode != kShutdownPowerOff) {
            ErrorNotify("режим " + std::to_string(mode) + " не поддерживается");
        } else if (!os::PowerOffComputer(error)) {
            core::Log("APP", "Выключение отклонено: " + error);
            ErrorNotify("PowerOff");
        }
    } catch (...) {
    }
    // Reached after a refusal, an exception and an accepted request alike; the program does not
    // wait for the power to go.
    EndProcess();
}

bool PasswordDialog(std::string_view caption, std::string_view prompt, std::string& text)
{
    // Cleared so that an old value is neither offered in the dialog nor taken for typed text.
    text.clear();
    return core::InputPassword(caption, prompt, text);
}

std::string HashPass(std::string_view text)
{
    return core::SHA256HEX(text);
}

namespace {
constexpr std::string_view kSaltedPrefix = "$1$";
// Counted in hex digits, two to a byte, so the salt is 8 random bytes.
constexpr std::size_t kSaltDigits = 16;
}  // namespace

// Each call draws a new salt, so two results for one password differ and have to be checked with
// PasswordMatches, not compared. The salt is hashed as its hex text, high half first (0xA7 becomes
// "A7"), which lets the check reuse the stored digits as they are.
std::string SaltedHashPass(std::string_view text)
{
    std::uint8_t salt[kSaltDigits / 2];
    core::FillRandom(salt, sizeof salt);
    static const char* const kHex = "0123456789ABCDEF";
    std::string saltText;
    for (std::uint8_t b : salt) {
        saltText += kHex[b >> 4];
        saltText += kHex[b & 0x0F];
    }
    return std::string(kSaltedPrefix) + saltText + "$" + HashPass(saltText + std::string(text));
}

// The prefix decides the form. "$1$AB12$" plus a hash gives the salt "AB12", and that salt joined
// with the trimmed password is hashed and compared. Without the prefix the whole stored text is
// taken as a plain hash. An empty stored text therefore matches nothing, not even an empty
// password, which has a hash of its own (EmptyPasswordHash).
bool PasswordMatches(std::string_view typed, std::string_view storedHash)
{
    const std::string password = rtl::text::Trim(typed);
    const std::string_view stored = rtl::text::TrimView(storedHash);
    if (stored.substr(0, kSaltedPrefix.size()) == kSaltedPrefix) {
        const std::string_view rest = stored.substr(kSaltedPrefix.size());
        const std::size_t dollar = rest.find('$');
        // A missing or empty salt is a mismatch; it does not fall back to the plain form.
        if (dollar == std::string_view::npos || dollar == 0)
            return false;
        const std::string salt(rest.substr(0, dollar));
        return rtl::text::SameText(HashPass(salt + password), rest.substr(dollar + 1));
    }
    return rtl::text::SameText(HashPass(password), stored);
}

std::string EmptyPasswordHash()
{
    return HashPass("");
}

// Cancelling ends the loop at once, while a wrong password shows a box and uses up one try, the
// last one included. With tries at 0 or below nothing is asked and the outcome is the same as
// after a cancel.
bool AskPassword(std::string_view caption, std::string_view prompt, std::string_view storedHash, bool abortOnCancel,
                 int tries)
{
    for (int attempt = 0; attempt < tries; ++attempt) {
        std::string typed;
        if (!PasswordDialog(caption, prompt, typed))
            break;
        if (PasswordMatches(typed, storedHash))
            return true;
        UIKit().ShowError("Неправильный пароль", "Ошибка");
    }
    if (abortOnCancel)
        throw rtl::EAbort();
    return false;
}

void CheckTcpIpSettings(bool /*fix*/) {}

// The two strings run in parallel, one key per index, so they must keep equal length and order.
// "q" becomes "Q" at index 1 and gives "Й". A character already in the wanted layout is found in
// its own string and comes back in upper case.
char32_t CharInKeyboardLayout(char32_t c, bool toCyrillic)
{
    static const std::u32string latin = U"`QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.";
    static const std::u32string cyrillic = U"ЁЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ";
    const char32_t upper = rtl::text::UpperChar(c);
    std::size_t at = latin.find(upper);
    if (at == std::u32string::npos)
        at = cyrillic.find(upper);
    if (at == std::u32string::npos)
        return 0;
    return toCyrillic ? cyrillic[at] : latin[at];
}

// For "10;20" the pieces end at 2 and at 5, the text's end, and start then moves to 6, which stops
// the loop. An empty text and a bad one both give an empty list, so a caller cannot tell them
// apart.
std::vector<std::int32_t> StrToIntList(std::string_view text)
{
    std::vector<std::int32_t> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(";,", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::int32_t value = 0;
        // One bad piece discards the numbers already read, so no partial list is returned.
        if (!rtl::TryStrToInt(text.substr(start, end - start), value))
            return {};
        out.push_back(value);
        start = end + 1;
    }
    return out;
}

std::string QtyStr(double value)
{
    return rtl::FormatFloat("0.###", value);
}

std::string AmountStr(double value)
{
    // The number of decimals is taken from the default format settings at each call.
    return rtl::FloatToStrF(value, rtl::FloatFormat::Currency, 15, rtl::DefaultFormatSettings().currencyDecimals);
}

// The first word is kept as the surname. In "Иванов Иван Иванович" the rest splits into "Иван" and
// "Иванович", which become "И." and " И."; "Иванов Иван" gives "Иванов И.", and a single word is
// returned as it is.
std::string ShortFullName(std::string_view fullNameIn)
{
    const std::string fullName = rtl::text::Trim(fullNameIn);
    const std::size_t blank = fullName.find(' ');
    if (blank == std::string::npos)
        return fullName;
    const std::string surname = rtl::text::Trim(fullName.substr(0, blank));
    const std::string rest = rtl::text::Trim(fullName.substr(blank + 1));
    std::string patronymic;
    const std::size_t second = rest.find(' ');
    if (second != std::string::npos) {
        patronymic = rtl::text::Trim(rest.substr(second + 1));
        if (!patronymic.empty() && patronymic.find('.') == std::string::npos)
            patronymic = " " + rtl::text::Left(patronymic, 1) + ".";
    }
    // A rest with a dot is taken as already shortened, and one that starts with a digit is not a
    // name: "Иванов И. И." and "Касса 2" keep their second part.
    if (rest.find('.') != std::string::npos || (!rest.empty() && rest[0] >= '0' && rest[0] <= '9'))
        return surname + " " + rest;
    return surname + " " + rtl::text::Left(rest, 1) + "." + patronymic;
}

// 12 and "345" give "12000000345": the padding holds the code at nine places, so the number in
// front can be of any length.
std::string PrefixedCode(std::int32_t number, std::string_view code)
{
    return std::to_string(number) + rtl::text::PadLeft(code, 9, U'0');
}

void RingBell(std::string_view text)
{
    core::sysutil::SpeakerBeep(990, 70);
    // The pause keeps the beeps apart and blocks the calling thread meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    core::sysutil::SpeakerBeep(990, 70);
    if (!text.empty())
        core::ShowTransientMessage(text, 0);
}

bool FindReportTemplateFile(std::string_view nameIn, std::string& path)
{
    std::string name(nameIn);
    // The extension is compared without regard to case. Another extension is kept and added to, so
    // "a.txt" becomes "a.txt.frf".
    if (!rtl::text::SameText(os::ExtractFileExt(name), ".frf"))
        name += ".frf";
    // An unset variable and an empty one both lead to the inbox under the installation folder.
    std::string inbox = os::GetEnv("NR_INBOX").value_or("");
    if (inbox.empty())
        inbox = os::JoinPath(core::RudPath(), "inbox");
    // Only the file name is looked up in the inbox, while the two later places keep any subfolder
    // given in the name.
    std::string candidate = os::JoinPath(inbox, os::ExtractFileName(name));
    if (os::FileExists(candidate)) {
        path = candidate;
        return true;
    }
    candidate = os::JoinPath(os::ExtractFilePath(core::ExeFileName()), name);
    if (os::FileExists(candidate)) {
        path = candidate;
        return true;
    }
    // The last place is written to path even when the file is not there, so path is meaningful
    // only with a true result.
    path = os::JoinPath(core::RudPath(), name);
    return os::FileExists(path);
}

// "12345670" passes: from the right, 7*3 + 6 + 5*3 + 4 + 3*3 + 2 + 1*3 = 60, so the check digit is
// 0. Length and digits are tested first, so the checksum gets nothing but digits, and an empty
// text fails on its length.
bool IsValidGTIN(std::string_view text)
{
    if (text.size() != 8 && text.size() != 12 && text.size() != 13 && text.size() != 14) return false;
    for (char ch : text)
        if (ch < '0' || ch > '9') return false;
    return core::utils::BarCodeCheckSumValid(text);
}

}  // namespace serial
