// Broadcasts of the observable model. A pass works from a snapshot of the
// dependents and checks membership before each call, because handlers may
// attach, detach or destroy dependents while it runs; walking the live list
// by index instead would call a dependent twice when one before it leaves.
#include "core/drivers/observable_model.h"

#include <algorithm>

namespace core {

// ---- TModel ----

TModel::~TModel()
{
    std::vector<TDependent*> dependents;
    dependents.swap(dependents_);
    for (TDependent* d : dependents)
        if (d->model_ == this)
            d->model_ = nullptr;
}

std::int32_t TModel::IndexOf(const TDependent* dependent) const
{
    auto it = std::find(dependents_.begin(), dependents_.end(), dependent);
    return it == dependents_.end() ? -1 : static_cast<std::int32_t>(it - dependents_.begin());
}

void TModel::AddDependent(TDependent* dependent)
{
    if (dependent == nullptr)
        return;
    if (dependent->model_ != this) {
        dependent->SetModel(this);  // comes back here with model_ == this
        return;
    }
    if (IndexOf(dependent) < 0)
        dependents_.push_back(dependent);
}

void TModel::RemoveDependent(TDependent* dependent)
{
    const std::int32_t index = IndexOf(dependent);
    if (index >= 0)
        dependents_.erase(dependents_.begin() + index);
    if (dependent != nullptr && dependent->model_ == this)
        dependent->model_ = nullptr;
}

bool TModel::HasListeningDependents() const
{
    return std::any_of(dependents_.begin(), dependents_.end(), [](const TDependent* d) { return d->Listening(); });
}

void TModel::UpdateDependent(std::int32_t index, TDependent* dependent, void* parameter)
{
    if (OnUpdateDependent)
        OnUpdateDependent(this, index, dependent, parameter);
    else
        dependent->Update(parameter);
}

TSyncId TModel::AsyncTriggerChange(void* parameter)
{
    return DeferInUI(lifetime_, 0, [this, parameter] { TriggerChange(parameter); });
}

void TModel::TriggerChange(void* parameter)
{
    if (Disabled())
        return;
    if (!rtl::InUiThread()) {
        AsyncTriggerChange(parameter);
        return;
    }
    if (state_ != TBroadcastState::Idle) {
        state_ = TBroadcastState::ChangedDuringBroadcast;
        return;
    }
    state_ = TBroadcastState::Broadcasting;
    struct BackToIdle {
        TBroadcastState& state;
        ~BackToIdle() { state = TBroadcastState::Idle; }
    } backToIdle{state_};

    for (;;) {
        if (BeforeBroadcast)
            BeforeBroadcast(this);
        const std::vector<TDependent*> snapshot = dependents_;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            const std::int32_t index = IndexOf(*it);
            if (index >= 0)
                UpdateDependent(index, *it, parameter);
        }
        if (state_ != TBroadcastState::ChangedDuringBroadcast)
            break;
        state_ = TBroadcastState::Broadcasting;
    }
}

bool TModel::ChangeRequest(void* parameter)
{
    for (std::size_t i = 0; i < dependents_.size(); ++i)
        if (!dependents_[i]->UpdateRequest(parameter))
            return false;
    return true;
}

// ---- TDependent ----

TDependent::~TDependent()
{
    if (model_ != nullptr)
        model_->RemoveDependent(this);
}

void TDependent::SetModel(TModel* model)
{
    if (model == model_)
        return;
    if (model_ != nullptr)
        model_->RemoveDependent(this);
    model_ = model;
    if (model != nullptr)
        model->AddDependent(this);
}

void TDependent::Update(void* parameter)
{
    if (listening_ && OnUpdate)
        OnUpdate(this, parameter);
}

bool TDependent::UpdateRequest(void* parameter)
{
    if (listening_ && OnUpdateRequest)
        return OnUpdateRequest(this, parameter);
    return true;
}

// ---- TVariantHolder ----

void TVariantHolder::SetValue(const rtl::Variant& value)
{
    if (!ChangeRequest(nullptr))
        return;
    value_ = value;
    Notify();
}

}  // namespace core
