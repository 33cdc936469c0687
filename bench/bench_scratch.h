// What the benchmarks over a station database share: a scratch folder of
// their own and a headless dispatcher for the main-thread calls, both in
// place for the run and gone after it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/rtl/headless_dispatcher.h"

namespace bench {

class TScratchRun {
public:
    explicit TScratchRun(const std::string& name)
        : folder_((std::filesystem::temp_directory_path() / ("nr_bench_" + name + "_" + std::to_string(getpid())))
                      .string()),
          previous_(rtl::SetUiDispatcher(&dispatcher_))
    {
        std::filesystem::create_directories(folder_);
    }
    ~TScratchRun()
    {
        rtl::SetUiDispatcher(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TScratchRun(const TScratchRun&) = delete;
    TScratchRun& operator=(const TScratchRun&) = delete;

    const std::string& Folder() const { return folder_; }
    rtl::HeadlessDispatcher& Dispatcher() { return dispatcher_; }

private:
    std::string folder_;
    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_;
};

}  // namespace bench
