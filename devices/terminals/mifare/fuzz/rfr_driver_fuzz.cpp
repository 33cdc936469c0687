// Fuzz target for the RFR card reader driver behind its frame reader:
// arbitrary line bytes as the reader's answers to a card's round (version,
// request and select, key, block read and write, the keyboard buffer, the
// indication, halt), with the frames in the clear, enciphered from a
// session on, or always enciphered. Every command ends in its code or a
// driver error, never in a crash, a read past an answer or more than the
// 16 bytes of a block; the waits between tries are counted, not slept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/channels/fuzz/byte_fed_port.h"
#include "devices/terminals/mifare/rfr_driver.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    core::fuzzing::ByteFedPort port(data + 1, size - 1);
    terminals::TRfrSerialReaderDriver reader;
    std::int64_t slept = 0;
    reader.SetSleep([&slept](std::int32_t ms) { slept += ms; });
    reader.SetEncryptionMode(static_cast<std::uint8_t>(data[0] % 3));
    reader.SetReopenAttempts(1);
    reader.OnGenerateRandom = [](terminals::TRfrReaderDriver&, std::uint8_t* buffer8) { std::memset(buffer8, 0x5A, 8); };
    std::uint8_t block[16 + 8];
    std::memset(block, 0xEE, sizeof block);
    for (int step = 0; step < 10; ++step) {
        try {
            if (step == 0) reader.SetChannel(&port);
            switch (step) {
            case 0: {
                terminals::TRfrReaderVersionInfo info;
                (void)reader.GetVersion(info);
                break;
            }
            case 1: {
                std::string uid;
                (void)reader.RequestSelect(uid);
                if (uid.size() > 64) std::abort();
                break;
            }
            case 2: (void)reader.Auth(0x60, 1, 0, 0xFFFFFFFFFFFFull); break;
            case 3: (void)reader.ReadBlock(1, 0, block); break;
            case 4: (void)reader.WriteBlock(1, 1, block); break;
            case 5: {
                std::uint32_t clock = 0;
                std::vector<terminals::TRfrReaderDriverKeyPressInfo> presses;
                (void)reader.ReadKeyboardBuffer(clock, presses);
                if (presses.size() > 256) std::abort();
                break;
            }
            case 6: (void)reader.SetIndication(1, 2, 3); break;
            case 7: (void)reader.RequestReselect(); break;
            case 8: (void)reader.StartCardWaitIndication(); break;
            default: (void)reader.Halt(); break;
            }
        } catch (const rtl::Exception&) {
        }
        for (std::size_t i = 16; i < sizeof block; ++i)
            if (block[i] != 0xEE) std::abort();
    }
    return 0;
}
