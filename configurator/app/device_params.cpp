#include "configurator/app/device_params.h"

#include <algorithm>
#include <mutex>

#include "core/channels/com_port.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace configurator {

namespace {

using serial::TAddParamsString;
using serial::TLineParams;

struct TRegistries {
    std::map<std::uint8_t, TLineParams> pumpLines;
    std::map<std::uint8_t, const TFrameTable*> pumpFrames;
    // Gauges keep their registration order: the first entry of a code with
    // a form, respectively with defaults, answers.
    struct TLmEntry {
        std::uint8_t type;
        const TFrameTable* form;
        bool hasDefaults;
        TLineParams line;
    };
    std::vector<TLmEntry> gauges;
};

TRegistries& Registries()
{
    static TRegistries r;
    return r;
}

void EnsureBuiltins()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterBuiltinDeviceParams(); });
}

}  // namespace

void RegisterPumpLineDefaults(std::uint8_t type, std::int32_t baud, std::int32_t dataBits, std::uint8_t parity,
                              std::uint8_t stopBits)
{
    TLineParams p;
    p.BaudRate = baud;
    p.DataBits = dataBits;
    p.Parity = parity;
    p.StopBits = stopBits;
    Registries().pumpLines[type] = p;
}

bool FindPumpLineDefaults(std::uint8_t type, TLineParams& out)
{
    EnsureBuiltins();
    const auto it = Registries().pumpLines.find(type);
    if (it == Registries().pumpLines.end())
        return false;
    out = it->second;
    return true;
}

void RegisterLmLineDefaults(std::uint8_t type, const TLineParams& params)
{
    Registries().gauges.push_back({type, nullptr, true, params});
}

bool FindLmLineDefaults(std::uint8_t type, TLineParams& out)
{
    EnsureBuiltins();
    for (const auto& e : Registries().gauges)
        if (e.type == type && e.hasDefaults) {
            out = e.line;
            return true;
        }
    return false;
}

void RegisterPumpAddParamsFrame(std::uint8_t type, const TFrameTable* table)
{
    Registries().pumpFrames.emplace(type, table);  // the first registration wins
}

bool FindPumpAddParamsFrame(std::uint8_t type, const TFrameTable*& table)
{
    EnsureBuiltins();
    const auto it = Registries().pumpFrames.find(type);
    if (it == Registries().pumpFrames.end())
        return false;
    table = it->second;
    return true;
}

void RegisterLmAddParamsForm(std::uint8_t type, const TFrameTable* table)
{
    Registries().gauges.push_back({type, table, false, {}});
}

bool FindLmAddParamsForm(std::uint8_t type, const TFrameTable*& table)
{
    EnsureBuiltins();
    for (const auto& e : Registries().gauges)
        if (e.type == type && e.form) {
            table = e.form;
            return true;
        }
    return false;
}

// ---- One frame ----

TParamsFrameLogic::TParamsFrameLogic(const TFrameTable& table, TPumpContext context)
    : table_(table), context_(std::move(context))
{
    for (const TFrameKey& k : table_.keys)
        values_[k.key] = IsBox(k.kind) ? (k.kind == TKeyKind::Ability || k.kind == TKeyKind::InvertedFlag ? "1" : "")
                                       : Default(k.key);
}

bool TParamsFrameLogic::IsBox(TKeyKind kind)
{
    return kind == TKeyKind::Flag || kind == TKeyKind::InvertedFlag || kind == TKeyKind::Switch ||
           kind == TKeyKind::Ability || kind == TKeyKind::FlagOne || kind == TKeyKind::ZeroWhenSet;
}

const TFrameKey* TParamsFrameLogic::Key(const std::string& key) const
{
    for (const TFrameKey& k : table_.keys)
        if (key == k.key)
            return &k;
    return nullptr;
}

std::string TParamsFrameLogic::Default(const std::string& key) const
{
    if (table_.dynamicDefault) {
        std::string d = table_.dynamicDefault(*this, key);
        if (!d.empty())
            return d;
    }
    const TFrameKey* k = Key(key);
    if (!k)
        return {};
    for (const auto& [type, value] : k->typeDefaults)
        if (type == context_.type)
            return value;
    return k->defaultValue;
}

const std::string& TParamsFrameLogic::Value(const std::string& key) const
{
    static const std::string none;
    const auto it = values_.find(key);
    return it == values_.end() ? none : it->second;
}

void TParamsFrameLogic::SetValue(const std::string& key, const std::string& value) { values_[key] = value; }

void TParamsFrameLogic::SetChecked(const std::string& key, bool on)
{
    values_[key] = on ? "1" : "";
    if (table_.changed)
        table_.changed(*this, key);
}

bool TParamsFrameLogic::Shown(const std::string& key) const
{
    const TFrameKey* k = Key(key);
    return k && (k->shownFor.empty() ||
                 std::find(k->shownFor.begin(), k->shownFor.end(), context_.type) != k->shownFor.end());
}

bool TParamsFrameLogic::Enabled(const std::string& key) const
{
    const auto it = disabled_.find(key);
    return it == disabled_.end() || !it->second;
}

void TParamsFrameLogic::SetEnabled(const std::string& key, bool enabled) { disabled_[key] = !enabled; }

std::string TParamsFrameLogic::LoadParams(const std::string& params)
{
    TAddParamsString s{params};
    // Fields not in the string take their defaults below, in table order,
    // so a default that follows an earlier value sees that value.
    for (const TFrameKey& k : table_.keys) {
        if (!IsBox(k.kind))
            values_[k.key].clear();
        else if (k.own)
            values_[k.key] = k.kind == TKeyKind::Ability || k.kind == TKeyKind::InvertedFlag ? "1" : "";
    }
    if (table_.beforeLoad)
        table_.beforeLoad(*this, s);
    for (const TFrameKey& k : table_.keys) {
        if (k.own)
            continue;
        switch (k.kind) {
        case TKeyKind::Flag:
        case TKeyKind::FlagOne:
            values_[k.key] = s.TakeFlag(k.key) ? "1" : "";
            break;
        case TKeyKind::InvertedFlag:
            values_[k.key] = s.TakeFlag(k.key) ? "" : "1";
            break;
        case TKeyKind::Ability:
            values_[k.key] = s.TakeBool(k.key) ? "1" : "";
            break;
        case TKeyKind::ZeroWhenSet:
            values_[k.key] = s.TakeStr(k.key, "") == "0" ? "1" : "";
            break;
        case TKeyKind::Switch: {
            const bool present = s.HasParam(k.key);
            const std::int32_t v = s.TakeInt(k.key, std::atoi(k.defaultValue));
            values_[k.key] = (present ? v : std::atoi(Default(k.key).c_str())) != 0 ? "1" : "";
            break;
        }
        case TKeyKind::Integer:
        case TKeyKind::Number:
        case TKeyKind::Text: {
            const bool present = s.HasParam(k.key);
            const std::string v = s.TakeStr(k.key, "");
            if (present)
                values_[k.key] = v;
            break;
        }
        }
    }
    // Values not in the string follow their defaults as the others now
    // make them.
    for (const TFrameKey& k : table_.keys)
        if (!IsBox(k.kind) && values_[k.key].empty())
            values_[k.key] = Default(k.key);
    if (table_.afterLoad)
        table_.afterLoad(*this);
    return std::move(s.Text);
}

std::string TParamsFrameLogic::SaveParams(const std::string& built) const
{
    TAddParamsString s{built};
    for (const TFrameKey& k : table_.keys) {
        if (k.own)
            continue;
        const std::string& v = Value(k.key);
        const std::string def = Default(k.key);
        switch (k.kind) {
        case TKeyKind::Flag:
            s.PutFlag(k.key, v == "1");
            break;
        case TKeyKind::FlagOne:
            if (v == "1")
                s.AddParam(k.key, "1");
            break;
        case TKeyKind::InvertedFlag:
            s.PutFlag(k.key, v != "1");
            break;
        case TKeyKind::Ability:
            s.PutFalse(k.key, v == "1");
            break;
        case TKeyKind::ZeroWhenSet:
            if (v == "1")
                s.AddParam(k.key, "0");
            break;
        case TKeyKind::Switch: {
            const int on = v == "1" ? 1 : 0;
            if (on != std::atoi(def.c_str()))
                s.AddParam(k.key, std::to_string(on));
            break;
        }
        case TKeyKind::Integer: {
            std::int32_t value = 0, defaultValue = std::atoi(def.c_str());
            std::int64_t parsed = 0;
            const std::string t = rtl::text::Trim(v);
            bool ok = !t.empty();
            try {
                std::size_t used = 0;
                parsed = ok ? std::stoll(t, &used) : 0;
                ok = ok && used == t.size() && parsed >= INT32_MIN && parsed <= INT32_MAX;
            } catch (const std::exception&) {
                ok = false;
            }
            value = ok ? static_cast<std::int32_t>(parsed) : defaultValue;
            s.PutInt(k.key, value, defaultValue);
            break;
        }
        case TKeyKind::Number: {
            double defaultValue = 0, value = 0;
            rtl::TryStrToFloat(def, defaultValue);
            const std::string t = rtl::text::Trim(v);
            if (k.strict && !t.empty() && !rtl::TryStrToFloat(t, value))
                throw rtl::Exception(std::string("Значение поля \"") + k.caption + "\" не является числом");
            s.PutFloatStr(k.key, t, defaultValue);
            break;
        }
        case TKeyKind::Text:
            s.PutStr(k.key, v, def);
            break;
        }
    }
    if (table_.save)
        table_.save(*this, s);
    return std::move(s.Text);
}

// ---- The dialog ----

TAddParamsLogic TAddParamsLogic::ForPump(const TPumpContext& context)
{
    TAddParamsLogic l;
    l.pump_ = true;
    l.context_ = context;
    const auto type = static_cast<std::uint8_t>(context.type);
    l.hasLine_ = FindPumpLineDefaults(type, l.defaults_);
    const TFrameTable* table = nullptr;
    if (FindPumpAddParamsFrame(type, table))
        l.frame_ = std::make_unique<TParamsFrameLogic>(*table, context);
    return l;
}

TAddParamsLogic TAddParamsLogic::ForGauge(std::int32_t gaugeType)
{
    TAddParamsLogic l;
    l.pump_ = false;
    l.context_.type = gaugeType;
    const auto type = static_cast<std::uint8_t>(gaugeType);
    l.hasLine_ = FindLmLineDefaults(type, l.defaults_);
    const TFrameTable* table = nullptr;
    if (FindLmAddParamsForm(type, table))
        l.frame_ = std::make_unique<TParamsFrameLogic>(*table, l.context_);
    return l;
}

void TAddParamsLogic::Load(const std::string& params)
{
    std::string rest = params;
    if (hasLine_) {
        serial::TParsedLineParams parsed = serial::ParseAddParams(rest, defaults_);
        line_ = parsed.Values;
        rest = std::move(parsed.Rest);
    }
    if (frame_)
        rest = frame_->LoadParams(rest);
    freeText = rest;
}

std::string TAddParamsLogic::GetParams() const
{
    std::string out;
    if (hasLine_)
        out = serial::BuildAddParams("", line_, defaults_);
    if (frame_)
        out = frame_->SaveParams(out);
    if (!freeText.empty()) {
        if (!out.empty())
            out += ";";
        out += freeText;
    }
    return out;
}

}  // namespace configurator
