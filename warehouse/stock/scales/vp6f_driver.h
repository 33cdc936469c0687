// The VP-6F label scale on a serial line (TVP6FDriver on the serial base
// TVPDriver). Every exchange is a handshake of single-byte replies:
//
//   address byte (mark parity) -> any reply      none: 122
//   command byte (space parity) -> 1             0: 124, else 122
//   [position lo, hi, 0x21]     -> 1             0: 124, else 122
//   data out                    -> 0x10          0: 125, else 122
//   data in: the bytes, then 0x10                else 122
//
// A reply is one byte within the reply time-out (5000 ms); 0xFF, which the
// reply is preset to, counts as none. A command holds the port's exclusive
// access from its address byte to its last reply, and releases it on
// failure too. Frames are in vp6f_frame.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/channels/com_port.h"
#include "warehouse/stock/scales/weigher_driver.h"

namespace warehouse {

inline constexpr const char* kVp6fDriverName = "Драйвер весов ВП-6Ф";

// The driver's error codes (below 120 the base's texts).
inline constexpr std::int32_t kVpErrNoPortDriver = 120;
inline constexpr std::int32_t kVpErrBadPortParams = 121;
inline constexpr std::int32_t kVpErrNoAnswer = 122;
inline constexpr std::int32_t kVpErrNoSync = 123;
inline constexpr std::int32_t kVpErrNotReady = 124;
inline constexpr std::int32_t kVpErrDataRefused = 125;

// The VP-6F commands.
inline constexpr std::uint8_t kVpCmdSetLabelFormat = 1;
inline constexpr std::uint8_t kVpCmdGetLabelFormat = 2;
inline constexpr std::uint8_t kVpCmdSetWare = 5;
inline constexpr std::uint8_t kVpCmdGetWare = 6;
inline constexpr std::uint8_t kVpCmdSetLabelParams = 10;
inline constexpr std::uint8_t kVpCmdGetLabelParams = 11;

class TVPDriver : public TWeigherDriver {
public:
    // The port (owned); nullptr builds a serial port of the computer.
    explicit TVPDriver(std::unique_ptr<core::TComPort> port = nullptr);
    ~TVPDriver() override;

    virtual double MinWeigh() const = 0;
    virtual double MaxWeigh() const = 0;
    virtual double Graduation() const = 0;
    virtual double MaxTareWeigh() const = 0;
    // A text as the scale's 24-byte field, and back.
    virtual std::string StrToOem(std::string_view text) const;
    virtual std::string OemToStr(std::string_view field) const;

    core::TComPort& Port() { return *port_; }
    std::int32_t ReplyTimeoutMs() const { return replyTimeoutMs_; }
    void SetReplyTimeoutMs(std::int32_t ms) { replyTimeoutMs_ = ms; }
    std::uint8_t Address() const { return address_; }

protected:
    // The exchange steps of the table at the top of the file.
    void SendCmd(std::uint8_t command);
    void SendWareNumber(std::int32_t position);
    void WriteData(std::string_view bytes);
    std::string ReadData(int count);
    // One reply byte; 0xFF when none came.
    std::uint8_t ReadReply();
    [[noreturn]] void Fail(std::int32_t code) const;

    std::unique_ptr<core::TComPort> port_;
    std::int32_t replyTimeoutMs_ = 5000;
    std::uint8_t address_ = 0;
};

class TVP6FDriver final : public TVPDriver {
public:
    // Raises 121 when BaudRate is given and is not 9600.
    explicit TVP6FDriver(std::string_view params, std::unique_ptr<core::TComPort> port = nullptr);

    std::string DriverName() const override { return kVp6fDriverName; }
    std::string StrError(std::int32_t code) const override;

    double MinWeigh() const override { return 0.04; }
    double MaxWeigh() const override { return 6; }
    double Graduation() const override { return 0.002; }
    double MaxTareWeigh() const override { return 2; }

    void Open() override;
    // The port stays open until the driver goes.
    void Disconnect() override {}
    bool Connected() override;
    void SetWareParams(const TWareParams& ware) override;
    // The scale takes wares one by one only.
    void SetWaresParams(const std::vector<TWareParams>&) override {}
    void GetWareParams(std::int32_t position, TWareParams& ware) override;
    void SetLabelFormat(std::string_view params) override;
    void SetLabelParams(const TLabelParams& label) override;
    void GetLabelFormat() override;
    void GetLabelParams(TLabelParams& label) override;
    // Not supported by the scale: the box, then the silent abort.
    void ClearWaresDB() override;
    void ClearWare(std::int32_t position) override;

    std::int32_t PortNumber() const { return portNumber_; }
    int ConfiguredLabelType() const { return configuredLabelType_; }
    int ConfiguredLabelLength() const { return configuredLabelLength_; }

private:
    // Reads the label format (command 2) inside a held exchange.
    void ReadLabelFormat();
    void CheckPosition(std::int32_t position) const;

    std::int32_t portNumber_ = 1;
    int configuredLabelType_ = 1;
    int configuredLabelLength_ = 30;
};

}  // namespace warehouse
