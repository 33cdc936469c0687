// Sorted maps, sets and hash tables beside std::map / std::unordered_map, and
// CRC-32 beside zlib's crc32. Both figures of each pair come from the same
// run on the same keys; every pair also checks that the two sides agree, so
// a fast wrong answer cannot pass unnoticed.
//
// The sorted maps keep their order in blocks (core/containers/sorted_blocks.h):
// a random insertion moves at most one block. The random rows keep their
// smaller count so that their figures compare with earlier runs.
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/checksums/crc32.h"
#include "core/containers/int_hash.h"
#include "core/containers/int_map.h"
#include "core/containers/int_set.h"
#include "core/containers/str_hash.h"
#include "core/containers/str_map.h"

#include "bench_timing.h"

namespace {

using bench::Millis;

// Runs each container and its standard peer over one key vector, times the two sides one after the
// other and prints them as a pair. Each lookup or walk also leaves a sum or count on both sides;
// these are compared after the timings, and a difference prints a MISMATCH line without stopping
// the run. Keys are generated once in main from a fixed seed and only read by the tests, so both
// sides and repeated runs see the same input.
void Row(const char* what, std::size_t n, double ours, double peer, const char* peerName)
{
    // A ratio above 1 means ours took longer: 100 ms beside 50 ms prints 2.00. A peer time of zero
    // prints 0.00 instead of dividing by it.
    std::printf("%-40s n=%-8zu ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n", what, n, ours, peerName, peer,
                peer > 0 ? ours / peer : 0.0);
}

// A write to a volatile cannot be dropped, so the sums stored here have to be computed and the
// loops behind them cannot be optimised away.
volatile std::uint64_t gSink;
// Only its address matters: it is never null, so a lookup that returns null means the key is
// absent.
int gSlot;  // the value the pointer tables store

void IntMaps(const std::vector<std::int32_t>& keys, const char* label)
{
    core::TIMap ours;
    std::map<std::int32_t, rtl::Variant> peer;
    const double insOurs = Millis([&] { for (auto k : keys) ours.Put(k, rtl::Variant(k)); });
    const double insPeer = Millis([&] { for (auto k : keys) peer[k] = rtl::Variant(k); });
    Row((std::string("TIMap insert ") + label).c_str(), keys.size(), insOurs, insPeer, "std::map");

    std::uint64_t a = 0, b = 0;
    // A negative index means the key is absent. Every key was inserted before, so both sums should
    // equal the number of keys, with repeated keys counted each time.
    const double getOurs = Millis([&] { for (auto k : keys) a += ours.KeyIndex(k) >= 0; });
    const double getPeer = Millis([&] { for (auto k : keys) b += peer.count(k); });
    Row((std::string("TIMap look up ") + label).c_str(), keys.size(), getOurs, getPeer, "std::map");

    std::uint64_t sa = 0, sb = 0;
    const double itOurs = Millis([&] {
        auto it = ours.Iterator();
        while (it.Next()) sa += static_cast<std::uint32_t>(it.CurKey());
    });
    const double itPeer = Millis([&] { for (const auto& [k, v] : peer) sb += static_cast<std::uint32_t>(k); });
    Row((std::string("TIMap iterate ") + label).c_str(), keys.size(), itOurs, itPeer, "std::map");
    // The sizes are compared as well, since random keys may repeat and both maps must then keep
    // one entry per key.
    if (a != b || sa != sb || ours.Count() != static_cast<std::int32_t>(peer.size()))
        std::printf("  MISMATCH between TIMap and std::map\n");
    gSink = a + sa;
}

void IntSets(const std::vector<std::int32_t>& keys, const char* label)
{
    core::TISet ours;
    std::map<std::int32_t, bool> peer;
    const double insOurs = Millis([&] { for (auto k : keys) ours.Add(k); });
    // emplace leaves an existing entry alone, so a repeated key changes nothing, as in a set.
    const double insPeer = Millis([&] { for (auto k : keys) peer.emplace(k, true); });
    Row((std::string("TISet add ") + label).c_str(), keys.size(), insOurs, insPeer, "std::map");
    std::uint64_t a = 0, b = 0;
    const double getOurs = Millis([&] { for (auto k : keys) a += ours.Includes(k); });
    const double getPeer = Millis([&] { for (auto k : keys) b += peer.count(k); });
    Row((std::string("TISet includes ") + label).c_str(), keys.size(), getOurs, getPeer, "std::map");
    if (a != b) std::printf("  MISMATCH between TISet and std::map\n");
}

void IntHashes(const std::vector<std::int32_t>& keys)
{
    core::TIPtrHash ours;
    std::unordered_map<std::int32_t, void*> peer;
    const double insOurs = Millis([&] { for (auto k : keys) ours.PutValue(k, &gSlot); });
    const double insPeer = Millis([&] { for (auto k : keys) peer[k] = &gSlot; });
    Row("TIPtrHash insert random", keys.size(), insOurs, insPeer, "unordered_map");
    std::uint64_t a = 0, b = 0;
    const double getOurs = Millis([&] { for (auto k : keys) a += ours.Lookup(k) != nullptr; });
    const double getPeer = Millis([&] { for (auto k : keys) b += peer.find(k) != peer.end(); });
    Row("TIPtrHash look up random", keys.size(), getOurs, getPeer, "unordered_map");
    std::uint64_t ca = 0, cb = 0;
    const double itOurs = Millis([&] {
        // The position is a plain integer that NextIndex moves forward by reference until it
        // returns false, so the walk needs no iterator object.
        std::int32_t i = core::TIPtrHash::FirstIndex();
        while (ours.NextIndex(i)) ++ca;
    });
    // The "|| true" makes each entry add exactly 1, key 0 included, so cb is the number of
    // distinct keys. That may be below the number of keys inserted, because random ones can
    // repeat.
    const double itPeer = Millis([&] { for (const auto& e : peer) cb += e.first != 0 || true; });
    Row("TIPtrHash iterate", keys.size(), itOurs, itPeer, "unordered_map");
    if (a != b || ca != cb) std::printf("  MISMATCH between TIPtrHash and unordered_map\n");
}

void StrContainers(const std::vector<std::string>& keys, std::size_t mapCount)
{
    {
        core::TSPtrHash ours;
        std::unordered_map<std::string, void*> peer;
        const double insOurs = Millis([&] { for (const auto& k : keys) ours.PutValue(k, &gSlot); });
        const double insPeer = Millis([&] { for (const auto& k : keys) peer[k] = &gSlot; });
        Row("TSPtrHash insert", keys.size(), insOurs, insPeer, "unordered_map");
        std::uint64_t a = 0, b = 0;
        const double getOurs = Millis([&] { for (const auto& k : keys) a += ours.Lookup(k) != nullptr; });
        const double getPeer = Millis([&] { for (const auto& k : keys) b += peer.find(k) != peer.end(); });
        Row("TSPtrHash look up", keys.size(), getOurs, getPeer, "unordered_map");
        if (a != b) std::printf("  MISMATCH between TSPtrHash and unordered_map\n");
    }
    {
        // The sorted map gets only the first mapCount strings, so mapCount must not exceed
        // keys.size(); main passes 100,000 of 1,000,000.
        std::vector<std::string> subset(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(mapCount));
        core::TStrMap<int> ours;
        std::map<std::string, int*> peer;
        int value = 1;
        // All keys are given the address of the same int, so the rows measure the handling of keys
        // and not of values.
        const double insOurs = Millis([&] { for (const auto& k : subset) ours.Put(k, &value); });
        const double insPeer = Millis([&] { for (const auto& k : subset) peer[k] = &value; });
        Row("TStrMap insert random", subset.size(), insOurs, insPeer, "std::map");
        std::uint64_t a = 0, b = 0;
        const double getOurs = Millis([&] { for (const auto& k : subset) a += ours.IncludesKey(k); });
        const double getPeer = Millis([&] { for (const auto& k : subset) b += peer.count(k); });
        Row("TStrMap look up", subset.size(), getOurs, getPeer, "std::map");
        std::uint64_t ia = 0, ib = 0;
        const double itOurs = Millis([&] {
            auto it = ours.Iterator();
            while (it.Next()) ia += it.CurKey().size();
        });
        const double itPeer = Millis([&] { for (const auto& e : peer) ib += e.first.size(); });
        Row("TStrMap iterate", subset.size(), itOurs, itPeer, "std::map");
        if (a != b || ia != ib) std::printf("  MISMATCH between TStrMap and std::map\n");
    }
}

void Crc32()
{
    const std::size_t size = 100u * 1024 * 1024;
    std::vector<unsigned char> data(size);
    // The fixed seed gives the same bytes on every run, and the buffer is filled before the timing
    // starts.
    std::mt19937_64 rng(42);
    for (auto& byte : data) byte = static_cast<unsigned char>(rng());
    std::uint32_t ours = 0;
    unsigned long peer = 0;
    // CalcCRC32 is given the starting value and its result is inverted here, while zlib's crc32
    // does both steps itself and starts from 0. Without either step the two results would differ.
    const double tOurs = Millis([&] { ours = core::CalcCRC32(data.data(), static_cast<std::int64_t>(size), 0xFFFFFFFFu) ^ 0xFFFFFFFFu; });
    const double tPeer = Millis([&] { peer = crc32(0L, data.data(), static_cast<uInt>(size)); });
    Row("CRC-32 over 100 MB", size, tOurs, tPeer, "zlib crc32");
    // Megabytes divided by seconds: 50 ms for the 100 MB gives 2000 MB/s.
    std::printf("  throughput ours %.0f MB/s, zlib %.0f MB/s%s\n", 100.0 / (tOurs / 1000), 100.0 / (tPeer / 1000),
                ours == peer ? "" : "  MISMATCH");
}

}  // namespace

int main()
{
    const std::size_t n = 1000000;
    const std::size_t randomSorted = 100000;
    // One generator serves the integers and then the strings, so an extra draw between them would
    // change every string key and break comparison with earlier figures.
    std::mt19937 rng(7);

    std::vector<std::int32_t> ascending(n);
    // Steps of 3 leave gaps between the keys, and the largest, 2,999,997, fits easily in 32 bits.
    for (std::size_t i = 0; i < n; ++i) ascending[i] = static_cast<std::int32_t>(i * 3);
    std::vector<std::int32_t> random(n);
    // The generator yields unsigned 32-bit numbers, so about half of the keys become negative and
    // the containers are tested on both signs.
    for (auto& k : random) k = static_cast<std::int32_t>(rng());
    std::vector<std::int32_t> randomSmall(random.begin(), random.begin() + randomSorted);

    IntMaps(ascending, "ascending");
    IntMaps(randomSmall, "random");
    IntSets(ascending, "ascending");
    IntSets(randomSmall, "random");
    IntHashes(random);

    std::vector<std::string> strings(n);
    // The index at the end keeps the strings distinct even when the generator repeats a number.
    // The common prefix makes every comparison pass the same first bytes before it meets a
    // difference.
    for (std::size_t i = 0; i < n; ++i) strings[i] = "ТРК-" + std::to_string(rng()) + "-" + std::to_string(i);
    StrContainers(strings, randomSorted);

    Crc32();
    return 0;
}
