// The trade database's events a window listens to, one alerter per event
// name on the window's connection, each handler run on the main thread.
// The alerters follow the connection (queued again after a reconnect).
//
// A fresh alerter swallows the server's first answer; an event posted
// before that answer is lost, so whoever must not miss the first post
// waits for Ready().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace data {
class TibcDatabase;
class TibcEventAlerter;
}  // namespace data

namespace warehouse {

class TTradeDbEvents {
public:
    explicit TTradeDbEvents(data::TibcDatabase& database);
    ~TTradeDbEvents();
    TTradeDbEvents(const TTradeDbEvents&) = delete;
    TTradeDbEvents& operator=(const TTradeDbEvents&) = delete;

    // Listens to the event from now on (queued at once when connected).
    void Listen(const std::string& name, std::function<void()> handler);
    // Every alerter is queued and past the server's first answer.
    bool Ready() const;
    // Cancels every alerter.
    void Stop();

private:
    data::TibcDatabase& database_;
    std::vector<std::unique_ptr<data::TibcEventAlerter>> alerters_;
};

}  // namespace warehouse
