// The workstation's trace hook: a traced exception becomes an application
// exception record of the station event log, its lines joined; a log that
// another thread holds gets the record later from the main thread instead
// of a wait (the other thread may be raising under that lock); the silent
// abort, and a log that is gone, leave nothing.
#include "station/app/trace_to_event_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/base/system/crash_trace.h"
#include "data/events/application_records.h"
#include "data/events/tests/event_test_support.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"

namespace station {
namespace {

class TraceToEventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::SetTraceLogDirectory(os::testing::FreshTestFolder("trace_to_event_log"));
        previousHook_ = core::SetTraceHook({});
        InstallTraceToEventLog();
        rtl::SetUiDispatcher(&dispatcher_);
    }
    void TearDown() override
    {
        rtl::SetUiDispatcher(nullptr);
        DropTraceEventLog(&log_);
        core::SetTraceHook(previousHook_);
    }

    // The exception raised where it is traced (core::Raise), then caught.
    template <class E>
    static void RaiseAndCatch(const E& e)
    {
        try {
            core::Raise(e);
        } catch (const rtl::Exception&) {
        }
    }

    std::vector<std::string> Messages()
    {
        std::vector<std::string> messages;
        for (const std::string& frame : log_.stored) {
            auto rec = data::testing::ReadFrame(frame);
            if (rec && rec->RecType() == data::TypeCode(data::TApplicationExceptionRec::kType))
                messages.push_back(data::testing::RecordAs<data::TApplicationExceptionRec>(*rec).msg);
        }
        return messages;
    }

    core::TraceHook previousHook_;
    rtl::HeadlessDispatcher dispatcher_;
    data::testing::MemoryLog log_;
};

TEST_F(TraceToEventLogTest, ATraceBecomesAnExceptionRecord)
{
    SetTraceEventLog(&log_);
    RaiseAndCatch(rtl::Exception("Нет связи с ККМ"));
    RaiseAndCatch(rtl::EAbort());
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u) << "the silent abort is never traced";
    EXPECT_EQ(messages[0].rfind("!== ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(" Exception(Нет связи с ККМ) at "), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("\r\n--- end of trace"), std::string::npos) << "the lines joined\n" << messages[0];
    EXPECT_EQ(dispatcher_.PendingCount(), 0u) << "written at once";
}

TEST_F(TraceToEventLogTest, ALogAnotherThreadHoldsGetsTheRecordLaterWithoutAWait)
{
    SetTraceEventLog(&log_);
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        log_.Lock();
        holding = true;
        while (!release)
            std::this_thread::yield();
        log_.Unlock();
    });
    while (!holding)
        std::this_thread::yield();
    RaiseAndCatch(rtl::Exception("сбой при записи"));
    EXPECT_TRUE(Messages().empty()) << "nothing written while the log is held";
    EXPECT_EQ(dispatcher_.PendingCount(), 1u);
    release = true;
    holder.join();
    dispatcher_.ProcessPending();
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Exception(сбой при записи)"), std::string::npos) << messages[0];
}

TEST_F(TraceToEventLogTest, WithoutALogNothingIsWritten)
{
    data::testing::MemoryLog other;
    SetTraceEventLog(&log_);
    DropTraceEventLog(&other);
    RaiseAndCatch(rtl::Exception("первая"));
    DropTraceEventLog(&log_);
    RaiseAndCatch(rtl::Exception("вторая"));
    const std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), 1u) << "another log's end leaves this one; its own end clears it";
    EXPECT_NE(messages[0].find("(первая)"), std::string::npos);
}

}  // namespace
}  // namespace station
