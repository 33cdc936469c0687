// The controller of a pump on a secondary workstation: it drives no
// dispenser. It keeps the last state record the main workstation sent for
// the pump, answers questions from it, and carries every request over the
// station link to the main workstation, which runs it on the real
// controller there. The pump panels and the fuelling job work the same on
// every workstation because this has the interface of any controller.
//
// The link state record (650 bytes kept; the pump state record's layout,
// pump_types.h): 1 pump number, 2 dose quantum, 4 minimum dose, 6 minimum
// rest dose, 8 maximum dose, 12 price, 20 the 114-byte status (its first 4
// bytes the holder WSID, byte 10 the state, 11 the sub-state, 12 the state
// kept from before a link loss), 134 lifted nozzle, 135 error text length,
// 137 the error text.
//
// A request record: 01, pump number, request code, then by request the
// start's parameters (29 bytes in all), the restart's volume (7 bytes), the
// counter value (11 bytes), or nothing (3 bytes). A price change and a
// disable stay on this workstation.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "devices/pumps/pump_controller.h"

namespace station {

// Carries a remote controller's requests to the main workstation (the
// station link's client).
class IPumpRequestHandler {
public:
    virtual ~IPumpRequestHandler() = default;
    // The pump's state record answered; nothing when the main workstation
    // has no such pump. Raises when the link fails.
    virtual std::optional<std::string> PumpRequest(const std::string& record) = 0;
    virtual std::optional<std::string> Capture(std::int32_t pump) = 0;
    virtual void Release(std::int32_t pump) = 0;
    virtual bool GetTemperature(std::int32_t pump, double& value) { return false; }
};

inline constexpr std::size_t kLinkStateRecordBytes = 650;

class TPumpControllerRemote : public pumps::TPumpController {
public:
    TPumpControllerRemote();
    void Init(std::uint8_t pump, IPumpRequestHandler* handler);

    // Takes a received state record. At most 650 bytes are kept and the
    // error text is cut to 513 bytes and to the bytes that came, whatever
    // length the record claims.
    void SetStatus(const void* record, std::size_t length);
    // Takes a record only while none came: a state read as this workstation
    // joins must not replace a newer one that came meanwhile. True when
    // taken.
    bool SetFirstStatus(const void* record, std::size_t length);
    // The link is gone: a fuelling pump reports a link loss (and stays
    // fuelling), any other one no link.
    void ResetLink();

    void WaitRequest() override;
    std::string GetErrorText() override;
    void Poll() override {}
    void Disable() override;
    std::uint8_t GetStatus(pumps::PumpStatus& status) override;
    std::int32_t GetLiftedNozzle() override;
    pumps::Millilitres GetMaxDose() override;
    pumps::Millilitres GetMinDose() override;
    pumps::Millilitres GetMinRestDose() override;
    pumps::Millilitres GetDoseQuantum() override;
    bool IsRemote() const override { return true; }
    bool IsFueling() override;
    bool Capture(std::int32_t wsid) override;
    void Release(std::int32_t wsid) override;
    bool GetTemperature(double& value) override;

    // The request record WaitRequest would send for a request code with the
    // shared state as it stands; empty for requests that stay here.
    std::string BuildRequest(std::uint8_t code);

private:
    void Lock() override { lock_.lock(); }
    void Unlock() override { lock_.unlock(); }
    pumps::PumpStatus StatusLocked() const;
    std::uint8_t StateLocked() const { return static_cast<std::uint8_t>(record_[20 + 10]); }

    std::recursive_mutex lock_;
    std::string record_;  // kLinkStateRecordBytes
    IPumpRequestHandler* handler_ = nullptr;
    bool received_ = false;  // a record came
};

}  // namespace station
