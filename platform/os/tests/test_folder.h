// A fresh folder for one test below $NR_TEST_TMP (which CTest sets); tests
// never write anywhere else.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/os/folders.h"

namespace os::testutil {

inline std::string FreshTestFolder(const std::string& name)
{
    const char* base = std::getenv("NR_TEST_TMP");
    if (!base || !*base)
        throw std::runtime_error("NR_TEST_TMP is not set");
    const std::string dir = std::string(base) + "/" + name;
    os::RemoveTree(dir);
    if (!os::ForceFolders(dir))
        throw std::runtime_error("cannot create " + dir);
    // Tests compare with paths the code works out in full: no links, no "..".
    char* real = realpath(dir.c_str(), nullptr);
    if (!real)
        throw std::runtime_error("cannot resolve " + dir);
    std::string full(real);
    std::free(real);
    return full;
}

}  // namespace os::testutil
