// The processing driver's own log: one file per process, "proccard<id>.log"
// named after the first terminal opened, at the driver's own level. The
// host's level and common log stay as the host set them: a driver loaded
// into the workstation must not turn the whole program's log up or move
// it, so the switches "ProccardFullLog" (3) and "ProccardExtraLog" (4) act
// on this file alone; without them the level is 2.
//
// Lines are written whole under the file's own lock, so several terminals'
// threads may log at once.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/format.h"

namespace proccard {

constexpr int kLogErrors = 1;
constexpr int kLogEvents = 2;
constexpr int kLogBytes = 3;

// The first call opens the file in the host's logs folder (hostDir when the
// host has none) and writes the start line; later calls do nothing.
void OpenLog(const std::string& hostDir, int termId);
int LogLevel();
// Tests: the level, and a hook that sees every accepted line with its tag.
void SetLogLevel(int level);
using LogHook = std::function<void(int level, std::string_view tag, std::string_view text)>;
LogHook SetLogHook(LogHook hook);
// The file's name once opened, else empty.
std::string LogFileName();

void Log(int level, std::string_view tag, std::string_view text);
void Logf(int level, std::string_view tag, std::string_view format, std::initializer_list<rtl::FormatArg> args);

// The operations' own tag, and the link layer's.
inline constexpr std::string_view kTag = "proccard";
inline constexpr std::string_view kLinkTag = "PROCCARD";

}  // namespace proccard
