// The scratch folder of a fuzz target that needs real files: one per
// process, <NR_TEST_TMP or /tmp>/<name>.<pid>/, made on first use and
// removed with everything in it when the process ends normally (the
// replayer's return from main, libFuzzer's exit at the end of its run). A
// crash keeps it, beside the input that caused it, which is what one wants
// to look at then. Both the libFuzzer and the replay builds include it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace nr_fuzz {

class TScratchFolder {
public:
    explicit TScratchFolder(const std::string& name)
        : owner_(::getpid())
    {
        const char* base = std::getenv("NR_TEST_TMP");
        const std::string parent = base && *base ? base : "/tmp";
        const std::string dir = parent + "/" + name + "." + std::to_string(owner_);
        path_ = dir + "/";
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        // The name is predictable and /tmp is shared: only a folder of our
        // own is used, and only one we made, empty, owner-only. One of
        // ours already there is a crashed run's under a reused process id.
        struct stat st {};
        // (Asked without the closing separator, which would follow a link.)
        if (::lstat(dir.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) std::abort();
            std::filesystem::remove_all(dir, ec);
        }
        // Without its folder a target would report every input as a finding.
        if (::mkdir(dir.c_str(), 0700) != 0) std::abort();
    }

    // A forked child that exits must not take its parent's folder with it.
    ~TScratchFolder()
    {
        if (::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    pid_t owner_;
    std::string path_;
};

// The process's folder, ending in '/'. A target has one name; every call
// gets the folder the first one made.
inline const std::string& ScratchFolder(const std::string& name)
{
    // A static, so its destructor runs after everything the target made
    // later (open databases, files) has been destroyed.
    static const TScratchFolder folder(name);
    return folder.Path();
}

// The same folder as a path without the closing separator, so that it
// compares and iterates like any other folder's path.
inline std::filesystem::path ScratchPath(const std::string& name)
{
    return std::filesystem::path(ScratchFolder(name)).parent_path();
}

}  // namespace nr_fuzz
