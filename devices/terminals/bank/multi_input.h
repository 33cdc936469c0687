// The multi-input dialog: a small general form that stacks labelled input
// controls described by records (check box, number, text, drop-down lists)
// under a title and an optional header line, with "O&K" and "&Отмена". The
// bank library emulator is its user: it asks the operator what the bank
// would have answered.
//
// This unit holds what the form decides: the rows it shows, their initial
// state and how each control's state becomes a value. The Qt window
// (ui/multi_input_dialog.h) is installed by programs with windows; without
// one, every dialog counts as cancelled. The window runs in the main thread
// through the dispatcher's blocking call, so a terminal's worker may ask.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace terminals {

enum class TInputKind : std::uint8_t {
    CheckBox = 0,
    Integer = 1,
    Float = 2,
    Text = 3,
    IntegerList = 4,
    StringList = 5,
    ObjectList = 6,  // strings with attached objects (numbers here)
    ValueList = 7,   // strings with attached integers
};

// One input. Unused fields stay at their defaults.
struct TInputRecord {
    TInputKind kind = TInputKind::Text;
    std::string caption;
    std::int32_t masked = 0;               // Integer: 1 shows "#" for typed characters
    std::string text;                      // Text: the default
    std::vector<std::int32_t> integers;    // IntegerList items, ValueList values
    std::vector<std::string> strings;      // StringList, ObjectList and ValueList items
    std::vector<std::int64_t> objects;     // ObjectList: the object of each item
    std::int32_t value = 0;                // CheckBox: checked (low byte); Integer: default; lists: index
    double floatValue = 0;                 // Float: the default
    std::int64_t object = 0;               // ObjectList: the object selected at first
};

using TInputRecords = std::vector<std::unique_ptr<TInputRecord>>;

std::unique_ptr<TInputRecord> NewBoolInput(const std::string& caption, bool checked);
std::unique_ptr<TInputRecord> NewIntInput(const std::string& caption, std::int32_t value);
std::unique_ptr<TInputRecord> NewTextInput(const std::string& caption, const std::string& text);

// One element per record on OK (empty for a null record or a value that
// does not convert); none when cancelled.
using TMultiInputResult = std::optional<std::vector<rtl::Variant>>;

struct TMultiInputData {
    std::string title;
    std::string header;
    TInputRecords records;  // a null entry adds no control
    TMultiInputResult result;
};

// A control's state as the window reads it.
struct TInputState {
    bool checked = false;
    std::string text;
    std::int32_t selected = -1;  // list controls: the chosen item, -1 none
};

class TMultiInputForm {
public:
    static constexpr const char* kOkCaption = "O&K";
    static constexpr const char* kCancelCaption = "&Отмена";

    explicit TMultiInputForm(TMultiInputData& data) : data_(data) {}

    const std::string& Title() const { return data_.title; }
    const std::string& Header() const { return data_.header; }
    std::size_t Count() const { return data_.records.size(); }
    const TInputRecord* Record(std::size_t index) const { return data_.records[index].get(); }
    // The state a control starts in (its items come from the record).
    TInputState InitialState(std::size_t index) const;
    // The value of one control, empty when its text does not convert.
    static rtl::Variant GetInputValue(const TInputRecord& record, const TInputState& state);

    // OK with the controls' states (one per record, in order).
    void Accept(const std::vector<TInputState>& states);
    bool Accepted() const { return data_.result.has_value(); }

private:
    TMultiInputData& data_;
};

// Runs the form modally; true on OK, after Accept.
using TMultiInputShower = std::function<bool(TMultiInputForm&)>;
// Returns the previous one. Programs with windows install the Qt window.
TMultiInputShower SetMultiInputShower(TMultiInputShower shower);

// Shows the form and fills data.result on OK; disposes of the records in
// every case.
void ExecMultiInput(TMultiInputData& data);
// The same from any thread: in the main thread directly, elsewhere through
// the dispatcher's blocking call.
TMultiInputResult MultiInputDialog(const std::string& title, const std::string& header, TInputRecords records);
TMultiInputResult InputDialog(const std::string& title, TInputRecords records);

}  // namespace terminals
