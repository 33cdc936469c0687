// The top-level handler as the programs meet it: a button whose guarded
// slot raises, clicked; an event handler of ours that raises, delivered
// through the programs' application object. The silent abort shows and
// logs nothing and leaves no trace; any other exception is shown once in
// "Ошибка" (or handed to the program's report), traced, and the window goes
// on taking clicks.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPushButton>
#include <QWidget>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/top_level_errors.h"
#include "core/base/system/crash_trace.h"
#include "core/ui/guarded_application.h"
#include "platform/rtl/exceptions.h"

namespace core::ui {
namespace {

// Each test raises exceptions where a program would meet them, in a clicked button's slot, in an
// event handler or in a plain catch block, and checks what the top-level handler did with them.
// RecordingDialogs notes the boxes and TraceCount the traces, while a shared table pairs each
// exception with the text it should show. The dialog service, trace hook and report are global, so
// every test puts the previous ones back before its own objects are gone. After an error the same
// button or widget is used again to prove that it still works.
class RecordingDialogs final : public IDialogService {
public:
    std::vector<TMessageDialogRequest> boxes;
    int ShowMessage(const TMessageDialogRequest& request) override
    {
        boxes.push_back(request);
        // The default is an index from 0 and the answer a button number from 1, so default 0
        // answers 1.
        return request.defaultIndex + 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(TFolderBrowseRequest&) override { return false; }
};

// The silent abort's descendant is silent too.
class EAbortedByUser : public rtl::EAbort {
public:
    EAbortedByUser() = default;
};

struct TraceCount {
    int traced = 0;
    TraceHook previous;
    TraceCount()
    {
        // The hook holds this object's address, so a TraceCount must stay where it was built until
        // its destructor restores the previous hook.
        previous = SetTraceHook([this](const std::vector<std::string>&) { ++traced; });
    }
    ~TraceCount() { SetTraceHook(previous); }
};

struct RaiseCase {
    const char* name;
    std::function<void()> raise;
    const char* shown;  // nullptr: nothing shown
};

// Built once on the first call and kept for the whole run, so both tests share the list and may
// hold references into it.
const std::vector<RaiseCase>& Cases()
{
    static const std::vector<RaiseCase> cases{
        {"the silent abort", [] { throw rtl::EAbort(); }, nullptr},
        {"the silent abort with a message", [] { throw rtl::EAbort("Operation aborted"); }, nullptr},
        {"a descendant of the silent abort", [] { throw EAbortedByUser(); }, nullptr},
        {"an error of the system", [] { throw rtl::Exception("Неправильная сумма: 0,00 р."); },
         "Неправильная сумма: 0,00 р."},
        {"a library's error", [] { throw std::runtime_error("нет связи"); }, "нет связи"},
    };
    return cases;
}

void ExpectShown(const RecordingDialogs& dialogs, const TraceCount& traces, const RaiseCase& c)
{
    if (c.shown) {
        // Guards the index below. Being in a helper, it leaves only this function, so the caller
        // still goes on to restore the dialog service.
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].caption, "Ошибка");
        // Searches within the message, so text placed around the exception's own does not fail the
        // check.
        EXPECT_NE(dialogs.boxes[0].message.find(c.shown), std::string::npos) << dialogs.boxes[0].message;
    } else {
        // The streamed message is evaluated only when the check fails, that is when there is a
        // first box to read.
        EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].message;
        EXPECT_EQ(traces.traced, 0) << "the silent abort leaves no trace";
    }
}

TEST(TopLevelHandler, AButtonWhoseSlotRaises)
{
    for (const RaiseCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        RecordingDialogs dialogs;
        IDialogService* previous = SetDialogService(&dialogs);
        TraceCount traces;
        int clicked = 0;
        QPushButton button("Внести");
        // The guard ends the exception inside the slot, before it could pass through Qt's signal
        // delivery.
        QObject::connect(&button, &QPushButton::clicked, GuardedSlot([&] {
                             ++clicked;
                             // Only the first click raises; the second runs the same slot to its
                             // end and shows that the connection survived.
                             if (clicked == 1)
                                 c.raise();
                         }));
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(clicked, 1);
        ExpectShown(dialogs, traces, c);
        // The window goes on.
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(clicked, 2);
        // The total is unchanged after the second click: still one box for a shown error and none
        // for a silent one.
        EXPECT_EQ(dialogs.boxes.size(), c.shown ? 1u : 0u);
        // The service is put back by hand here, before dialogs goes out of scope at the end of the
        // round.
        SetDialogService(previous);
    }
}

// A window of ours whose handler of one event type raises.
class RaisingWidget final : public QWidget {
public:
    std::function<void()> raise;
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        // Qt sends no plain User event by itself, so the counter sees only what the test delivers.
        // It is raised before the throw, so a failed delivery counts too.
        if (e->type() == QEvent::User) {
            ++handled;
            if (raise)
                raise();
        }
        return QWidget::event(e);
    }
};

TEST(TopLevelHandler, AnEventHandlerThatRaisesEndsAtTheApplication)
{
    // Stops the test at once under another application object, since only this one's delivery
    // catches what a handler throws.
    ASSERT_NE(dynamic_cast<TGuardedApplication*>(QCoreApplication::instance()), nullptr);
    for (const RaiseCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        RecordingDialogs dialogs;
        IDialogService* previous = SetDialogService(&dialogs);
        TraceCount traces;
        RaisingWidget w;
        w.raise = c.raise;
        QEvent e(QEvent::User);
        // A handler that raised makes the delivery report false. With raise cleared, the second
        // event reaches the base class, which takes user events and reports true.
        EXPECT_FALSE(QCoreApplication::sendEvent(&w, &e));
        ExpectShown(dialogs, traces, c);
        w.raise = nullptr;
        QEvent again(QEvent::User);
        EXPECT_TRUE(QCoreApplication::sendEvent(&w, &again));
        EXPECT_EQ(w.handled, 2);
        SetDialogService(previous);
    }
}

TEST(TopLevelHandler, TheProgramsReportTakesTheErrorAndNeverTheSilentAbort)
{
    RecordingDialogs dialogs;
    IDialogService* previous = SetDialogService(&dialogs);
    std::vector<std::string> reported;
    const TopLevelReport before = SetTopLevelReport([&](const std::exception& e) { reported.emplace_back(e.what()); });
    // The 42 is no std::exception and has no text of its own, so the report receives "неизвестная
    // ошибка" for it. The abort must not reach the report, which leaves two entries from three
    // throws.
    const std::vector<std::function<void()>> raises{
        [] { throw rtl::EAbort(); },
        [] { throw rtl::Exception("Смена не открыта"); },
        [] { throw 42; },
    };
    for (const auto& raise : raises) {
        try {
            raise();
        } catch (...) {
            // Takes no argument and works on the exception being handled, so it has to be called
            // inside the catch block.
            HandleTopLevelException();
        }
    }
    // A report that fails is dropped; the handler itself never throws.
    SetTopLevelReport([](const std::exception&) { throw std::runtime_error("отчет не удался"); });
    try {
        throw rtl::Exception("x");
    } catch (...) {
        EXPECT_NO_THROW(HandleTopLevelException());
    }
    // Restored before the checks; reported gained nothing from the "x" error, because the failing
    // report had replaced the one that fills it.
    SetTopLevelReport(before);
    SetDialogService(previous);
    EXPECT_EQ(reported, (std::vector<std::string>{"Смена не открыта", "неизвестная ошибка"}));
    EXPECT_TRUE(dialogs.boxes.empty()) << "the program's report replaces the box";
    EXPECT_TRUE(IsSilentAbort(std::make_exception_ptr(EAbortedByUser())));
    EXPECT_FALSE(IsSilentAbort(std::make_exception_ptr(rtl::Exception("x"))));
    // A null pointer holds no exception and so is not a silent abort.
    EXPECT_FALSE(IsSilentAbort(nullptr));
}

}  // namespace
}  // namespace core::ui
