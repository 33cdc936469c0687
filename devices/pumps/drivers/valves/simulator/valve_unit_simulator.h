// A simulated valve-control unit: one model answers as Гранит-К,
// Гранит-2К, Гранит-2Г or a K8 module (K8-Р and K8-Д read the same input
// bytes). Answer() is the unit's reply to one request and may be called
// directly (a scripted port) or from a pseudo-terminal far end (Attach).
//
// Frames: 15 <address> <L> <command> <data> <CRC-8>; a request with a wrong
// sync byte, CRC or address gets no answer, as on a shared line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_far_end.h"

namespace pumps::valves::testing {

enum class UnitKind { GraniteK, Granite2K, Granite2G, K8 };

class TValveUnitSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    TValveUnitSimulator(UnitKind kind, int address, int valveCount = 4);
    ~TValveUnitSimulator() override;

    std::string Answer(const std::string& received) override;
    std::string Corrupt(pumps::testing::LineFault fault, const std::string& answer) override;

    // Starts a far end on a pseudo-terminal at 9600 8N1 answering here.
    pumps::testing::TLineFarEnd& Attach();

    // Output n (from 1) as the unit drives it.
    bool Output(int n) const;
    void SetInputByte(int index, std::uint8_t value);
    // Гранит-2К: the valve's status byte reads 0x80 | code; Гранит-К: the
    // valve's two-bit field reads code (2 or 3). 0 clears it.
    void SetValveFault(int n, std::uint8_t code);
    // The next count requests are answered 'T' with this error code.
    void RejectNext(std::uint8_t code, int count = 1);
    // Valve commands (43) are answered with this command byte and no data
    // (0: the unit's proper answer).
    void SetValveCommandAnswer(std::uint8_t command);
    // Гранит-К: commands 43 are answered 0x5C with the status.
    void SetAnswerWithStatus(bool on);
    // The parameter values the unit was sent, by number (-1: never).
    int Parameter(int number) const;
    // Every request taken (whole frames) and how many were refused.
    std::vector<std::string> Requests() const;
    void ClearRequests();

private:
    std::uint8_t Status2K(int n) const;
    std::string Frame(std::uint8_t command, const std::vector<std::uint8_t>& data) const;

    UnitKind kind_;
    int address_;
    int valveCount_;
    mutable std::mutex lock_;
    std::uint32_t outputs_ = 0;
    std::array<std::uint8_t, 32> inputs_{};
    std::array<std::uint8_t, 256> faults_{};
    std::uint8_t rejectCode_ = 0;
    int rejectCount_ = 0;
    std::uint8_t valveAnswer_ = 0;
    bool answerWithStatus_ = false;
    std::array<int, 4> params_{-1, -1, -1, -1};
    std::vector<std::string> requests_;
    std::unique_ptr<pumps::testing::TLineFarEnd> line_;
};

}  // namespace pumps::valves::testing
