// What the benchmarks share: a scratch folder of their own, and for those
// over a station database a headless dispatcher for the main-thread calls,
// both in place for the run and gone after it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/rtl/headless_dispatcher.h"

namespace bench {

// A folder of this run's own below the temporary folder, named with the
// process number (two checkouts may run the benchmarks at once), made at
// once and removed with what it holds at the end.
class TScratchFolder {
public:
    explicit TScratchFolder(const std::string& name)
        : folder_((std::filesystem::temp_directory_path() / ("nr_bench_" + name + "_" + std::to_string(getpid())))
                      .string())
    {
        std::filesystem::create_directories(folder_);
    }
    ~TScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

class TScratchRun {
public:
    explicit TScratchRun(const std::string& name) : folder_(name), previous_(rtl::SetUiDispatcher(&dispatcher_)) {}
    ~TScratchRun() { rtl::SetUiDispatcher(previous_); }
    TScratchRun(const TScratchRun&) = delete;
    TScratchRun& operator=(const TScratchRun&) = delete;

    const std::string& Folder() const { return folder_.Folder(); }
    rtl::HeadlessDispatcher& Dispatcher() { return dispatcher_; }

private:
    TScratchFolder folder_;
    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_;
};

}  // namespace bench
