// The forecourt price displays and the customer-facing QR code display.
//
// Two price display protocols share the maker's device frame with the sync
// byte 0x13 (serial::TNirtFrame layout: 13, address, length, command, data,
// CRC-8):
//
//   own modules (TNrPriceDisplayDriver), up to five positions on a line:
//     8 x FF (line clearing), 03 clock (BCD hh mm DD MM Y%4 00 00),
//     then per position 01 (module, five ASCII characters, 00) or
//     07 (module, five seven-segment codes, 00 or 03)
//   TKC-2 (TTKC2PriceDisplayDriver), up to ten lines:
//     03 clock (unless "ndt"), then per price item
//     08 (line, star, grade "0n" or blank, four price digits, 02, 00)
//
// Every output holds the line from its first frame to its last: the port's
// access lock and the driver's own lock (a plain port's access lock locks
// nothing, and several updater threads may call one driver at once).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/serial/nirt_frame.h"
#include "devices/serial/param_string.h"

namespace core {
class TComPort;
}

namespace devices {

// The item a display shows for one product: state is the kind
// (0 nothing, 1 blank, 2 price, 3 "ПРР" + number, 4 "ПЕРЕР", 5 number,
// 6 "ПЕРЕС", 7 dashes), fuelClass the grade digit (0 none).
using PriceDisplayItem = pumps::TPriceDisplayItem;
using PriceDisplayItems = std::vector<PriceDisplayItem>;

// The frame of the price displays and the price sign.
class TMyFrame : public serial::TNirtFrame {
public:
    TMyFrame() { InitFrame(); }
    std::uint8_t SyncByte() const override { return 0x13; }
};

// The seven-segment code of a character (upper-cased first); 0 dark.
std::uint8_t SegmentCode(char32_t c);
// Hex of "%.2X: %s%.2X,%d" plus the data bytes, as the display log writes it.
std::string PriceDisplayFrameLog(const serial::TNirtFrame& frame, bool sent);

class TPriceDisplayDriver : public core::TNirtDriver {
public:
    TPriceDisplayDriver(std::int32_t address, std::unique_ptr<core::TComPort> port, std::string params);
    ~TPriceDisplayDriver() override;

    virtual void Open(std::int32_t portNumber);
    virtual void Close();
    // items[0..highest]; the drivers never read past the vector.
    virtual void ShowPrices(const PriceDisplayItems& items, std::int32_t highest) = 0;

    std::int32_t Address() const { return address_; }
    core::TComPort* Port() const { return port_.get(); }
    const serial::TParametersString& Params() const { return params_; }

protected:
    // Seams of the tests: the wall clock and the waits between frames.
    virtual std::tm Now() const;
    virtual void Delay(std::int32_t ms);
    // BCD of hour, minute, day, month and year mod 4 into data 0..4.
    void FillClock(serial::TNirtFrame& frame) const;
    // One exchange on the port with the frame log; the answer is checked.
    void Exchange(serial::TNirtFrame& request, serial::TNirtFrame& answer, std::int32_t timeout);

    std::int32_t address_;
    std::unique_ptr<core::TComPort> port_;
    serial::TParametersString params_;
    std::mutex outputLock_;
};

class TNrPriceDisplayDriver : public TPriceDisplayDriver {
public:
    TNrPriceDisplayDriver(std::int32_t address, std::unique_ptr<core::TComPort> port, std::string params);
    std::string DriverName() const override { return "Драйвер дисплея цен"; }
    void Open(std::int32_t portNumber) override;
    void ShowPrices(const PriceDisplayItems& items, std::int32_t highest) override;

    // The text of a price or number item before padding ("45-60", "-----").
    static std::string PriceText(double price, int decimals);
    static std::string NumberText(std::int32_t number);
    // The data of one position frame: command and seven data bytes.
    struct TPositionFrame {
        std::uint8_t command = 7;
        std::array<std::uint8_t, 7> data{};
    };
    static TPositionFrame BuildPosition(std::int32_t position, std::int32_t module, const PriceDisplayItem* item,
                                        int decimals);

    std::int32_t ModuleNumber(std::int32_t position) const { return modules_.at(position); }

private:
    // False when the clock frame was given up.
    bool SendClock(TMyFrame& request, TMyFrame& answer);
    // False when "ia" let a failed position go.
    bool SendPosition(TMyFrame& request, TMyFrame& answer);

    bool ignoreAnswerErrors_ = false;
    std::array<std::int32_t, 10> modules_{};

protected:
    // The modules answer within 50 ms; tests on a loaded machine allow more.
    std::int32_t answerTimeoutMs_ = 50;
};

class TTKC2PriceDisplayDriver : public TPriceDisplayDriver {
public:
    TTKC2PriceDisplayDriver(std::int32_t address, std::unique_ptr<core::TComPort> port, std::string params);
    std::string DriverName() const override { return "Драйвер дисплея цен ТКЦ-2"; }
    void Open(std::int32_t portNumber) override;
    void ShowPrices(const PriceDisplayItems& items, std::int32_t highest) override;

    // The line of item k (1..10).
    std::int32_t LineOfItem(std::int32_t item) const { return lines_.at(item - 1); }
    bool Starred(std::int32_t line) const { return line >= 1 && line <= 10 && stars_.at(line - 1); }
    std::int32_t AnswerTimeout() const { return answerTimeout_; }

private:
    bool Send(TMyFrame& request, TMyFrame& answer);

    std::array<std::int32_t, 10> lines_{};
    std::array<bool, 10> stars_{};
    bool noClock_ = false;
    bool raiseLineErrors_ = false;
    std::int32_t answerTimeout_ = 50;
};

// The QR code display types: 0 "<Нет>", 1 "Telemetron".
constexpr std::int32_t kQrDisplayNone = 0;
constexpr std::int32_t kQrDisplayTelemetron = 1;
std::string QrDisplayTypeName(std::int32_t type);

class TQrDisplayDriver : public core::TNirtDriver {
public:
    std::string DriverName() const override { return "Дисплей QR-кода"; }
    virtual void ShowQr(const std::string& text) = 0;
    virtual void Clear() {}
};

class TTelemetronQrDisplayDriver : public TQrDisplayDriver {
public:
    TTelemetronQrDisplayDriver(std::int32_t portNumber, std::string params)
        : portNumber_(portNumber), params_(std::move(params))
    {
    }
    void ShowQr(const std::string& text) override;
    void Clear() override;
    std::int32_t PortNumber() const { return portNumber_; }

private:
    // A port of its own for each line: 2400 baud, opened, written, freed.
    void SendLine(const std::string& line);

    std::int32_t portNumber_;
    std::string params_;
};

std::unique_ptr<TQrDisplayDriver> CreateQrDisplay(std::int32_t type, std::int32_t portNumber, std::string params);

}  // namespace devices
