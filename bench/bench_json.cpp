// JSON parse and write speed in MB/s, ours beside RapidJSON on the same
// document in the same run. The document is about 10 MB of station-like
// records built here: stations with Cyrillic names, pumps with fuels and
// prices, and sales with litres, sums and ISO dates.
//
// Ours parses into dynamic values (maps and sequences of variants, with
// every string checked as UTF-8) and writes them back compactly; RapidJSON
// parses into its DOM (once with its default flags, once validating UTF-8
// as we do) and writes with its Writer. Each figure is the best of several
// runs.
//
//   bench_json [megabytes]   (default 10)
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/values/json_encoder.h"
#include "core/values/json_scanner.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

const char* const kNames[] = {
    "АЗС №1 «Северная»", "Лукойл-Центр", "Роснефть Южная", "Газпромнефть 12", "Татнефть на Объездной",
};
const char* const kFuels[] = {"АИ-92", "АИ-95", "АИ-98", "ДТ", "Газ"};
const char* const kCashiers[] = {"Иванова М.П.", "Петров С.А.", "Сидоренко О.В."};

// A deterministic pseudo-random source, so every run builds the same text.
std::uint32_t Next(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::string Money(std::uint32_t kopecks)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%02u", kopecks / 100, kopecks % 100);
    return buf;
}

std::string Document(std::size_t bytes)
{
    std::string out = "{\"generated\":\"2024-03-05T08:00:00.000+03:00\",\"stations\":[";
    std::uint32_t seed = 12345;
    for (int station = 0; out.size() < bytes; ++station) {
        if (station) out += ',';
        out += "{\"id\":" + std::to_string(station) + ",\"name\":\"" + kNames[station % 5] +
               "\",\"address\":\"г. Казань, ул. Баумана, д. " + std::to_string(station % 90 + 1) +
               "\",\"open\":true,\"pumps\":[";
        for (int pump = 0; pump < 6; ++pump) {
            if (pump) out += ',';
            out += "{\"number\":" + std::to_string(pump + 1) + ",\"fuel\":\"" + kFuels[pump % 5] +
                   "\",\"price\":" + Money(4500 + Next(seed) % 2500) + ",\"counter\":" +
                   std::to_string(Next(seed)) + ".25,\"nozzles\":[1,2]}";
        }
        out += "],\"sales\":[";
        for (int sale = 0; sale < 20; ++sale) {
            if (sale) out += ',';
            char date[64];
            std::snprintf(date, sizeof date, "2024-03-%02uT%02u:%02u:%02u.%03u+03:00", 1 + Next(seed) % 28,
                          Next(seed) % 24, Next(seed) % 60, Next(seed) % 60, Next(seed) % 1000);
            out += "{\"pump\":" + std::to_string(1 + Next(seed) % 6) + ",\"litres\":" + Money(Next(seed) % 6000) +
                   ",\"sum\":" + Money(Next(seed) % 400000) + ",\"at\":\"" + date + "\",\"cashier\":\"" +
                   kCashiers[Next(seed) % 3] + "\",\"card\":" + (Next(seed) % 2 ? "null" : "\"7788123456\"") + "}";
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

template <class Body>
double BestMBps(std::size_t bytes, Body body)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return static_cast<double>(bytes) / (1024.0 * 1024.0) / best;
}

}  // namespace

int main(int argc, char** argv)
{
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const std::string text = Document(static_cast<std::size_t>(megabytes * 1024 * 1024));
    std::printf("document: %.1f MB of station records\n\n", static_cast<double>(text.size()) / (1024.0 * 1024.0));

    rtl::Variant ours;
    const double ourParse = BestMBps(text.size(), [&] { ours = core::JsonDecode(text); });
    std::string ourText;
    const double ourWrite = BestMBps(text.size(), [&] { core::JsonEncodeValue(ours, false, ourText); });

    rapidjson::Document dom;
    const double rjParse = BestMBps(text.size(), [&] { dom.Parse(text.data(), text.size()); });
    if (dom.HasParseError()) {
        std::printf("RapidJSON could not parse the document\n");
        return 1;
    }
    rapidjson::Document checked;
    const double rjParseChecked = BestMBps(text.size(), [&] {
        checked.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    });
    rapidjson::StringBuffer buffer;
    const double rjWrite = BestMBps(text.size(), [&] {
        buffer.Clear();
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        dom.Accept(writer);
    });

    // Both writers must have produced a document the other reads.
    rapidjson::Document back;
    back.Parse(ourText.data(), ourText.size());
    const bool agree = !back.HasParseError() && back == dom;

    std::printf("%-32s %12s %12s\n", "", "ours MB/s", "RapidJSON");
    std::printf("%-32s %12.1f %12.1f\n", "parse (RapidJSON default flags)", ourParse, rjParse);
    std::printf("%-32s %12.1f %12.1f\n", "parse (both checking UTF-8)", ourParse, rjParseChecked);
    std::printf("%-32s %12.1f %12.1f\n", "write compact", ourWrite, rjWrite);
    std::printf("\nour output read by RapidJSON equals its own DOM: %s\n", agree ? "yes" : "NO");
    return agree ? 0 : 1;
}
