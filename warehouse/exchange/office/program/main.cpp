// The warehouse side's exchange with a station, headless: one session over
// the station's office link, or the station's copies on a removable medium.
//
//   skladar_office link <host> <port> <options> [-package <file>]
//   skladar_office medium <folder> <options>
//   options: -station <n> -key <private key file> -keynumber <n>
//            -received <folder> [-log <file>]
//   skladar_office keys <station folder> -key <private key file>
//            -keynumber <n> [-bits <n>]
//
// The private key file holds the 1412-byte key record. "keys" makes the
// office's pair: the private key into a new file of its own and the public
// one into the station folder's pubkey under that number. Exit status 0
// when the exchange (or the pair) went through (refused packages are only
// logged), 1 when it failed, 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/tcp_channel.h"
#include "core/office/office_keys.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "warehouse/exchange/office/office_end.h"
#include "nr_build_version.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "skladar_office link <host> <port> -station <n> -key <file> -keynumber <n> -received <folder> "
                 "[-package <file>] [-log <file>]\n"
                 "skladar_office medium <folder> -station <n> -key <file> -keynumber <n> -received <folder> "
                 "[-log <file>]\n"
                 "skladar_office keys <station folder> -key <file> -keynumber <n> [-bits <n>]\n");
    return 2;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw rtl::Exception("Не удалось открыть файл " + path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The version record a crash trace and the event log read back.
NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт-Склад: обмен с офисом");

int main(int argc, char** argv)
{
    core::InstallCrashTraces();
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    std::vector<std::string> places;
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; ++i) {
        if (argv[i][0] == '-' && i + 1 < argc) {
            options[argv[i] + 1] = argv[i + 1];
            ++i;
        } else {
            places.push_back(argv[i]);
        }
    }
    if (mode == "keys") {
        std::int32_t keyNumber = 0, bits = 1024;
        if (places.size() != 1 || !options.count("key") || !options.count("keynumber") ||
            !rtl::TryStrToInt(options["keynumber"], keyNumber) || keyNumber <= 0 ||
            (options.count("bits") && !rtl::TryStrToInt(options["bits"], bits)))
            return Usage();
        try {
            core::MakeOfficeKeyPair(places[0], static_cast<std::uint32_t>(keyNumber), options["key"], bits);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        std::printf("key %d\n", keyNumber);
        return 0;
    }
    const bool link = mode == "link" && places.size() == 2;
    const bool medium = mode == "medium" && places.size() == 1;
    for (const char* required : {"station", "key", "keynumber", "received"})
        if (!options.count(required)) return Usage();
    if (!link && !medium) return Usage();
    try {
        if (options.count("log")) core::OpenCommonLog(options["log"], 0, true, true, true);
        warehouse::TOfficeEndSettings settings;
        std::int32_t station = 0, keyNumber = 0, port = 0;
        if (!rtl::TryStrToInt(options["station"], station) || !rtl::TryStrToInt(options["keynumber"], keyNumber) ||
            (link && !rtl::TryStrToInt(places[1], port)))
            return Usage();
        settings.station = station;
        settings.keyNumber = static_cast<std::uint32_t>(keyNumber);
        const std::string key = ReadWhole(options["key"]);
        if (key.size() != sizeof settings.key) throw rtl::Exception("Файл ключа офиса не той длины: " + options["key"]);
        std::memcpy(&settings.key, key.data(), sizeof settings.key);
        settings.receivedDir = options["received"];
        warehouse::TOfficeEnd office(settings);
        if (link) {
            const std::string package = options.count("package") ? ReadWhole(options["package"]) : std::string();
            core::TClientSocket socket;
            socket.connect(places[0], static_cast<std::uint16_t>(port), 30000);
            const warehouse::TSessionOutcome outcome = office.RunSession(socket, package);
            std::printf("taken %zu refused %d changes %zu\n", outcome.taken.size(), outcome.refused,
                        outcome.changeSections);
        } else {
            const warehouse::TMediumOutcome outcome = office.ReadMedium(places[0]);
            std::printf("confirmed %zu refused %d\n", outcome.confirmed.size(), outcome.refused);
        }
    } catch (const std::exception& e) {
        core::TraceCurrentException();
        core::Log("OFC", std::string("Обмен со станцией не удался: ") + e.what());
        std::fprintf(stderr, "%s\n", e.what());
        core::FinalizeLogFiles();
        return 1;
    }
    core::FinalizeLogFiles();
    return 0;
}
