/*
 * Holds the small windows' decisions as plain functions and small state holders, so the windows
 * themselves only display the results. Most functions depend on their arguments alone. State is
 * kept in three places: the log level to be restored, the process-wide buyer data switch, and the
 * about texts, which are filled once.
 */
#include "station/app/small_windows.h"

#include <atomic>

#include "core/base/convert/utils_text.h"
#include "core/base/runtime/log.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"

namespace station {

namespace {

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    // A blank string has to leave here, since substr throws on a start of npos. For " ab " the
    // start is 1 and the last character 2, giving length 2.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// Indexes outside the list are pulled to its ends: -1 gives 1, 2 gives 3, 9 gives 4.
int LogLevelOfIndex(int index) { return index < 0 ? 1 : index > 3 ? 4 : index + 1; }
// The inverse for levels 1 to 4; others are clamped, so 0 gives index 0 and 7 gives 3.
int IndexOfLogLevel(int level) { return level < 1 ? 0 : level > 4 ? 3 : level - 1; }

void TLogWindowLevel::Open(int chosenIndex)
{
    // Must be read before the new level is set. Each Open needs its Close before the next one: a
    // second Open would remember the window's own level as the one to restore.
    before_ = core::GetLogLevel();
    open_ = true;
    core::SetLogLevel(LogLevelOfIndex(chosenIndex));
}

void TLogWindowLevel::Choose(int index)
{
    if (open_)
        core::SetLogLevel(LogLevelOfIndex(index));
}

void TLogWindowLevel::Close()
{
    // A repeated Close must not put an old level back over one set since.
    if (!open_)
        return;
    open_ = false;
    core::SetLogLevel(before_);
}

int ListPrompterSelection(int preselected, std::size_t count)
{
    // The sign is tested before the cast to an unsigned type. With 3 lines, 2 stays 2 and 3 gives
    // -1; an empty list always gives -1.
    return preselected >= 0 && static_cast<std::size_t>(preselected) < count ? preselected : -1;
}

int ListPrompterResult(bool ok, int selected) { return ok && selected >= 0 ? selected : -1; }

std::string CheckDateText(rtl::TDateTime now) { return rtl::DateToStr(now); }
std::string CheckTimeText(rtl::TDateTime now) { return rtl::FormatDateTime("hh:nn:ss", now); }

namespace {
// Atomic, so it can be read and set from different threads without a lock.
std::atomic<bool> gBuyerDataWanted{false};
}

bool BuyerDataWanted() { return gBuyerDataWanted; }
void SetBuyerDataWanted(bool on) { gBuyerDataWanted = on; }

std::optional<TBuyerInfo> CheckBuyerInfo(const std::string& name, const std::string& taxNumber,
                                         const std::string& email, const std::string& phone, std::string& error)
{
    error.clear();
    // Filled by position in the order phone, email, name, tax number; reordering the fields of
    // TBuyerInfo would mix them up. The phone starts empty and is built below.
    TBuyerInfo info{"", Trim(email), Trim(name), Trim(taxNumber)};
    if (!info.taxNumber.empty()) {
        // An empty number is accepted; otherwise it must be 10 or 12 characters, all digits.
        // Eleven digits fail.
        bool digits = info.taxNumber.size() == 10 || info.taxNumber.size() == 12;
        for (char c : info.taxNumber)
            digits = digits && c >= '0' && c <= '9';
        if (!digits) {
            error = "Неверный ИНН/БИН/ИИН";
            return std::nullopt;
        }
    }
    // Drops spaces, brackets and dashes: "8 (12) 3-4" becomes "81234".
    for (char c : Trim(phone))
        if (c == '+' || (c >= '0' && c <= '9'))
            info.phone += c;
    // A bare country prefix counts as no phone given, so it does not raise an error.
    if (info.phone == "+7")
        info.phone.clear();
    if (!info.phone.empty() && !core::utils::NormalizePhoneNumber(info.phone, false)) {
        error = "Неверный номер телефона";
        return std::nullopt;
    }
    // Checked last: with several bad fields the error names the first in the order tax number,
    // phone, e-mail.
    if (!info.email.empty() && !core::utils::IsValidEmail(info.email, false)) {
        error = "Неверный E-mail";
        return std::nullopt;
    }
    return info;
}

std::string VersionLineText(bool hasRecord, const std::string& fileVersion)
{
    return hasRecord ? "Версия " + fileVersion : "ТЕСТОВАЯ ВЕРСИЯ";
}

void TSplashLogic::FillAbout(bool shopOnFirebird, const std::function<std::string()>& dbVersion,
                             const std::string& rudPath, const std::string& dbDir, const std::string& tmpDir)
{
    // The version text is appended to, so a second run would add the suffixes twice.
    if (filled_)
        return;
    filled_ = true;
    if (shopOnFirebird)
        version_ += "fb";
    try {
        // The whole suffix is built before it is appended, so a reader that throws leaves version_
        // unchanged.
        if (dbVersion)
            version_ += " (БД: " + dbVersion() + ")";
    } catch (...) {
        // The about window opens without the database's version.
    }
    rudPath_ = "Каталог: " + rudPath;
    dbDir_ = "Каталог БД: " + dbDir;
    tmpDir_ = "Временный каталог: " + tmpDir;
}

bool ShouldShowSplash(bool developmentEnvironment, bool forceSplash) { return !developmentEnvironment || forceSplash; }

}  // namespace station
