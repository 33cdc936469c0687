// Modem probe (see the header).
#include "devices/serial/modem.h"

#include <chrono>
#include <thread>

#include "platform/os/serial_port.h"

namespace serial {

namespace {

constexpr std::int32_t kProbeSpeeds[] = {115200, 57600, 33600, 9600};
constexpr std::int32_t kComPortsTried = 32;
constexpr std::int32_t kWriteTimeoutMs = 1000;
constexpr std::int32_t kAnswerPauseMs = 500;
constexpr std::int32_t kAnswerByteTimeoutMs = 200;
// A modem answers in a few dozen bytes; a line that never falls silent
// (noise, a device that is no modem) must not keep the probe reading.
constexpr std::size_t kMaxAnswerLength = 4096;

}  // namespace

TModem::TModem()
    : makePort_([] { return std::make_unique<core::TComPort>(); }),
      portPresent_([](std::int32_t comNumber) {
          const int fd = os::SerialOpen(os::ComPortDevicePath(comNumber + 1));
          if (fd < 0)
              return false;
          os::SerialClose(fd);
          return true;
      }),
      sleep_([](std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
{
}

TModemFound TModem::Detect()
{
    TModemFound found;
    port_ = makePort_();
    struct Release {
        std::unique_ptr<core::TComPort>& port;
        ~Release() { port.reset(); }
    } release{port_};
    for (std::int32_t n = 0; n < kComPortsTried; ++n) {
        if (!portPresent_(n))
            continue;
        for (std::int32_t speed : kProbeSpeeds) {
            if (!OpenAt(n, speed, core::kStopBitsOne, 8, core::kParityNone))
                break;
            try {
                if (Probe()) {
                    found.ComNumber = n;
                    found.BaudRate = speed;
                    return found;
                }
            } catch (const std::exception&) {
                // This speed failed; the next one may answer.
            }
        }
    }
    return found;
}

bool TModem::OpenAt(std::int32_t comNumber, std::int32_t baud, std::uint8_t stopBits, std::int32_t dataBits,
                    std::uint8_t parity)
{
    try {
        if (!port_)
            port_ = makePort_();
        if (port_->IsOpened())
            port_->Close();
        port_->SetBaudRate(baud);
        port_->SetParity(parity);
        port_->SetDataBits(dataBits);
        port_->SetStopBits(stopBits);
        port_->SetCtsOutFlowControl(true);
        port_->SetEnableDtrControl(false);
        port_->SetEnableRtsControl(false);
        port_->Open(comNumber);
        port_->SetDTR();
        port_->SetRTS();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string TModem::ReadAnswer(std::int32_t firstTimeout, std::int32_t nextTimeout)
{
    std::string answer;
    char byte = 0;
    std::int32_t timeout = firstTimeout;
    while (answer.size() < kMaxAnswerLength && port_->Read(&byte, 1, timeout) == 1) {
        answer += byte;
        timeout = nextTimeout;
    }
    return answer;
}

std::string TModem::Command(const std::string& text)
{
    ReadAnswer(kAnswerByteTimeoutMs, kAnswerByteTimeoutMs);
    port_->Write(text.data(), static_cast<std::int32_t>(text.size()), kWriteTimeoutMs);
    port_->Flush();
    sleep_(kAnswerPauseMs);
    std::string answer = ReadAnswer(kAnswerByteTimeoutMs, kAnswerByteTimeoutMs);
    if (answer.compare(0, text.size(), text) == 0) {
        if (answer.size() == text.size())
            answer = ReadAnswer(kAnswerByteTimeoutMs, kAnswerByteTimeoutMs);
        else
            answer.erase(0, text.size());
    }
    return answer;
}

bool TModem::Probe()
{
    return Command("at\r").find("OK") != std::string::npos;
}

}  // namespace serial
