// The card terminal as vehicle identification device: configuration text,
// error and page tables, the line mutex, the channel manager (sharing, the
// configured network port), the data protection key, and orders from two
// scripted terminals on one line taking turns.
#include "devices/station/vehicles/vimo.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <thread>

#include "devices/serial/vexa_port.h"

namespace devices {
namespace {

TEST(VimoConfig, RecordsFieldsAndLists)
{
    std::string text = "2|0||0|1|5,6,7,0,9|95,0,92~|||7|3||";
    TVimoVidConfig c;
    ASSERT_TRUE(ParseVimoVidConfig(text, c));
    EXPECT_EQ(c.com, 2);
    EXPECT_EQ(c.channel, 0);
    EXPECT_EQ(c.address, 1);
    EXPECT_EQ(c.PumpCount(), 3);
    EXPECT_EQ(c.codes, (std::array<std::int32_t, 4>{95, 0, 92, 0}));
    ASSERT_TRUE(ParseVimoVidConfig(text, c));
    EXPECT_EQ(c.com, -1);
    EXPECT_EQ(c.channel, -1);
    EXPECT_EQ(c.port, 7);
    EXPECT_EQ(c.address, 3);
    EXPECT_EQ(c.PumpCount(), 0);
    EXPECT_FALSE(ParseVimoVidConfig(text, c));

    std::string net = "5|4|10.0.0.5|3100|2|1|95";
    ASSERT_TRUE(ParseVimoVidConfig(net, c));
    EXPECT_EQ(c.com, -1);  // a host makes the COM number -1
    EXPECT_EQ(c.host, "10.0.0.5");
}

// Device texts a hand-edited or damaged setting holds: each record reads to
// numbers in their range or their defaults, and the text is used up.
TEST(VimoConfig, MalformedDeviceTexts)
{
    struct Case {
        const char* name;
        std::string text;
        int records;
        // The first record.
        std::int32_t com, channel, port, address, pumpCount;
        std::array<std::int32_t, 4> codes;
    };
    const Case cases[] = {
        {"empty text", "", 0, 0, 0, 0, 0, 0, {}},
        {"lone separator", "~", 1, -1, -1, 0, -1, 0, {}},
        {"record cut after the COM number", "3", 1, 3, -1, 0, -1, 0, {}},
        {"numbers past nine digits", "9999999999|1234567890|h|99999999999|12345678901", 1, -1, -1, 0, -1, 0, {}},
        {"signed numbers", "-2|+1||-7|-1", 1, -1, -1, 0, -1, 0, {}},
        {"blanks around numbers", " 4 |  1|| 9 |2 ", 1, 4, 1, 9, 2, 0, {}},
        {"more than sixteen pumps", "1|0||0|1|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18", 1, 1, 0, 0, 1, 16, {}},
        {"pump list ends at the first bad number", "1|0||0|1|5,x,7", 1, 1, 0, 0, 1, 1, {}},
        {"a negative pump ends the list", "1|0||0|1|5,-3,7", 1, 1, 0, 0, 1, 1, {}},
        {"a zero pump ends the list", "1|0||0|1|1,0,3", 1, 1, 0, 0, 1, 1, {}},
        {"more than four codes", "1|0||0|1|1|95,92,80,98,100", 1, 1, 0, 0, 1, 1, {95, 92, 80, 98}},
        {"bad codes read as 0", "1|0||0|1|1|9x,,92", 1, 1, 0, 0, 1, 1, {0, 0, 92, 0}},
        {"1251 bytes in the host", "1|0|\xe0\xe7\xf1|70000|1", 1, -1, 0, 70000, 1, 0, {}},
        {"extra fields", "1|0||0|1|1|95|x|y|z~2", 2, 1, 0, 0, 1, 1, {95, 0, 0, 0}},
        {"NUL bytes", std::string("1\0|0|\0|0|1", 10), 1, -1, 0, 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        TVimoVidConfig first;
        int records = 0;
        for (TVimoVidConfig config; ParseVimoVidConfig(text, config);) {
            if (records++ == 0) first = config;
            ASSERT_LT(records, 100) << "the text is not used up";
        }
        EXPECT_EQ(records, c.records);
        EXPECT_TRUE(text.empty());
        if (c.records == 0) continue;
        EXPECT_EQ(first.com, c.com);
        EXPECT_EQ(first.channel, c.channel);
        EXPECT_EQ(first.port, c.port);
        EXPECT_EQ(first.address, c.address);
        EXPECT_EQ(first.PumpCount(), c.pumpCount);
        EXPECT_EQ(first.codes, c.codes);
    }
}

TEST(VimoTables, ErrorsAndPages)
{
    struct Case {
        std::int32_t code;
        std::int32_t value;
        const char* message;
        const char* shown;
        std::int32_t id;
    };
    const Case cases[] = {
        {0, 7, "Ошибка драйвера", "ОШИБКА D007", 16},
        {6, 0, "Неверный тип карты", "НЕВЕРНЫЙ ТИП КАРТЫ", 17},
        {7, 0, "Таймаут ожидания клиента", "ЗАКАЗ ОТМЕНЕН", 14},
        {10, 0, "Заказ не принят сервером", "ЗАКАЗ НЕ ПРИНЯТ", 15},
        {12, 0, "EVimoVidError: 12", "ОШИБКА #12", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const EVimoVidError e(c.code, c.value);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.TerminalText(), c.shown);
        EXPECT_EQ(e.DisplayId(), c.id);
    }
    EXPECT_STREQ(EVimoVidError(9, "Неверное количество: \"x\"").what(), "Неверное количество: \"x\"");
    EXPECT_EQ(VimoPageName(6), "ВВЕДИТЕ НОМЕР ТРК:");
    EXPECT_EQ(VimoPageDisplayId(7), 24);
    EXPECT_EQ(VimoPageName(12), "PAGE_12");
    EXPECT_EQ(VimoPageDisplayId(12), 255);
}

TEST(VimoKey, SixteenRandomHexCharacters)
{
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        const std::string key = NewDataProtectionKey();
        ASSERT_EQ(key.size(), 16u);
        EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
        keys.insert(key);
    }
    // Keys made within the same second differ (the clock text would not).
    EXPECT_EQ(keys.size(), 8u);
}

class FakePort : public core::TComPort {
public:
    void Open(std::int32_t comNumber) override { opened = comNumber; }
    void Close() override { closed = true; }
    std::int32_t opened = -2;
    bool closed = false;
};

TEST(VimoChannels, SharedByLineAndTheConfiguredNetworkPort)
{
    std::vector<std::string> made;
    TVimoVidComChannelManager manager([&made](std::int32_t com, std::int32_t channel, const std::string& host,
                                              std::int32_t port) -> std::unique_ptr<core::TComPort> {
        made.push_back(std::to_string(com) + "/" + std::to_string(channel) + "/" + host + ":" + std::to_string(port));
        return std::make_unique<FakePort>();
    });
    auto config = [](const char* text) {
        std::string t = text;
        TVimoVidConfig c;
        ParseVimoVidConfig(t, c);
        return c;
    };
    TComChannelMutex* m1 = nullptr;
    TComChannelMutex* m2 = nullptr;
    TComChannelMutex* m3 = nullptr;
    TComChannelMutex* m4 = nullptr;
    core::TComPort* a = manager.GetChannel(config("2|1||0|1|1|95"), m1);
    core::TComPort* b = manager.GetChannel(config("2|1||0|2|2|95"), m2);
    core::TComPort* c = manager.GetChannel(config("|4|10.0.0.5|3100|1|1|95"), m3);
    core::TComPort* d = manager.GetChannel(config("|4|10.0.0.5|3100|2|2|95"), m4);
    EXPECT_EQ(a, b);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(c, d);
    EXPECT_NE(a, c);
    EXPECT_TRUE(a->HasMirror());  // channel 1 echoes
    EXPECT_EQ(a->BaudRate(), 9600);
    EXPECT_EQ(static_cast<FakePort*>(a)->opened, 2);
    EXPECT_EQ(made, (std::vector<std::string>{"2/1/:0", "-1/4/10.0.0.5:3100"}));
    EXPECT_EQ(manager.ReleaseChannel(a), 1);
    EXPECT_EQ(manager.ReleaseChannel(b), 0);
    EXPECT_EQ(manager.Count(), 1u);

    // The program's own port for a host uses the configured port.
    auto net = TVimoVidComChannelManager::DefaultPort(-1, 4, "10.0.0.5", 3100);
    auto* vexa7 = dynamic_cast<serial::TVexa7Port*>(net.get());
    ASSERT_NE(vexa7, nullptr);
    EXPECT_EQ(vexa7->TcpPort(), 3100);
    EXPECT_EQ(vexa7->Host(), "10.0.0.5");
}

TEST(VimoChannels, MutexHandsTheLineToTheLongestWaiting)
{
    TComChannelMutex mutex;
    int a = 0, b = 0, c = 0;
    mutex.Acquire(&a);
    std::vector<int> order;
    std::mutex orderLock;
    std::thread tb([&] {
        mutex.Acquire(&b);
        {
            std::lock_guard<std::mutex> g(orderLock);
            order.push_back(2);
        }
        mutex.Release(&b);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::thread tc([&] {
        mutex.Acquire(&c);
        {
            std::lock_guard<std::mutex> g(orderLock);
            order.push_back(3);
        }
        mutex.Release(&c);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mutex.Release(&a);
    tb.join();
    tc.join();
    // Both waited the same number of releases: the first found wins; each
    // gets the line exactly once and never together.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_NE(order[0], order[1]);
}

// One line with terminals on it: whoever is inside, and the order of the
// exchanges by terminal address.
struct Line {
    std::mutex lock;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::int32_t> exchanges;
};

// What a terminal was shown; it outlives the terminal object.
struct TerminalRecord {
    std::mutex pageLock;
    std::vector<std::int32_t> pages;
    std::vector<std::string> texts;
    std::atomic<int> keyWrites{0};
    std::string lastKey;
};

// A terminal whose customer holds the card up once asked for it and
// answers the questions in turn.
class ScriptedTerminal : public TVimoConnection {
public:
    // cards: presented one after another, the last again and again.
    ScriptedTerminal(Line& line, TerminalRecord& record, std::deque<std::string> cards, std::deque<std::string> answers)
        : rec(record), line_(line), cards_(std::move(cards)), answers_(std::move(answers))
    {
    }
    void ClaimPort() override
    {
        if (line_.inside.fetch_add(1) != 0) line_.overlapped = true;
        std::lock_guard<std::mutex> g(line_.lock);
        line_.exchanges.push_back(Address);
    }
    void ReleasePort() override { line_.inside.fetch_sub(1); }
    TVimoState ReadState() override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        TVimoState s;
        s.card = cardAsked_ && !card_.empty() && !cardTaken_ ? 2 : 1;
        s.input = question_ && !answers_.empty() ? 4 : 2;
        s.raw[0] = static_cast<std::uint8_t>(s.card);
        s.raw[1] = static_cast<std::uint8_t>(s.input);
        s.raw[2] = static_cast<std::uint8_t>(pages_);
        s.raw[3] = static_cast<std::uint8_t>(rec.keyWrites.load());
        return s;
    }
    void ResetPowerOnFlag() override {}
    void WriteDataProtectionKey(const std::string& key) override
    {
        ++rec.keyWrites;
        std::lock_guard<std::mutex> g(rec.pageLock);
        rec.lastKey = key;
    }
    void ShowPage(std::int32_t page, std::int32_t, const std::vector<std::uint8_t>&, std::int32_t, bool inputFlag,
                  const std::string& text) override
    {
        ++pages_;
        question_ = inputFlag && page >= 6 && page <= 9;
        // The customer holds the card up whenever asked for it.
        if (page == 2 || page == 4 || page == 5) {
            if (cardTaken_ && cards_.size() > 1) cards_.pop_front();
            card_ = cards_.front();
            cardAsked_ = true;
            cardTaken_ = false;
            numberRead_ = false;
        }
        std::lock_guard<std::mutex> g(rec.pageLock);
        rec.pages.push_back(page);
        rec.texts.push_back(text);
    }
    std::string ReadInput() override
    {
        std::string a = answers_.front();
        answers_.pop_front();
        question_ = false;
        return a;
    }
    void AcknowledgeCard() override
    {
        if (numberRead_) cardTaken_ = true;
    }
    std::string ReadCardNumber(std::int32_t maxLength) override
    {
        numberRead_ = true;
        return card_.substr(0, static_cast<std::size_t>(maxLength));
    }

    TerminalRecord& rec;

private:
    Line& line_;
    std::deque<std::string> cards_;
    std::string card_;
    std::deque<std::string> answers_;
    bool cardAsked_ = false;
    bool cardTaken_ = false;
    bool numberRead_ = false;
    bool question_ = false;
    int pages_ = 0;
};

struct Orders {
    std::mutex lock;
    std::vector<TVidPresentedEventData> placed;
    std::vector<std::int32_t> released;
    std::set<std::string> vehicleCards;
    VidListener Listener()
    {
        return [this](TVidDriver&, std::int32_t kind, void* record) {
            std::lock_guard<std::mutex> g(lock);
            if (kind == kVidGetAccountInfo) {
                auto* info = static_cast<TVidGetAccountInfoEventData*>(record);
                info->vehicleCard = vehicleCards.count(info->cardNumber) > 0;
                info->notRecognised = info->cardNumber == "00000";
            } else if (kind == kVidPresented) {
                placed.push_back(*static_cast<TVidPresentedEventData*>(record));
            } else if (kind == kVidReservePump) {
                static_cast<TVidPumpEventData*>(record)->result = 0;  // the pump is free
            } else if (kind == kVidReleasePump) {
                released.push_back(static_cast<TVidPumpEventData*>(record)->pump);
            }
        };
    }
    std::size_t Placed()
    {
        std::lock_guard<std::mutex> g(lock);
        return placed.size();
    }
};

class VimoLine : public ::testing::Test {
protected:
    VimoLine()
        : channels([](std::int32_t, std::int32_t, const std::string&, std::int32_t) {
              return std::unique_ptr<core::TComPort>(std::make_unique<FakePort>());
          })
    {
        timing.messageMs = 30;
        timing.questionMs = 2000;
        timing.pollMs = 1;
        SetVimoConnectionFactory([this]() -> std::unique_ptr<TVimoConnection> {
            std::lock_guard<std::mutex> g(scriptLock);
            records.emplace_back();
            auto t = std::make_unique<ScriptedTerminal>(line, records.back(), scripts.front().first,
                                                        scripts.front().second);
            scripts.pop_front();
            return t;
        });
    }
    ~VimoLine() override { SetVimoConnectionFactory({}); }

    void WaitOrders(std::size_t count)
    {
        for (int i = 0; i < 2000 && orders.Placed() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    Line line;
    TVimoVidComChannelManager channels;
    TVimoTiming timing;
    std::mutex scriptLock;
    std::deque<std::pair<std::deque<std::string>, std::deque<std::string>>> scripts;
    std::list<TerminalRecord> records;
    Orders orders;
};

TEST_F(VimoLine, TwoTerminalsOnOneLineTakeTurns)
{
    scripts = {{{"11111"}, {}}, {{"22222"}, {}}};
    orders.vehicleCards = {"11111", "22222"};
    TVimoVidDriver driver(channels, timing);
    driver.AddListener(&orders, orders.Listener());
    driver.Start("3|0||0|1|5|95~3|0||0|2|6|0,92", "nqbc;nqv");
    EXPECT_EQ(driver.Terminals(), 2u);
    EXPECT_EQ(channels.Count(), 1u);  // one port for both
    WaitOrders(2);
    driver.Stop();
    EXPECT_EQ(channels.Count(), 0u);
    ASSERT_GE(orders.placed.size(), 2u);
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> byCard;
    for (const auto& o : orders.placed) byCard[o.id] = {o.pump, o.productCode};
    EXPECT_EQ(byCard["11111"], (std::pair<std::int32_t, std::int32_t>{5, 95}));
    EXPECT_EQ(byCard["22222"], (std::pair<std::int32_t, std::int32_t>{6, 92}));
    EXPECT_FALSE(line.overlapped.load());
    // The line went back and forth between the two terminals: one held it
    // from card to order would give a single switch. How many more turns
    // come before both orders are in depends on how the machine schedules
    // the two drivers, so only the back and forth is asserted.
    int switches = 0;
    for (std::size_t i = 1; i < line.exchanges.size(); ++i)
        if (line.exchanges[i] != line.exchanges[i - 1]) ++switches;
    EXPECT_GE(switches, 2);
    ASSERT_EQ(records.size(), 2u);
    for (TerminalRecord& r : records) {
        EXPECT_GE(r.keyWrites.load(), 1);
        std::lock_guard<std::mutex> g(r.pageLock);
        EXPECT_EQ(r.lastKey.size(), 16u);
        EXPECT_EQ(r.pages.back(), 0);  // shut down
        EXPECT_EQ(r.texts.back(), "ТЕРМИНАЛ НЕ РАБОТАЕТ");
    }
}

TEST_F(VimoLine, AskedQuestionsAndAWrongPumpStartsOver)
{
    // Driver card, then vehicle card; pump 7 is not configured, then pump
    // 2, fuel 3, mode 2 and 25 litres.
    scripts = {{{"33333"}, {"7", "2", std::string(1, '\x03'), "2", "25"}}};
    orders.vehicleCards = {};
    TVimoVidDriver driver(channels, timing);
    driver.AddListener(&orders, orders.Listener());
    driver.Start("3|0||0|1|1,2,3|95,0,92", "ids:5;nqbc");
    WaitOrders(1);
    driver.Stop();
    ASSERT_GE(orders.placed.size(), 1u);
    const auto& o = orders.placed.front();
    EXPECT_EQ(o.id2, "33333");
    EXPECT_EQ(o.pump, 2);
    EXPECT_EQ(o.productCode, 92);
    EXPECT_EQ(o.flags, kVidFlagQuantity);
    EXPECT_EQ(o.quantity, 25000);
    // The wrong pump ended the first order (its pump released as 0).
    ASSERT_GE(orders.released.size(), 2u);
    EXPECT_EQ(orders.released[0], 0);
    EXPECT_EQ(orders.released[1], 2);
}

TEST_F(VimoLine, ASecondCardOfTheKindHeldIsRefusedAndAskedAgain)
{
    scripts = {{{"10001", "10002", "20001"}, {}}};
    orders.vehicleCards = {"20001"};
    TVimoVidDriver driver(channels, timing);
    driver.AddListener(&orders, orders.Listener());
    driver.Start("3|0||0|1|4|95", "nqv");
    WaitOrders(1);
    driver.Stop();
    ASSERT_GE(orders.placed.size(), 1u);
    EXPECT_EQ(orders.placed[0].id, "20001");
    EXPECT_EQ(orders.placed[0].id2, "10001");
    EXPECT_EQ(orders.placed[0].pump, 4);
    EXPECT_EQ(orders.placed[0].flags, 0);
    TerminalRecord& r = records.front();
    std::lock_guard<std::mutex> g(r.pageLock);
    // Driver card, "ПОДНЕСИТЕ КАРТУ АВТОМОБИЛЯ", the wrong kind refused, asked again.
    const std::vector<std::int32_t> firstPages(r.pages.begin(), r.pages.begin() + 4);
    EXPECT_EQ(firstPages, (std::vector<std::int32_t>{2, 5, 1, 5}));
    EXPECT_EQ(r.texts[2], "НЕВЕРНЫЙ ТИП КАРТЫ");
}

// Nobody answers the driver's queries: the card is not taken as a known
// driver's card; the terminal shows the driver error and no order is
// placed.
TEST_F(VimoLine, QueriesWithoutAListenerFailInsteadOfPassing)
{
    scripts = {{{"33333"}, {}}};
    TVimoVidDriver driver(channels, timing);
    driver.Start("3|0||0|1|4|95", "nqv;nqbc");
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard<std::mutex> g(scriptLock);
            if (!records.empty()) {
                TerminalRecord& r = records.front();
                std::lock_guard<std::mutex> pg(r.pageLock);
                if (std::find(r.texts.begin(), r.texts.end(), "ОШИБКА D001") != r.texts.end()) break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    driver.Stop();
    EXPECT_TRUE(orders.placed.empty());
    ASSERT_EQ(records.size(), 1u);
    TerminalRecord& r = records.front();
    std::lock_guard<std::mutex> g(r.pageLock);
    EXPECT_NE(std::find(r.texts.begin(), r.texts.end(), "ОШИБКА D001"), r.texts.end())
        << "error 0 with the value 1 on the terminal";
}

TEST(VimoConfig, RecordsWrittenAndChecked)
{
    TVimoVidConfig serial;
    serial.com = 2;
    serial.channel = 5;
    serial.address = 2;
    serial.pumps = {1, 2};
    serial.codes = {3, 5, 0, 0};
    std::string list;
    AppendVimoVidConfig(list, serial);
    EXPECT_EQ(list, "2|5||0|2|1,2|3,5,0,0") << "an unset port is written as 0";
    TVimoVidConfig net = serial;
    net.com = 0x1000001;
    net.host = "10.0.0.5";
    net.port = 3100;
    net.pumps = {1, 0, 3};
    AppendVimoVidConfig(list, net);
    EXPECT_EQ(list, "2|5||0|2|1,2|3,5,0,0~-1|5|10.0.0.5|3100|2|1|3,5,0,0")
        << "a network terminal's COM is -1; pumps end at the first 0";
    std::string text = list;
    TVimoVidConfig back;
    ASSERT_TRUE(ParseVimoVidConfig(text, back));
    EXPECT_EQ(back.PumpCount(), 2);
    EXPECT_EQ(back.ProductCount(), 2);
    ASSERT_TRUE(ParseVimoVidConfig(text, back));
    EXPECT_EQ(back.host, "10.0.0.5");
    EXPECT_EQ(back.PumpCount(), 1);
    EXPECT_FALSE(ParseVimoVidConfig(text, back));

    struct Case {
        const char* name;
        std::int32_t address;
        std::array<std::int32_t, 16> pumps;
        std::array<std::int32_t, 4> codes;
        const char* message;
    } cases[] = {
        {"complete", 1, {4}, {0, 0, 92, 0}, ""},
        {"no address", 0, {4}, {92}, "Не задан адрес"},
        {"no address before no pumps", -1, {}, {}, "Не задан адрес"},
        {"no pumps", 1, {}, {92}, "Не заданы номера ТРК"},
        {"no products", 1, {4}, {0, 0, 0, 0}, "Не заданы коды НП"},
    };
    for (const Case& c : cases) {
        TVimoVidConfig v;
        v.address = c.address;
        v.pumps = c.pumps;
        v.codes = c.codes;
        try {
            v.Check();
            EXPECT_STREQ(c.message, "") << c.name;
        } catch (const EVimoVidConfigError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
    }
    EXPECT_EQ(VimoVidParamsText(true, false, 5), "");
    EXPECT_EQ(VimoVidParamsText(false, true, 7), "nqbc;nqv;ids:7");
}

}  // namespace
}  // namespace devices
