// Models and dependents over a headless dispatcher: notification order,
// listening, merged nested signals, attach/detach during a pass, disabled
// models, signals from workers, vetoes of the value holder, and the
// model/dependent links surviving destruction on either side.
#include "core/drivers/observable_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"

namespace {

using core::TDependent;
using core::TModel;
using core::TVariantHolder;

class ObservableModelTest : public ::testing::Test {
protected:
    ObservableModelTest() { previous = rtl::SetUiDispatcher(&dispatcher); }
    ~ObservableModelTest() override { rtl::SetUiDispatcher(previous); }

    // A dependent that writes its name and the parameter's text to the log.
    std::unique_ptr<TDependent> Named(TModel& model, const char* name)
    {
        auto d = std::make_unique<TDependent>();
        d->OnUpdate = [this, name](TDependent*, void* p) {
            log += name;
            if (p != nullptr)
                log += std::string("(") + static_cast<const char*>(p) + ")";
        };
        d->SetModel(&model);
        return d;
    }

    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previous = nullptr;
    std::string log;
};

TEST_F(ObservableModelTest, SignalCallsListeningDependentsLastAttachedFirst)
{
    TModel model;
    auto a = Named(model, "a");
    auto b = Named(model, "b");
    auto c = Named(model, "c");
    b->SetListening(false);
    char text[] = "x";
    model.Signal(text);
    EXPECT_EQ(log, "c(x)a(x)");
    EXPECT_TRUE(model.HasListeningDependents());
    a->SetListening(false);
    c->SetListening(false);
    EXPECT_FALSE(model.HasListeningDependents());
}

TEST_F(ObservableModelTest, NestedSignalsCauseExactlyOneMorePass)
{
    struct Case {
        const char* name;
        int nestedSignals;  // signals the handler raises during the first pass
        std::string expected;
    };
    const Case cases[] = {
        {"no nested signal", 0, "B a(p1)"},
        {"one nested signal", 1, "B a(p1)B a(p1)"},
        {"two nested signals, still one more pass", 2, "B a(p1)B a(p1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        TModel model;
        model.BeforeBroadcast = [this](TModel*) { log += "B "; };
        int passes = 0;
        TDependent d;
        char nested[] = "p2";
        d.OnUpdate = [&](TDependent*, void* p) {
            log += std::string("a(") + static_cast<const char*>(p) + ")";
            if (passes++ == 0)
                for (int i = 0; i < c.nestedSignals; ++i)
                    model.Signal(nested);  // merged: its parameter is not kept
        };
        d.SetModel(&model);
        char first[] = "p1";
        model.Signal(first);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(ObservableModelTest, DetachingDuringAPassSkipsTheDetachedAndCallsNobodyTwice)
{
    struct Case {
        const char* name;
        const char* detach;  // which dependent c's handler detaches
        std::string expected;
    };
    const Case cases[] = {
        {"detach an earlier dependent", "a", "cb"},
        {"detach the next one", "b", "ca"},
        {"detach itself", "c", "cba"},
        {"detach two", "ab", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        TModel model;
        auto a = Named(model, "a");
        auto b = Named(model, "b");
        std::unique_ptr<TDependent> cDep = std::make_unique<TDependent>();
        TDependent* byName[3] = {a.get(), b.get(), cDep.get()};
        cDep->OnUpdate = [&](TDependent*, void*) {
            log += "c";
            for (const char* s = c.detach; *s; ++s)
                model.RemoveDependent(byName[*s - 'a']);
        };
        cDep->SetModel(&model);
        model.Notify();
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(ObservableModelTest, DependentDestroyedByAHandlerIsNotCalled)
{
    TModel model;
    auto a = Named(model, "a");
    TDependent killer;
    killer.OnUpdate = [&](TDependent*, void*) {
        log += "k";
        a.reset();
    };
    killer.SetModel(&model);
    model.Notify();
    EXPECT_EQ(log, "k");
    EXPECT_EQ(model.DependentCount(), 1);
}

TEST_F(ObservableModelTest, DependentAttachedDuringAPassWaitsForTheNext)
{
    TModel model;
    std::unique_ptr<TDependent> late;
    auto a = Named(model, "a");
    a->OnUpdate = [&](TDependent*, void*) {
        log += "a";
        if (!late)
            late = Named(model, "L");
    };
    model.Notify();
    EXPECT_EQ(log, "a");
    model.Notify();
    EXPECT_EQ(log, "aLa");
}

TEST_F(ObservableModelTest, OnUpdateDependentReplacesTheDependentsOwnUpdate)
{
    TModel model;
    auto a = Named(model, "a");
    auto b = Named(model, "b");
    std::vector<std::pair<int, TDependent*>> seen;
    model.OnUpdateDependent = [&](TModel* sender, std::int32_t index, TDependent* d, void*) {
        EXPECT_EQ(sender, &model);
        seen.emplace_back(index, d);
    };
    model.Notify();
    EXPECT_EQ(log, "");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(1, b.get()));
    EXPECT_EQ(seen[1], std::make_pair(0, a.get()));
}

TEST_F(ObservableModelTest, DisabledModelIgnoresSignalsFromAnyThread)
{
    TModel model;
    auto a = Named(model, "a");
    model.SetDisabled(true);
    model.Notify();
    std::thread([&] { model.Notify(); }).join();
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
    dispatcher.ProcessPending();
    EXPECT_EQ(log, "");
}

TEST_F(ObservableModelTest, SignalFromAWorkerRunsLaterInTheMainThreadWithItsParameter)
{
    TModel model;
    std::thread::id handlerThread;
    TDependent d;
    d.OnUpdate = [&](TDependent*, void* p) {
        handlerThread = std::this_thread::get_id();
        log += static_cast<const char*>(p);
    };
    d.SetModel(&model);
    static char first[] = "1";
    static char second[] = "2";
    std::thread([&] {
        model.Signal(first);
        model.Signal(second);
    }).join();
    EXPECT_EQ(log, "");  // the worker returned without running handlers
    dispatcher.ProcessPending();
    EXPECT_EQ(log, "12");  // not merged: each ran its own broadcast
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_F(ObservableModelTest, QueuedSignalOfADestroyedModelIsDropped)
{
    auto model = std::make_unique<TModel>();
    auto a = Named(*model, "a");
    const core::TSyncId id = model->AsyncTriggerChange(nullptr);
    EXPECT_NE(id, 0u);
    model.reset();
    EXPECT_EQ(a->Model(), nullptr);
    dispatcher.ProcessPending();
    EXPECT_EQ(log, "");
}

TEST_F(ObservableModelTest, AsyncSignalCanBeCancelled)
{
    TModel model;
    auto a = Named(model, "a");
    core::Undefer(model.AsyncTriggerChange(nullptr));
    dispatcher.ProcessPending();
    EXPECT_EQ(log, "");
}

TEST_F(ObservableModelTest, HandlerExceptionTravelsToTheSignallerAndTheModelRecovers)
{
    TModel model;
    bool fail = true;
    TDependent d;
    d.OnUpdate = [&](TDependent*, void*) {
        log += "d";
        if (fail)
            throw rtl::Exception("handler failed");
    };
    d.SetModel(&model);
    EXPECT_THROW(model.Notify(), rtl::Exception);
    fail = false;
    model.Notify();  // the state went back to idle: a full broadcast runs
    EXPECT_EQ(log, "dd");
}

TEST_F(ObservableModelTest, ValueHolderHonoursVetoes)
{
    struct Case {
        const char* name;
        bool firstAgrees;
        bool secondAgrees;
        bool secondListening;
        bool stored;
    };
    const Case cases[] = {
        {"nobody vetoes", true, true, true, true},
        {"first attached vetoes", false, true, true, false},
        {"second attached vetoes", true, false, true, false},
        {"a veto from a dependent not listening does not count", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVariantHolder holder;
        holder.SetValue(rtl::Variant(std::string("старое")));
        int notified = 0;
        std::string asked;
        TDependent first, second;
        first.OnUpdateRequest = [&](TDependent*, void*) {
            asked += "1";
            return c.firstAgrees;
        };
        second.OnUpdateRequest = [&](TDependent*, void*) {
            asked += "2";
            return c.secondAgrees;
        };
        first.OnUpdate = [&](TDependent*, void*) { ++notified; };
        first.SetModel(&holder);
        second.SetModel(&holder);
        second.SetListening(c.secondListening);

        holder.SetValue(rtl::Variant(std::string("4600000000000")));
        EXPECT_EQ(holder.Value().StrValue(), c.stored ? "4600000000000" : "старое");
        EXPECT_EQ(notified, c.stored ? 1 : 0);
        // Asked in attachment order, stopping at the first veto.
        EXPECT_EQ(asked, c.firstAgrees ? (c.secondListening ? "12" : "1") : "1");
    }
}

TEST_F(ObservableModelTest, ModelAndDependentsStayLinkedThroughDestruction)
{
    auto model = std::make_unique<TModel>();
    TDependent a, b;
    a.SetModel(model.get());
    model->AddDependent(&b);  // attaching from the model's side links both
    model->AddDependent(&b);  // no duplicates
    EXPECT_EQ(b.Model(), model.get());
    EXPECT_EQ(model->DependentCount(), 2);

    {
        TDependent temporary;
        temporary.SetModel(model.get());
        EXPECT_EQ(model->DependentCount(), 3);
    }
    EXPECT_EQ(model->DependentCount(), 2);  // a destroyed dependent left

    TModel other;
    other.AddDependent(&a);  // moves a over
    EXPECT_EQ(a.Model(), &other);
    EXPECT_EQ(model->DependentCount(), 1);
    model->RemoveDependent(&b);
    EXPECT_EQ(b.Model(), nullptr);

    b.SetModel(model.get());
    model.reset();
    EXPECT_EQ(b.Model(), nullptr);
    EXPECT_EQ(a.Model(), &other);
}

}  // namespace
