// What the tests that load the test plug-ins share: an installation folder
// whose plugins folder holds copies of them (writable by their owner only,
// as the manager demands), and the plug-ins' own test exports reached in
// the copy the manager loaded. NR_TEST_PLUGIN_DIR names the folder of the
// built test plug-ins.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/tests/build_paths.h"

namespace station::testing {

// One installation folder per test, so each loads its own copies.
struct PluginFolder {
    std::string install;
    std::string plugins;

    // Below NR_TEST_TMP unless root is given.
    explicit PluginFolder(const std::string& name, const std::string& root = {})
    {
        const char* tmp = std::getenv("NR_TEST_TMP");
        install = (root.empty() ? std::string(tmp ? tmp : "/tmp/nrt-plugins") : root) + "/" + name;
        plugins = install + "/plugins";
        std::filesystem::remove_all(install);
        std::filesystem::create_directories(plugins);
        chmod(install.c_str(), 0755);
        chmod(plugins.c_str(), 0755);
    }

    // A copy of test plug-in variant ("Alpha", ...) named as; its path.
    std::string Add(const std::string& variant, const std::string& as,
                    std::filesystem::perms perms = std::filesystem::perms(0755)) const
    {
        const std::string source = std::string(NR_TEST_PLUGIN_DIR) + "/test_plugin_" + variant + ".so";
        const std::string target = plugins + "/" + as;
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(target, perms);
        return target;
    }
};

// A function of a loaded test plug-in (the manager's own copy).
template <class Fn>
Fn PluginFunction(const std::string& path, const char* name)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return fn;
}

// TestPluginCalls of the copy: how often an export ran (100: the last menu id).
inline int PluginCalls(const std::string& path, int which)
{
    auto fn = PluginFunction<std::int32_t (*)(std::int32_t)>(path, "TestPluginCalls");
    return fn ? fn(which) : -1;
}

}  // namespace station::testing
