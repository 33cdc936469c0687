// The maker's card terminal benchmark: one whole fuel debit (card load, the
// load hook, the admission checks, the debit and its one card write, the
// journal record after it) through TMifareTerm, the Mifare interface and
// the RFR driver to the simulated reader on a pseudo-terminal at 57600 baud.
//
// The peer is the floor: the frames of one debit, counted from the driver's
// raw frame log lines, written raw on the same pty, and the time those bytes
// take on a real 57600-baud line (10 bits a byte). The number of card
// exchanges (reader requests) per debit is printed beside them.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_rfr_line.h"
#include "devices/terminals/maker/mifare_term.h"
#include "devices/terminals/mifare/mifare_card.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "platform/abi/host_callbacks_abi.h"
#include "platform/os/registry.h"
#include "platform/os/serial_port.h"

namespace {

using namespace terminals;

constexpr int kCom = 63;
constexpr int kRounds = 20;
constexpr std::uint32_t kIssuer = 7;

extern "C" int32_t HostZero5(NrCardInterface*, int32_t, const char*, int32_t, int32_t) { return 0; }
extern "C" int32_t HostFeedback(NrCardInterface*, int32_t, void*, int32_t) { return 0; }
extern "C" int32_t HostStatus(NrCardInterface*, const NrCardIdent*, int32_t) { return 0; }
extern "C" int32_t HostJournal(NrCardInterface*, const NrCardIdent*, const NrCardOperation*) { return 0; }

struct Figures {
    double millisPerDebit = 0;
    long long bytesPerDebit = 0;
    long long exchangesPerDebit = 0;
};

Figures Run()
{
    TRfrSimulator sim(0x101, 0x0C, 57600);
    os::SetComPortDevicePath(kCom + 1, sim.SlavePath());
    NrHostCallbacks table;
    std::memset(&table, 0, sizeof table);
    table.header.size = sizeof table;
    table.header.level = NR_HOST_CALLBACKS_VERSION;
    table.QueryCardStatus = HostZero5;
    table.UserFeedback = HostFeedback;
    table.QueryNrCardStatus = HostStatus;
    table.RecordNrCardDebit2 = HostJournal;
    NrHostInterface intf{};
    intf.header.size = sizeof intf;
    intf.header.level = NR_HOST_INTERFACE_VERSION;
    intf.callbacks = &table;
    NrCardInterface pci;
    std::memset(&pci, 0, sizeof pci);
    pci.header.size = sizeof pci;
    pci.header.level = NR_CARD_INTERFACE_VERSION;
    pci.termId = 1;
    pci.hostInterface = &intf;

    TMifareTerm term(&pci, 1);
    term.Open();
    term.SetParams("drv:RFR;com:" + std::to_string(kCom + 1) + ";ct:com;dpp");
    term.ApplyParams();
    term.InitPci();
    TMifareInterface& mifare = *term.MifareInterface();
    sim.PresentCard(TMifareSimCard::AccessCard(0xACCE5501, kIssuer, kCardSystemAdministrator, 4321, 0x111111111111ull,
                                               0x222222222222ull, 0x333333333333ull));
    mifare.RegisterAccessCard(4321);
    sim.PresentCard(TMifareSimCard::Blank(0x0BADCAFE));
    {
        auto card = mifare.NewClientCard(kCardPurse);
        card->ClientHeader().SetAccountNumber(77);
        auto purse = std::make_unique<TCardPurse>(&mifare, 1);
        purse->HeaderRec().SetGoodsCode(95);
        purse->HeaderRec().SetDailyLimitInPurseUnits(kCardNoLimit);
        purse->HeaderRec().SetMonthlyLimitInPurseUnits(kCardNoLimit);
        purse->CreditPurse(100000);
        card->AddPurse(std::move(purse));
        std::int32_t tran = 0;
        mifare.UpdateClientCard(*card, false, true, tran, rtl::TDateTime(0));
    }
    std::int32_t tranId = 0;
    const auto debit = [&] {
        term.Request.Reset();
        term.Result.Reset();
        term.Request.Operation = TTermOperation::opDebitFuelByQty;
        term.Request.TranId = ++tranId;
        term.Request.Product = 95;
        term.Request.Price = 50;
        term.Request.Quantity = 1000;
        if (term.PerformRequest() != 0) {
            std::fprintf(stderr, "debit failed: %s\n", term.Result.ErrorMsg.c_str());
            std::exit(1);
        }
    };
    sim.ClearRequests();
    const long long bytes = bench::RfrLineBytes(debit);
    Figures f;
    f.bytesPerDebit = bytes;
    f.exchangesPerDebit = static_cast<long long>(sim.Requests().size());
    f.millisPerDebit = bench::Millis([&] {
                           for (int i = 0; i < kRounds; ++i) debit();
                       }) /
                       kRounds;
    return f;
}

}  // namespace

int main()
{
    char folder[] = "/tmp/bench_maker_XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    os::SetRegistryFolders(std::string(folder) + "/user", std::string(folder) + "/machine");
    const Figures f = Run();
    std::printf("whole fuel debit through the maker's terminal and the RFR reader (pty, 57600 baud):\n");
    std::printf("  ours:                                   %8.2f ms per debit (%lld card exchanges, %lld line bytes)\n",
                f.millisPerDebit, f.exchangesPerDebit, f.bytesPerDebit);
    std::printf("  peer, same bytes written raw on the pty: %8.2f ms\n", bench::RawPtyWrite(kCom, f.bytesPerDebit, kRounds));
    std::printf("  peer, line time of those bytes at 57600 baud: %8.2f ms\n", bench::LineMillis(f.bytesPerDebit));
    os::SetComPortDevicePath(kCom + 1, "");
    return 0;
}
