// A Vimo card terminal on the far side of a pseudo-terminal, for the
// driver's tests and a demo station: the program opens its slave as the COM
// port. It answers the line frames at its address: UID, node address by
// UID, device information, protocol, menu and sound versions, status with
// the busy and power-on flags, the data-protection key (secured commands
// are deciphered and answered under it), host data, temperature, page
// display and menu input (enciphered when asked).
//
// Faults on demand: silence, a corrupted CRC, noise in place of the answer, an
// error answer (0x54) or a foreign answer command for the next requests,
// and a number of busy answers.
//
// It reuses the frame and payload codecs to read requests and build
// answers; their own tests pin literal bytes, so a fault mirrored on both
// sides cannot pass. Scripting calls take the simulator's lock and may come
// from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/vimo/nirt_frame_ext.h"

namespace serial {
class TPtyDevice;
}

namespace vimo {

struct TVimoSimRequest {
    std::uint8_t Address = 0;
    std::uint8_t Command = 0;
    // Data as the terminal understood it (deciphered when secured).
    std::vector<std::uint8_t> Data;
};

class TVimoSimulator {
public:
    TVimoSimulator(std::uint8_t address = 1, std::uint32_t uid = 0x12345678);
    ~TVimoSimulator();
    TVimoSimulator(const TVimoSimulator&) = delete;
    TVimoSimulator& operator=(const TVimoSimulator&) = delete;

    std::string SlavePath() const;

    // The answer frame bytes to a request on the line; empty when the
    // terminal stays silent. The pty calls it; tests may call it directly.
    std::string Handle(const std::string& request);

    void SetKey(const std::array<std::uint8_t, 16>& key);
    std::array<std::uint8_t, 16> Key();
    void SetStatus(std::uint8_t flags, std::uint8_t mifare, std::uint8_t sound, std::uint8_t menu,
                   std::uint8_t keyboard);
    void SetEMarine(int state);  // -1: no E-Marine reader
    void SetVersions(std::uint32_t protocol, std::uint32_t menu, std::uint32_t sound);
    void SetDeviceInfo(std::uint8_t type, std::uint8_t model, std::uint32_t hardware, std::uint32_t software,
                       const std::string& text);
    void SetTemperature(std::int16_t temperature, bool heating);
    // What the customer typed (1251 bytes), and whether the answer carries it
    // enciphered (method 2).
    void SetInput(const std::string& text, bool secured);
    std::vector<std::uint8_t> HostData();
    std::uint8_t Address();

    // Faults for the next requests.
    void SilenceNext(int count);
    void CorruptCrcNext(int count);
    void NoiseBeforeNext(int count);
    void ErrorAnswerNext(std::uint16_t code, int count = 1);
    void ForeignAnswerNext(std::uint8_t command, int count = 1);
    // The next requests of any kind get a busy status.
    void BusyNext(int count);

    std::vector<TVimoSimRequest> Requests();
    void ClearRequests();

private:
    std::string HandleFrame(const TNirtFrameExt& request);
    void Answer(TNirtFrameExt& answer, const TNirtFrameExt& request, bool& secured, bool& secureInput);

    std::mutex lock_;
    std::uint8_t address_;
    std::uint32_t uid_;
    std::array<std::uint8_t, 16> key_{};
    std::array<std::uint8_t, 5> status_{0, 1, 2, 2, 1};
    int emarine_ = -1;
    std::uint32_t protocol_ = 0x01000200;
    std::uint32_t menuVersion_ = 0x00000001;
    std::uint32_t soundVersion_ = 0x00000002;
    std::uint8_t type_ = 3;
    std::uint8_t model_ = 1;
    std::uint32_t hardware_ = 0x01020304;
    std::uint32_t software_ = 0x02000105;
    std::string infoText_ = "VIMO-SIM";
    std::int16_t temperature_ = 0;
    bool heating_ = false;
    std::string input_;
    bool inputSecured_ = false;
    std::array<std::uint8_t, 48> hostData_{};
    int silence_ = 0;
    int corruptCrc_ = 0;
    int noise_ = 0;
    int errorCount_ = 0;
    std::uint16_t errorCode_ = 0;
    int foreignCount_ = 0;
    std::uint8_t foreignCommand_ = 0;
    int busy_ = 0;
    std::vector<TVimoSimRequest> requests_;
    std::unique_ptr<serial::TPtyDevice> pty_;
};

}  // namespace vimo
