// The office's end of the exchange with one station, on the warehouse
// side: a session over the station's office link (a configuration package
// sent, the event packages and the configuration change package taken),
// and the removable medium (the station's enciphered package copies read,
// each answered by its confirmation).
//
// What comes from the station is checked before anything is kept or
// confirmed: a package of another trade object or another office key, one
// already taken (the ledger "taken.lst" of the received folder), or one
// whose header, zlib stream or length does not hold is refused with a log
// line (tag "OFC"), kept nowhere and never confirmed, so the station keeps
// it. Only a package taken before whose event file is the very one kept is
// confirmed again, without being kept twice: its first confirmation was
// lost with the session that took it. Every taken package lands as
// "<station>-<number>.events", the event file as the station wrote it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/office/rsa.h"

namespace core {
class TComChannel;
}

namespace warehouse {

struct TOfficeEndSettings {
    std::int32_t station = 0;      // the trade object served
    std::uint32_t keyNumber = 0;   // the office key the station should use
    core::TRsaPrivateKey key{};
    std::string receivedDir;       // taken packages, the change package, taken.lst
};

enum class TPackageVerdict { Taken, Damaged, Replayed, Foreign };

struct TPackageCheck {
    TPackageVerdict verdict = TPackageVerdict::Damaged;
    std::int32_t station = 0;
    std::uint32_t number = 0;
    std::uint32_t length = 0;  // uncompressed body length of the header
    std::string events;        // the event file, when taken
    std::size_t records = 0;
    std::string reason;
    // Replayed with the very bytes kept: the station never heard the
    // confirmation, so it is confirmed again (and kept no second time).
    bool sameAsKept = false;
};

struct TSessionOutcome {
    std::vector<std::uint32_t> taken;  // package numbers confirmed to the station
    int refused = 0;                   // left at the station
    std::size_t changeSections = 0;
    bool changesTaken = false;
};

struct TMediumOutcome {
    std::vector<std::uint32_t> confirmed;
    int refused = 0;
};

class TOfficeEnd {
public:
    explicit TOfficeEnd(TOfficeEndSettings settings);

    // A package as the station names and writes it: "<station>-<number>.ds",
    // the 24-byte header, the zlib body (already deciphered for a medium).
    // Nothing is recorded; Keep does that.
    TPackageCheck CheckPackage(std::string_view name, std::string_view bytes) const;
    // Writes the taken package and adds it to the ledger.
    void Keep(const TPackageCheck& package);

    // One session over a channel connected to the station's office link:
    // Establish (a station of another trade object or key is refused and
    // the session ends before any request), the configuration package when
    // given, the event packages offered (each checked; the sound ones
    // confirmed through DataExchange), the change package into
    // "<station>-changes.cfg" when it reads back, Disconnect. Raises with
    // the reason when the session fails.
    TSessionOutcome RunSession(core::TComChannel& channel, std::string_view configPackage);

    // Every "<station>-*.ds" copy of the medium: deciphered, checked and,
    // when taken, confirmed with "<station>-<number>.ids" beside it.
    TMediumOutcome ReadMedium(const std::string& medium);

    bool AlreadyTaken(std::int32_t station, std::uint32_t number) const
    {
        return taken_.count({station, number}) != 0;
    }

private:
    void LoadLedger();

    TOfficeEndSettings settings_;
    std::set<std::pair<std::int32_t, std::uint32_t>> taken_;
};

// The sections of a configuration change package, each as "id:version:blocks";
// raises when the package does not read back whole.
std::vector<std::string> DescribeChangePackage(std::string_view package);

}  // namespace warehouse
