// The base of the LonTalk network adapter drivers, in the form the adapter
// drivers over the vendor libraries need: the device name and handle, the
// adapter status texts and the frame log. The IFSF work builds the adapter
// thread on it.
//
// Device operations return the adapter's status codes (-3..10, see
// AdapterErrorText); status 3, "Доступ к устройству не открыт", is what
// every operation on a library or device that is not available answers.
#pragma once

#include <cstdint>
#include <string>

#include "core/drivers/nirt_driver.h"

namespace pumps {

constexpr std::int32_t kLdvOk = 0;
constexpr std::int32_t kLdvOpenFailed = -1;
constexpr std::int32_t kLdvAlreadyOpen = 2;
constexpr std::int32_t kLdvNotOpen = 3;
constexpr std::int32_t kLdvNoMessage = 6;

// The adapter status text of -3..10; empty for other codes.
std::string AdapterErrorText(std::int32_t code);

class TPcltaDriver : public core::TNirtDriver {
public:
    TPcltaDriver() = default;
    ~TPcltaDriver() override = default;

    std::string DriverName() const override { return GetName(); }
    std::string StrError(std::int32_t code) const override;

    virtual std::string GetName() const = 0;
    // "Ошибка [<code>]: "<adapter text>"".
    virtual std::string ErrorText(std::int32_t code) const;
    virtual std::string TypeName() const = 0;
    virtual std::string DevicePath() const { return {}; }
    virtual std::int32_t OpenDevice(const std::string& name, std::int32_t& handle);
    virtual std::int32_t CloseDevice() { return kLdvNotOpen; }
    virtual std::int32_t ReadMessage(std::uint8_t* buffer, std::int32_t size);
    virtual std::int32_t WriteMessage(const std::uint8_t* buffer, std::int32_t length);

    // ">> " (direction 0, sent) or "<< " (1, received) and the bytes in
    // hexadecimal, under "LON".
    void LogFrame(int direction, const std::uint8_t* buffer, std::int32_t length) const;

    std::string DeviceName;
    std::int32_t DeviceHandle = -1;
};

}  // namespace pumps
