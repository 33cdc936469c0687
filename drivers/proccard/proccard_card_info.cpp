// Card information and card credit of the terminal object: the markup the
// host renders of what the card holds (the full information or purse by
// purse), and a fuel credit by a row of the office's credit tables.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/events/event_values.h"
#include "drivers/proccard/proccard_log.h"
#include "drivers/proccard/proccard_remote_config.h"
#include "drivers/proccard/proccard_term.h"
#include "drivers/proccard/proccard_texts.h"
#include "platform/os/environment.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace proccard {

namespace {

// The same name is looked for in the inbox and in the data folder.
constexpr const char* kCreditTablesFile = "proccarddrvcfg.xml";

std::string Date(const TUniposDriver::TDate& d) { return rtl::Format("%.2d.%.2d.%.2d", {d.day, d.month, d.year}); }

std::string LimitKind(int kind) { return kind == 0 ? "Суточный" : "Месячный"; }

// An empty path is no folder, so an unset environment variable simply turns the delivery off.
bool IsDir(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder gives the bare name, relative to the working directory, so Credit tests its data
// folder for being empty.
std::string Join(const std::string& dir, const std::string& name)
{
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The message takes its reason from errno, so nothing that may change errno should run between the
// failing call and this one.
[[noreturn]] void FailOs(const std::string& what, const std::string& path)
{
    RaiseTermError(-21, rtl::Format("%s %s: %s", {what, path, std::string(std::strerror(errno))}));
}

// Copies src to dst's folder and renames it over dst, written through.
void CopyReplacing(const std::string& src, const std::string& dst)
{
    // The partial file lies beside the target, so the final rename stays within one file system
    // and replaces the old file in one step: a reader finds either the old tables or the complete
    // new ones.
    const std::string part = dst + ".part";
    const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) FailOs("Не удалось открыть файл", src);
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (out < 0) {
        ::close(in);
        FailOs("Не удалось создать файл", part);
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Zero is the end of the file; a negative count that is not an interruption is a
            // failed read.
            ok = n == 0;
            break;
        }
        // A write may take fewer bytes than asked: if 4096 of 65536 go out, the next pass sends
        // the remaining 61440.
        for (ssize_t done = 0; done < n && ok;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!ok) break;
    }
    // The data is forced to disk before the rename, so that after a power cut the final name does
    // not stand for contents that were never written.
    ok = ok && ::fsync(out) == 0;
    ::close(out);
    ::close(in);
    if (!ok || ::rename(part.c_str(), dst.c_str()) != 0) {
        // The unlink may overwrite errno, which FailOs still needs for its message.
        const int e = errno;
        ::unlink(part.c_str());
        errno = e;
        FailOs("Не удалось записать файл", dst);
    }
    ::unlink(src.c_str());
}

}  // namespace

// A missing folder or file is no error: the tables already in the data folder stay in use. A plain
// rename is tried first, and only a move across file systems (EXDEV) falls back to copying; other
// failures raise.
void TakeDeliveredFile(const std::string& inbox, const std::string& dataDir, const std::string& name)
{
    if (!IsDir(inbox) || !IsDir(dataDir)) return;
    const std::string src = Join(inbox, name), dst = Join(dataDir, name);
    if (::access(src.c_str(), F_OK) != 0) return;
    if (::rename(src.c_str(), dst.c_str()) == 0) return;
    if (errno != EXDEV) FailOs("Не удалось перенести файл", src);
    CopyReplacing(src, dst);
}

std::string CardInfoToHTML(const TCardInfo& info, const TTermConfig& config)
{
    const std::string br = "<br>";
    // Taking a substring from beyond the end would throw, so a short card number yields empty
    // groups instead. A full one splits 4-6-4-6: 00000000001234567890 shows as 0000 000000 1234
    // 567890, the last ten in bold.
    auto part = [&info](std::size_t from, std::size_t n) {
        return from < info.cardId.size() ? info.cardId.substr(from, n) : std::string();
    };
    auto money = [](double v, const char* pattern) { return rtl::FormatFloat(pattern, v); };
    std::string t = "<font face=\"Courier New\">";
    t += "<b>Номер карты:    </b>" + part(0, 4) + " " + part(4, 6) + " <b>" + part(10, 4) + " " + part(14, 6) +
         "</b>" + br;
    if (!info.clientName.empty())
        t += "<b>Клиент:         </b>" + rtl::codec::ToUtf8(info.clientName) + br;
    // Each flag bit tells whether its field is shown, so a value the card did not give is left out
    // and not printed as zero.
    if (info.flags & 0x02) t += "<b>Тип клиента:    </b>" + std::to_string(info.clientType) + br;
    if (info.flags & 0x04) t += "<b>Номер клиента:  </b>" + std::to_string(info.clientNumber) + br;
    if (info.flags & 0x08) t += "<b>Дата начала:    </b>" + Date(info.startDate) + br;
    if (info.flags & 0x10) t += "<b>Дата окончания: </b>" + Date(info.endDate) + br;
    if (info.flags & 0x20) {
        t += " " + br + "<b>Общие лимиты:</b>" + br;
        for (const TCardLimit& l : info.limits) {
            t += " " + br;
            t += "  Тип:    " + LimitKind(l.kind) + br;
            t += "  Дата:   " + Date(l.date) + br;
            // The label's "c" is the Latin letter, as the terminal's users know it.
            t += std::string("  Мак") + "c.:  " + money(l.maximum, "0#.00") + br;
            // For the common limits the remainder is worked out: a maximum of 1000 and a second
            // value of 300 show 700. The purse limits further down print their second value
            // directly as the remainder.
            t += "  Ост.:   " + money(l.maximum - l.second, "0#.00") + br;
        }
    }
    if (!info.purses.empty()) {
        t += " " + br + "<b>Кошельки:</b>" + br;
        for (const TCardPurseRecord& p : info.purses) {
            t += " " + br;
            if (p.flags & 0x40) {
                t += "  [" + std::to_string(p.purseNumber + 1) + "]" + br;
                if (!p.services.empty()) {
                    std::string names;
                    for (const int service : p.services) {
                        // Services count from 0 while termCode counts from 1, so service 3 is
                        // matched with termCode 4, and prints as "№4" when no row has it.
                        std::string name = "№" + std::to_string(service + 1);
                        for (const auto& row : config.products) {
                            if (row->termCode == service + 1) {
                                name = row->name;
                                break;
                            }
                        }
                        names += (names.empty() ? "" : ", ") + name;
                    }
                    t += "  Услуги: <b><font color=\"blue\">" + names + "</font></b>" + br;
                }
            }
            if (p.flags & 0x04) t += "  Мин.:   " + money(p.minimum, "#0.00") + br;
            if (p.flags & 0x01) t += "  Ост.:   <b><font color=\"red\">" + money(p.balance, "#0.00") + "</b></font>" + br;
            if (p.flags & 0x02) t += "  Макс.:  " + money(p.maximum, "#0.00") + br;
            if (!p.limits.empty()) {
                t += "  Лимиты:" + br;
                for (const TCardLimit& l : p.limits) {
                    t += "    " + LimitKind(l.kind) + br;
                    t += "      Ост.:  " + money(l.second, "#0.00") + br;
                    t += "      Макс.: " + money(l.maximum, "#0.00") + br;
                }
            }
        }
    }
    return t + "</font>";
}

// Either one request reads the whole card, or each configured purse is asked in turn. The text is
// also kept in cardInfoText, which the next query overwrites.
std::string TTermRecord::QueryCardInfo()
{
    if (options.extendedCardInfo) {
        const TCardInfo info = commandDriver->ReadCardInfo('3', 0xFFBF, 0, 255, 0xFFFFFF);
        cardInfoText = CardInfoToHTML(info, config);
        if (options.printCardInfo) commandDriver->PrintLastCheck();
        return cardInfoText;
    }
    std::string t = "<font face=\"courier\" size=\"10\">";
    std::vector<const TProduct*> purses;
    // Each configured row heads a chain linked by next; the chains are flattened so that the first
    // and last purse of the whole query are known below.
    for (const auto& head : config.products)
        for (const TProduct* p = head.get(); p != nullptr; p = p->next) purses.push_back(p);
    if (purses.empty()) {
        t += "Не удалось получить информацию по карте<br>В настройках драйвера не задан ни один кошелек";
    } else {
        int width = 0;
        // The width is counted in UTF-16 units, because Cyrillic letters take two bytes each in
        // UTF-8: "Бензин" is 12 bytes but 6 columns.
        for (const TProduct* p : purses) width = std::max(width, static_cast<int>(rtl::codec::Utf8ToUtf16(p->name).size()));
        for (std::size_t i = 0; i < purses.size(); ++i) {
            // The mode marks the place in the series: three purses are asked with '1', '0', '2'. A
            // single purse gets '1', as the test for the first comes before the one for the last.
            const char mode = i == 0 ? '1' : i + 1 == purses.size() ? '2' : '0';
            const TProduct& p = *purses[i];
            const TPurseInfo info = commandDriver->GetPurseInfo(p.purse, mode);
            if (options.printCardInfo) commandDriver->PrintLastCheck();
            // The heading waits for the first answer so that CardId is read after a request to the
            // card, not before it.
            if (i == 0) {
                t += "Карта: <b><font color=\"green\">" + commandDriver->CardId + "</font></b><br>";
                t += "<b>Кошельки</b>(баланс/ост.лимита):<br>";
            }
            if (info.open)
                t += rtl::Format("<br><b>%-*s</b> <font color=\"red\">%s</font> / <font color=\"blue\">%s</font>",
                                 {width, p.name, rtl::FormatFloat("000000000.00", info.balance),
                                  rtl::FormatFloat("000000000.00", info.dailyLimit)});
            else
                t += rtl::Format("<br><b>%-*s</b> <font color=\"gray\">закрыт</font>", {width, p.name});
        }
    }
    cardInfoText = t + "</font>";
    return cardInfoText;
}

// Credits the card with the volume chosen in the dialog and describes it for the host. The
// returned pointer is to a member, so the next credit overwrites what it shows.
const NrCreditResult* TTermRecord::Credit(int, const std::vector<TRudProduct>& products)
{
    const std::string dataDir = os::GetEnv("NR_DATA_DIR").value_or("");
    // The delivery is taken in before the lookup, so newly sent tables already apply to this
    // credit.
    TakeDeliveredFile(os::GetEnv("NR_INBOX").value_or(""), dataDir, kCreditTablesFile);
    const std::string path = Join(dataDir, kCreditTablesFile);
    if (dataDir.empty() || ::access(path.c_str(), F_OK) != 0)
        RaiseTermError(-21, "Не найден файл таблиц кредитования");
    TProccardDriverRemoteConfig tables("ProccardDrvCfg");
    tables.LoadFromFile(path);
    TCreditDialog dialog;
    dialog.SetConfig(&tables);
    dialog.SetRudProducts(products);
    // The window runs through onMain and uses the local dialog by reference. A false answer raises
    // here, before any credit command is sent to the terminal.
    if (!onMain([&dialog] { return ShowCreditWindow(dialog); })) RaiseTermError(-21, "Кредитование отменено");
    const TCreditChoice& c = dialog.Choice();
    TProduct* purse = FindProduct(c.productCode);
    commandDriver->CreditCard(purse->purse, '3', c.volume);
    const std::string& id = commandDriver->CardId;
    // Only the last ten characters of the card number go to the host; a shorter number goes whole.
    creditCardText = id.size() > 10 ? id.substr(id.size() - 10) : id;
    creditResult = NrCreditResult{};
    creditResult.header = {sizeof creditResult, NR_CARD_INTERFACE_VERSION};
    creditResult.one1 = 1;
    creditResult.one2 = 1;
    // The pointer leads into creditCardText, which is a member so that the text outlives this
    // call.
    creditResult.cardNumber = creditCardText.c_str();
    creditResult.productCode = c.productCode;
    // The discount is a percentage: a price of 50 with 10 gives 45. The sum below starts from the
    // undiscounted price, as mlDozeCost is given the discount itself.
    creditResult.price = (1 - c.discount / 100) * c.price;
    // Litres become whole millilitres, with ties going to the even number: 0.0625 l is 62.5 ml and
    // is reported as 62.
    const std::int64_t ml = rtl::RoundToInt64(static_cast<long double>(c.volume) * 1000, rtl::Rounding::HalfEven);
    creditResult.quantity = static_cast<std::int32_t>(ml);
    creditResult.sum = data::mlDozeCost(ml, 0, c.discount, rtl::Currency::FromDouble(c.price)).ToDouble();
    creditResult.discount = c.discount;
    return &creditResult;
}

}  // namespace proccard
