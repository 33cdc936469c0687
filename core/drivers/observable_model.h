// Models and dependents: a model stands for one kind of change (a fuel
// transaction started, the fueling points changed, shutdown began, a
// barcode was scanned); windows keep dependents pointed at models and get
// their OnUpdate handlers called in the main thread whichever thread
// signalled. TVariantHolder is a model that carries one value, with a veto
// for dependents (scanned barcodes travel this way).
//
// What a reader must know before changing this:
//  1. A signal from another thread is queued for the main thread and runs
//     its own broadcast later; such signals are not merged. Signals raised
//     by handlers during a broadcast are merged into exactly one more pass
//     with the first signal's parameter.
//  2. A pass notifies the dependents attached when it began, last-attached
//     first, skipping any detached meanwhile; each is called at most once
//     per pass, and one attached during a pass waits for the next.
//  3. The model and its dependents always agree: attaching or detaching on
//     either side updates the other, a destroyed dependent leaves its model
//     and a destroyed model leaves every dependent with no model. (The
//     component-removal notices of the original served the same purpose.)
//  4. A queued signal is tied to the model's lifetime: a model destroyed
//     before it runs drops it.
//  5. The change parameter is an untyped pointer passed through unchanged
//     (null for Notify).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/runtime/main_thread_calls.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant.h"

namespace core {

class TModel;
class TDependent;

using TModelNotifyEvent = std::function<void(TDependent* sender, void* parameter)>;
using TUpdateRequestFunction = std::function<bool(TDependent* sender, void* parameter)>;
using TUpdateDependentProc =
    std::function<void(TModel* sender, std::int32_t index, TDependent* dependent, void* parameter)>;
using TModelEvent = std::function<void(TModel* sender)>;

class TModel {
public:
    TModel() = default;
    // Every dependent is left with no model.
    virtual ~TModel();
    TModel(const TModel&) = delete;
    TModel& operator=(const TModel&) = delete;

    // A disabled model ignores signals, from any thread.
    bool Disabled() const { return disabled_.load(); }
    void SetDisabled(bool value) { disabled_.store(value); }

    // Called at the start of every broadcast pass.
    TModelEvent BeforeBroadcast;
    // When set, called for each dependent instead of the dependent's Update.
    TUpdateDependentProc OnUpdateDependent;

    void TriggerChange(void* parameter);
    void Signal(void* parameter) { TriggerChange(parameter); }
    void Notify() { TriggerChange(nullptr); }
    // Queues TriggerChange(parameter) for the main thread; the queued call's
    // identifier.
    TSyncId AsyncTriggerChange(void* parameter);

    // True when no listening dependent vetoes; asked in attachment order,
    // stopping at the first veto.
    bool ChangeRequest(void* parameter);

    // Attaching a dependent that belongs to another model moves it here.
    void AddDependent(TDependent* dependent);
    void RemoveDependent(TDependent* dependent);
    std::int32_t DependentCount() const { return static_cast<std::int32_t>(dependents_.size()); }
    const std::vector<TDependent*>& Dependents() const { return dependents_; }
    bool HasListeningDependents() const;

    virtual void UpdateDependent(std::int32_t index, TDependent* dependent, void* parameter);

private:
    enum class TBroadcastState { Idle, Broadcasting, ChangedDuringBroadcast };

    std::int32_t IndexOf(const TDependent* dependent) const;

    std::atomic<bool> disabled_{false};
    std::vector<TDependent*> dependents_;  // not owned; no duplicates
    TBroadcastState state_ = TBroadcastState::Idle;
    rtl::PostTarget lifetime_;
};

class TDependent {
public:
    TDependent() = default;
    // Leaves its model.
    virtual ~TDependent();
    TDependent(const TDependent&) = delete;
    TDependent& operator=(const TDependent&) = delete;

    TModel* Model() const { return model_; }
    // Leaves the current model and joins the new one (null: none).
    void SetModel(TModel* model);

    TModelNotifyEvent OnUpdate;
    // A veto on changes of value-holding models: false refuses.
    TUpdateRequestFunction OnUpdateRequest;

    // A dependent that is not listening gets no updates and never vetoes.
    bool Listening() const { return listening_; }
    void SetListening(bool value) { listening_ = value; }

    virtual void Update(void* parameter);
    virtual bool UpdateRequest(void* parameter);

private:
    friend class TModel;

    TModel* model_ = nullptr;
    bool listening_ = true;
};

// A model holding one value.
class TVariantHolder : public TModel {
public:
    const rtl::Variant& Value() const { return value_; }
    // Stores the value and notifies, unless a dependent vetoes (the value
    // is then dropped).
    void SetValue(const rtl::Variant& value);

private:
    rtl::Variant value_;
};

}  // namespace core
