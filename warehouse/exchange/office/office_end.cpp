// The office's end of the exchange with one station (see the header).
#include "warehouse/exchange/office/office_end.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/runtime/log.h"
#include "core/office/config_sections.h"
#include "core/office/exchange_files.h"
#include "core/office/office_master.h"
#include "core/streams/stream_wrapper.h"
#include "data/events/event_record.h"
#include "data/events/event_file_header.h"
#include "data/events/event_transfer.h"
#include "data/events/record_type_codes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace warehouse {

namespace {

// The record that ends a goods document begun by a record of this type; 0
// for a type that begins none.
int DocumentEndOf(int type)
{
    using data::RecordType;
    // A type outside these four, an end record included, gives 0, so CheckPackage reads it as a
    // line, an end or a record standing alone.
    switch (static_cast<RecordType>(type)) {
    case RecordType::BeginWareInOut: return data::TypeCode(RecordType::EndWareInOut);
    case RecordType::BeginExternalWareInOut: return data::TypeCode(RecordType::EndExternalWareInOut);
    case RecordType::BeginWarePriceChange: return data::TypeCode(RecordType::EndWarePriceChange);
    case RecordType::BeginAssembleWareSetInOut: return data::TypeCode(RecordType::EndAssembleWareSetInOut);
    default: return 0;
    }
}

constexpr const char* kTag = "OFC";
// In the long form the inflated body already starts with the package number; in the short form
// CheckPackage has to put it there.
constexpr std::uint32_t kLongHeaderFormat = 0x10001;
constexpr std::uint32_t kShortHeaderFormat = 0x10000;

// A file that cannot be opened reads as an empty string and raises nothing, so in CheckPackage a
// kept event file that is gone is compared as having no bytes.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written beside, then renamed: a reader never sees half a file.
void WriteWhole(const std::string& path, std::string_view bytes)
{
    // The temporary name lies in the same folder, which keeps the rename within one file system.
    const std::string part = path + ".tmp";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail only when they reach the disk, so the state is tested after the
        // flush. On failure the exception leaves before the rename, and a file already at the path
        // stays as it was.
        out.flush();
        if (!out) throw rtl::Exception("Не удалось записать файл " + path);
    }
    // The stream is closed by the end of its block before this. A file already at the path is
    // replaced, as the change package is at each session.
    std::filesystem::rename(part, path);
}

// "<station>-<number>.ds": false when the name is not of that form.
bool ParsePackageName(std::string_view name, std::int32_t& station, std::uint32_t& number)
{
    const std::size_t dash = name.find('-');
    // The size is tested before the suffix is cut out: for a shorter name size() - 3 could wrap
    // around and substr would throw.
    if (dash == 0 || dash == std::string_view::npos || name.size() < 4 || name.substr(name.size() - 3) != ".ds")
        return false;
    std::int32_t s = 0;
    if (!rtl::TryStrToInt(std::string(name.substr(0, dash)), s) || s <= 0) return false;
    // For "1-5.ds" the dash is at 1, the station is 1 and the number 5. The 64-bit result is held
    // to the 32-bit range before the cast; 4294967296 would otherwise turn into package 0.
    const std::int64_t n = core::ExtractID(name);
    if (n < 0 || n > 0xFFFFFFFFll) return false;
    // The outputs are set only once everything has parsed, so a refused name leaves the caller's
    // values alone.
    station = s;
    number = static_cast<std::uint32_t>(n);
    return true;
}

// Made from the parsed numbers and not from the file name, so the kept event file, the
// confirmation and the log agree on one spelling.
std::string PackageLabel(const TPackageCheck& c) { return std::to_string(c.station) + "-" + std::to_string(c.number); }

void LogRefusal(std::string_view name, const TPackageCheck& c)
{
    if (c.sameAsKept)
        core::Log(kTag, "Пакет " + std::string(name) + " уже принят, подтверждается снова");
    else
        core::Log(kTag, "Пакет " + std::string(name) + " отклонён: " + c.reason);
}

}  // namespace

// The settings must be in place before the ledger is loaded, since its path comes from
// receivedDir.
TOfficeEnd::TOfficeEnd(TOfficeEndSettings settings) : settings_(std::move(settings)) { LoadLedger(); }

// Reads the "<station> <number>" pairs that Keep appends. With no ledger yet the set stays empty
// and no package counts as taken.
void TOfficeEnd::LoadLedger()
{
    std::ifstream in(settings_.receivedDir + "/taken.lst");
    std::int32_t station = 0;
    std::uint32_t number = 0;
    while (in >> station >> number) taken_.insert({station, number});
}

// The verdict starts as Damaged, so an early return needs only a reason unless the package is
// foreign. The ledger is asked last: a damaged package bearing a number already taken is reported
// as damaged, not as replayed. The events are filled in for a taken package alone.
TPackageCheck TOfficeEnd::CheckPackage(std::string_view name, std::string_view bytes) const
{
    TPackageCheck c;
    if (!ParsePackageName(name, c.station, c.number)) {
        c.reason = "имя пакета не вида <объект>-<номер>.ds";
        return c;
    }
    if (c.station != settings_.station) {
        c.verdict = TPackageVerdict::Foreign;
        c.reason = rtl::Format("пакет другого объекта (%d, ожидается %d)", {c.station, settings_.station});
        return c;
    }
    core::TDsHeader header;
    if (!core::DecodeDsHeader(bytes, header)) {
        c.reason = "заголовок пакета неполон";
        return c;
    }
    // Kept for ReadMedium, which puts this length into the confirmation.
    c.length = header.BodyLength;
    if (header.Number != c.number) {
        c.reason = rtl::Format("номер в заголовке (%d) не совпадает с именем", {static_cast<std::int64_t>(header.Number)});
        return c;
    }
    if (header.Format != kLongHeaderFormat && header.Format != kShortHeaderFormat) {
        c.reason = rtl::Format("неизвестный формат пакета 0x%x", {static_cast<std::int64_t>(header.Format)});
        return c;
    }
    // The body inflates to exactly the length of the header, and nothing
    // follows it.
    rtl::TMemoryStream source(bytes);
    rtl::TMemoryStream inflated;
    try {
        data::DecompressEventStream(source, inflated, 0);
    } catch (const std::exception& e) {
        c.reason = e.what();
        return c;
    }
    if (source.Position() != source.Size()) {
        c.reason = "за сжатыми данными пакета лишние байты";
        return c;
    }
    std::string body = inflated.TakeData();
    // Catches a header that promises more than the stream holds; one that promises less already
    // fails in DecompressEventStream.
    if (body.size() != header.BodyLength) {
        c.reason = rtl::Format("распаковано %d байт вместо %d",
                               {static_cast<std::int64_t>(body.size()), static_cast<std::int64_t>(header.BodyLength)});
        return c;
    }
    // The older form leaves the package number out of the body.
    if (header.Format == kShortHeaderFormat) {
        // Put in front only after the length check, because the header's length counts the body
        // without these four bytes. From here on both forms have the same layout, and that is what
        // gets kept and compared.
        std::string number(4, '\0');
        rtl::PutU32LE(number.data(), header.Number);
        body.insert(0, number);
    }
    try {
        rtl::TMemoryStream events(body);
        data::TEventFileHeader fileHeader;
        data::ReadEventStreamHeader(events, fileHeader, true);
        // The third place the number must agree, after the name and the package header: a file
        // "1-6.ds" whose header says 6 but whose event file says 5 stops here.
        if (fileHeader.resetCount != header.Number) {
            c.reason = "номер пакета не совпадает с номером файла событий";
            return c;
        }
        // Every record must read, up to the last byte: a stream cut in a
        // record or holding a damaged one is refused whole (the station
        // keeps it), never taken with the record silently missing.
        // A goods document is taken whole: its begin, its lines and its
        // end. A begin whose end never came (a writer cut short) would book
        // a document the station never finished.
        int documentEnd = 0;
        std::int64_t documentRecord = 0;
        // Captures by reference, so the message names the begin record that is open at the moment
        // of the call. The count is cleared because nothing of a refused package is taken.
        const auto unfinished = [&c, &documentRecord] {
            c.reason = rtl::Format("документ, начатый записью %d, не завершён: нет записи его окончания",
                                   {documentRecord});
            c.records = 0;
            return c;
        };
        while (events.Position() < events.Size()) {
            const std::int64_t at = events.Position();
            std::unique_ptr<data::TDataRec> rec;
            try {
                rec = data::TDataRec::EmitCompleteRecordFrom(events, fileHeader.streamVersion);
            } catch (const std::exception& e) {
                // The count covers records already read whole, so the failing one is the next:
                // after two good records the log names record 3.
                c.reason = rtl::Format("запись %d (смещение %d) не читается: %s",
                                       {static_cast<std::int64_t>(c.records + 1), at, std::string(e.what())});
                c.records = 0;
                return c;
            }
            // A read that does not move the position would repeat this loop forever, so it counts
            // as a broken stream.
            if (!rec || events.Position() <= at) {
                c.reason = rtl::Format("запись %d (смещение %d) не читается: поток событий оборван",
                                       {static_cast<std::int64_t>(c.records + 1), at});
                c.records = 0;
                return c;
            }
            ++c.records;
            const int type = rec->RecType();
            if (const int end = DocumentEndOf(type); end != 0) {
                // Documents do not nest. With a begin, a line and another begin as records 1 to 3,
                // the refusal names record 1, the document left open.
                if (documentEnd != 0) return unfinished();
                documentEnd = end;
                documentRecord = static_cast<std::int64_t>(c.records);
            } else if (type == documentEnd) {
                documentEnd = 0;
            }
        }
        // Also reached when only an end of another kind came, since that does not clear
        // documentEnd.
        if (documentEnd != 0) return unfinished();
    } catch (const std::exception& e) {
        c.reason = std::string("файл событий не читается: ") + e.what();
        c.records = 0;
        return c;
    }
    if (AlreadyTaken(c.station, c.number)) {
        c.verdict = TPackageVerdict::Replayed;
        // Both sides hold the event file with its number in front, so a repeat compares equal
        // whichever header format carried it.
        c.sameAsKept = ReadWhole(settings_.receivedDir + "/" + PackageLabel(c) + ".events") == body;
        c.reason = "пакет " + PackageLabel(c) + " уже принят";
        c.records = 0;
        return c;
    }
    c.verdict = TPackageVerdict::Taken;
    c.events = std::move(body);
    return c;
}

// Expects a check whose verdict is Taken, as only that one carries events. The order is event
// file, ledger, then memory: if the ledger write fails, the package is not counted as taken, and
// when offered again it is checked and written anew.
void TOfficeEnd::Keep(const TPackageCheck& package)
{
    std::filesystem::create_directories(settings_.receivedDir);
    WriteWhole(settings_.receivedDir + "/" + PackageLabel(package) + ".events", package.events);
    {
        // The ledger is what refuses a replay: a package it cannot record
        // is not confirmed to the station either.
        std::ofstream ledger(settings_.receivedDir + "/taken.lst", std::ios::app);
        ledger << package.station << ' ' << package.number << '\n';
        ledger.flush();
        if (!ledger) throw rtl::Exception("Не удалось записать список принятых пакетов в " + settings_.receivedDir);
    }
    // Lets a second copy met in the same run be recognised as a replay without reading the ledger
    // again.
    taken_.insert({package.station, package.number});
    core::Logf(kTag, "Пакет %s принят: записей %d",
               {PackageLabel(package), static_cast<std::int64_t>(package.records)});
}

// Packages are confirmed together after the loop. If the session breaks before that, those already
// kept are offered again, found equal to the kept files and confirmed then.
TSessionOutcome TOfficeEnd::RunSession(core::TComChannel& channel, std::string_view configPackage)
{
    TSessionOutcome outcome;
    core::TOfficeMaster master(channel);
    core::TStationGreeting greeting;
    try {
        greeting = master.Establish(settings_.key);
    } catch (const rtl::Exception& e) {
        core::Log(kTag, "Сеанс отклонён: " + e.Message());
        throw;
    }
    // Checked before any configuration is sent. When both differ, the message speaks of the
    // station.
    if (greeting.keyNumber != settings_.keyNumber || greeting.station != settings_.station) {
        const std::string text =
            greeting.station != settings_.station
                ? rtl::Format("станция другого объекта (%d, ожидается %d)", {greeting.station, settings_.station})
                : rtl::Format("станция пользуется ключом %d, а не %d",
                              {static_cast<std::int64_t>(greeting.keyNumber),
                               static_cast<std::int64_t>(settings_.keyNumber)});
        core::Log(kTag, "Сеанс отклонён: " + text);
        master.Disconnect();
        throw rtl::Exception(text);
    }
    core::Logf(kTag, "Сеанс со станцией %d начат", {greeting.station});
    if (!configPackage.empty()) {
        master.SendConfig(configPackage);
        core::Logf(kTag, "Конфигурация передана: %d байт", {static_cast<std::int64_t>(configPackage.size())});
    }
    // The empty list confirms nothing and only asks what the station offers.
    for (const core::TFileRecord& record : master.DataExchange({})) {
        if (record.Kind != core::ekPackages) continue;
        const TPackageCheck c = CheckPackage(record.Name, master.FetchFile(record));
        if (c.verdict != TPackageVerdict::Taken) {
            LogRefusal(record.Name, c);
            // A repeat joins the confirmed numbers, so outcome.taken may hold packages that this
            // session did not write.
            if (c.sameAsKept)
                outcome.taken.push_back(c.number);
            else
                ++outcome.refused;
            continue;
        }
        // Must come before the number is listed: once confirmed, the station drops its copy, so
        // ours has to be on disk.
        Keep(c);
        outcome.taken.push_back(c.number);
    }
    // The station drops exactly the packages named here.
    if (!outcome.taken.empty()) master.DataExchange(outcome.taken);

    const std::string changes = master.ConfigChanges();
    try {
        // Serves as the check as well as the count: it raises before the file is written, so an
        // unreadable change package leaves the previous one in place.
        const std::vector<std::string> sections = DescribeChangePackage(changes);
        std::filesystem::create_directories(settings_.receivedDir);
        WriteWhole(settings_.receivedDir + "/" + std::to_string(settings_.station) + "-changes.cfg", changes);
        outcome.changesTaken = true;
        outcome.changeSections = sections.size();
        core::Logf(kTag, "Изменения конфигурации приняты: секций %d", {static_cast<std::int64_t>(sections.size())});
    } catch (const std::exception& e) {
        // Bad changes do not fail the session, as the event packages are already confirmed;
        // changesTaken stays false.
        core::Log(kTag, std::string("Изменения конфигурации отклонены: ") + e.what());
    }
    master.Disconnect();
    core::Logf(kTag, "Сеанс со станцией %d завершён", {greeting.station});
    return outcome;
}

TMediumOutcome TOfficeEnd::ReadMedium(const std::string& medium)
{
    TMediumOutcome outcome;
    std::vector<std::string> names;
    // The names are gathered first because the loop below writes confirmations into this same
    // folder.
    for (const auto& entry : std::filesystem::directory_iterator(medium)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() > 3 && name.substr(name.size() - 3) == ".ds") names.push_back(name);
    }
    // Gives a repeatable order, but by text: "1-10.ds" comes before "1-9.ds".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string bytes = ReadWhole(medium + "/" + name);
        TPackageCheck c;
        core::TDsHeader header;
        std::string body;
        if (!core::DecodeDsHeader(bytes, header)) {
            c.reason = "заголовок пакета неполон";
        } else if (header.KeyNumber != settings_.keyNumber) {
            c.verdict = TPackageVerdict::Foreign;
            c.reason = rtl::Format("пакет зашифрован ключом %d, а не %d",
                                   {static_cast<std::int64_t>(header.KeyNumber),
                                    static_cast<std::int64_t>(settings_.keyNumber)});
        } else if (!core::DecipherMediaBody(std::string_view(bytes).substr(core::kDsHeaderSize), settings_.key, body)) {
            c.reason = "тело пакета не расшифровано (повреждено или зашифровано чужим ключом)";
        } else {
            // The header is encoded again in front of the deciphered body, so CheckPackage sees
            // the same layout as over the link and one set of checks serves both ways.
            core::TDsHeader plain = header;
            plain.KeyNumber = 0xFFFFFFFF;
            c = CheckPackage(name, core::EncodeDsHeader(plain) + body);
        }
        if (c.verdict != TPackageVerdict::Taken && !c.sameAsKept) {
            LogRefusal(name, c);
            ++outcome.refused;
            continue;
        }
        if (c.sameAsKept)
            LogRefusal(name, c);
        else
            Keep(c);
        // Written after Keep, for a repeat too, so a confirmation never appears for a package that
        // is not kept.
        WriteWhole(medium + "/" + PackageLabel(c) + ".ids",
                   core::MakeConfirmation(settings_.keyNumber, settings_.key, c.number, c.length));
        core::Log(kTag, "Подтверждение " + PackageLabel(c) + ".ids записано");
        outcome.confirmed.push_back(c.number);
    }
    return outcome;
}

std::vector<std::string> DescribeChangePackage(std::string_view package)
{
    rtl::TMemoryStream memory(package);
    core::TStreamWrapper stream(memory);
    core::TConfigPackageReader reader(stream, core::TConfigPackageReader::Kind::Changes);
    std::vector<std::string> sections;
    core::TConfigSection section;
    // The id passes through an unsigned 32-bit type so that a negative one is not widened to
    // sixteen hex digits. A tank truck section of version 4 with one block gives "C000104:4:1".
    while (reader.Next(section))
        sections.push_back(rtl::Format("%x:%d:%d", {static_cast<std::int64_t>(static_cast<std::uint32_t>(section.SectionID())),
                                                    section.version, static_cast<std::int64_t>(section.Count())}));
    return sections;
}

}  // namespace warehouse
