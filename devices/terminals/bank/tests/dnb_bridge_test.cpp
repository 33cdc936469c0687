// The business-card bridge against servers the test starts on loopback:
// the exchange and its fallbacks, transaction ids, the journal, prepared
// and cancelled payments, and postponed refunds across a restart.
#include "devices/terminals/bank/dnb_bridge.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "devices/terminals/bank/tests/bank_test_support.h"
#include "devices/terminals/bank/tests/local_http_server.h"
#include "platform/rtl/codec.h"

namespace terminals {
namespace {

using testing::LocalHttpServer;
using testing::Reply;

// The reply class comes from Method, so these answers are not interchangeable: the Exchanges test
// sends kPaymentOk to an IsClient call to get an "unexpected response". kClientOk carries no
// ErrorCode and still counts as success.
const char kPaymentOk[] = R"({"Method":"PaymentResponse","ErrorCode":0})";
const char kCancelOk[] = R"({"Method":"PaymentCancelResponse","ErrorCode":0})";
const char kClientOk[] = R"({"Method":"IsClientResponse"})";

// Gives an empty string for a file that cannot be opened as well as for an empty one, so a caller
// that must tell the two apart has to check that the file exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own data folder and a configuration without endpoints. A test fills in
// config_ first and calls NewBridge afterwards; building a second bridge over the same folder
// plays the part of a program restart.
class DnbBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // NR_TEST_TMP has to be set before the run, because a std::string cannot be built from a
        // null pointer. The test's name in the path keeps the tests from sharing files.
        dataDir_ = std::string(std::getenv("NR_TEST_TMP")) + "/dnb-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The folder is emptied before use: a refunds file left by an earlier run would be loaded
        // by the bridge's constructor and change what the test sees.
        std::system(("rm -rf " + dataDir_ + " && mkdir -p " + dataDir_).c_str());
        ::setenv("NR_DATA_DIR", dataDir_.c_str(), 1);
        config_.Dnb.Supported = true;
        config_.Dnb.HostID = "AZS-1";
        config_.Dnb.MaxResponseSeconds = 0;
    }
    void TearDown() override { ::unsetenv("NR_DATA_DIR"); }

    // The 3 is the number that appears in the refunds file name, dnb_refunds_3.json. Every call
    // gives an independent bridge whose Counter starts at 0, so the first transaction id it makes
    // can be predicted.
    std::unique_ptr<TDnbBridge> NewBridge()
    {
        auto b = std::make_unique<TDnbBridge>(3, nullptr, 2, config_, "87654321");
        // The clock is pinned because transaction ids and journal entries contain the time. The
        // odd seconds and milliseconds, 9 and 45, show whether a format drops them or pads them.
        b->Now = [] { return rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); };
        return b;
    }

    // Builds an order that looks paid. Its id is the one a new bridge forms for number 123 at this
    // fixture's time: 123 * 16 + 0 = 1968 in the last digits. The prices, 5000 per litre and 10000
    // per piece, are what the discounts expected in the cancel test are worked out from.
    static std::unique_ptr<TTransaction> PaidTransaction()
    {
        auto t = TTransaction::New();
        t->TransactionNumber = 123;
        t->TransactionId = "2403051407002001968";
        t->CardInfo->CardType = 1;
        t->CardInfo->CardMaskedNumber = "************1234";
        t->CardInfo->CardHashNumber = "SECRETHASH";
        const std::tuple<const char*, const char*, std::int64_t> items[] = {{"-95", "мл", 5000}, {"12", "шт", 10000}};
        for (auto [index, unit, price] : items) {
            auto item = TTransactionItem::New();
            item->ProductIndex = index;
            item->ProductName = "Товар";
            // Rates are in thousandths of a percent, so 20000 is 20 %.
            item->TaxRate = 20000;
            item->QuantityUnitName = unit;
            item->Preset->Price = price;
            // New() already supplies the Preset filled in above, but leaves Price to be created
            // here before its Amount can be set.
            item->Price = std::make_unique<TPrice>();
            item->Price->Amount = 100;
            t->AddItem(std::move(item));
        }
        return t;
    }

    // Collects the pauses the bridge asks for, in milliseconds, so that a test can compare them
    // with the retries it expects.
    testing::ClockSleeper sleeper_;
    TPilotPcxConfig config_;
    std::string dataDir_;
};

// Runs IsClient against each combination of endpoints and answers. The rules pinned here: a
// dropped connection is tried once more on the same endpoint after a pause, an HTTP error status
// is not retried but moves on to the secondary, and an answer that was received but is wrong ends
// the call with its own message.
TEST_F(DnbBridgeTest, Exchanges)
{
    LocalHttpServer primary, secondary;
    const std::string errorUtf8 = R"({"ErrorCode":3,"ErrorDescription":"Карта заблокирована"})";
    struct Case {
        const char* name;
        bool withPrimary, withSecondary;
        std::vector<Reply> primaryScript, secondaryScript;
        std::string error;  // empty: success
        std::size_t primaryRequests, secondaryRequests;
        // The waits expected between attempts; empty means that nothing was retried.
        std::vector<std::int64_t> pauses;
        std::string logged;
    };
    // The table is built after the servers start, since an expected log text contains the
    // primary's URL with its port. In "reset twice" the single scripted reply serves both
    // attempts, which gives two requests and one 500 ms pause. That case ends with the same
    // message as having no endpoint configured.
    const Case cases[] = {
        {"no URLs: no traffic", false, false, {}, {}, "Не удалось получить ответ от сервера топливных бизнес-карт Сбербанка",
         0, 0, {}, ""},
        {"primary 500, secondary 200", true, true, {{Reply::Answer, 500, "text/plain", "oops"}},
         {{Reply::Answer, 200, "application/json", kClientOk}}, "", 1, 1, {},
         "<< " + primary.Url("").substr(0, primary.Url("").size()) + " status code 500"},
        {"reset retried once after 500 ms", true, false,
         {{Reply::Reset}, {Reply::Answer, 200, "application/json", kClientOk}}, {}, "", 2, 0, {500}, ""},
        {"reset twice: the endpoint fails", true, false, {{Reply::Reset}}, {},
         "Не удалось получить ответ от сервера топливных бизнес-карт Сбербанка", 2, 0, {500}, "exception: "},
        {"windows-1251 answer in any letter case", true, false,
         {{Reply::Answer, 200, "application/json; charset=WINDOWS-1251", rtl::codec::FromUtf8(errorUtf8)}}, {},
         "Получена ошибка при запросе к серверу: Карта заблокирована (3)", 1, 0, {}, "Error received: "},
        {"answer without charset is UTF-8", true, false, {{Reply::Answer, 200, "application/json", errorUtf8}}, {},
         "Получена ошибка при запросе к серверу: Карта заблокирована (3)", 1, 0, {}, ""},
        {"unexpected entity", true, false, {{Reply::Answer, 200, "application/json", kPaymentOk}}, {},
         "Получен неправильный ответ на запрос IsClientRequest", 1, 0, {},
         "Unexpected response to IsClientRequest: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        primary.Script(c.primaryScript);
        secondary.Script(c.secondaryScript);
        // The servers live through the whole table and keep their earlier requests, so a case is
        // judged by the growth of the count and not by its total.
        const std::size_t p0 = primary.Requests().size(), s0 = secondary.Requests().size();
        // An empty endpoint means that there is none, which is how the first case comes to produce
        // no traffic.
        config_.Dnb.PrimaryEndpoint = c.withPrimary ? primary.Url() : "";
        config_.Dnb.SecondaryEndpoint = c.withSecondary ? secondary.Url() : "";
        sleeper_.pauses.clear();
        // The capture starts before the bridge is built, so lines written by the constructor are
        // included, and it lasts for one case.
        testing::LogCapture log(core::kLogLevelLog);
        auto bridge = NewBridge();
        // Both ways out are checked against the same field: a normal return requires an empty
        // error, and an exception has to carry exactly the expected text, so a success case that
        // throws fails as well.
        try {
            EXPECT_TRUE(bridge->IsClient());
            EXPECT_EQ(c.error, "");
        } catch (const EDnbBridgeError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // The bridge is destroyed before the counts and the log are read, so whatever it does on
        // the way out is included.
        bridge.reset();
        EXPECT_EQ(primary.Requests().size() - p0, c.primaryRequests);
        EXPECT_EQ(secondary.Requests().size() - s0, c.secondaryRequests);
        EXPECT_EQ(sleeper_.pauses, c.pauses);
        if (!c.logged.empty()) {
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        }
        if (c.withSecondary) {
            const std::string server = "http://127.0.0.1:" + std::to_string(secondary.Port());
            EXPECT_NE(log.Text().find(" >> " + server + " ..."), std::string::npos) << "the secondary's request line";
        }
    }
    // The request history outlives the loop, so this is the request of the last case. The
    // fragments looked for are plain ASCII, which has the same bytes in windows-1251, so the body
    // needs no conversion.
    const auto request = primary.Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/dnb");
    EXPECT_EQ(request.headers.at("content-type"), "application/json;charset=windows-1251");
    EXPECT_EQ(request.headers.at("user-agent"), "DnbBridge/1.0");
    EXPECT_NE(request.body.find(R"("ExtraParams":"OwnerInfo")"), std::string::npos);
    EXPECT_NE(request.body.find(R"("Version":1329934386)"), std::string::npos);
    EXPECT_NE(request.body.find(R"("HostID":"AZS-1")"), std::string::npos);
}

// The server takes the request and never answers, so this test really waits for the one-second
// limit. The caller gets the bridge's own exception type, while the transport code, 12002 for a
// WinHTTP time-out, goes to the log.
TEST_F(DnbBridgeTest, SilentServerFailsAtTheTimeOut)
{
    LocalHttpServer silent;
    silent.Script({{Reply::Silent}});
    config_.Dnb.PrimaryEndpoint = silent.Url();
    config_.Dnb.MaxResponseSeconds = 1;
    testing::LogCapture log(core::kLogLevelDefault);
    auto bridge = NewBridge();
    EXPECT_THROW(bridge->IsClient(), EDnbBridgeError);
    EXPECT_NE(log.Text().find("exception: WinHttpReceiveResponse error 12002"), std::string::npos) << log.Text();
}

// An id is the time down to the minute, 2403051407, then 002, then the transaction number times 16
// plus the counter's low four bits, padded to six digits. For 123 and counter 5 that is 1968 + 5 =
// 001973. Counter 16 wraps to 0 and so repeats the id of counter 0 within the same minute.
TEST_F(DnbBridgeTest, TransactionIds)
{
    auto bridge = NewBridge();
    struct Case {
        const char* name;
        std::int32_t counter;
        std::string id;
    };
    const Case cases[] = {
        {"counter 5", 5, "2403051407002001973"},
        {"counter 6", 6, "2403051407002001974"},
        {"counter 16 as 0", 16, "2403051407002001968"},
        {"counter 0", 0, "2403051407002001968"},
    };
    for (const Case& c : cases) {
        bridge->Counter = c.counter;
        EXPECT_EQ(bridge->NewTransactionId(123), c.id) << c.name;
        // Counter itself does not wrap: after 16 it is 17, and just the part that goes into the id
        // is reduced.
        EXPECT_EQ(bridge->Counter, c.counter + 1) << c.name;
    }
    EXPECT_EQ(TDnbBridge::FormatTime(rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 45)), "05.03.2024 14:07:09.045");
}

// Checks first where the journal setting leads, then what two payments leave in the file.
TEST_F(DnbBridgeTest, JournalPlacesAndForms)
{
    struct Case {
        const char* name;
        std::string setting;
        std::string expected;
    };
    const Case cases[] = {
        {"bare name in the data folder", "journal.json", ""},
        {"drive letter kept", "C:\\dnb\\journal.json", "C:\\dnb\\journal.json"},
        {"network name kept", "\\\\srv\\dnb\\j.json", "\\\\srv\\dnb\\j.json"},
        {"absolute path kept", "/var/lib/j.json", "/var/lib/j.json"},
        {"no journal", "", ""},
    };
    for (const Case& c : cases) {
        config_.Dnb.JournalFile = c.setting;
        // The data folder is known only at run time, so the expected path of this case is put
        // together here and its table entry stays empty. The case is recognised by its name;
        // renaming it in one place alone makes the test compare with an empty path.
        const std::string expected = c.name == std::string("bare name in the data folder")
                                         ? dataDir_ + "/journal.json"
                                         : c.expected;
        EXPECT_EQ(NewBridge()->JournalPath(), expected) << c.name;
    }

    LocalHttpServer server;
    server.Script({{Reply::Answer, 200, "application/json", kPaymentOk}});
    config_.Dnb.PrimaryEndpoint = server.Url();
    config_.Dnb.JournalFile = "journal.json";
    auto bridge = NewBridge();
    // 9999999999 does not fit in 32 bits, so a fiscal number narrowed on its way to the journal
    // would show up below. It is written there as text, not as a JSON number.
    TDnbReceipt receipt{9999999999, 1234567890123456, 42, 1, rtl::EncodeDateTime(2024, 3, 5, 14, 10, 0, 0), {}};
    ASSERT_TRUE(bridge->Payment(PaidTransaction(), receipt));
    const std::string path = dataDir_ + "/journal.json";
    const std::string first = ReadFile(path);
    // The journal is one JSON array with a bracket line at each end. Three bytes of "[\r\n" and
    // three of "\r\n]" frame the entry, hence size - 6 below. The assertions stop the test before
    // a file that is too short makes substr throw.
    ASSERT_EQ(first.substr(0, 3), "[\r\n");
    ASSERT_EQ(first.substr(first.size() - 3), "\r\n]");
    const std::string entry1 = first.substr(3, first.size() - 6);
    // rfind with position 0 tests for a prefix: the entry has to begin with its kind.
    EXPECT_EQ(entry1.rfind(R"({"K":"payment","T":{)", 0), 0u) << entry1;
    EXPECT_NE(entry1.find(R"("FiscalFeature":"9999999999")"), std::string::npos);
    EXPECT_NE(entry1.find(R"("OperationType":1)"), std::string::npos);
    // The mask 0777 leaves out the file type bits, which st_mode holds together with the
    // permissions.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the journal is the owner's only";
    ASSERT_TRUE(bridge->Payment(PaidTransaction(), receipt));
    const std::string second = ReadFile(path);
    // A new entry goes in before the closing bracket with a comma in front, so the file is a
    // complete array after each payment. The two entries match byte for byte because the clock is
    // pinned and the same order and receipt are used.
    EXPECT_EQ(second, "[\r\n" + entry1 + "\r\n," + entry1 + "\r\n]");

    // The fiscal data travelled with the request, in 1251.
    const auto sent = server.Requests().back().body;
    EXPECT_NE(sent.find(rtl::codec::FromUtf8(R"("ProductName":"Товар")")), std::string::npos);
    // Both items have the rate 20000, so they are merged into one tax line. Its amount is 0
    // because PaidTransaction never sets TaxInAmount.
    EXPECT_NE(sent.find(R"("Tax":[{"TaxAmount":0,"TaxRate":20000}])"), std::string::npos) << sent;
}

// Separates the three results of a fuel prepare: accepted, declined, and failed with the server's
// text. Code 200, an error reply without Method and a reply that does not hold exactly one item
// are declines; code 1 raises. An error reply without Method raises from IsClient, but here it
// returns false.
TEST_F(DnbBridgeTest, FuelPrepare)
{
    LocalHttpServer server;
    config_.Dnb.PrimaryEndpoint = server.Url();
    const std::string oneItem =
        R"({"Method":"PaymentPrepareResponse","ErrorCode":0,"Transaction":{"TransactionNumber":5,"Items":[)"
        R"({"Index":0,"ProductIndex":"-95","Price":{"Price":4990,"Quantity":20000,"Amount":99800}}]}})";
    const std::string twoItems = R"({"Method":"PaymentPrepareResponse","Transaction":{"Items":[{"Price":{}},{"Price":{}}]}})";
    struct Case {
        const char* name;
        std::string answer;
        int outcome;  // 1 true, 0 false, -1 raises
    };
    const Case cases[] = {
        {"one item", oneItem, 1},
        {"two items", twoItems, 0},
        {"error 200", R"({"Method":"PaymentPrepareResponse","ErrorCode":200,"ErrorDescription":"Нет"})", 0},
        {"error 1", R"({"Method":"PaymentPrepareResponse","ErrorCode":1,"ErrorDescription":"Лимит"})", -1},
        {"server refuses", R"({"ErrorCode":9,"ErrorDescription":"x"})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script({{Reply::Answer, 200, "application/json", c.answer}});
        testing::LogCapture log(core::kLogLevelLog);
        auto bridge = NewBridge();
        std::unique_ptr<TTransaction> t;
        // These are passed in and may be rewritten. They agree with each other: 20000 ml at 5000
        // per litre makes 20 * 5000 = 100000.
        std::int64_t price = 5000, quantity = 20000, amount = 100000;
        try {
            const bool ok = bridge->PrepareFuelPayment(5, true, t, price, quantity, amount, 20000, "мл", "л", "АИ-95",
                                                       95, "abcdef", "************1234");
            EXPECT_EQ(ok ? 1 : 0, c.outcome);
        } catch (const EDnbBridgeError& e) {
            EXPECT_EQ(c.outcome, -1);
            EXPECT_EQ(std::string(e.what()), "Лимит");
        }
        // The transaction is handed over on success alone; after a decline or an exception the
        // caller's pointer is still null.
        EXPECT_EQ(t != nullptr, c.outcome == 1);
        if (c.outcome == 1) {
            // The server's figures replace the caller's: its price of 4990 times 20 litres gives
            // 99800, and the quantity stays the same.
            EXPECT_EQ(amount, 99800);
            EXPECT_EQ(price, 4990);
            EXPECT_EQ(quantity, 20000);
        }
        // The request is sent before the answer is known, so its contents are checked for every
        // outcome.
        const std::string body = server.Requests().back().body;
        EXPECT_NE(body.find(R"("CardHashNumber":"ABCDEF")"), std::string::npos) << "hash in upper case";
        EXPECT_NE(body.find(R"("ProductIndex":"-95")"), std::string::npos);
        EXPECT_NE(body.find(R"("Mode":3)"), std::string::npos) << "by money";
        // Transaction number 5 with the counter at 0 ends in 5 * 16 = 80.
        EXPECT_NE(body.find(R"("TransactionId":"2403051407002000080")"), std::string::npos) << body;
        // Card data never reach the log, even at the full level.
        for (const char* secret : {"ABCDEF", "************1234"})
            EXPECT_EQ(log.Text().find(secret), std::string::npos) << secret;
    }
}

// Follows an order of two wares into the request. Raw currency counts ten-thousandths, so water
// costs 50.00, or 5000 in hundredths, and two pieces make 10000. Sugar at 100.00 less 10 % is
// 9000, and 1.5 kg of it makes 13500. Together that is 23500.
TEST_F(DnbBridgeTest, WaresPrepare)
{
    LocalHttpServer server;
    config_.Dnb.PrimaryEndpoint = server.Url();
    const std::vector<TDnbOrderItem> items = {
        {12, "Вода", rtl::Currency::FromRaw(500000), 2.0, 0, 0},
        {13, "Сахар", rtl::Currency::FromRaw(1000000), 1.5, 0, 10.0},
    };
    const std::string ok = R"({"Method":"PaymentPrepareResponse","Transaction":{"Items":[{"ProductIndex":"12",)"
                           R"("Price":{"Amount":10000}},{"ProductIndex":"13","Price":{"Amount":13400}}]}})";
    // The reply as a whole reports no error; the refusal sits in the price of the second item. The
    // bridge has to look through the items and raise with that item's text.
    const std::string priceError = R"({"Method":"PaymentPrepareResponse","Transaction":{"Items":[{"Price":{}},)"
                                   R"({"Price":{"ErrorCode":5,"ErrorDescription":"Товар запрещен"}}]}})";
    struct Case {
        const char* name;
        std::int64_t total;
        std::string answer;
        int outcome;  // 1 true, 0 false, -1 raises
        // A negative amount means that the case does not check how the total is divided between
        // the items.
        std::int64_t waterAmount, sugarAmount;
    };
    const Case cases[] = {
        {"sale as computed", 23500, ok, 1, 10000, 13500},
        {"total lower: an amount discount", 23400, ok, 1, -1, -1},
        {"an item with a price error", 23500, priceError, -1, 10000, 13500},
        {"error 200", 23500, R"({"Method":"PaymentPrepareResponse","ErrorCode":200})", 0, 10000, 13500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script({{Reply::Answer, 200, "application/json", c.answer}});
        auto bridge = NewBridge();
        // The bridge passes all codes in one call, in the order of the items, with info already
        // sized to match, since the entries are assigned by index. The rate 10.0 is sent as 10000.
        // For sugar, whose second flag is false, the 0 is not taken as a rate and 20000 is sent.
        bridge->WareInfo = [](const std::vector<std::int32_t>& codes, std::vector<TDnbWareInfo>& info) {
            ASSERT_EQ(codes, (std::vector<std::int32_t>{12, 13}));
            info[0] = {true, true, 10.0, "шт"};
            info[1] = {true, false, 0, "кг"};
        };
        std::unique_ptr<TTransaction> t;
        std::int64_t total = c.total;
        try {
            EXPECT_EQ(bridge->PrepareWaresPayment(9, "************1234", t, total, items, "h") ? 1 : 0, c.outcome);
        } catch (const EDnbBridgeError& e) {
            EXPECT_EQ(c.outcome, -1);
            EXPECT_EQ(std::string(e.what()), "Товар запрещен");
        }
        EXPECT_EQ(t != nullptr, c.outcome == 1);
        // Converted back from windows-1251 so that the Cyrillic literals of this source can be
        // found.
        const std::string body = rtl::codec::ToUtf8(server.Requests().back().body);
        // Members are written sorted by name, which is why these two stand side by side. A new
        // member whose name sorts between them would break this search, and the same goes for the
        // longer fragments below.
        EXPECT_NE(body.find(R"("PriceUnitName":"шт","ProductIndex":"12")"), std::string::npos) << body;
        EXPECT_NE(body.find(R"("QuantityUnitName":"г","TaxRate":20000)"), std::string::npos) << "кг weighs in grams";
        // 1.5 kg is sent as 1500 g; a quantity in kilograms would lose its fraction.
        EXPECT_NE(body.find(R"("Quantity":1500)"), std::string::npos);
        EXPECT_NE(body.find(R"("TaxRate":10000)"), std::string::npos);
        EXPECT_NE(body.find(R"("TotalAmount":)" + std::to_string(c.total)), std::string::npos) << body;
        if (c.waterAmount >= 0) {
            EXPECT_NE(body.find(R"("Amount":)" + std::to_string(c.waterAmount) + R"(,"Mode":1,"Price":5000)"),
                      std::string::npos)
                << body;
            EXPECT_NE(body.find(R"("Amount":)" + std::to_string(c.sugarAmount) + R"(,"Mode":1,"Price":9000)"),
                      std::string::npos)
                << "10 % off the sugar's price";
        }
    }
}

// Postponed refunds files as a crash, a full disk or a hand edit leaves
// them: the bridge starts with the refunds it can read, and a file it cannot
// read is kept aside, so the next change does not write over it.
TEST_F(DnbBridgeTest, DamagedPostponedRefundsFiles)
{
    const std::string good =
        R"({"Refunds":[{"TransactionNumber":77,"RRN":"000111222333","Records":[{"Name":"Вода","ProductIndex":"12",)"
        R"("Quantity":1500,"Amount":150}]}]})";
    struct Case {
        const char* name;
        std::string text;
        bool has77;
        bool keptAside;
    };
    // The number past 32 bits is 4294967296 + 77, so its low half is 77. The cut at 60 bytes falls
    // inside the name "Records", after the whole number 77, yet that refund is not picked out of
    // the broken text. The oversized text is valid JSON followed by blanks, so its length alone is
    // what gets it refused.
    const Case cases[] = {
        {"well-formed", good, true, false},
        {"refund without its transaction", R"({"Refunds":[{"TransactionNumber":77}]})", true, false},
        {"null refund and record are skipped", R"({"Refunds":[null,{"TransactionNumber":77,"Records":[null]}]})", true,
         false},
        {"no refunds", R"({"Refunds":[]})", false, false},
        {"empty file: no refunds", "", false, false},
        {"cut short", good.substr(0, 60), false, true},
        {"not JSON", "Refunds: 77", false, true},
        {"number past 32 bits keeps its low bits, as in every message", R"({"Refunds":[{"TransactionNumber":4294967373}]})",
         true, false},
        {"text where a number belongs: no refund 77", R"({"Refunds":[{"TransactionNumber":"seventy-seven"}]})", false,
         false},
        {"bytes that are no UTF-8", "{\"Refunds\":[{\"TransactionNumber\":77,\"RRN\":\"\xC0\xFF\"}]}", false, true},
        {"oversized", "{\"Refunds\":[]}" + std::string(kDnbPostponedFileMaxBytes, ' '), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern also removes the .bad copies, which would otherwise pass for copies made by
        // the next case.
        std::system(("rm -f " + dataDir_ + "/dnb_refunds_3.json*").c_str());
        const std::string path = dataDir_ + "/dnb_refunds_3.json";
        // The stream is a temporary, closed and flushed at the end of this statement, before the
        // bridge reads the file.
        std::ofstream(path, std::ios::binary) << c.text;
        auto bridge = NewBridge();
        EXPECT_EQ(bridge->HasPostponedRefund(77), c.has77);
        // This change makes the bridge write the file anew, the moment at which unreadable
        // contents would be lost without the copy.
        bridge->AddPostponedRefund(78, PaidTransaction(), "000111222334", {{"Вода", "12", 1500, 150}});
        // The extra good() matters for the empty file: ReadFile returns an empty text for a
        // missing copy too, and that alone would look like a match.
        EXPECT_EQ(ReadFile(path + ".bad") == c.text && std::ifstream(path + ".bad").good(), c.keptAside);
        EXPECT_EQ(NewBridge()->HasPostponedRefund(77), c.has77) << "read back after the change";
    }
    // A second damaged file does not take the first one's place.
    std::system(("rm -f " + dataDir_ + "/dnb_refunds_3.json*").c_str());
    std::ofstream(dataDir_ + "/dnb_refunds_3.json", std::ios::binary) << "first";
    // Building the bridge is enough to put the damaged file aside; no refund has to be added.
    NewBridge();
    std::ofstream(dataDir_ + "/dnb_refunds_3.json", std::ios::binary) << "second";
    NewBridge();
    EXPECT_EQ(ReadFile(dataDir_ + "/dnb_refunds_3.json.bad"), "first");
    EXPECT_EQ(ReadFile(dataDir_ + "/dnb_refunds_3.json.bad1"), "second");
}

// Stores a refund in one bridge and runs it in another, which shows that the order, the RRN and
// the records all come back from the file. Then it checks the cancel request piece by piece.
TEST_F(DnbBridgeTest, CancelsAndPostponedRefundsAcrossARestart)
{
    LocalHttpServer server;
    server.Script({{Reply::Answer, 200, "application/json", kCancelOk}});
    config_.Dnb.PrimaryEndpoint = server.Url();
    config_.Dnb.JournalFile = "journal.json";
    // Quantities are in thousandths of the priced unit. Petrol: 1.5 litres at 5000 is 7500, all of
    // it returned. Water: 1.5 pieces at 10000 is 15000, of which 150 is returned.
    const TdnbCancelRecordArray records = {{"Бензин", "-95", 1500, 7500}, {"Вода", "12", 1500, 150}};
    {
        auto bridge = NewBridge();
        bridge->RunPostponedRefund(77, true, {});  // unknown: nothing happens
        EXPECT_TRUE(server.Requests().empty());
        bridge->AddPostponedRefund(77, PaidTransaction(), "000111222333", records);
        EXPECT_TRUE(bridge->HasPostponedRefund(77));
        struct stat st {};
        // The file is already there while the bridge that added the refund is still alive, so a
        // crash right after adding does not lose it.
        ASSERT_EQ(::stat(bridge->PostponedPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    auto restarted = NewBridge();
    ASSERT_TRUE(restarted->HasPostponedRefund(77)) << "the refund survived the restart";
    EXPECT_FALSE(restarted->HasPostponedRefund(78));
    restarted->RunPostponedRefund(77, false, {});
    EXPECT_FALSE(restarted->HasPostponedRefund(77));
    EXPECT_FALSE(NewBridge()->HasPostponedRefund(77)) << "gone from the file too";
    // One request in total: adding the refund, loading it and asking about it send nothing. The
    // assertion also guards the index used next.
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string body = rtl::codec::ToUtf8(server.Requests()[0].body);
    EXPECT_NE(body.find(R"("Method":"PaymentCancelRequest")"), std::string::npos);
    EXPECT_NE(body.find(R"("FiscalFeature":"")"), std::string::npos) << "a failed order: no fiscal data";
    // The id belongs to the stored payment, 123 * 16 = 1968. An id formed from the refund's own
    // number 77 would end in 1232.
    EXPECT_NE(body.find(R"("TransactionId":"2403051407002001968")"), std::string::npos);
    EXPECT_NE(body.find(R"("RRN":"000111222333")"), std::string::npos);
    EXPECT_NE(body.find(R"("OperationType":2)"), std::string::npos);
    // 1500 millilitres stay 1500; 1500 thousandths of a piece are 1 piece.
    EXPECT_NE(body.find(R"("Quantity":1500)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("Amount":7500,"DiscountAmount":0)"), std::string::npos) << body;
    // The discount is what remains of price times quantity: 15000 - 150 = 14850. For the petrol
    // line above it is 7500 - 7500 = 0.
    EXPECT_NE(body.find(R"("Amount":150,"DiscountAmount":14850)"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("Quantity":1,"TaxInAmount")"), std::string::npos) << body;
    EXPECT_NE(ReadFile(dataDir_ + "/journal.json").find(R"({"K":"cancel")"), std::string::npos);

    // A record the paid order does not hold.
    const TdnbCancelRecordArray unknown = {{"Хлеб", "99", 1000, 10}};
    try {
        // Called directly, without a postponed refund. Records are matched to the order by product
        // index, and the message names the ware so that the operator can tell which one failed.
        restarted->CancelPayment(78, *PaidTransaction(), "1", nullptr, false, unknown);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Не найдена запись для возврата товара Хлеб");
    }
}

// The bridges are built but never asked anything, so the host names are not contacted.
TEST_F(DnbBridgeTest, UrlWithoutSchemeWarns)
{
    testing::LogCapture log(core::kLogLevelDefault);
    config_.Dnb.PrimaryEndpoint = "dnb.example.ru/api";
    auto bridge = NewBridge();
    ASSERT_NE(bridge->Primary(), nullptr);
    // A missing scheme is read as plain http, and its default port is written out in Server.
    EXPECT_EQ(bridge->Primary()->Server, "http://dnb.example.ru:80");
    EXPECT_EQ(bridge->Primary()->Path, "/api");
    EXPECT_NE(log.Text().find("данные оплаты передаются без шифрования"), std::string::npos);
    config_.Dnb.PrimaryEndpoint = "https://dnb.example.ru/api";
    // A second capture, so the warning of the first bridge is not found when the https one is
    // checked.
    testing::LogCapture quiet(core::kLogLevelDefault);
    NewBridge();
    EXPECT_EQ(quiet.Text().find("без шифрования"), std::string::npos);
}

}  // namespace
}  // namespace terminals
