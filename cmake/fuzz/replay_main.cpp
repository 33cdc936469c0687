// Replays a fuzz target's corpus without libFuzzer, so that the ordinary
// (g++, sanitizer) build runs every stored input through the target on each
// test run:
//   <replayer> <target> <file or folder>...
// The replayer holds every target of its folder; the first argument names
// the one to run. Folders are read one level deep.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay_targets.h"

namespace {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

int RunFile(Entry run, const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

Entry FindTarget(const std::string& name)
{
    for (std::size_t i = 0; i < nr_fuzz::kReplayTargetCount; ++i)
        if (name == nr_fuzz::kReplayTargets[i].name) return nr_fuzz::kReplayTargets[i].run;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    const Entry run = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (!run) {
        std::fprintf(stderr, "replay: no such target: %s; this replayer holds:\n", argc > 1 ? argv[1] : "(none)");
        for (std::size_t i = 0; i < nr_fuzz::kReplayTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", nr_fuzz::kReplayTargets[i].name);
        return 2;
    }
    int runs = 0;
    // The empty input is always worth one run.
    run(nullptr, 0);
    ++runs;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> files;
            for (const auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
            // A target whose corpus is empty replays the empty input alone
            // and passes having checked nothing: its seeds are missing, or
            // its folder is named apart from the target.
            if (files.empty()) {
                std::fprintf(stderr, "replay: the corpus holds no input: %s\n", argv[i]);
                return 2;
            }
            for (const auto& f : files) runs += RunFile(run, f);
        } else if (std::filesystem::is_regular_file(p)) {
            runs += RunFile(run, p);
        } else {
            std::fprintf(stderr, "replay: no such corpus: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("replayed %d inputs\n", runs);
    return 0;
}
