/*
 * Converts a reader's parameter string to the dialog's fields and back, and turns the drivers'
 * speed probing, speed setting and port search into results the dialog can show. Load takes the
 * known items out in turn and keeps the remainder as free text, which Store writes back ahead of
 * its own items. The free functions need only a parameter string and share no state with the
 * class.
 */
#include "configurator/app/mifare_reader_config.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/drivers/parameters_string.h"
#include "devices/serial/param_string.h"
#include "devices/terminals/mifare/acr120_reader.h"
#include "devices/terminals/mifare/mifare_reader.h"
#include "platform/rtl/text.h"

namespace configurator {

// The position is the value of kind, and Load, Store and SearchEnabled rely on 0 being ACR120 and
// 1 being RFR, so the order must not change.
const std::vector<std::string>& TMifareReaderConfig::Kinds()
{
    static const std::vector<std::string> kinds{"ACR120", "RFR"};
    return kinds;
}

const std::vector<std::int32_t>& TMifareReaderConfig::Speeds()
{
    static const std::vector<std::int32_t> speeds{9600,   19200,  38400,  57600,  115200, 128000,
                                                  153600, 230400, 256000, 460800, 921600};
    return speeds;
}

void TMifareReaderConfig::Load(const std::string& params, bool withTerminalOptions)
{
    std::string rest = params;
    withOptions = withTerminalOptions;
    // The options must take their items from rest before p is built on it, or those items would
    // end up in the free text.
    if (withOptions)
        options.Load(rest);
    serial::TAddParamsString p(rest);
    const std::string drv = p.TakeStr("drv", "RFR");
    kind = rtl::text::SameText(drv, "RFR") ? 1 : 0;  // an unknown kind is the first item
    com = p.TakeInt("com", 1);
    if (com < 1)
        com = 1;
    baud = p.TakeInt("baud", 57600);
    // A speed outside the list becomes the first one, not the default: "baud:12345" loads as 9600,
    // while a string without baud loads as 57600.
    bool offered = false;
    for (std::int32_t s : Speeds())
        offered = offered || s == baud;
    if (!offered)
        baud = Speeds().front();
    freeText = p.Text;
}

// A refusal leaves out untouched. For the ACR120, 57600 is the highest speed accepted.
std::string TMifareReaderConfig::Store(std::string& out) const
{
    if (kind == 0 && baud > 57600)
        return "Неправильная скорость для выбранного типа считывателя";
    // The separator is added only after non-empty free text, so the string never starts with ";".
    // Free text "x:1" with RFR on port 3 at 57600 gives "x:1;drv:RFR;com:3;baud:57600", followed
    // by the terminal options if they are hosted.
    std::string text = rtl::text::Trim(freeText);
    if (!text.empty())
        text += ";";
    text += "drv:" + Kinds()[static_cast<std::size_t>(kind)] + ";com:" + std::to_string(com) +
            ";baud:" + std::to_string(baud);
    if (withOptions)
        options.Store(text);
    out = text;
    return {};
}

namespace {

// A string without "drv" counts as RFR, the same default that Load uses.
bool IsAcr120(const std::string& params)
{
    return rtl::text::SameText(core::TParametersString(params).GetParam("drv", "RFR"), "ACR120");
}

}  // namespace

std::int32_t DetectReaderSpeed(const std::string& params)
{
    std::int32_t speed = -1;
    if (IsAcr120(params)) {
        // A failed ACR120 probe is turned into -1 so that it ends in the same message as a
        // negative RFR result.
        try {
            speed = terminals::TAcr120MifareReader::DetectAcr120Speed(params);
        } catch (const std::exception&) {
            speed = -1;
        }
    } else {
        speed = terminals::TRfrMifareReader::DetectRfrSpeed(params);
    }
    if (speed < 0) throw rtl::Exception("Не удалось определить скорость");
    return speed;
}

// The message appears only when the driver call returned without raising.
void SetReaderSpeed(const std::string& params, std::int32_t speed)
{
    if (!IsAcr120(params)) throw rtl::Exception("Не удалось установить скорость");
    terminals::TAcr120MifareReader::SetAcr120Speed(params, speed);
    core::ShowInfo(terminals::TAcr120MifareReader::kSpeedChangedText, "Информация");
}

// The index counts from 0, so index 2 is COM3.
std::string ReaderPortText(std::int32_t portIndex) { return "COM" + std::to_string(portIndex + 1); }

std::string ReaderSearchText(const std::string& portText) { return "Поиск считывателя: " + portText + "..."; }

TReaderSearchResult SearchReaders(const std::string& params,
                                  const std::function<std::vector<std::pair<std::int32_t, std::int32_t>>(
                                      const TReaderSearchProgress& progress)>& find,
                                  const TReaderSearchProgress& progress)
{
    TReaderSearchResult r;
    bool stopped = false;
    // The wrapper remembers whether the last progress call asked to stop, which later separates a
    // cancelled search from one that found nothing. Without a progress function the search is
    // never stopped.
    const TReaderSearchProgress watched = [&](const std::string& port, std::size_t place, std::size_t count) {
        stopped = progress && !progress(port, place, count);
        return !stopped;
    };
    if (find) {
        r.found = find(watched);
    } else {
        // The readers are collected through the callback into r.found; port and speed only fill
        // the call's arguments and are not read afterwards.
        std::int32_t port = -1, speed = -1;
        terminals::TRfrMifareReader::FindRfrReaders(
            params,
            [&r](std::int32_t p, std::int32_t s) {
                r.found.push_back({p, s});
                return true;
            },
            port, speed, {},
            [&watched](std::int32_t portIndex, std::size_t place, std::size_t count) {
                return watched(ReaderPortText(portIndex), place, count);
            });
    }
    // Readers found before a stop still count, so the search is reported as cancelled only when
    // the list is empty.
    if (r.found.empty() && stopped) {
        r.cancelled = true;
    } else if (r.found.empty()) {
        r.message = "Считыватель не найден";
        r.error = true;
    } else if (r.found.size() == 1) {
        r.message = "Считыватель найден на " + ReaderPortText(r.found[0].first);
    } else {
        r.choose = true;
    }
    return r;
}

}  // namespace configurator
