// What the event analyser runs and with which thresholds: a list of
// name=value texts holding one switch per registered detector class and
// the five numeric and time parameters. The operator sets them in the
// dialog "Конфигурирование параметров анализа событий на предмет НДП"; they
// live in the current user's registry store and are handed to the analyser
// as a whole.
//
// Texts: switches "True"/"False", integers in plain decimal, times (day
// fractions) as the locale's long time text ("0:20:00").
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"

namespace os {
class TRegistry;
}
namespace db {
class TDataSet;
}
namespace data {
class TMemTable;
}

namespace station::ev {

// The registry base the analysis report passes.
inline constexpr const char* kAnalyserRegistryBase = "\\Software\\Nirtek Systems\\FORECOURT";

class TParamConfig {
public:
    virtual ~TParamConfig() = default;

    // Stores the value's text; an empty text removes the pair. Names
    // compare ignoring case.
    virtual void SetValue(const std::string& name, const rtl::Variant& value);
    // The text as a string variant; empty when the name is absent.
    virtual rtl::Variant GetValue(const std::string& name) const;

    void SetFlag(const std::string& name, bool on) { SetValue(name, rtl::Variant(on)); }
    // False when the value is empty or absent, else the value as a boolean
    // (a text that is none raises the variant's conversion error).
    bool IsEnabled(const std::string& name) const;

    const std::vector<std::pair<std::string, std::string>>& Pairs() const { return pairs_; }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// Starts with every registered detector class switched on.
class TParamConfigWithClassList : public TParamConfig {
public:
    TParamConfigWithClassList();
};

// ---- the five parameters ----

enum class TParamKind { Text = 1, Integer = 2, Time = 3 };

struct TParamDescr {
    const char* name;
    const char* caption;
    int minimum;
    int maximum;
    TParamKind kind;
};

inline constexpr const char* kProgramStopTimeOut = "ProgramStopTimeOut";
inline constexpr const char* kMaxCountUsingDiscountCard = "MaxCountUsingDiscountCard";
inline constexpr const char* kMaxCountPaymentTypeChange = "MaxCountPaymentTypeChange";
inline constexpr const char* kPaymentTypeChangeTimeOut = "PaymentTypeChangeTimeOut";
inline constexpr const char* kTimeChangeTimeOut = "TimeChangeTimeOut";

// The descriptors, in the order the dialog lists them.
const std::vector<TParamDescr>& ParamDescriptors();

class TEventAnalyserAndParamConfigurator : public TParamConfigWithClassList {
public:
    // Every detector on, the parameters at their defaults.
    TEventAnalyserAndParamConfigurator();

    // ProgramStopTimeOut 0:20:00, MaxCountUsingDiscountCard 3,
    // MaxCountPaymentTypeChange 5, PaymentTypeChangeTimeOut 0:30:00,
    // TimeChangeTimeOut 0:10:00.
    virtual void SetDefaults();
    // The caption of the descriptor of that name (ignoring case), else the
    // name itself.
    virtual std::string ParamCaption(const std::string& name) const;

    // The key becomes base + "\EventAnalyser\Config".
    void SetKeyPath(const std::string& base);
    const std::string& KeyPath() const { return keyPath_; }

    // Defaults first; then every name of the list whose value the key
    // holds takes the stored text. Without a registry the current user's
    // key is opened read-only, and a missing key keeps the defaults; a
    // registry given is read at its open key.
    void LoadFromRegistry(os::TRegistry* registry = nullptr);
    // Every pair as a string value. Without a registry the current user's
    // key is opened (made when missing); a key that cannot be written
    // raises the registry's error.
    void SaveToRegistry(os::TRegistry* registry = nullptr);

    // Every pair whose name is a field of the table into that field (the
    // current row, in edit or insert state), or from it.
    void ToTable(db::TDataSet& table) const;
    void FromTable(db::TDataSet& table);

private:
    std::string keyPath_;
};

// The dialog's logic: the detector list with its ticks and the parameter
// rows over the table mtCfg, one field per descriptor.
class TAnalyserParamFrameLogic {
public:
    struct TDetectorItem {
        std::string className;
        std::string caption;
        bool checked = false;
    };
    struct TParamRow {
        std::string caption;
        std::string text;
    };

    TAnalyserParamFrameLogic();
    ~TAnalyserParamFrameLogic();

    // Builds mtCfg, reads the registry (the key under registryBase, or the
    // open key of the registry given), fills the table, the detector list
    // and the parameter rows.
    void Load(const std::string& registryBase, os::TRegistry* registry = nullptr);

    std::vector<TDetectorItem>& Detectors() { return detectors_; }
    const std::vector<TParamRow>& ParamRows() const { return rows_; }
    db::TDataSet& CfgTable();
    TEventAnalyserAndParamConfigurator& Configurator() { return *config_; }

    // "Выделить все" and "Очистить".
    void SelectAll();
    void ClearAll();

    // After OK: the ticks become the detectors' switches, the value texts
    // (one per parameter row, in order) go through mtCfg's fields into the
    // list, and the list is saved. A text a field cannot take raises its
    // conversion or range error before anything is written.
    void Apply(const std::vector<std::string>& valueTexts, os::TRegistry* registry = nullptr);

    // Hands the configurator out (null afterwards).
    std::unique_ptr<TEventAnalyserAndParamConfigurator> TakeConfigurator();

private:
    std::unique_ptr<TEventAnalyserAndParamConfigurator> config_;
    std::unique_ptr<data::TMemTable> cfg_;
    std::vector<TDetectorItem> detectors_;
    std::vector<TParamRow> rows_;
};

}  // namespace station::ev
