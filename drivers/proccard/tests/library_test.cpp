// libproccard.so as the driver manager sees it: loaded by name, its five
// exports, the terminal record's slots by the host's level and options,
// the start-up failures and their texts, and operations end to end on the
// simulated terminal through the slots.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "drivers/proccard/tests/proccard_station_p.h"
#include "platform/abi/card_terminal_abi.h"
#include "platform/abi/host_callbacks_abi.h"
#include "core/text/ini_sections.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/tests/build_paths.h"

namespace proccard {
namespace {

using testing::ProccardStation;
using testing::PurseLine;

struct Library {
    void* handle = nullptr;
    NrGetCardReaderDriverInfoFunc info = nullptr;
    NrInitTermFunc init = nullptr;
    NrRemoveTermFunc remove = nullptr;
    NrSetupTermFunc setup = nullptr;
    NrGetDriverRemarksFunc remarks = nullptr;

    Library()
    {
        handle = dlopen(nr_testing::BuildPath("NR_PROCCARD_LIBRARY"), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        info = reinterpret_cast<NrGetCardReaderDriverInfoFunc>(dlsym(handle, NR_CARD_DRIVER_INFO_EXPORT));
        init = reinterpret_cast<NrInitTermFunc>(dlsym(handle, NR_CARD_INIT_TERM_EXPORT));
        remove = reinterpret_cast<NrRemoveTermFunc>(dlsym(handle, NR_CARD_REMOVE_TERM_EXPORT));
        setup = reinterpret_cast<NrSetupTermFunc>(dlsym(handle, NR_CARD_SETUP_TERM_EXPORT));
        remarks = reinterpret_cast<NrGetDriverRemarksFunc>(dlsym(handle, NR_CARD_DRIVER_REMARKS_EXPORT));
    }
    ~Library()
    {
        if (handle) dlclose(handle);
    }
};

NrCardInterface Record(int termId, std::uint32_t level, const NrHostInterface* host = nullptr)
{
    NrCardInterface r{};
    r.header = {sizeof r, level};
    r.termId = termId;
    r.hostInterface = host;
    return r;
}

TEST(ProccardLibrary, ExportsOnlyTheDriverEntries)
{
    Library lib;
    ASSERT_NE(lib.info, nullptr);
    ASSERT_NE(lib.init, nullptr);
    ASSERT_NE(lib.remove, nullptr);
    ASSERT_NE(lib.setup, nullptr);
    ASSERT_NE(lib.remarks, nullptr);
    NrCardDriverInfo d{};
    d.header = {sizeof d, NR_CARD_INTERFACE_VERSION};
    EXPECT_EQ(lib.info(0, &d), -1);
    EXPECT_STREQ(d.name, "Petrol+");
    for (std::size_t i = 7; i < sizeof d.name; ++i) ASSERT_EQ(d.name[i], 0);
    EXPECT_EQ(d.version, 298u);
    EXPECT_EQ(d.flags, 31);
    char remark[8] = "x";
    EXPECT_EQ(lib.remarks(1, "/", remark, sizeof remark), -1);
    EXPECT_STREQ(remark, "");
}

TEST(ProccardLibrary, MissingConfigurationNamesTheFile)
{
    Library lib;
    const std::string dir = os::testing::FreshTestFolder("proccard_nocfg");
    NrCardInterface r = Record(3, NR_CARD_INTERFACE_VERSION);
    char error[512] = {};
    EXPECT_EQ(lib.init(3, &r, dir.c_str(), error, sizeof error), -16);
    EXPECT_EQ(rtl::codec::ToUtf8(error), "Не найден файл " + dir + "/proccard.cfg");
    EXPECT_EQ(r.driverTerm, nullptr);
    char one[1] = {'x'};
    EXPECT_EQ(lib.init(3, &r, dir.c_str(), one, 1), -16);
    EXPECT_EQ(one[0], 0);
    // A file without the terminal's section, or without a port, is refused.
    std::ofstream(dir + "/proccard.cfg") << "[term_4]\r\nComNumber=-1\r\nChannelNumber=0\r\n";
    EXPECT_EQ(lib.init(3, &r, dir.c_str(), error, sizeof error), -16);
    NrCardInterface r4 = Record(4, NR_CARD_INTERFACE_VERSION);
    EXPECT_EQ(lib.init(4, &r4, dir.c_str(), error, sizeof error), -16);
}

TEST(ProccardLibrary, SlotsFollowTheHostLevelAndTheOptions)
{
    struct Case {
        std::uint32_t level;
        const char* params;
        bool money;
        bool prices, termInfo, refundWithoutCard, moneySlots;
    };
    const Case cases[] = {
        {258, "ps", true, false, false, false, true},
        {259, "ps", true, true, false, false, true},
        {259, "ps;nps", true, false, false, false, true},
        {259, "", true, false, false, false, true},
        {260, "ps", true, true, true, false, true},
        {261, "ps", true, true, true, false, true},
        {265, "ps;rc", true, true, true, true, true},
        {304, "ps;rc;norwc", false, true, true, false, false},
        {304, "norwc", false, false, true, false, false},
    };
    Library lib;
    for (const Case& c : cases) {
        std::vector<std::string> purses = {PurseLine(95, 1, 1, "ДТ")};
        if (c.money) purses.push_back(PurseLine(-1, 2, 2, "Рубли", 1));
        ProccardStation st("proccard_slots", 6, c.params, purses);
        NrCardInterface r = Record(6, c.level);
        char error[256] = {};
        ASSERT_EQ(lib.init(6, &r, st.dir.c_str(), error, sizeof error), 0) << error;
        ASSERT_NE(r.driverTerm, nullptr);
        const std::string what = std::to_string(c.level) + " " + c.params;
        for (bool always : {r.Start != nullptr, r.ShutDown != nullptr, r.PreDebitFuelByQty != nullptr,
                            r.DebitFuelByQty != nullptr, r.RefundFuel != nullptr, r.QueryCheckLines != nullptr,
                            r.GetLastErrorDescription != nullptr, r.AbortOperation != nullptr,
                            r.FinalizeTermTran != nullptr, r.PreDebitFuelLnrByQty != nullptr,
                            r.DebitFuelLnrByQty != nullptr, r.PreDebitFuelLnrByMoney != nullptr,
                            r.DebitFuelLnrByMoney != nullptr, r.RefundFuelLnr != nullptr,
                            r.DebitMoneyLnrCard != nullptr, r.RefundMoneyLnrCard != nullptr,
                            r.QueryCardInfo != nullptr})
            EXPECT_TRUE(always) << what;
        EXPECT_EQ(r.SetProductPrices != nullptr, c.prices) << what;
        EXPECT_EQ(r.QueryTermInfo != nullptr, c.termInfo) << what;
        EXPECT_EQ(r.DoCashCardTransaction != nullptr, c.level > 260) << what;
        EXPECT_EQ(r.Credit != nullptr, c.level > 264) << what;
        if (r.DoCashCardTransaction != nullptr) {
            // A question about a refund without "edm": no, with nothing sent and nothing logged.
            NrCashCardRequest q{};
            q.operation = 4;
            q.flags = NR_CASH_CARD_CHECK_ONLY;
            EXPECT_EQ(r.DoCashCardTransaction(&r, &q), -15) << what;
            EXPECT_FALSE(st.Logged("CCTran")) << what;
            EXPECT_TRUE(st.sim.Requests().empty()) << what;
        }
        EXPECT_EQ(r.RefundFuelWithoutCard != nullptr, c.refundWithoutCard) << what;
        EXPECT_EQ(r.DebitMoneyCard != nullptr, c.moneySlots) << what;
        EXPECT_EQ(r.RefundMoneyCard != nullptr, c.moneySlots) << what;
        EXPECT_EQ(r.RefundMoneyCardWithoutCard != nullptr, c.moneySlots) << what;
        // The slots of operations this library does not offer stay as the host left them.
        EXPECT_EQ(r.PreDebitFuelByMoney, nullptr);
        EXPECT_EQ(r.DebitFuelByMoney, nullptr);
        r.ShutDown(&r);
        EXPECT_EQ(r.driverTerm, nullptr);
    }
}

TEST(ProccardLibrary, LastErrorIsHandedOutOnce)
{
    Library lib;
    ProccardStation st("proccard_lasterror", 7, "", {PurseLine(95, 1, 1, "ДТ")});
    NrCardInterface r = Record(7, NR_CARD_INTERFACE_VERSION);
    char error[256] = {};
    ASSERT_EQ(lib.init(7, &r, st.dir.c_str(), error, sizeof error), 0) << error;
    double price = 52.4, sum = 0;
    const char* card = nullptr;
    EXPECT_EQ(r.PreDebitFuelByQty(&r, 92, 1, 1000, &price, &sum, &card, nullptr, 0), -16);
    char text[256] = {};
    EXPECT_EQ(r.GetLastErrorDescription(&r, text, sizeof text), 0);
    EXPECT_EQ(rtl::codec::ToUtf8(text), "Не задан кошелек для нефтепродукта");
    EXPECT_EQ(r.GetLastErrorDescription(&r, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(st.Logged("7: PreDebitF: Не задан кошелек для нефтепродукта"));
    r.ShutDown(&r);
}

TEST(ProccardLibrary, PrepaidCardFuellingAndUnderFillRefundThroughTheSlots)
{
    Library lib;
    ProccardStation st("proccard_e2e", 8, "rc;pcn", {PurseLine(95, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});  // 100 l
    NrCardInterface r = Record(8, NR_CARD_INTERFACE_VERSION);
    char error[256] = {};
    ASSERT_EQ(lib.init(8, &r, st.dir.c_str(), error, sizeof error), 0) << error;
    EXPECT_EQ(r.Start(&r, 0, nullptr, nullptr), 0);
    double price = 52.4, sum = 0;
    const char* card = nullptr;
    ASSERT_EQ(r.PreDebitFuelByQty(&r, 95, 1, 20000, &price, &sum, &card, nullptr, 0), 0);
    ASSERT_NE(card, nullptr);
    EXPECT_STREQ(card, "1234567890");
    NrCardTranResult debit;
    NrInitCardTranResult(&debit);
    std::string hostCard = card;
    debit.cardNumber = hostCard.data();
    sum = 1048.0;
    ASSERT_EQ(r.DebitFuelByQty(&r, 11, 95, 1, 20000, &debit, &price, &sum, 0), 0);
    EXPECT_EQ(st.sim.Purse(1).balance, 8000);
    ASSERT_EQ(debit.dataLength, 36);
    const std::vector<std::uint8_t> stored(static_cast<std::uint8_t*>(debit.data),
                                           static_cast<std::uint8_t*>(debit.data) + 36);
    const char* lines = nullptr;
    ASSERT_EQ(r.QueryCheckLines(&r, 11, 0, &lines), 0);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(rtl::codec::ToUtf8(lines), "Карта №: 1234567890\r\n");
    EXPECT_EQ(r.FinalizeTermTran(&r, 11), 0);
    // Only 14.5 l went into the tank: 5.5 l go back to the card.
    NrCardTranResult back;
    NrInitCardTranResult(&back);
    std::vector<std::uint8_t> copy = stored;
    back.data = copy.data();
    back.dataLength = 36;
    back.cardNumber = hostCard.data();
    ASSERT_EQ(r.RefundFuel(&r, 12, 11, 5500, &back, &price), 0);
    EXPECT_EQ(st.sim.Purse(1).balance, 8550);
    const std::vector<std::string> requests = st.sim.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().substr(0, 1), "R");
    r.ShutDown(&r);
    // No line of the driver's log holds the card in clear.
    for (const auto& l : st.log) EXPECT_EQ(l.find("1234567890"), std::string::npos) << l;
}

TEST(ProccardLibrary, AbortOperationEndsTheWaitWithItsCode)
{
    Library lib;
    ProccardStation st("proccard_abortop", 9, "fd", {PurseLine(95, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
    NrCardInterface r = Record(9, NR_CARD_INTERFACE_VERSION);
    char error[256] = {};
    ASSERT_EQ(lib.init(9, &r, st.dir.c_str(), error, sizeof error), 0) << error;
    st.sim.SetFault(sim::Fault::Silent, 1);
    std::atomic<std::int32_t> abortResult{1};
    std::thread operatorThread([&] {
        while (st.sim.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        abortResult = r.AbortOperation(&r);
    });
    NrCardTranResult debit;
    NrInitCardTranResult(&debit);
    double price = 52.4, sum = 524.0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(r.DebitFuelByQty(&r, 1, 95, 1, 10000, &debit, &price, &sum, 0), -25);
    operatorThread.join();
    std::printf("the debit ended %lld ms after it began\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
    EXPECT_EQ(abortResult.load(), 0);
    EXPECT_EQ(debit.data, nullptr);
    r.ShutDown(&r);
}

TEST(ProccardLibrary, RemoveTermDeletesOnlyThatTerminal)
{
    Library lib;
    const std::string dir = os::testing::FreshTestFolder("proccard_remove");
    std::ofstream(dir + "/proccard.cfg")
        << "[term_5]\r\nComNumber=1\r\n\r\n[term_5_products_ex]\r\n1=95,1,1,\"ДТ\",0,0,0,0,0,0\r\n\r\n"
           "[term_5_mps_card_types]\r\n0=VISA\r\n\r\n[term_6]\r\nComNumber=2\r\n\r\n[products_ex]\r\n"
           "1=95,1,1,\"ДТ\",0,0,0,0,0,0\r\n";
    EXPECT_EQ(lib.remove(5, dir.c_str()), -1);
    core::TIniSections ini;
    ASSERT_TRUE(core::TIniSections::LoadFile(dir + "/proccard.cfg", ini));
    EXPECT_FALSE(ini.HasSection("term_5"));
    EXPECT_FALSE(ini.HasSection("term_5_products_ex"));
    EXPECT_FALSE(ini.HasSection("term_5_mps_card_types"));
    EXPECT_TRUE(ini.HasSection("term_6"));
    EXPECT_TRUE(ini.HasSection("products_ex"));
    // Without a QApplication the setup window cannot open: it says so.
    EXPECT_EQ(lib.setup(5, "Т1", dir.c_str(), 0, nullptr), 0);
}

TEST(ProccardLibrary, ServicesFlagIsReadFromLevel272)
{
    struct Case {
        std::uint32_t level;
        int purse;  // the purse debited with the services flag set
    };
    Library lib;
    for (const Case& c : {Case{271, 3}, Case{272, 4}}) {
        ProccardStation st("proccard_services", 10, "",
                           {PurseLine(-2, 3, 3, "Товары"), PurseLine(-3, 4, 4, "Услуги"), PurseLine(-1, 5, 5, "Рубли", 1)});
        st.sim.SetPurse({3, 3, true, 50000, 0, 99999999});
        st.sim.SetPurse({4, 4, true, 50000, 0, 99999999});
        NrCardInterface r = Record(10, c.level);
        char error[256] = {};
        ASSERT_EQ(lib.init(10, &r, st.dir.c_str(), error, sizeof error), 0) << error;
        ASSERT_NE(r.DebitMoneyCard, nullptr);
        NrCardTranResult debit;
        NrInitCardTranResult(&debit);
        double sum = 100.0;
        EXPECT_EQ(r.DebitMoneyCard(&r, 1, &debit, &sum, 0, 1, 0, nullptr), 0);
        EXPECT_EQ(st.sim.Purse(c.purse).balance, 40000) << c.level;
        r.ShutDown(&r);
    }
}

TEST(ProccardLibrary, OneLogFileForTheProcess)
{
    Library lib;
    ProccardStation a("proccard_log_a", 11, "", {PurseLine(95, 1, 1, "ДТ")});
    NrCardInterface ra = Record(11, NR_CARD_INTERFACE_VERSION);
    char error[256] = {};
    ASSERT_EQ(lib.init(11, &ra, a.dir.c_str(), error, sizeof error), 0) << error;
    const std::string first = LogFileName();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find("proccard"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 4), ".log");
    ra.ShutDown(&ra);
    ProccardStation b("proccard_log_b", 12, "", {PurseLine(95, 1, 1, "ДТ")});
    NrCardInterface rb = Record(12, NR_CARD_INTERFACE_VERSION);
    ASSERT_EQ(lib.init(12, &rb, b.dir.c_str(), error, sizeof error), 0) << error;
    EXPECT_EQ(LogFileName(), first);
    rb.ShutDown(&rb);
}

TEST(ProccardLibrary, DriverManagerTakesTheLibrary)
{
    terminals::TCardReaderDriverManager manager;
    manager.SetBuiltinDrivers({});
    const std::string path = nr_testing::BuildPath("NR_PROCCARD_LIBRARY");
    const std::string problems = manager.LoadDriverFile(path);
    EXPECT_EQ(problems, "");
    const terminals::TCardDriverDescriptor* found = nullptr;
    for (std::int32_t i = 0; i < manager.DriverCount(); ++i)
        if (manager.GetDriver(i).name == "Petrol+") found = &manager.GetDriver(i);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->version, 298u);
    EXPECT_EQ(found->flags, 31);
    EXPECT_EQ(found->fileName, path);
    manager.UnloadDrivers();
}

// The host of the question test: its answer, whether it runs unattended,
// and what it was asked.
struct QuestionHost {
    std::int32_t answer = 6;
    std::int32_t unattended = 0;
    std::vector<std::string> questions;
    std::vector<int> cardKinds;
};
QuestionHost* questionHost = nullptr;

std::int32_t HostUserFeedback(NrCardInterface*, std::int32_t code, void* data, std::int32_t)
{
    if (code != NR_UF_ASK_USER) return -15;
    auto* ask = static_cast<NrUfAskUser*>(data);
    questionHost->questions.push_back(rtl::codec::ToUtf8(ask->caption) + "|" + rtl::codec::ToUtf8(ask->text));
    ask->answer = questionHost->answer;
    return 0;
}
std::int32_t HostUnattended() { return questionHost->unattended; }
std::int32_t HostCardStatus(NrCardInterface*, std::int32_t kind, const char*, std::int32_t, std::int32_t)
{
    questionHost->cardKinds.push_back(kind);
    return 0;
}

TEST(ProccardLibrary, AlternativePurseQuestionGoesThroughTheHost)
{
    struct Case {
        std::int32_t answer, unattended;
        std::int32_t code;
        std::size_t questions;
        std::int64_t altBalance;
    };
    Library lib;
    for (const Case& c : {Case{6, 0, 0, 1, 8000}, Case{7, 0, -8, 1, 10000}, Case{6, 1, -8, 0, 10000}}) {
        QuestionHost qh;
        qh.answer = c.answer;
        qh.unattended = c.unattended;
        questionHost = &qh;
        NrHostCallbacks callbacks{};
        callbacks.header = {sizeof callbacks, NR_HOST_CALLBACKS_VERSION};
        callbacks.UserFeedback = HostUserFeedback;
        callbacks.IsUnattendedMode = HostUnattended;
        callbacks.QueryCardStatus = HostCardStatus;
        NrHostInterface host{};
        host.header = {sizeof host, NR_HOST_INTERFACE_VERSION};
        host.callbacks = &callbacks;
        ProccardStation st("proccard_question", 13, "",
                           {PurseLine(95, 1, 1, "ДТ"), PurseLine(95, 2, 2, "ДТ резерв", 0, 0, 1, 1)});
        st.sim.SetPurse({1, 1, true, 50000, 0, 1500});
        st.sim.SetPurse({2, 2, true, 10000, 0, 99999999});
        NrCardInterface r = Record(13, NR_CARD_INTERFACE_VERSION, &host);
        char error[256] = {};
        ASSERT_EQ(lib.init(13, &r, st.dir.c_str(), error, sizeof error), 0) << error;
        NrCardTranResult debit;
        NrInitCardTranResult(&debit);
        double price = 52.4, sum = 1048.0;
        EXPECT_EQ(r.DebitFuelByQty(&r, 1, 95, 1, 20000, &debit, &price, &sum, 0), c.code);
        EXPECT_EQ(st.sim.Purse(2).balance, c.altBalance);
        ASSERT_EQ(qh.questions.size(), c.questions);
        if (c.questions > 0) {
            EXPECT_EQ(qh.questions[0], "Подтвердите|Будет произведено дебетование дополнительного кошелька карты "
                                       "\"ДТ резерв\"\r\nПродолжить?");
        }
        EXPECT_EQ(qh.cardKinds, (std::vector<int>{1}));  // the fuel card checked once, before the purses
        r.ShutDown(&r);
        questionHost = nullptr;
    }
}

}  // namespace
}  // namespace proccard
