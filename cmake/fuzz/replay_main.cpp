// Replays a fuzz target's corpus without libFuzzer, so that the ordinary
// (g++, sanitizer) build runs every stored input through the target on each
// test run. Arguments are files or folders; folders are read one level deep.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 0;
    // The empty input is always worth one run.
    LLVMFuzzerTestOneInput(nullptr, 0);
    ++runs;
    for (int i = 1; i < argc; ++i) {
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
            for (const auto& f : files) runs += RunFile(f);
        } else if (std::filesystem::is_regular_file(p)) {
            runs += RunFile(p);
        } else {
            std::fprintf(stderr, "replay: no such corpus: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("replayed %d inputs\n", runs);
    return 0;
}
