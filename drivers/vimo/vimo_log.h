// The Vimo library's own log, "vimo.log" (32 MB at most), at the library's
// own level: 2, or 3 when the host program was started with the switch
// "vfl". The host's level and common log stay as the host set them: a
// driver loaded into the workstation must not turn the whole program's
// log up or move it.
//
// Lines are written whole under the file's lock, so the terminals' driver
// and callback threads may log at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vimo {

constexpr int kVimoLogEvents = 2;
constexpr int kVimoLogFull = 3;

// The first call opens the file in the host's logs folder (hostDir when
// the host has none); later calls do nothing.
void OpenVimoLog(const std::string& hostDir);
// The level the command line sets (see the top); tests may set another.
int VimoLogLevel();
void SetVimoLogLevel(int level);
// Takes the level from the command line again (each InitTerm does).
void ReadVimoLogLevel();
// The host program's arguments after its name.
std::vector<std::string> HostCommandLine();
// The file's name once opened, else empty.
std::string VimoLogFileName();

void VimoLog(int level, std::string_view tag, std::string_view text);

// Tests: sees every accepted line with its tag.
using VimoLogHook = std::function<void(int level, std::string_view tag, std::string_view text)>;
VimoLogHook SetVimoLogHook(VimoLogHook hook);

inline constexpr std::string_view kVimoTag = "VMO";

}  // namespace vimo
