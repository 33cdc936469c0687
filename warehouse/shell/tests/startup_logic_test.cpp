/*
 * Checks what the start-up code decides before any window exists: which exceptions still reach the
 * trace hook, which server type is reported, and how a copy's name turns into a log file name and
 * a folder. The tracing test changes settings shared by the whole process, so it puts them back
 * before it ends. The other tests only compare returned strings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/system/crash_trace.h"
#include "core/drivers/nirt_driver.h"
#include "core/xml/xml_document.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/shell/startup_logic.h"

namespace warehouse {
namespace {

// A driver's error and a malformed XML text are told by their messages:
// once the start has run its first step they leave no crash trace, while
// every other error still does.
TEST(SkladarStartup, DriverAndXmlErrorsLeaveNoCrashTrace)
{
    const char* tmp = std::getenv("NR_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    core::SetTraceLogDirectory(std::string(tmp) + "/traces");
    int traced = 0;
    const core::TraceHook previous = core::SetTraceHook([&traced](const std::vector<std::string>&) { ++traced; });
    const auto raiseEach = [] {
        core::TraceException(core::EDriverError("нет ответа от ТСД", core::kDrvErrNoAnswer));
        core::TraceException(core::EXMLParseError("неверный XML", 3, 7));
        core::TraceException(rtl::Exception("другая ошибка"));
    };
    raiseEach();
    const int before = traced;
    EXPECT_EQ(before, 3) << "every error is traced before the step";
    // The returned entries are what undoes the step: the loop below hands each one to
    // TraceExceptionsAgain, so that later tests in this process do not run with these errors
    // silenced.
    const std::vector<std::uint64_t> entries = UntraceQuietExceptions();
    raiseEach();
    EXPECT_EQ(traced - before, 1) << "only the other error after it";
    for (const std::uint64_t e : entries) core::TraceExceptionsAgain(e);
    core::SetTraceHook(previous);
}

TEST(SkladarStartup, ServerTypeOfThePortNumbers)
{
    // The first flag wins over the second. The third argument is returned, even when empty, only
    // if both are false.
    EXPECT_EQ(SkladarServerType(true, true, "RUD"), "SHOP");
    EXPECT_EQ(SkladarServerType(false, true, "SHOP"), "RUD");
    EXPECT_EQ(SkladarServerType(false, false, "SHOP"), "SHOP");
    EXPECT_EQ(SkladarServerType(false, false, ""), "");
}

TEST(SkladarStartup, EachCopyHasALogOfItsOwn)
{
    // A name of blanks counts as no name. Dots, slashes, blanks and tabs each become one
    // underscore, so the six characters of "../../" give six underscores and the name cannot lead
    // out of the folder. Cyrillic letters stay.
    const struct {
        const char* wsName;
        const char* log;
    } cases[] = {
        {"", "skladarFB.log"},
        {"  ", "skladarFB.log"},
        {"WH2", "skladarFB-WH2.log"},
        {"склад_2", "skladarFB-склад_2.log"},
        {"../../etc/x", "skladarFB-______etc_x.log"},
        {"a\\b c.d", "skladarFB-a_b_c_d.log"},
        {"tab\there", "skladarFB-tab_here.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(SkladarLogFileName(c.wsName), c.log) << c.wsName;
    EXPECT_EQ(SkladarPendingPostingsFolder("/st/data/", ""), "/st/data/pending-postings");
    EXPECT_EQ(SkladarPendingPostingsFolder("/st/data", "WH2"), "/st/data/pending-postings/WH2");
    EXPECT_EQ(SkladarPendingPostingsFolder("/st/data", "../x"), "/st/data/pending-postings/___x");
    // rfind with position 0 is a starts-with test, so the rest of the message may vary.
    EXPECT_EQ(SkladarLogOpenFailure("/x/skladarFB.log").rfind("Не удалось открыть журнал работы /x/skladarFB.log", 0),
              0u);
}

}  // namespace
}  // namespace warehouse
