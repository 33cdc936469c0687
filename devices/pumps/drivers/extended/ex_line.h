// Line pieces the extended drivers share: the RTS window around a send on
// a line without automatic RS-485 direction, the failed-exchange count that
// reopens the port, and the list of connections that the nozzles of one
// port and address share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <mutex>
#include <string>

namespace core {
class TComChannel;
}

namespace pumps::extended {

// Whether state is one of states.
inline bool OneOf(std::uint8_t state, std::initializer_list<std::uint8_t> states)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Runs send between raising RTS and dropping it again (3 ms before the
// first byte, 1.5 ms after the last), also when send raises; a port that
// turns the line by itself is left alone.
void SendWithRts(core::TComChannel* port, const std::function<void()>& send);

// One more failed exchange, counted up to ten: the fifth in a row reopens
// the port, the line's usual cure for a port that stopped answering; log
// takes what the reopening raised.
void CountLineError(int& errorCount, core::TComChannel* port, const std::function<void(const std::string&)>& log);
// The reopening alone, for a driver that counts its failures itself.
void ReopenAtFifthError(int errorCount, core::TComChannel* port, const std::function<void(const std::string&)>& log);

// Connections that live while a controller holds them, one per port and
// address. Connection has Port, Address, RefCount and a constructor from
// the port and the address.
template <class Connection>
class TExConnections {
public:
    Connection* Find(core::TComChannel* port, int address)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return FindLocked(port, address);
    }
    // The connection of the port and address, made when there is none;
    // attach runs on it under the list's lock.
    template <class Attach>
    Connection* Acquire(core::TComChannel* port, int address, Attach attach)
    {
        std::lock_guard<std::mutex> guard(lock_);
        Connection* c = FindLocked(port, address);
        if (c == nullptr) c = &list_.emplace_back(port, address);
        ++c->RefCount;
        attach(*c);
        return c;
    }
    // The connection goes with its last controller: a port object freed
    // and another made at its address must not meet an old connection's
    // state.
    void Release(Connection* connection)
    {
        if (connection == nullptr) return;
        std::lock_guard<std::mutex> guard(lock_);
        if (--connection->RefCount <= 0) list_.remove_if([connection](const Connection& c) { return &c == connection; });
    }

private:
    Connection* FindLocked(core::TComChannel* port, int address)
    {
        for (auto& c : list_) {
            if (c.Port == port && c.Address == address) return &c;
        }
        return nullptr;
    }

    std::mutex lock_;
    std::list<Connection> list_;
};

}  // namespace pumps::extended
