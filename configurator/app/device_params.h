// The device parameter dialogs' rules without their windows: which serial
// line defaults and which parameter frame belong to a pump or level-gauge
// type, how a parameter string splits into the line keys, the frame's keys
// and free text, and how the three compose it again.
//
// A frame is one key table (its keys, their kinds, defaults and captions,
// defaults and visibility by type) run by TParamsFrameLogic; what is more
// than a key (a default that follows another key, a check box that changes
// another field) is a hook of the table. The string only ever holds the
// settings that differ from their defaults, so a driver reading an absent
// key takes the same default the frame shows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/serial/param_string.h"

namespace configurator {

// ---- Registries ----

void RegisterPumpLineDefaults(std::uint8_t type, std::int32_t baud, std::int32_t dataBits, std::uint8_t parity,
                              std::uint8_t stopBits);
bool FindPumpLineDefaults(std::uint8_t type, serial::TLineParams& out);
void RegisterLmLineDefaults(std::uint8_t type, const serial::TLineParams& params);
bool FindLmLineDefaults(std::uint8_t type, serial::TLineParams& out);

enum class TKeyKind : std::uint8_t {
    Flag,          // a bare key: set
    InvertedFlag,  // a bare key written when the box is cleared
    Integer,       // key:decimal
    Switch,        // key:0 or key:1 from a box
    Number,        // key:number as typed (FormatSettings' separator)
    Text,          // key:text
    Ability,       // on unless key:0; key:0 written when cleared
    FlagOne,       // key:1 written when set; read as present or absent
    ZeroWhenSet,   // key:0 written when the box is set; set when key:0
};

struct TPumpContext {
    std::int32_t type = 0, pumpNo = 0, side = 0, physAddr = 0, nozzle = 0, product = 0;
    std::string port;
    std::int32_t channel = 0;
};

struct TFrameKey {
    const char* key;
    TKeyKind kind;
    const char* defaultValue;  // "" for flags; "1" for an ability on
    const char* caption;
    // Defaults that a type changes.
    std::vector<std::pair<std::int32_t, const char*>> typeDefaults = {};
    // The types the control shows for; empty: every type.
    std::vector<std::int32_t> shownFor = {};
    // A number that must read as one: the save stops with "Значение поля
    // \"<caption>\" не является числом".
    bool strict = false;
    // Read and written by the table's hooks, not by the key rules (a key
    // whose value packs several controls).
    bool own = false;
    // A field picked from a list: the values and the texts shown for them;
    // editable: a value typed that the list lacks is taken too. A box with
    // choices is a list of its two states ("" and "1").
    std::vector<std::pair<std::string, std::string>> choices = {};
    bool editable = false;
    // The control's tool tip when it says more than the caption.
    const char* hint = nullptr;
};

class TParamsFrameLogic;

struct TFrameTable {
    const char* className;
    std::vector<std::int32_t> types;
    std::vector<TFrameKey> keys;
    // Before the keys are taken (older keys folded in) and after (defaults
    // that follow other values).
    std::function<void(TParamsFrameLogic&, serial::TAddParamsString&)> beforeLoad = {};
    std::function<void(TParamsFrameLogic&)> afterLoad = {};
    // A box changed (the frame's controls that follow it).
    std::function<void(TParamsFrameLogic&, const std::string& key)> changed = {};
    // The default of a key as the frame's present values make it; empty
    // when the table's default stands.
    std::function<std::string(const TParamsFrameLogic&, const std::string& key)> dynamicDefault = {};
    // Writes the table's own keys after the others.
    std::function<void(const TParamsFrameLogic&, serial::TAddParamsString&)> save = {};
};

void RegisterPumpAddParamsFrame(std::uint8_t type, const TFrameTable* table);
bool FindPumpAddParamsFrame(std::uint8_t type, const TFrameTable*& table);
void RegisterLmAddParamsForm(std::uint8_t type, const TFrameTable* table);
bool FindLmAddParamsForm(std::uint8_t type, const TFrameTable*& table);

// Every built-in pump and gauge registration (line defaults and frames);
// called by the lookups, once.
void RegisterBuiltinDeviceParams();

// ---- One frame ----

class TParamsFrameLogic {
public:
    TParamsFrameLogic(const TFrameTable& table, TPumpContext context);

    const TFrameTable& Table() const { return table_; }
    const TPumpContext& Context() const { return context_; }
    // Takes the frame's keys out of the string; the rest.
    std::string LoadParams(const std::string& params);
    // Appends the frame's keys that differ from their defaults to built.
    std::string SaveParams(const std::string& built) const;

    // Boxes: "1" set, "" cleared; fields: their text.
    const std::string& Value(const std::string& key) const;
    void SetValue(const std::string& key, const std::string& value);
    bool Checked(const std::string& key) const { return Value(key) == "1"; }
    // A box set or cleared, with what follows it.
    void SetChecked(const std::string& key, bool on);
    std::string Default(const std::string& key) const;
    bool Shown(const std::string& key) const;
    bool Enabled(const std::string& key) const;
    void SetEnabled(const std::string& key, bool enabled);
    static bool IsBox(TKeyKind kind);
    // A question a hook asks the operator (true: yes); absent: no.
    std::function<bool(const std::string& question)> confirm;

private:
    const TFrameKey* Key(const std::string& key) const;

    const TFrameTable& table_;
    TPumpContext context_;
    std::map<std::string, std::string> values_;
    std::map<std::string, bool> disabled_;
};

// ---- The dialog ----

class TAddParamsLogic {
public:
    // "Доп. параметры" of a pump.
    static TAddParamsLogic ForPump(const TPumpContext& context);
    // "Параметры уровнемера" of a gauge type.
    static TAddParamsLogic ForGauge(std::int32_t gaugeType);

    std::string Caption() const { return pump_ ? "Доп. параметры" : "Параметры уровнемера"; }
    // Splits the string: line keys (when the type has line defaults), the
    // frame's keys (when it has a frame), the rest as free text.
    void Load(const std::string& params);
    bool HasLine() const { return hasLine_; }
    const serial::TLineParams& Line() const { return line_; }
    void SetLine(const serial::TLineParams& line) { line_ = line; }
    std::string LineText() const { return serial::FormatLineParams(line_); }
    TParamsFrameLogic* Frame() { return frame_.get(); }
    std::string freeText;
    // The string the present state saves (the frame's check may raise).
    std::string GetParams() const;

private:
    bool pump_ = true;
    TPumpContext context_;
    bool hasLine_ = false;
    serial::TLineParams defaults_, line_;
    std::unique_ptr<TParamsFrameLogic> frame_;
};

}  // namespace configurator
