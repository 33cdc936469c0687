// The answer reader under arbitrary bytes: whatever the terminal sends
// after its enquiry (frames, check bytes, the tail) and whatever text the
// frame holds, the link and the command layer end in a driver error, an
// answer error or a conversion error, never in a crash or a read past the
// answer. The first byte picks the command whose answer is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "drivers/proccard/proccard_driver.h"
#include "drivers/proccard/simulator/memory_line.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int command = data[0] % 8;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    proccard::sim::TMemoryLine line;
    // Half the inputs are the frame's raw bytes, half a text framed right,
    // so that the field readers see every kind of text.
    if (data[0] & 0x80) line.answerFrame = {bytes};
    else line.Answer(bytes);
    proccard::TProccardCardReaderDriver driver;
    driver.Clock = [&line] { return line.now; };
    driver.Sleep = [](std::int32_t) {};
    try {
        driver.Open(&line, 0, 0, 4, 7, 9600);
        // A framed text that names a packet number answers this request, so
        // the readers behind the packet check see it.
        if (!(data[0] & 0x80) && bytes.size() >= 5) {
            int number = 0;
            for (std::size_t i = 1; i < 5 && number >= 0; ++i)
                number = bytes[i] >= '0' && bytes[i] <= '9' ? number * 10 + (bytes[i] - '0') : -1;
            if (number >= 0) driver.SetPacketNumber(number);
        }
        switch (command) {
        case 0:
            driver.GetPurseInfo(1, '3');
            break;
        case 1:
            driver.DebitCard(1, 1000, '3', rtl::Currency::FromRaw(500000));
            break;
        case 2:
            driver.ReadCardInfo('3', 0xFFBF, 0, 255, 0xFFFFFF);
            break;
        case 3:
            driver.ReadStatus();
            break;
        case 4:
            driver.Refund("00000000001234567890", '1', '2', rtl::Currency::FromRaw(10000), 0, 1);
            break;
        case 5: {
            proccard::TLnrCardData card;
            driver.DebitLnrCard(false, card, '3', rtl::Currency::FromRaw(1000000), 0, 5, true);
            driver.ReturnLnrCard(card, 5, card.quantityMl / 2);
            break;
        }
        case 6: {
            proccard::TMpsTranData tran;
            driver.Perform_i_Command(3, 5, tran, 10000, rtl::Currency::FromRaw(5240000), 810);
            break;
        }
        default:
            driver.SetProductPrice(1, rtl::Currency::FromRaw(523000));
            break;
        }
    } catch (const core::EDriverError&) {
    } catch (const proccard::EProccardCardError&) {
    } catch (const rtl::EConvertError&) {
    } catch (const rtl::ERangeError&) {
    }
    return 0;
}
