// The analyser's parameter set, its registry form and the dialog's logic.
#include "station/evview/analyser_params.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "data/db/mem_table.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/registry.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/event_analyser.h"

namespace station::ev {

namespace {

// Compares names without regard to case, byte by byte. The casts matter because tolower is
// undefined for negative char values.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A time of day (a date-time without a date part) is kept as the locale's
// time text, every other value as the variant's text.
std::string ValueText(const rtl::Variant& value)
{
    if (value.VType() == rtl::varDate) {
        const rtl::TDateTime t = value.DateValue();
        // A time of day is a fraction of a day: 20 minutes is 20/1440, about 0.0139. From 1.0 on
        // the value has a date part, and below 0 it is no time of day, so both take the general
        // text.
        if (t.Value() >= 0 && t.Value() < 1.0)
            return rtl::TimeToStr(t);
    }
    return rtl::VarToStr(value);
}

// Begins with a backslash, as it is appended directly to the base path.
constexpr const char* kConfigKey = "\\EventAnalyser\\Config";

}  // namespace

// ---- TParamConfig ----

void TParamConfig::SetValue(const std::string& name, const rtl::Variant& value)
{
    // Keeps one pair per name, whatever its case, and no pair with an empty text: setting an empty
    // value removes the name. A replaced value keeps its place and the first spelling of the name;
    // a new one goes to the end.
    const std::string text = ValueText(value);
    for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
        if (SameName(it->first, name)) {
            if (text.empty())
                pairs_.erase(it);
            else
                it->second = text;
            // Leaving at once is required after the erase, which invalidates the iterator.
            return;
        }
    }
    if (!text.empty())
        pairs_.emplace_back(name, text);
}

// An unknown name gives an empty text. Since empty texts are not stored, that result means the
// name is not set.
rtl::Variant TParamConfig::GetValue(const std::string& name) const
{
    for (const auto& [n, v] : pairs_)
        if (SameName(n, name))
            return rtl::Variant(v);
    return rtl::Variant(std::string());
}

// A name that is not set counts as switched off, and its empty text never reaches the conversion
// to a boolean.
bool TParamConfig::IsEnabled(const std::string& name) const
{
    const rtl::Variant v = GetValue(name);
    if (rtl::VarToStr(v).empty())
        return false;
    return rtl::VarToBool(v);
}

// Every detector starts switched on, so a new configuration runs them all until a flag is changed.
TParamConfigWithClassList::TParamConfigWithClassList()
{
    for (const auto& def : EventAnalysers())
        SetFlag(def.className, true);
}

// ---- descriptors ----

const std::vector<TParamDescr>& ParamDescriptors()
{
    // The order here is the order of the table's fields, of the dialog's rows and of the texts
    // passed to Apply. The two numbers are the minimum and maximum for integers; a maximum not
    // above the minimum means no upper limit.
    static const std::vector<TParamDescr> list = {
        {kProgramStopTimeOut, "Выключение компьютера более чем на ", 0, 0, TParamKind::Time},
        {kMaxCountUsingDiscountCard, "Использование скидочной карты более чем (раз)", 0, 0, TParamKind::Integer},
        {kMaxCountPaymentTypeChange, "Смена оплаты более чем (раз)", 2, 100, TParamKind::Integer},
        {kPaymentTypeChangeTimeOut, "  в течении промежутка", 0, 0, TParamKind::Time},
        {kTimeChangeTimeOut, "Перевод времени назад более чем на", 0, 0, TParamKind::Time},
    };
    return list;
}

// ---- TEventAnalyserAndParamConfigurator ----

TEventAnalyserAndParamConfigurator::TEventAnalyserAndParamConfigurator() { SetDefaults(); }

// Overwrites the five parameters and leaves other names, such as the detectors' flags, as they
// are. The times are 20, 30 and 10 minutes.
void TEventAnalyserAndParamConfigurator::SetDefaults()
{
    SetValue(kProgramStopTimeOut, rtl::Variant(rtl::EncodeTime(0, 20, 0, 0)));
    SetValue(kMaxCountUsingDiscountCard, rtl::Variant(3));
    SetValue(kMaxCountPaymentTypeChange, rtl::Variant(5));
    SetValue(kPaymentTypeChangeTimeOut, rtl::Variant(rtl::EncodeTime(0, 30, 0, 0)));
    SetValue(kTimeChangeTimeOut, rtl::Variant(rtl::EncodeTime(0, 10, 0, 0)));
}

// A name without a descriptor is its own caption.
std::string TEventAnalyserAndParamConfigurator::ParamCaption(const std::string& name) const
{
    for (const auto& d : ParamDescriptors())
        if (SameName(d.name, name))
            return d.caption;
    return name;
}

void TEventAnalyserAndParamConfigurator::SetKeyPath(const std::string& base) { keyPath_ = base + kConfigKey; }

// Starts from the defaults, so a value or a whole key absent from the registry leaves the default
// in force. A registry passed in must already have its key open; without one, the current user's
// key at keyPath_ is opened for reading.
void TEventAnalyserAndParamConfigurator::LoadFromRegistry(os::TRegistry* registry)
{
    SetDefaults();
    os::TRegistry own(os::RegRoot::CurrentUser);
    if (!registry) {
        if (!own.OpenKeyReadOnly(keyPath_))
            return;
        registry = &own;
    }
    // The names are copied first: storing a value may change the list.
    std::vector<std::string> names;
    for (const auto& [name, value] : Pairs())
        names.push_back(name);
    // Just the names already in the list are looked up. A stored empty text removes its name from
    // the list.
    for (const auto& name : names)
        if (registry->ValueExists(name))
            SetValue(name, rtl::Variant(registry->ReadString(name)));
}

// Writes each pair as text under its name. A registry passed in is used with the key it has open;
// otherwise the key is created when absent, and failing that raises an exception so that the
// settings are not lost silently.
void TEventAnalyserAndParamConfigurator::SaveToRegistry(os::TRegistry* registry)
{
    os::TRegistry own(os::RegRoot::CurrentUser);
    if (!registry) {
        if (!own.OpenKey(keyPath_, true))
            throw os::ERegistryException("Failed to create key '" + keyPath_ + "'");
        registry = &own;
    }
    for (const auto& [name, value] : Pairs())
        registry->WriteString(name, value);
}

// Copies the values that have a field of the same name and skips the rest, such as the detectors'
// flags. The table must be in an editing state, and a field may refuse a text by throwing, which
// Load handles.
void TEventAnalyserAndParamConfigurator::ToTable(db::TDataSet& table) const
{
    for (const auto& [name, value] : Pairs())
        if (db::TField* f = table.FindField(name))
            f->SetAsString(value);
}

// The reverse of ToTable. A null field is passed as an empty text, which removes its pair; names
// without a field keep their values.
void TEventAnalyserAndParamConfigurator::FromTable(db::TDataSet& table)
{
    for (int i = 0; i < table.FieldCount(); ++i) {
        db::TField& f = table.Fields(i);
        SetValue(f.FieldName, f.IsNull() ? rtl::Variant(std::string()) : f.AsVariant());
    }
}

// ---- the dialog's logic ----

TAnalyserParamFrameLogic::TAnalyserParamFrameLogic()
    : config_(std::make_unique<TEventAnalyserAndParamConfigurator>())
{
}

TAnalyserParamFrameLogic::~TAnalyserParamFrameLogic() = default;

// Valid after Load, which creates the table. The next Load replaces it, and references taken
// earlier are then dead.
db::TDataSet& TAnalyserParamFrameLogic::CfgTable() { return *cfg_; }

// Builds a one-record table with a field per descriptor, fills it from the stored settings, and
// then derives the detector ticks and the text rows for the dialog. It can be called again and
// starts from a new table each time.
void TAnalyserParamFrameLogic::Load(const std::string& registryBase, os::TRegistry* registry)
{
    cfg_ = std::make_unique<data::TMemTable>();
    for (const auto& d : ParamDescriptors()) {
        switch (d.kind) {
        case TParamKind::Time:
            cfg_->FieldDefs().Add(d.name, db::TFieldType::ftTime);
            break;
        case TParamKind::Text:
            cfg_->FieldDefs().Add(d.name, db::TFieldType::ftString, 255);
            break;
        default:
            cfg_->FieldDefs().Add(d.name, db::TFieldType::ftInteger);
            break;
        }
    }
    cfg_->Open();
    for (const auto& d : ParamDescriptors()) {
        db::TField& f = cfg_->FieldByName(d.name);
        f.SetDisplayLabel(d.caption);
        if (d.kind == TParamKind::Integer) {
            f.MinValue = d.minimum;
            // The pair 2 and 100 limits the field to 2 to 100, while 0 and 0 allows anything from
            // 0 to the largest 32-bit integer.
            f.MaxValue = d.maximum > d.minimum ? d.maximum : std::numeric_limits<std::int32_t>::max();
        }
    }
    cfg_->Append();
    // The path has to be set before loading, which reads from it when no registry is passed in.
    config_->SetKeyPath(registryBase);
    config_->LoadFromRegistry(registry);
    try {
        config_->ToTable(*cfg_);
    } catch (...) {
        // A stored text the field refuses shows as the default.
        cfg_->Cancel();
        // Cancelling drops the half-filled record, so one refused text makes all the fields show
        // defaults, not just the refused one.
        cfg_->Append();
        TEventAnalyserAndParamConfigurator defaults;
        defaults.ToTable(*cfg_);
    }
    cfg_->Post();

    detectors_.clear();
    for (const auto& def : EventAnalysers())
        detectors_.push_back({def.className, def.caption, config_->IsEnabled(def.className)});

    rows_.clear();
    for (int i = 0; i < cfg_->FieldCount(); ++i) {
        db::TField& f = cfg_->Fields(i);
        rows_.push_back({f.DisplayLabel(), f.Text()});
    }
}

// Changes the ticks alone; the configuration learns of them in Apply.
void TAnalyserParamFrameLogic::SelectAll()
{
    for (auto& d : detectors_)
        d.checked = true;
}

void TAnalyserParamFrameLogic::ClearAll()
{
    for (auto& d : detectors_)
        d.checked = false;
}

// Takes the texts by position, in the order of the rows Load produced. With fewer texts the
// remaining fields keep their values, and surplus texts are ignored. A text that a field refuses
// is reported by the exception, and nothing is written to the registry.
void TAnalyserParamFrameLogic::Apply(const std::vector<std::string>& valueTexts, os::TRegistry* registry)
{
    for (const auto& d : detectors_)
        config_->SetFlag(d.className, d.checked);
    cfg_->Edit();
    try {
        for (int i = 0; i < cfg_->FieldCount() && i < static_cast<int>(valueTexts.size()); ++i)
            cfg_->Fields(i).SetText(valueTexts[static_cast<std::size_t>(i)]);
    } catch (...) {
        // Ends the edit before passing the error on, so the table is not left in editing state for
        // the next Apply.
        cfg_->Post();
        throw;
    }
    cfg_->Post();
    // The values go through the table so that they are stored as the fields understood them, not
    // as typed; saving must come after this.
    config_->FromTable(*cfg_);
    config_->SaveToRegistry(registry);
}

// Hands the configuration over to the caller and leaves config_ empty, so neither Load nor Apply
// may be called afterwards.
std::unique_ptr<TEventAnalyserAndParamConfigurator> TAnalyserParamFrameLogic::TakeConfigurator()
{
    return std::move(config_);
}

}  // namespace station::ev
