// The office link over a modem (see the header).
#include "core/office/modem_control.h"

#include <chrono>
#include <thread>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/cmdline.h"
#include "core/channels/com_port.h"
#include "core/channels/modem_connection.h"
#include "core/channels/tapi_com_port.h"
#include "core/office/modem_commands.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

// Opens the modem's port and drives the modem over it with timed reads and writes. OpenModemPort
// raises the lines for a first check and drops them again. TModemControl holds the port by
// reference, so the port must outlive it; InitModem reopens that port, sends the init commands
// through SendModemCmd and records the outcome in linkReady_. SendDataThroughModem dials and
// leaves the carrier wait and the session to the caller's callbacks, and HangUp ends the call.
std::unique_ptr<TComPort> MakeModemPort(const TModemSettings& settings)
{
    if (settings.type == 5)
        return std::make_unique<TTapiComPort>();
    return std::make_unique<TComPort>();
}

bool OpenModemPort(TComPort& port, const TModemSettings& settings, std::int32_t comPort, std::int32_t speed,
                   const std::function<void(int ms)>& sleep)
{
    port.SetBaudRate(speed);
    port.SetEnableDtrControl(false);
    port.SetCtsOutFlowControl(settings.type != 3);
    auto drop = [&port] {
        port.ClrDTR();
        port.ClrRTS();
    };
    bool ready = true;
    try {
        if (settings.type == 5) {
            auto* line = dynamic_cast<TTapiComPort*>(&port);
            if (!line)
                throw rtl::Exception("Модемная линия открывается только своим портом");
            line->OpenByName(settings.lineName);
        } else {
            // comPort counts from 1 and Open from 0, so port 1 is opened as 0.
            port.Open(comPort - 1);
        }
        if (settings.type != 3) {
            port.SetRTS();
            port.SetDTR();
            if (sleep)
                sleep(settings.dsrRiseTimeMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(settings.dsrRiseTimeMs));
            // A temporary control object lends its ModemTurnedOn rule, so this check and InitModem
            // agree on what counts as switched on. For types 4 and 5 that is always true, and only
            // CTS can fail here.
            TModemControl probe(port, settings);
            const bool on = probe.ModemTurnedOn();
            if (on && !port.IsCTS() && !settings.dontCheckCTS) {
                ready = false;
                ShowError("Модем не готов", "Ошибка");
            } else if (!on) {
                ready = false;
                ShowError("Модем не отвечает", "Ошибка");
            }
            drop();
        }
    } catch (...) {
        // Dropping the lines can itself throw on a broken port; that second error is swallowed so
        // that Close is still reached and the first one is passed on.
        try {
            if (port.IsOpened())
                drop();
        } catch (...) {
        }
        port.Close();
        throw;
    }
    return ready;
}

std::int32_t DsrRiseTimeSwitch()
{
    std::int32_t ms = 250;
    const std::string text = GetParamStrValue("DsrRiseTime", "");
    // "0" is accepted and means no rise time; "-1" and "abc" both end as 250.
    if (!rtl::TryStrToInt(rtl::text::Trim(text), ms) || ms < 0)
        ms = 250;
    return ms;
}

TModemControl::TModemControl(TComPort& port, TModemSettings settings)
    : port_(port), settings_(std::move(settings))
{
}

void TModemControl::Sleep(int ms)
{
    if (sleep_) sleep_(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TModemControl::WriteText(const std::string& text)
{
    port_.Write(text.data(), static_cast<std::int32_t>(text.size()), -1);
}

// Characters while each comes within gapMs (the first within firstMs).
std::string TModemControl::ReadGapped(int firstMs, int gapMs)
{
    std::string text;
    char c = 0;
    if (port_.Read(&c, 1, firstMs) != 1) return text;
    // From here gapMs applies to each character anew, so the whole read lasts as long as
    // characters keep coming.
    text += c;
    while (port_.Read(&c, 1, gapMs) == 1) text += c;
    return text;
}

void TModemControl::DropLines()
{
    port_.ClrDTR();
    port_.ClrRTS();
}

bool TModemControl::CarrierDetected()
{
    if (!port_.IsOpened()) return false;
    // A null-modem cable has no carrier; the other side's DTR arrives as DSR and stands in for it.
    return settings_.type == 3 ? port_.IsDSR() : port_.IsDCD();
}

bool TModemControl::ModemTurnedOn()
{
    if (settings_.type == 4 || settings_.type == 5 || settings_.dontCheckDSR) return true;
    return port_.IsDSR();
}

bool TModemControl::SendModemCmd(const std::string& command, int timeoutMs)
{
    const std::string text = NormalizeModemCommand(command);
    // An empty command touches neither the port nor lastAnswer_.
    if (text.empty()) return false;
    MdmLog(3, "<< " + text);
    port_.ClearInputBuffer();
    WriteText(text);
    // The echo.
    char c = 0;
    // The command went out without its CR, so the modem cannot have begun to answer: whatever
    // arrives until 250 ms of silence is echo and is thrown away.
    while (port_.Read(&c, 1, 250) == 1) {
    }
    WriteText("\r");
    std::string answer;
    try {
        if (port_.Read(&c, 1, timeoutMs) == 1) {
            // A leading CR is dropped and the next character takes its place; if none comes, the
            // answer stays empty. "\r\nOK\r\n" is collected as "\nOK\r\n" and trimmed to "OK".
            if (c == '\r' && port_.Read(&c, 1, timeoutMs) != 1) c = 0;
            if (c != 0) answer += c;
            while (port_.Read(&c, 1, 50) == 1) answer += c;
        }
    } catch (const rtl::Exception& e) {
        MdmLog(1, std::string("ошибка: ") + e.what());
        throw;
    }
    answer = TrimModemAnswer(answer);
    MdmLog(3, ">> " + answer);
    const bool ok = IsModemOk(answer);
    if (!ok) MdmLog(1, rtl::Format("неправильный ответ модема: %s ===> %s", {text, answer}));
    port_.ClearOutputBuffer();
    lastAnswer_ = answer;
    return ok;
}

bool TModemControl::InitModem()
{
    // With a carrier present the port must not be reopened, as that could cut the call; a
    // null-modem cable has no modem to initialise.
    if (settings_.type == 3 || CarrierDetected()) {
        if (settings_.type != 3) MdmLog(2, "Переинициализация модема не произведена из-за наличия сигнала DCD");
        return linkReady_ = true;
    }
    linkReady_ = false;
    MdmLog(2, "Переинициализация модема");
    try {
        port_.Reopen();
        Sleep(1000);
        MdmLog(2, "Порт переоткрыт успешно");
    } catch (const rtl::Exception& e) {
        MdmLog(1, std::string("При инициализации модема не удалось переоткрыть порт: ") + e.what());
        return false;
    }
    // Low for 200 ms, then high: the modem sees DTR go off and on again before its lines are read.
    DropLines();
    Sleep(200);
    port_.SetDTR();
    port_.SetRTS();
    Sleep(100);
    const bool on = ModemTurnedOn();
    if (!on || (!port_.IsCTS() && !settings_.dontCheckCTS)) {
        DropLines();
        MdmLog(1, on ? "Проинициализировать модем не удалось: модем не готов"
                     : "Проинициализировать модем не удалось: модем не включен/не обнаружен");
        return false;
    }
    // A carrier can appear once DTR is up. The modem is then in data mode and would pass AT
    // commands to the other side as data.
    if (port_.IsDCD()) {
        MdmLog(1, "Переинициализация модема завершена без передачи команд инициализации из-за наличия сигнала DCD");
        return linkReady_ = true;
    }
    bool ok = SendModemCmd("ATZ", 5000);
    if (ok) {
        Sleep(1000);
        // E0 turns the echo off and V1 asks for answers in words. Until then the modem may answer
        // "0", which IsModemOk takes as well.
        ok = SendModemCmd("ATE0V1", 5000);
    }
    // An init string of a single character is ignored.
    if (ok && settings_.initString.size() > 1) {
        for (const std::string& part : ExtractCmdList(settings_.initString)) {
            const TInitStep step = ParseInitStep(part);
            if (step.kind == TInitStep::Wait) {
                Sleep(step.waitMs);
            } else if (step.kind == TInitStep::SendUnchecked) {
                SendModemCmd(step.command, 5000);
            } else if (!SendModemCmd(step.command, 5000)) {
                ok = false;
                break;
            }
        }
    }
    // The port is closed here, so CarrierDetected returns false until it is opened again.
    if (!ok) {
        DropLines();
        port_.Close();
        return false;
    }
    return linkReady_ = true;
}

bool TModemControl::SendDataThroughModem(const std::function<bool(int)>& waitCarrier,
                                         const std::function<bool()>& session, const std::function<bool()>& stop)
{
    // A session that fails uses up one of the five attempts, just as a missing carrier does.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (settings_.type == 3) {
            port_.SetDTR();
        } else {
            MdmLog(1, "Дозвонка по телефону " + settings_.phone);
            WriteText("ATD" + settings_.phone + "\r");
        }
        if (waitCarrier(60)) {
            if (session()) return true;
            continue;
        }
        if (stop()) return false;
        if (settings_.type != 3) {
            // The 10 ms waits only pick up an answer that has already arrived, such as BUSY.
            const std::string answer = TrimModemAnswer(ReadGapped(10, 10));
            MdmLog(1, "Связь установить не удалось. Ответ модема: " + answer);
            // A character sent while a modem is still dialling aborts the call. The reply is read
            // off so that it does not mix with the next attempt.
            WriteText("AT\r\n");
            ReadGapped(1000, 50);
        }
        if (stop()) return false;
        if (settings_.type != 3) {
            Sleep(5000);
            // A carrier after the pause means a call is on the line, and another ATD would go into
            // it as data.
            if (CarrierDetected()) return false;
        }
    }
    return false;
}

void TModemControl::HangUp()
{
    MdmLog(3, "HANGUP");
    if (!port_.IsDCD()) return;
    // "+++" is taken as an escape only with silence before and after it, hence the pauses on both
    // sides.
    Sleep(3000);
    if (port_.IsDCD()) {
        WriteText("+++");
        Sleep(4000);
    }
    // waited adds 2000 for each round whatever its real length, so there are at most 30 rounds.
    for (int waited = 0; port_.IsDCD() && waited < 60000; waited += 2000) {
        WriteText("ATH\r\n");
        Sleep(1000);
        port_.PurgeComm();
        // ATH did not end the call, so DTR is dropped for a second, which modems commonly take as
        // an order to hang up.
        if (port_.IsDCD()) {
            port_.ClrDTR();
            Sleep(1000);
            port_.SetDTR();
        }
    }
    if (port_.IsDCD()) MdmLog(4, "НЕ УДАЛОСЬ ОТКЛЮЧИТЬ УДАЛЕННЫЙ МОДЕМ");
}

}  // namespace core
