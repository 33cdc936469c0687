// Magnetic card readers against far ends on a pseudo-terminal: the plain
// reader joining a card sent in two parts, the KDE reader woken by its two
// commands (one far end acknowledging them, one that never does) with its
// start character, the line signals through the modem-line seam, and the
// polling thread handing on cards and errors.
#include "configurator/app/magnetic_card_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/com_table.h"

namespace configurator {
namespace {

// The number is one less than the one in the port's name; the tests pass kCom to Open and "COM52"
// to CreateComPort, and the two must stay in step.
constexpr int kCom = 51;  // COM52

// The modem lines the port raised (the executor calls from its worker).
class RecordingLines : public os::ModemLines {
public:
    // Reports success without touching the descriptor, so the port carries on as if the line had
    // been set. The lock is needed because the test reads the list from another thread.
    bool Escape(int, os::SerialEscape function) override
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(function);
        return true;
    }
    bool GetStatus(int, std::uint32_t& value) override
    {
        value = 0;
        return true;
    }
    // Returns a copy made under the lock, so the caller can compare it while the port goes on
    // raising lines.
    std::vector<os::SerialEscape> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
    std::mutex lock;
    std::vector<os::SerialEscape> calls;
};

// Swaps the recorder in on construction and puts the previous seam back on destruction. lines must
// be declared before previous, whose initialiser uses it. The tests create this scope before the
// reader, so the reader is destroyed while the recorder is still in place.
struct LinesScope {
    std::shared_ptr<RecordingLines> lines = std::make_shared<RecordingLines>();
    std::shared_ptr<os::ModemLines> previous = os::ReplaceModemLines(lines);
    ~LinesScope() { os::ReplaceModemLines(previous); }
};

// The reader's far end: takes what the port sends and, when it acknowledges,
// answers each 4-byte command frame with 02 04 03 07.
class FarEnd {
public:
    // Opens the master side and publishes the slave's path, which ComTable then maps to the COM
    // port. The thread starts last, once master_ and slave_ are set, since Run uses the descriptor
    // at once.
    explicit FarEnd(bool acknowledges) : acknowledges_(acknowledges)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char name[128] = {};
        // The slave can be opened only after grantpt and unlockpt have succeeded. A failure throws
        // before the thread exists, so there is nothing to join.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_ = name;
        thread_ = std::thread([this] { Run(); });
    }
    ~FarEnd()
    {
        // The order counts: raise the flag, wait for Run to leave, and only then close the
        // descriptor it polls.
        stop_ = true;
        thread_.join();
        ::close(master_);
    }
    const std::string& SlavePath() const { return slave_; }
    void Send(const std::string& bytes)
    {
        // A failed ASSERT returns from Send only; the test is marked as failed but runs on.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string Received()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }

private:
    // Collects everything received for the test to inspect and, separately, cuts the stream into
    // command frames. frame belongs to this thread alone; received_ is shared and therefore needs
    // the lock.
    void Run()
    {
        std::string frame;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 20 ms timeout bounds how long the destructor waits for the loop to notice stop_.
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[64];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            // Reading the master can fail while nobody has the slave open; that is no reason to
            // end the loop.
            if (n <= 0) continue;
            std::lock_guard<std::mutex> guard(lock_);
            received_.append(buffer, static_cast<std::size_t>(n));
            frame.append(buffer, static_cast<std::size_t>(n));
            while (frame.size() >= 4) {
                // A frame is 02, a command byte, 03 and a check byte that equals the command xor
                // 03: for 43 the check is 40, for 4E it is 4D. The acknowledgement follows the
                // same rule, 04 xor 03 being 07.
                const bool command = frame[0] == 0x02 && frame[2] == 0x03 && (frame[1] ^ 0x03) == frame[3];
                if (command && acknowledges_) {
                    const char ack[4] = {0x02, 0x04, 0x03, 0x07};
                    (void)::write(master_, ack, 4);
                }
                // Drops a whole frame once recognised, but just one byte otherwise, so the search
                // falls back into step after stray bytes.
                frame.erase(0, command ? 4 : 1);
            }
        }
    }

    bool acknowledges_;
    int master_ = -1;
    std::string slave_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string received_;
};

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// A card is complete only at a CR, however many polls the bytes take. "  ;1234" waits in the
// scanner, "5678? " joins it, and the surrounding blanks are trimmed away to give ";12345678?".
TEST(MagneticCardReaders, APlainReaderJoinsACardSentInTwoParts)
{
    LinesScope lines;
    FarEnd far(false);
    os::testing::ComTable com("mcr_plain", kCom, far.SlavePath());
    auto reader = CreateMagneticCardReader(1, serial::CreateComPort("COM52", ""), "rts;baud:19200");
    std::vector<std::string> cards;
    reader->OnCardRead = [&](const std::string& text) { cards.push_back(text); };
    reader->Open(kCom);
    const std::vector<os::SerialEscape> calls = lines.lines->Calls();
    // Guards the calls.end() - 2 below. Only the last two signals are compared, as opening the
    // port may set lines of its own beforehand.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<os::SerialEscape>(calls.end() - 2, calls.end()),
              (std::vector<os::SerialEscape>{os::SerialEscape::SetDtr, os::SerialEscape::SetRts}))
        << "after the port's own settings, a line of its own raises DTR and the flag rts raises RTS";
    EXPECT_EQ(static_cast<TSerialMagneticCardReader&>(*reader).Port().BaudRate(), 19200);
    EXPECT_EQ(reader->PollInterval(), 250);

    far.Send("  ;1234");
    reader->Poll();
    EXPECT_TRUE(cards.empty()) << "no CR yet: the part waits";
    far.Send("5678? \r");
    reader->Poll();
    far.Send("\r");
    reader->Poll();
    EXPECT_EQ(cards, (std::vector<std::string>{";12345678?"})) << "joined and trimmed; an empty line is no card";
    reader->Close();
}

// Follows the reader through its start: the first poll raises the lines, the two commands go out
// 1500 ms later, and cards count only once the far end has acknowledged. Time is the variable now,
// read through Clock, so the delay is crossed without waiting for it.
TEST(MagneticCardReaders, TheKdeReaderIsWokenByTwoCommandsThenReportsItsCards)
{
    struct Case {
        const char* name;
        bool acknowledges;
        const char* params;
        const char* swipe;
        std::vector<std::string> cards;
    };
    // In the first case the CR ends track 1, which lacks the start character and is dropped; the
    // next line begins with "?" and is reported. In the second the start character is itself the
    // separator of the parameter string, so it is written with a backslash; the swipe then holds
    // ";4321=99?" as its card.
    const Case cases[] = {
        {"the default start character: track 1 ignored, the ?-line reported",
         true,
         "",
         "%B1234^NAME^\r?5555=12\r",
         {"?5555=12"}},
        {"start character ; (escaped in the string)", true, "cnp:\\;", "%B1^X^\r;4321=99?\r", {";4321=99?"}},
        {"a lone start character is no card", true, "", "?\r", {}},
        {"a reader that never acknowledges reports nothing", false, "", "?5555=12\r", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinesScope lines;
        FarEnd far(c.acknowledges);
        os::testing::ComTable com("mcr_kde", kCom, far.SlavePath());
        TKDEMagneticCardReader reader(serial::CreateComPort("COM52", ""), c.params);
        std::int64_t now = 1000;
        reader.Clock = [&] { return now; };
        std::vector<std::string> cards;
        reader.OnCardRead = [&](const std::string& text) { cards.push_back(text); };
        reader.Open(kCom);
        // These settings come from the KDE reader itself, since none of the parameter strings
        // names them.
        EXPECT_EQ(reader.Port().DataBits(), 7);
        EXPECT_EQ(reader.Port().Parity(), core::kParityEven);
        EXPECT_EQ(reader.Port().StopBits(), core::kStopBitsTwo);
        // Marks where the signals raised by Open end, so that those of the first poll can be
        // compared by themselves.
        const std::size_t opened = lines.lines->Calls().size();

        reader.Poll();
        const std::vector<os::SerialEscape> calls = lines.lines->Calls();
        EXPECT_EQ(std::vector<os::SerialEscape>(calls.begin() + static_cast<std::ptrdiff_t>(opened), calls.end()),
                  (std::vector<os::SerialEscape>{os::SerialEscape::SetRts, os::SerialEscape::SetDtr}))
            << "the first poll raises RTS and DTR";
        // The delay runs from the first poll at 1000: at 2499 nothing may be sent yet, and at 2500
        // the commands go out.
        now += TKDEMagneticCardReader::kStartDelayMs - 1;
        reader.Poll();
        EXPECT_EQ(far.Received(), "") << "no command before 1500 ms";
        now += 1;
        // Two frames back to back, command 43 with check 40 and command 4E with check 4D.
        const std::string wake = Bytes({0x02, 0x43, 0x03, 0x40, 0x02, 0x4E, 0x03, 0x4D});
        reader.Poll();
        EXPECT_EQ(far.Received(), wake);
        EXPECT_EQ(reader.Initialised(), c.acknowledges);
        reader.Poll();
        if (!c.acknowledges) {
            EXPECT_EQ(far.Received(), wake + wake) << "the commands go again at every poll";
        }

        far.Send(c.swipe);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the bytes reach the port's queue
        reader.Poll();
        // For the reader that was never acknowledged this list is empty, even though the swipe
        // holds a well-formed card.
        EXPECT_EQ(cards, c.cards);
        reader.Close();
    }
}

// What the line may bring: the cards each scanner finds in it.
TEST(MagneticCardReaders, ScannersOnMalformedInput)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> plain, kde;  // the KDE reader with its default start character
    };
    // The plain scanner reports each non-empty trimmed line; the KDE one starts at "?" and starts
    // afresh at a further "?", so "?1?2" gives "?1?2" and "?2". They differ on line feeds too: the
    // plain scanner trims the one before the CR, the KDE one keeps it. The blanks case passes its
    // length of 6 because the text contains a zero byte, which would otherwise end it.
    const Case cases[] = {
        {"nothing", "", {}, {}},
        {"bare CRs", "\r\r\r", {}, {}},
        {"blanks and controls only", std::string(" \t\x01\x00 \r", 6), {}, {}},
        {"no CR ever", std::string(70000, 'x'), {}, {}},
        {"a line cut by CR in its middle", "?12\r34?\r", {"?12", "34?"}, {"?12"}},
        {"track 1 then track 2", "%B1^N^\r?55=1\r", {"%B1^N^", "?55=1"}, {"?55=1"}},
        {"a start character restarts the text", "?1?2\r", {"?1?2"}, {"?2"}},
        {"a lone start character", "?\r", {"?"}, {}},
        {"LF is part of the text", "?1\n\r", {"?1"}, {"?1\n"}},
        {"bytes from 128 up", "?\xC0\xFF\r", {"?\xC0\xFF"}, {"?\xC0\xFF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCardLineScanner lines;
        TKdeCardScanner kde('?');
        std::vector<std::string> plain, kdeCards;
        for (char b : c.bytes) {
            // Both scanners write to the same string, and one CR can complete a card in each. The
            // plain card is stored before the KDE scanner overwrites it.
            std::string card;
            if (lines.Feed(b, card)) plain.push_back(card);
            if (kde.Feed(b, card)) kdeCards.push_back(card);
        }
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(kdeCards, c.kde);
        // Matters for the 70000 bytes without a CR: a line that never ends must not let the buffer
        // grow without bound.
        EXPECT_LE(lines.Pending().size(), TCardLineScanner::kMaxPending) << "a line without end is cut";
    }
}

TEST(MagneticCardReaders, TypesAndLogForm)
{
    // FAIL leaves the test function by returning, not by throwing, so the catch below sees only
    // the exception from the factory.
    try {
        CreateMagneticCardReader(3, std::make_unique<core::TComPort>(), "");
        FAIL() << "type 3 accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Недопустимый тип считывателя магнитных карт 3");
    }
    EXPECT_NE(dynamic_cast<TKDEMagneticCardReader*>(
                  CreateMagneticCardReader(2, std::make_unique<core::TComPort>(), "cnp:%x").get()),
              nullptr);
    // Control bytes are written as two lower-case hex digits in angle brackets, while printable
    // characters and the blank stay as they are.
    EXPECT_EQ(KdeBytesText(Bytes({0x02, 'C', 0x03, 0x1F, ' '})), "<02>C<03><1f> ");
}

// A reader whose polls fail twice, then read a card.
class ScriptedReader : public TMagneticCardReader {
public:
    void Open(std::int32_t) override {}
    void Close() override {}
    std::int32_t PollInterval() const override { return 1; }
    void Poll() override
    {
        // Polls 1 and 2 throw, poll 3 delivers a card and later ones do nothing but count, which
        // lets the test see that polling continues.
        if (++polls <= 2) throw std::runtime_error("нет связи " + std::to_string(polls));
        if (polls == 3) CardRead("?42");
    }
    // Atomic because the polling thread increments it while the test thread reads it.
    std::atomic<int> polls{0};
};

// Neither an error in Poll nor an exception from the owner's handler may end the polling thread.
// The handler throws on its first call, after storing the event and waking the test, so the second
// error and the card can arrive only if the thread survived that.
TEST(MagneticCardReaders, TheThreadHandsOnErrorsAndCardsAndGoesOnPolling)
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    int calls = 0;
    TMagneticCardReaderThread thread(
        std::make_unique<ScriptedReader>(), [&](TMagneticCardReaderThread::Kind kind, const std::string& text) {
            {
                std::lock_guard<std::mutex> guard(lock);
                events.push_back((kind == TMagneticCardReaderThread::kCard ? "card " : "error ") + text);
                ++calls;
            }
            changed.notify_all();
            if (calls == 1) throw std::runtime_error("the owner's own trouble");
        });
    thread.Start();
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is checked under the lock, so events that arrived before the wait are not
        // missed. The 10 seconds only keep a broken thread from hanging the run.
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return events.size() >= 3; });
    }
    auto* reader = static_cast<ScriptedReader*>(thread.Reader());
    // Waits for two polls beyond the card, for at most 10000 steps of 1 ms.
    for (int i = 0; i < 10000 && reader->polls < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // After Stop no handler runs any more, so events is read below without the lock. The reader
    // still belongs to the thread object, which keeps the pointer valid.
    thread.Stop();
    EXPECT_EQ(events, (std::vector<std::string>{"error нет связи 1", "error нет связи 2", "card ?42"}));
    EXPECT_GE(reader->polls, 5) << "polling went on after the card";
}

}  // namespace
}  // namespace configurator
