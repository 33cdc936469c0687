// The card terminal as vehicle identification device: configuration,
// errors and pages, the line sharing, the worker thread and the driver.
#include "devices/station/vehicles/vimo.h"

#include <sys/random.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/drivers/parameters_string.h"
#include "devices/serial/port_address.h"
#include "devices/serial/vexa_port.h"
#include "platform/rtl/format.h"

namespace devices {
namespace {

constexpr std::uint16_t kDefaultNetworkPort = 3000;

std::mutex g_factoryLock;
VimoConnectionFactory g_factory;

// Empty parts are kept, so positions hold: "a||b" gives "a", "" and "b". An empty text gives one
// empty part, never an empty list.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Accepts digits with spaces around them: " 12 " gives 12, while "-1", "+5" and "1 2" are refused.
// The limit of 9 digits keeps stoi in range, as 999999999 still fits 32 bits. On false the value
// is untouched.
bool WholeNumber(const std::string& text, std::int32_t& value)
{
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    if (t.empty() || t.size() > 9) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    value = std::stoi(t);
    return true;
}

// A stored "-1" is refused by WholeNumber, so fields that may hold it must have -1 as their
// default.
std::int32_t NumberOr(const std::string& text, std::int32_t def)
{
    std::int32_t v = 0;
    return WholeNumber(text, v) ? v : def;
}

// One error in three forms: the exception message, which goes to the log, the text on the
// terminal, and the display number sent with it.
struct TErrorRow {
    const char* message;
    const char* shown;
    std::int32_t displayId;
};
// The position is the error code, so rows must not be moved. The range checks 0..10 in this module
// match the eleven rows and must grow with them.
const TErrorRow kErrors[] = {
    {"Ошибка драйвера", "ОШИБКА D%.3d", 16},
    {"Терминал не настроен", "ТЕРМИНАЛ НЕ НАСТРОЕН", 16},
    {"Terminated", "ТЕРМИНАЛ НЕ РАБОТАЕТ", 255},
    {"Таймаут ожидания карты", "КАРТА НЕ ПРЕДЪЯВЛЕНА", 14},
    {"Карта не опознана", "КАРТА НЕ ОПОЗНАНА", 17},
    {"Карта не обслуживается", "КАРТА НЕ ОБСЛУЖИВАЕТСЯ", 17},
    {"Неверный тип карты", "НЕВЕРНЫЙ ТИП КАРТЫ", 17},
    {"Таймаут ожидания клиента", "ЗАКАЗ ОТМЕНЕН", 14},
    {"Заказ отменен", "ЗАКАЗ ОТМЕНЕН", 14},
    {"Ошибка ввода данных", "ОШИБКА ВВОДА ДАННЫХ", 18},
    {"Заказ не принят сервером", "ЗАКАЗ НЕ ПРИНЯТ", 15},
};

std::string DefaultMessage(std::int32_t code)
{
    if (code >= 0 && code <= 10) return kErrors[code].message;
    return rtl::Format("EVimoVidError: %d", {code});
}

struct TPageRow {
    const char* name;
    std::int32_t displayId;
};
// Indexed by page number, with the same fixed range 0..10. ShowPage leaves a display number of 255
// out of its log line.
const TPageRow kPages[] = {
    {"", 255},
    {"", 255},
    {"ПОДНЕСИТЕ КАРТУ", 255},
    {"ПРОВЕРКА КАРТЫ", 2},
    {"ПОДНЕСИТЕ КАРТУ ВОДИТЕЛЯ", 22},
    {"ПОДНЕСИТЕ КАРТУ АВТОМОБИЛЯ", 23},
    {"ВВЕДИТЕ НОМЕР ТРК:", 3},
    {"ВЫБЕРИТЕ РЕЖИМ:", 24},
    {"ВЫБЕРИТЕ ТИП ТОПЛИВА:", 4},
    {"ВВЕДИТЕ ОБЪЕМ:", 6},
    {"МОЖЕТЕ ЗАПРАВЛЯТЬСЯ", 13},
};

}  // namespace

// ---- Configuration, errors, pages ----

std::int32_t TVimoVidConfig::PumpCount() const
{
    // Counts up to the first zero: pumps 3, 4, 0, 7 give 2.
    std::int32_t n = 0;
    while (n < static_cast<std::int32_t>(pumps.size()) && pumps[static_cast<std::size_t>(n)] != 0) ++n;
    return n;
}

std::int32_t TVimoVidConfig::ProductCount() const
{
    // Unlike the pumps, codes may have gaps, because a code's position is its nozzle; so the whole
    // list is counted.
    std::int32_t n = 0;
    for (std::int32_t code : codes)
        if (code > 0) ++n;
    return n;
}

// Reports the first thing missing, in the order address, pumps, product codes.
void TVimoVidConfig::Check() const
{
    if (address <= 0) throw EVimoVidConfigError("Не задан адрес");
    if (PumpCount() == 0) throw EVimoVidConfigError("Не заданы номера ТРК");
    if (ProductCount() == 0) throw EVimoVidConfigError("Не заданы коды НП");
}

// Adds one record "com|channel|host|port|address|pumps|codes", with '~' between records. Com 2,
// channel 1, no host, port 0, address 5 and pumps 1 and 2 give "2|1||0|5|1,2|" and then the codes.
// Nothing is escaped, so a host must contain neither '|' nor '~'.
void AppendVimoVidConfig(std::string& list, const TVimoVidConfig& config)
{
    std::string pumps;
    for (std::int32_t pump : config.pumps) {
        if (pump <= 0) break;
        pumps += (pumps.empty() ? "" : ",") + std::to_string(pump);
    }
    // Zero codes are written too, as leaving them out would shift later codes to other nozzles.
    std::string codes;
    for (std::size_t i = 0; i < config.codes.size(); ++i)
        codes += (i == 0 ? "" : ",") + std::to_string(config.codes[i]);
    if (!list.empty()) list += '~';
    list += std::to_string(config.host.empty() ? config.com : -1) + "|" + std::to_string(config.channel) + "|" +
            config.host + "|" + std::to_string(config.port) + "|" + std::to_string(config.address) + "|" + pumps +
            "|" + codes;
}

// Writes only what differs from the defaults, so two cards, the mode question and length 5 give an
// empty text. One card, no question and length 8 give "nqbc;nqv;ids:8". TVimoVidDriver::Start
// reads these names back.
std::string VimoVidParamsText(bool bothCards, bool noModeQuestion, std::int32_t idLength)
{
    std::string text;
    auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ";") + item; };
    if (!bothCards) add("nqbc");
    if (noModeQuestion) add("nqv");
    if (idLength != 5) add("ids:" + std::to_string(idLength));
    return text;
}

// Takes the first record off the text and leaves the rest there, so a caller loops until false:
// "A~B" yields A, then B, then false on the empty text. Missing or malformed fields do not fail;
// they take defaults.
bool ParseVimoVidConfig(std::string& text, TVimoVidConfig& out)
{
    if (text.empty()) return false;
    const auto end = text.find('~');
    const std::string record = text.substr(0, end);
    // The case without a separator is handled apart: npos + 1 wraps to 0, which would leave the
    // whole text in place and never end the caller's loop.
    text = end == std::string::npos ? std::string() : text.substr(end + 1);
    // Callers reuse one object, so values of the previous record must not show through.
    out = TVimoVidConfig{};
    const std::vector<std::string> f = Split(record, '|');
    auto field = [&f](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    out.com = NumberOr(field(0), -1);
    out.channel = NumberOr(field(1), -1);
    out.host = field(2);
    out.port = NumberOr(field(3), 0);
    out.address = NumberOr(field(4), -1);
    // A host takes precedence over a serial port number in the same record.
    if (!out.host.empty()) out.com = -1;
    std::size_t k = 0;
    for (const std::string& p : Split(field(5), ',')) {
        const std::int32_t v = NumberOr(p, 0);
        // Ends at the first bad number, so the stored pumps have no gap and PumpCount sees them
        // all.
        if (v <= 0 || k >= out.pumps.size()) break;
        out.pumps[k++] = v;
    }
    // A bad or empty code is stored as 0 and keeps its place: "92,,95" gives 92, 0, 95. Codes
    // beyond the array are dropped.
    k = 0;
    for (const std::string& c : Split(field(6), ','))
        if (k < out.codes.size()) out.codes[k++] = NumberOr(c, 0);
    return true;
}

EVimoVidError::EVimoVidError(std::int32_t code, std::int32_t value)
    : rtl::Exception(DefaultMessage(code)), code_(code), value_(value)
{
}

EVimoVidError::EVimoVidError(std::int32_t code, std::string message, std::int32_t value)
    : rtl::Exception(std::move(message)), code_(code), value_(value)
{
}

// Chosen by code, even if the exception carries a message of its own. For code 0 the value goes
// into the text: value 1 shows "ОШИБКА D001".
std::string EVimoVidError::TerminalText() const
{
    if (code_ == 0) return rtl::Format(kErrors[0].shown, {value_});
    if (code_ > 0 && code_ <= 10) return kErrors[code_].shown;
    return rtl::Format("ОШИБКА #%d", {code_});
}

std::int32_t EVimoVidError::DisplayId() const
{
    return code_ >= 0 && code_ <= 10 ? kErrors[code_].displayId : 16;
}

std::string VimoPageName(std::int32_t page)
{
    if (page >= 0 && page <= 10) return kPages[page].name;
    return rtl::Format("PAGE_%d", {page});
}

std::int32_t VimoPageDisplayId(std::int32_t page)
{
    return page >= 0 && page <= 10 ? kPages[page].displayId : 255;
}

void SetVimoConnectionFactory(VimoConnectionFactory factory)
{
    std::lock_guard<std::mutex> guard(g_factoryLock);
    g_factory = std::move(factory);
}

// Eight random bytes written as 16 upper-case hex digits; a byte of 10 becomes "0A". Failure
// throws, so no weaker key is ever substituted.
std::string NewDataProtectionKey()
{
    std::uint8_t bytes[8];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // The call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what it has.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw rtl::Exception("Нет источника случайных чисел для ключа защиты данных");
        }
        got += static_cast<std::size_t>(n);
    }
    std::string key;
    for (std::uint8_t b : bytes) {
        char h[3];
        std::snprintf(h, sizeof h, "%.2X", b);
        key += h;
    }
    return key;
}

// ---- Line sharing ----

TComChannelMutex::TClient& TComChannelMutex::Find(const void* key)
{
    // Adds the client on first use. The caller must hold lock_.
    for (TClient& c : clients_)
        if (c.key == key) return c;
    clients_.push_back(TClient{key});
    return clients_.back();
}

// Client states are 0 idle, 1 waiting, 2 holding the line. A waiting client counts as busy too, so
// a newcomer cannot overtake it. A holder must not acquire again: with another client waiting it
// would wait for itself.
void TComChannelMutex::Acquire(const void* client)
{
    std::unique_lock<std::mutex> guard(lock_);
    TClient& me = Find(client);
    bool busy = false;
    for (const TClient& c : clients_)
        if (&c != &me && c.state != 0) busy = true;
    if (!busy) {
        me.state = 2;
        return;
    }
    me.state = 1;
    me.go = false;
    // The reference is held during the wait while other threads may add clients, so elements of
    // clients_ must not move on push_back. The go flag guards against spurious wake-ups.
    changed_.wait(guard, [&me] { return me.go; });
}

// Hands the line straight to the waiting client that has gone the most releases without its turn.
// With waiters at 2 and 5, the counts become 3 and 6 and the second one gets it; on a tie the
// earlier in the list wins.
void TComChannelMutex::Release(const void* client)
{
    std::lock_guard<std::mutex> guard(lock_);
    TClient& me = Find(client);
    me.state = 0;
    me.idle = 1;
    TClient* next = nullptr;
    for (TClient& c : clients_) {
        if (&c == &me) continue;
        ++c.idle;
        if (c.state == 1 && (!next || c.idle > next->idle)) next = &c;
    }
    if (next) {
        // The state is set here and not by the woken thread, so the line never looks free in
        // between. All waiters share one condition, so all are woken, and those without go sleep
        // on.
        next->state = 2;
        next->go = true;
        changed_.notify_all();
    }
}

TVimoVidComChannelManager::TVimoVidComChannelManager(PortMaker maker) : maker_(std::move(maker))
{
    if (!maker_) maker_ = &TVimoVidComChannelManager::DefaultPort;
}

std::unique_ptr<core::TComPort> TVimoVidComChannelManager::DefaultPort(std::int32_t com, std::int32_t channel,
                                                                       const std::string& host, std::int32_t port)
{
    if (host.empty()) return serial::CreateChannelPort(com, channel, false);
    auto net = std::make_unique<serial::TVexa7Port>();
    net->SetHost(host);
    // The configured port, the one the open channels are matched on.
    net->SetTcpPort(port > 0 && port <= 65535 ? static_cast<std::uint16_t>(port) : kDefaultNetworkPort);
    return net;
}

// Opens a line once and shares it: serial lines match on port and channel, network lines on host
// and configured port. Each call needs its ReleaseChannel. The returned port and mutex belong to
// the entry and live until its last release.
core::TComPort* TVimoVidComChannelManager::GetChannel(const TVimoVidConfig& config, TComChannelMutex*& mutex)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (TEntry& e : entries_) {
        const bool same = config.host.empty()
                              ? e.host.empty() && e.com == config.com && e.channel == config.channel
                              : e.host == config.host && e.tcpPort == config.port;
        if (!same) continue;
        ++e.uses;
        mutex = e.mutex.get();
        return e.port.get();
    }
    auto port = maker_(config.com, config.channel, config.host, config.port);
    port->SetChannelNumber(config.channel);
    port->SetHasMirror(config.channel == 1);
    port->SetBaudRate(9600);
    port->SetDataBits(8);
    port->SetParity(core::kParityNone);
    port->SetStopBits(core::kStopBitsOne);
    port->Open(config.com);
    // The entry is stored only once the port is open, so a failure before that leaves nothing
    // behind and a later call tries afresh.
    entries_.push_back(TEntry{std::move(port), std::make_unique<TComChannelMutex>(), config.com, config.channel,
                              config.host, config.port, 1});
    mutex = entries_.back().mutex.get();
    return entries_.back().port.get();
}

// Returns the uses left, and 0 for an unknown channel as well. The last release closes the port
// and destroys it with its mutex, so a caller's thread must have finished with both.
std::int32_t TVimoVidComChannelManager::ReleaseChannel(core::TComPort* channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->port.get() != channel) continue;
        const std::int32_t left = --it->uses;
        if (left == 0) {
            it->port->Close();
            entries_.erase(it);
        }
        return left;
    }
    return 0;
}

std::size_t TVimoVidComChannelManager::Count()
{
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

TVimoVidComChannelManager& VimoChannelManager()
{
    static TVimoVidComChannelManager manager;
    return manager;
}

// ---- Worker thread ----

TVimoVidThread::TVimoVidThread(std::int32_t number, TStockVidDriver& driver, TVimoVidComChannelManager& channels,
                               TVimoTiming timing)
    : number_(number), driver_(driver), channels_(channels), timing_(timing)
{
}

TVimoVidThread::~TVimoVidThread()
{
    Stop();
}

void TVimoVidThread::Log(const std::string& text)
{
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, "VMO", std::to_string(number_) + ": " + text);
}

// Runs one exchange with the line held and the port claimed. The two are given back in reverse
// order, also when f throws. f must not call Exchange itself, because the line cannot be acquired
// twice.
template <class F>
auto TVimoVidThread::Exchange(F&& f)
{
    mutex_->Acquire(this);
    struct Release {
        TVimoVidThread* t;
        ~Release()
        {
            t->connection_->ReleasePort();
            t->mutex_->Release(t);
        }
    } release{this};
    connection_->ClaimPort();
    return f(*connection_);
}

// The worker starts last, since it uses the channel and the connection at once. If no connection
// can be made, the channel is given back and nulled, which makes a later Stop do nothing.
void TVimoVidThread::Start(const TVimoVidConfig& config)
{
    config_ = config;
    channel_ = channels_.GetChannel(config_, mutex_);
    try {
        VimoConnectionFactory factory;
        {
            std::lock_guard<std::mutex> guard(g_factoryLock);
            factory = g_factory;
        }
        if (!factory) throw EVimoVidError(1);
        connection_ = factory();
        connection_->Channel = channel_;
        connection_->Address = config_.address;
    } catch (const std::exception& e) {
        channels_.ReleaseChannel(channel_);
        channel_ = nullptr;
        Log(e.what());
        throw;
    }
    worker_ = std::thread([this] { Run(); });
}

// The channel pointer doubles as the started mark, so the destructor may follow an explicit Stop.
// The worker is joined before the release, as it still shows a closing page over the line.
void TVimoVidThread::Stop()
{
    if (!channel_) return;
    Log("Завершение работы драйвера...");
    terminated_ = true;
    if (worker_.joinable()) worker_.join();
    channels_.ReleaseChannel(channel_);
    channel_ = nullptr;
    Log("OK");
}

// Polls until the terminal answers, then takes one order after another. Errors of an order end up
// here, are shown on the terminal, and the next round begins with a new order.
void TVimoVidThread::Run()
{
    while (!terminated_) {
        try {
            if (linked_)
                Order();
            else
                PollTerminal();
        } catch (const EVimoVidError& e) {
            Log(e.what());
            // Code 2 is the stop request from PollTerminal. Showing it would poll again and only
            // raise it once more.
            if (e.Code() != 2) {
                try {
                    ShowError(e);
                } catch (const std::exception&) {
                }
            }
        } catch (const std::exception& e) {
            Log(e.what());
            try {
                ShowMessageFor(1, "ОШИБКА", timing_.messageMs, 16);
            } catch (const std::exception&) {
            }
        }
        // An order paces itself with its own pauses, so the wait is needed only while there is no
        // link.
        if (!linked_) std::this_thread::sleep_for(std::chrono::milliseconds(timing_.pollMs));
    }
    Log("Завершение работы терминала...");
    try {
        // ShowPage and not ShowMessageFor: the latter polls, and polling throws once the stop is
        // requested.
        ShowPage(0, "ТЕРМИНАЛ НЕ РАБОТАЕТ", 256);
        Log("OK");
    } catch (const std::exception& e) {
        Log(e.what());
    }
}

// Runs on a new link and after a power-on of the terminal. Each time a fresh key is written, and
// then the last page is sent again, so an order in progress can go on where it was.
void TVimoVidThread::Initialise()
{
    Log("< power on");
    Exchange([](TVimoConnection& c) {
        c.ResetPowerOnFlag();
        c.WriteDataProtectionKey(NewDataProtectionKey());
        return 0;
    });
    if (lastPage_ != 0 || !lastText_.empty()) ShowPage(lastPage_, lastText_, 256);
}

// One step of talking to the terminal: link up if needed, read the state, pass on a change. All
// waiting loops go through here, so the exception at the top is what breaks off an order on Stop.
void TVimoVidThread::PollTerminal()
{
    if (terminated_) throw EVimoVidError(2);
    try {
        if (!linked_) {
            Initialise();
            linked_ = true;
            Log("< initialized");
        }
        TVimoState state = Exchange([](TVimoConnection& c) { return c.ReadState(); });
        // Reads again at once while mode 3 comes with input 4 or 5. After 100 repeats the state is
        // taken as it is, so a terminal stuck there cannot hold the thread.
        for (int again = 0; again < 100 && state.mode == 3 && (state.input == 4 || state.input == 5); ++again)
            state = Exchange([](TVimoConnection& c) { return c.ReadState(); });
        if (!(state == last_)) {
            last_ = state;
            HandleState(state);
        }
        failures_ = 0;
    } catch (const core::EDriverError&) {
        // Ten failures in a row are tolerated and the eleventh drops the link. The order is not
        // ended by this: its next poll initialises the terminal again. One good reading resets the
        // count.
        if (failures_ >= 10) {
            if (linked_) {
                linked_ = false;
                Log("< link lost");
            }
        } else {
            ++failures_;
        }
    } catch (const EVimoVidError&) {
        // This handler must stay ahead of the general one below, which would log and swallow the
        // stop request and the errors that end an order.
        throw;
    } catch (const std::exception& e) {
        Log(e.what());
    }
}

// Turns a changed reading into the two states the waiting loops look at. cardState_ is 1 while a
// card is awaited and 2 once its number is read. inputState_ is 1 for an open question, 2 for
// input 3, 3 for an answer in inputText_ and 4 for a cancel.
void TVimoVidThread::HandleState(const TVimoState& s)
{
    Log(rtl::Format("< [%d%d%d%d%d%d%d]", {static_cast<int>(s.status), s.powerOn ? 1 : 0, s.mode, s.input, s.card,
                                            static_cast<int>(s.raw[22]), static_cast<int>(s.raw[23])}));
    if (s.powerOn) Initialise();
    if ((s.card == 1 || s.card == -1) && cardState_ != 1) cardState_ = 1;
    // The number is read once per card and before the acknowledgement. WaitCard sets the state
    // back to 1 to accept the next card.
    if (s.card == 2 && cardState_ != 2) {
        cardNumber_ = Exchange([this](TVimoConnection& c) { return c.ReadCardNumber(config_.idLength); });
        Exchange([](TVimoConnection& c) {
            c.AcknowledgeCard();
            return 0;
        });
        cardState_ = 2;
        Log("< #" + cardNumber_);
    }
    switch (s.input) {
    case 2:
        // Coming back to the open question from another state restarts the time limit that Input
        // measures.
        if (inputState_ != 1) pageShownAt_ = core::monotime::Millis();
        inputState_ = 1;
        break;
    case 3: inputState_ = 2; break;
    case 4:
        if (inputState_ != 3) {
            inputText_ = Exchange([](TVimoConnection& c) { return c.ReadInput(); });
            inputState_ = 3;
            Log("< v\"" + inputText_ + "\"");
        }
        break;
    case 5:
        if (inputState_ != 4) Log("< x");
        inputState_ = 4;
        break;
    default: break;
    }
}

void TVimoVidThread::ShowPage(std::int32_t page, const std::string& text, std::int32_t displayId,
                              const std::vector<std::uint8_t>& options, std::int32_t inputKind, bool inputFlag)
{
    // 256 stands for the page's own number from the table, so page 3 is sent with 2.
    if (displayId == 256) displayId = VimoPageDisplayId(page);
    std::string line = "> " + VimoPageName(page);
    if (!text.empty()) line += " " + text;
    if (displayId != 255) line += " [" + std::to_string(displayId) + "]";
    Log(line);
    Exchange([&](TVimoConnection& c) {
        c.ShowPage(page, displayId, options, inputKind, inputFlag, text);
        return 0;
    });
    // Remembered for Initialise, and only once the terminal has taken the page.
    lastPage_ = page;
    lastText_ = text;
    // Drops an earlier answer or cancel, which Input would otherwise take as the reply to the new
    // page.
    inputState_ = 1;
    pageShownAt_ = core::monotime::Millis();
}

// Keeps polling while the message stands, so a stop request, a power-on or a lost link is noticed
// during that time.
void TVimoVidThread::ShowMessageFor(std::int32_t page, const std::string& text, std::int32_t ms,
                                    std::int32_t displayId)
{
    if (page == 1 && displayId == 255) page = 0;
    ShowPage(page, text, displayId, {}, 0, true);
    const std::int64_t until = core::monotime::Millis() + ms;
    while (core::monotime::Millis() < until) {
        PollTerminal();
        std::this_thread::sleep_for(std::chrono::milliseconds(timing_.pollMs));
    }
}

void TVimoVidThread::ShowError(const EVimoVidError& e)
{
    ShowMessageFor(1, e.TerminalText(), timing_.messageMs, e.DisplayId());
}

// Returns 0 for a card, 1 for a cancel and 2 for a timeout; a negative timeout waits without
// limit. The card is tested first, so one read in the last poll still counts.
int TVimoVidThread::WaitCard(bool cancelAllowed, std::int32_t timeoutMs)
{
    // Clears a card read earlier, so that the first card of an order is not taken for the second.
    Exchange([](TVimoConnection& c) {
        c.AcknowledgeCard();
        return 0;
    });
    cardState_ = 1;
    const std::int64_t start = core::monotime::Millis();
    for (;;) {
        PollTerminal();
        if (cardState_ == 2) return 0;
        if (cancelAllowed && inputState_ == 4) return 1;
        if (timeoutMs >= 0 && core::monotime::Millis() - start > timeoutMs) return 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(timing_.pollMs));
    }
}

std::string TVimoVidThread::Input(std::int32_t page, const std::vector<std::uint8_t>& options, std::int32_t inputKind)
{
    ShowPage(page, "", 256, options, inputKind, true);
    for (;;) {
        PollTerminal();
        if (inputState_ == 3) return inputText_;
        if (inputState_ == 4) throw EVimoVidError(8);
        // The limit runs only in state 1; in state 2 the customer is not cut off by it.
        if (inputState_ == 1 && core::monotime::Millis() - pageShownAt_ > timing_.questionMs) throw EVimoVidError(7);
        std::this_thread::sleep_for(std::chrono::milliseconds(timing_.pollMs));
    }
}

// A query nobody answers would take its preset answer for the station's:
// an unchecked card would pass as a known driver's card.
void TVimoVidThread::Ask(std::int32_t kind, void* record)
{
    if (!driver_.HasListeners()) throw EVimoVidError(0, "Не задан обработчик fOnVidEvent", 1);
    driver_.Notify(kind, record);
}

// Listeners are called directly in this thread, so their answer is already in info when Ask
// returns.
void TVimoVidThread::QueryAccountInfo(TVidGetAccountInfoEventData& info)
{
    Log("> #" + info.cardNumber + "?");
    Ask(kVidGetAccountInfo, &info);
    std::string answer;
    if (info.notRecognised) answer += "unkwn ";
    if (info.disabled) answer += "dsbld ";
    answer += info.vehicleCard ? "Vhcl" : "Drvr";
    Log("< #" + info.cardNumber + ": " + answer);
}

// Leads one customer through cards, pump, fuel, mode and volume and presents the result to the
// listeners. Each refusal, cancel or timeout is thrown and shown by Run, except a wrong second
// card, which is asked for again.
void TVimoVidThread::Order()
{
    driverCard_.clear();
    vehicleCard_.clear();
    pump_ = product_ = mode_ = quantity_ = 0;
    // Releases the pump on every way out, after a completed order too. If the order ends before a
    // pump is chosen, the event carries pump 0, which listeners must accept. Exceptions are
    // swallowed because the destructor may run while another one is unwinding.
    struct ReleasePump {
        TVimoVidThread* t;
        ~ReleasePump()
        {
            TVidPumpEventData e{t->pump_, 1};
            try {
                t->driver_.Notify(kVidReleasePump, &e);
            } catch (...) {
            }
        }
    } release{this};

    // First card.
    ShowPage(2, "", 256);
    WaitCard(false, -1);
    TVidGetAccountInfoEventData first;
    first.cardNumber = cardNumber_;
    QueryAccountInfo(first);
    if (first.notRecognised) throw EVimoVidError(4);
    if (first.disabled) throw EVimoVidError(5);
    (first.vehicleCard ? vehicleCard_ : driverCard_) = cardNumber_;

    // Second card.
    while (config_.bothCards) {
        // Asks for the kind still missing: page 4 for the driver's card, page 5 for the vehicle's.
        ShowPage(driverCard_.empty() ? 4 : 5, "", 256);
        const int r = WaitCard(true, timing_.secondCardMs);
        if (r == 1) throw EVimoVidError(8);
        if (r == 2) throw EVimoVidError(3);
        TVidGetAccountInfoEventData second;
        second.cardNumber = cardNumber_;
        QueryAccountInfo(second);
        std::int32_t code = 0;
        // Code 6 is a second card of the kind already held, such as two vehicle cards.
        if (second.notRecognised)
            code = 4;
        else if (second.disabled)
            code = 5;
        else if ((second.vehicleCard && !vehicleCard_.empty()) || (!second.vehicleCard && !driverCard_.empty()))
            code = 6;
        if (code == 0) {
            (second.vehicleCard ? vehicleCard_ : driverCard_) = cardNumber_;
            break;
        }
        ShowError(EVimoVidError(code));
    }

    // Pump.
    const std::int32_t pumps = config_.PumpCount();
    // With a single pump there is nothing to ask. Otherwise the typed number must be one of the
    // configured pumps.
    if (pumps > 1) {
        std::vector<std::uint8_t> options;
        for (std::int32_t i = 0; i < pumps; ++i) options.push_back(static_cast<std::uint8_t>(config_.pumps[i]));
        const std::string text = Input(6, options, 2);
        std::int32_t n = 0;
        if (!WholeNumber(text, n)) throw EVimoVidError(9, rtl::Format("Неверный номер ТРК: \"%s\"", {text}));
        bool known = false;
        for (std::int32_t i = 0; i < pumps; ++i) known = known || config_.pumps[i] == n;
        if (!known) throw EVimoVidError(9, rtl::Format("Номер ТРК не входит в заданный диапазон: %s", {text}));
        pump_ = n;
    } else {
        pump_ = config_.pumps[0];
    }
    // The result is preset to 1, a refusal, so the order goes on only if a listener sets it to 0.
    TVidPumpEventData reserve{pump_, 1};
    Ask(kVidReservePump, &reserve);
    if (reserve.result != 0) throw EVimoVidError(10);

    // Fuel.
    std::vector<std::uint8_t> nozzles;
    // Collects nozzle numbers and not codes: codes 92, 0, 95, 0 give nozzles 1 and 3.
    for (std::uint8_t i = 1; i <= 4; ++i)
        if (config_.codes[i - 1] != 0) nozzles.push_back(i);
    if (nozzles.empty()) throw EVimoVidError(1, "Не заданы коды НП");
    if (nozzles.size() == 1) {
        product_ = config_.codes[nozzles[0] - 1];
    } else {
        const std::string text = Input(8, nozzles, 2);
        if (text.size() != 1) throw EVimoVidError(9, rtl::Format("Неправильный код НП: \"%s\"", {text}));
        // The answer is the option byte itself and not a digit: byte 3 selects codes[2], whereas
        // the character '3' is 51 and is refused.
        const auto c = static_cast<std::uint8_t>(text[0]);
        if (c < 1 || c > 4 || config_.codes[c - 1] == 0)
            throw EVimoVidError(9, rtl::Format("Неизвестный код НП: %d", {static_cast<int>(c)}));
        product_ = config_.codes[c - 1];
    }

    // Mode and volume.
    if (config_.noModeQuestion) {
        mode_ = 1;
    } else {
        const std::string text = Input(7, {1, 2}, 2);
        if (!WholeNumber(text, mode_)) throw EVimoVidError(9, rtl::Format("Неверный режим заправки: \"%s\"", {text}));
    }
    if (mode_ == 2) {
        const std::string text = Input(9, {}, 1);
        std::int32_t n = 0;
        if (!WholeNumber(text, n)) throw EVimoVidError(9, rtl::Format("Неверное количество: \"%s\"", {text}));
        // An input of 20 is passed on as 20000.
        quantity_ = n * 1000;
    }

    TVidPresentedEventData order;
    order.id = vehicleCard_;
    order.id2 = driverCard_;
    order.pump = pump_;
    order.productCode = product_;
    order.flags = mode_ == 2 ? kVidFlagQuantity : 0;
    order.quantity = mode_ == 2 ? quantity_ : 0;
    // Here the result starts at 0, so a listener has to refuse actively, unlike for the pump
    // reservation.
    Ask(kVidPresented, &order);
    if (order.result != 0) throw EVimoVidError(10);
    ShowMessageFor(10, "", timing_.messageMs, 256);
}

// ---- Driver ----

void TVimoVidDriver::Start(const std::string& device, const std::string& params)
{
    const core::TParametersString p(params);
    std::string text = device;
    TVimoVidConfig config;
    // One thread per record of the device text, numbered from 1 for the log. The options from
    // params apply alike to all of them.
    for (std::int32_t n = 1; ParseVimoVidConfig(text, config); ++n) {
        config.bothCards = !p.HasParam("nqbc");
        config.noModeQuestion = p.HasParam("nqv");
        config.idLength = p.GetIntParam("ids", 5);
        auto thread = std::make_unique<TVimoVidThread>(n, *this, channels_, timing_);
        // Started before it is stored: if this throws, the failed thread is discarded and the ones
        // before it run on until Stop.
        thread->Start(config);
        threads_.push_back(std::move(thread));
    }
}

// Joins the workers one by one. It must not be called from a listener running in one of them,
// which would then wait for itself.
void TVimoVidDriver::Stop()
{
    for (auto& t : threads_) t->Stop();
    threads_.clear();
}

}  // namespace devices
