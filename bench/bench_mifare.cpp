// Contactless card benchmark: loading a client card (client header,
// mirrored volatile records, a purse, the bonus purse and its payments) and
// writing back its changed records, through the Mifare interface and the RFR
// driver to the simulated reader on a pseudo-terminal at 57600 baud, with
// the session encryption on (protocol 1.001, mode 1) and off (mode 0).
//
// The peer is the floor: the same frames, counted from the driver's raw
// frame log lines, written raw on the same pty pair and read back by the
// simulator side, and the time those bytes take on a real 57600-baud line
// (10 bits a byte). A pty moves bytes without the line's pace, so the line
// time is what a customer waits for at least; ours shows what the protocol
// round trips, the reader's answers and our own work add to it.
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_rfr_line.h"
#include "devices/terminals/mifare/mifare_card.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"

namespace {

using namespace terminals;

constexpr int kCom = 61;
constexpr int kRounds = 20;
constexpr std::uint32_t kIssuer = 7;

class NoWait : public TUserFeedbackHandler {
public:
    bool WaitForCondition(std::string_view, bool, std::int32_t, std::int32_t,
                          const std::function<bool()>& condition) override
    {
        return condition();
    }
    void RunWithPrompt(std::string_view, const std::function<void()>& procedure) override { procedure(); }
};

struct Figures {
    double millisPerRound = 0;
    long long bytesPerRound = 0;
};

Figures Run(const char* folder, int encryptionMode)
{
    TRfrSimulator sim(0x101, 0x0C, 57600);
    os::SetComPortDevicePath(kCom + 1, sim.SlavePath());
    TMifareInterface intf;
    intf.SetUserFeedbackHandler(std::make_unique<NoWait>());
    intf.InitializeInterface("drv:RFR;com:" + std::to_string(kCom + 1) + ";ct:com;em:" + std::to_string(encryptionMode));
    sim.PresentCard(TMifareSimCard::AccessCard(0xACCE5501, kIssuer, kCardSystemAdministrator, 4321, 0x111111111111ull,
                                               0x222222222222ull, 0x333333333333ull));
    intf.RegisterAccessCard(4321);
    sim.PresentCard(TMifareSimCard::Blank(0x0BADCAFE));
    {
        auto card = intf.NewClientCard(kCardPurse);
        auto& client = dynamic_cast<TClientCardMifare&>(*card);
        client.ClientHeader().SetAccountNumber(77);
        client.ClientHeader().SetCardFlags(1);
        auto purse = std::make_unique<TCardPurse>(&intf, 1);
        purse->CreditPurseUnits(1000000);
        client.AddPurse(std::move(purse));
        client.SetTotalBonuses(40);
        client.SetTotalBonusPayments(1);
        std::int32_t tran = 0;
        intf.UpdateClientCard(client, false, true, tran, rtl::TDateTime(0));
    }
    const auto round = [&] {
        auto card = intf.LoadClientCard(false, false, false);
        card->GetPurseAtIndex(0)->InternalDebitPurse(100);
        card->SetTotalBonuses(card->GetTotalBonuses() + 1);
        std::int32_t tran = 0;
        intf.UpdateClientCard(*card, false, true, tran, rtl::TDateTime(0));
    };
    // The line bytes of one round, from the raw frame log lines.
    const long long bytes = bench::RfrLineBytes(round);
    Figures f;
    f.bytesPerRound = bytes;
    f.millisPerRound = bench::Millis([&] {
                           for (int i = 0; i < kRounds; ++i) round();
                       }) /
                       kRounds;
    intf.FinalizeInterface();
    (void)folder;
    return f;
}

}  // namespace

int main()
{
    char folder[] = "/tmp/bench_mifare_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    os::SetRegistryFolders(std::string(folder) + "/user", std::string(folder) + "/machine");
    const Figures encrypted = Run(folder, 1);
    const Figures plain = Run(folder, 0);
    const auto line = [](long long bytes) { return bench::LineMillis(bytes); };
    std::printf("client card load + update through the RFR reader (pty, 57600 baud), per customer:\n");
    std::printf("  ours, encrypted session: %8.2f ms  (%lld line bytes)\n", encrypted.millisPerRound,
                encrypted.bytesPerRound);
    std::printf("  ours, plain:             %8.2f ms  (%lld line bytes)\n", plain.millisPerRound, plain.bytesPerRound);
    std::printf("  peer, same bytes written raw on the pty: %8.2f ms (encrypted) %8.2f ms (plain)\n",
                bench::RawPtyWrite(kCom, encrypted.bytesPerRound, kRounds), bench::RawPtyWrite(kCom, plain.bytesPerRound, kRounds));
    std::printf("  peer, line time of those bytes at 57600 baud: %8.2f ms (encrypted) %8.2f ms (plain)\n",
                line(encrypted.bytesPerRound), line(plain.bytesPerRound));
    os::SetComPortDevicePath(kCom + 1, "");
    return 0;
}
