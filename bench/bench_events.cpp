// Event records per second: typical fuelling (output) records built field by
// field through the writer and appended to a file, then read back into record
// objects, beside the floor: plain write() of the same record bytes and one
// plain read() of the file. Our write costs the lock, the field encodings,
// the CRC and one block per record; our read adds parsing every field, the
// CRC check and one object per record. Each read is taken at its best of
// five, ours and the floor taking turns.
//
//   bench_events [records per run]   (default 1000000)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/events/event_log.h"
#include "data/events/pump_records.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int OpenForAppend(const std::string& path)
{
    os::DeleteFile(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return fd;
}

std::string ReadWhole(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::perror("read");
    close(fd);
    return bytes;
}

// Appends every finished record to a file, as an event file does.
class FileLog : public data::TEventLog {
public:
    explicit FileLog(int fd) : TEventLog(1), fd_(fd) {}
    void StoreDataRec(const void* record, std::size_t size) override
    {
        if (write(fd_, record, size) != static_cast<ssize_t>(size))
            std::perror("write");
    }

private:
    int fd_;
};

// One fuelling at the current record version, as the station writes it.
void WriteOutput(data::TEventLog& log, int i)
{
    log.WriteRecord(1, 1000 + i, [i](data::TEventLog& l) {
        l.PutByte(static_cast<std::uint8_t>(1 + i % 8));
        l.PutByte(2);
        l.PutByte(95);
        l.PutDword(static_cast<std::uint32_t>(10000 + i % 5000));
        l.PutCurr(rtl::Currency::FromRaw(523000));
        l.PutDword(0);
        l.PutBool(true);
        l.PutDword(static_cast<std::uint32_t>(i));
        l.PutByte(1);
        l.PutDbl(0);
        l.PutByte(9);  // level meter: level and temperature
        l.PutDword(1234);
        l.PutFlt(15.25f);
        l.PutStr("");
        l.PutBool(false);
        l.PutDword(0);
        l.PutDword(0);
        l.PutDword(0);
        l.PutWord(0);
        l.PutSmallInt(1550);
        l.PutWord(7500);
        l.PutDbl(0.75);
        l.PutDbl(0);
        l.PutDbl(0);
        l.PutCurr(rtl::Currency::FromRaw(523000 * 10));
        l.PutStr("");
        l.PutDword(0);
        l.PutDword(0);
        l.PutDword(0);
        l.PutDword(0);
        l.PutStr("");
        l.PutDword(0);
        l.PutDword(static_cast<std::uint32_t>(-1));
        l.PutDword(static_cast<std::uint32_t>(-1));
        l.PutBool(false);
        l.PutDword(0);
        l.PutBool(false);
        l.PutDword(0);
        l.PutDword(static_cast<std::uint32_t>(-1));
    });
}

}  // namespace

int main(int argc, char** argv)
{
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string folder = os::TempFolder() + "/nr_bench_events";
    os::ForceFolders(folder);
    const std::string ours = folder + "/ours.dstream";
    const std::string floorPath = folder + "/floor.dstream";

    // Ours: build and append.
    int fd = OpenForAppend(ours);
    FileLog log(fd);
    auto start = Clock::now();
    for (int i = 0; i < records; ++i)
        WriteOutput(log, i);
    const double ourWrite = Seconds(start);
    close(fd);

    // Floor: the same bytes, one write() per record.
    std::string bytes = ReadWhole(ours);
    const std::size_t recordSize = bytes.size() / static_cast<std::size_t>(records);
    fd = OpenForAppend(floorPath);
    start = Clock::now();
    for (int i = 0; i < records; ++i) {
        if (write(fd, bytes.data() + static_cast<std::size_t>(i) * recordSize, recordSize) < 0)
            std::perror("write");
    }
    const double floorWrite = Seconds(start);
    close(fd);

    // The reads: ours turns every record into an object, the floor reads the
    // file in one read(). They take turns, each side at its best of five: a
    // burst of the machine's other work during one side's single run moved
    // the ratio by a third, and with three turns a loaded machine still
    // left one side without a quiet one now and then.
    double ourRead = 1e300, floorRead = 1e300;
    std::int64_t litres = 0;
    std::string again;
    // The buffer of the turn before is given back before the clock starts,
    // on both sides: the floor's first turn had none to give back, ours
    // always had, and a best of turns then compared unequal work.
    const std::size_t size = bytes.size();
    for (int round = 0; round < 5; ++round) {
        std::string().swap(bytes);
        start = Clock::now();
        bytes = ReadWhole(ours);
        data::TReadOnlyStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        int read = 0;
        litres = 0;
        while (auto rec = data::TDataRec::EmitCompleteRecordFrom(stream, data::kCurrentStreamVersion)) {
            litres += static_cast<data::TOutputRec&>(*rec).quantity;
            ++read;
        }
        ourRead = std::min(ourRead, Seconds(start));
        if (read != records) {
            std::fprintf(stderr, "read %d of %d records\n", read, records);
            return 1;
        }
        std::string().swap(again);
        start = Clock::now();
        again = ReadWhole(floorPath);
        floorRead = std::min(floorRead, Seconds(start));
    }

    std::printf("%d output records of %zu bytes (%lld ml in all), files in %s\n", records, recordSize,
                static_cast<long long>(litres), folder.c_str());
    std::printf("%-6s %22s %26s\n", "", "event log", "plain write()/read() floor");
    std::printf("%-6s %16.0f rec/s %20.0f rec/s\n", "write", records / ourWrite, records / floorWrite);
    std::printf("%-6s %16.0f rec/s %20.0f rec/s\n", "read", records / ourRead, records / floorRead);
    os::RemoveTree(folder);
    return again.size() == size ? 0 : 1;
}
