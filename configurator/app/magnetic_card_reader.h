// Magnetic stripe card readers on a serial line and the thread that polls
// one: the plain reader that sends a text line per card, and the KDE
// reader that must be woken with two commands before it reports cards.
// The configurator tests the station's reader settings with them.
//
// What a caller must know:
//  1. A reader owns its port. Open takes the COM number (COM1 is 0); the
//     plain reader raises DTR on a line of its own (channel 0) and RTS with
//     the flag "rts"; the KDE reader raises both at its first poll, then
//     waits 1500 ms before it sends its two commands, and sends them again
//     at every later poll until both are acknowledged.
//  2. Poll runs on the reader's thread and reports a card through OnCardRead
//     there; nothing here is locked.
//  3. The thread hands each card and each poll error to its handler, on the
//     thread; the polling goes on after an error, and a handler that raises
//     changes nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace core {
class TComPort;
}

namespace configurator {

// The card texts in the bytes a reader sends. Both take the bytes one by
// one and say when a card ended; neither keeps more than its line limit.
//
// A plain reader's lines: the text up to CR, trimmed; an empty line is no
// card. Parts of a line wait for the rest.
class TCardLineScanner {
public:
    static constexpr std::size_t kMaxPending = 65536;
    // True with the card when c ended a non-empty line.
    bool Feed(char c, std::string& card);
    const std::string& Pending() const { return pending_; }

private:
    std::string pending_;
};

// The KDE reader's texts: "%", "^" or the start character begin a new text,
// CR ends one; a text of more than one character that begins with the start
// character is a card.
class TKdeCardScanner {
public:
    explicit TKdeCardScanner(char startChar) : start_(startChar) {}
    bool Feed(char c, std::string& card);

private:
    char start_;
    std::string text_;
};

class TMagneticCardReader {
public:
    using CardReadEvent = std::function<void(const std::string& text)>;

    virtual ~TMagneticCardReader() = default;

    // Fires OnCardRead when it is set.
    virtual void CardRead(const std::string& text);
    virtual void Open(std::int32_t comNumber) = 0;
    virtual void Close() = 0;
    virtual std::int32_t PollInterval() const { return 500; }
    virtual void Poll() {}

    CardReadEvent OnCardRead;
};

class TSerialMagneticCardReader : public TMagneticCardReader {
public:
    TSerialMagneticCardReader(std::unique_ptr<core::TComPort> port, std::string params);
    ~TSerialMagneticCardReader() override;

    // "baud" (9600), "db" (8), parity by the first letter of "p" (e, m, o, s).
    void Open(std::int32_t comNumber) override;
    void Close() override;
    std::int32_t PollInterval() const override { return 250; }
    void Poll() override;

    core::TComPort& Port() const { return *port_; }
    const std::string& Params() const { return params_; }

protected:
    std::unique_ptr<core::TComPort> port_;
    std::string params_;
    TCardLineScanner lines_;
};

class TKDEMagneticCardReader : public TSerialMagneticCardReader {
public:
    static constexpr std::int32_t kStartDelayMs = 1500;
    static constexpr std::uint8_t kCommandC = 0x43;
    static constexpr std::uint8_t kCommandN = 0x4E;

    // The start character of a card text: the first character of "cnp", "?"
    // without it.
    TKDEMagneticCardReader(std::unique_ptr<core::TComPort> port, std::string params);

    // 9600 baud, 7 data bits, even parity, 2 stop bits unless the line items
    // of the parameters say otherwise.
    void Open(std::int32_t comNumber) override;
    void Poll() override;

    // One command; true when the reader acknowledged it with 02 04 03 07.
    bool Command(std::uint8_t command);
    bool Initialised() const { return initialised_; }
    char StartCharacter() const { return startChar_; }

    // Milliseconds of a steady clock (tests replace it).
    std::function<std::int64_t()> Clock;

private:
    std::int64_t timerStart_ = 0;
    bool started_ = false;
    bool initialised_ = false;
    char startChar_ = '?';
};

// Reader type 1 the plain reader, 2 the KDE reader; another type raises
// "Недопустимый тип считывателя магнитных карт <type>".
std::unique_ptr<TMagneticCardReader> CreateMagneticCardReader(std::int32_t readerType,
                                                              std::unique_ptr<core::TComPort> port,
                                                              const std::string& params);

// The KDE log's form of bytes: below 32 as "<hh>", others as they are.
std::string KdeBytesText(const std::string& bytes);

class TMagneticCardReaderThread {
public:
    enum Kind { kCard = 0, kError = 1 };
    using Handler = std::function<void(Kind kind, const std::string& text)>;
    static constexpr std::int32_t kIdleWaitMs = 250;

    // Owns the reader (which may be null: the thread then only waits).
    TMagneticCardReaderThread(std::unique_ptr<TMagneticCardReader> reader, Handler handler);
    ~TMagneticCardReaderThread();

    void Start();
    // Asks the loop to end and waits for it.
    void Stop();
    // The loop itself (Start runs it on the thread).
    void Execute();
    TMagneticCardReader* Reader() const { return reader_.get(); }

private:
    void Call(Kind kind, const std::string& text);
    // False when stopped meanwhile.
    bool Wait(std::int32_t ms);

    std::unique_ptr<TMagneticCardReader> reader_;
    Handler handler_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace configurator
