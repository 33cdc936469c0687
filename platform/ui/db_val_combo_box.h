// TDBValComboBox: a drop-down list bound to one field of a data set that
// stores a value of its own for each text it shows. Items are the texts;
// Values, when not empty, the value stored for the item of the same index;
// without Values the item's index is stored, as decimal text.
//
// TPsDBComboBox is the same box storing in three ways, by the field: with
// Values the item's value; in an integer field the item's index; in any
// other field the item's text (an editable box also shows a text that is
// none of its items).
//
// TValComboMap is the mapping without a window; the box keeps the field
// and the list in step through a data link.
//
// Keys that would change the value (a character, Backspace, paste, cut, a
// choice from the list) put the record into edit first; a character the
// field cannot hold is refused with a beep. While the record cannot be
// edited (the box or the field read-only, a data set that takes no change)
// Up and Down do nothing and a choice from the list closes it on the
// field's own item. Esc shows the field's value again, all selected. The
// edit part of an editable box is read-only while the record is not being
// edited.
#pragma once

#include <QComboBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {
class TDataSource;
class TField;
}

namespace ui {

// What an item puts into the field.
enum class TComboStore { csValue, csIndex, csText };

// Whether a character may be typed into the field (digits and signs for
// numbers; any for other fields); none without a field.
bool FieldTakesChar(const db::TField* field, char32_t c);

struct TValComboMap {
    std::vector<std::string> Items;
    std::vector<std::string> Values;
    // Without Values, a field that is not an integer one stores the text
    // (TPsDBComboBox); off, every field stores the index (TDBValComboBox).
    bool TextInTextFields = false;

    TComboStore StoreFor(const db::TField* field) const;

    // The item the field's edit text selects: by value with Values, else
    // the text read as an index; -1 for none (or no field).
    int ItemOfField(const db::TField* field) const;
    // Values[i] when there and not empty, else Items[i], else "".
    std::string ValueOfItem(int index) const;
    // What the field gets for the box's text: false when the text is none
    // of the items (the field is cleared). The field chooses the way of
    // storing when TextInTextFields is on.
    bool FieldTextOfBoxText(const std::string& boxText, std::string& fieldText) const;
    bool FieldTextOfBoxText(const std::string& boxText, const db::TField* field, std::string& fieldText) const;
    // The first item with that value; -1 for none.
    int ItemOfValue(const std::string& value) const;
};

class TDBValComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBValComboBox(QWidget* parent = nullptr);
    ~TDBValComboBox() override;

    void SetDataSource(db::TDataSource* source);
    void SetDataField(const std::string& field);
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetItems(const std::vector<std::string>& items);
    // Refreshes the shown item.
    void SetValues(const std::vector<std::string>& values);
    const TValComboMap& Map() const { return map_; }

    // The value setter: selects the first item with it and fires OnChange
    // (nothing when the selected item already has it).
    void SetValue(const std::string& value);
    const std::string& Value() const { return value_; }
    std::function<void()> OnChange;
    // A typed character the field cannot hold: a beep.
    std::function<void()> OnRefusedChar;

    // The field as it stands now (the data link calls it on every change).
    void ShowField();
    // Writes the box's choice into the field.
    void WriteField();
    // Whether the record could take a change through the box now.
    bool CanEdit() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Link;
    db::TField* Field() const;
    void Chosen(int index);
    // Puts the record into edit; false when it cannot be.
    bool StartEdit();
    // The edit part is read-only while the record is not being edited.
    void EditingChanged();

    std::unique_ptr<Link> link_;
    std::string field_;
    TValComboMap map_;
    std::string value_;
    bool readOnly_ = false;
    bool writing_ = false;

protected:
    TValComboMap& MutableMap() { return map_; }
};

class TPsDBComboBox : public TDBValComboBox {
    Q_OBJECT
public:
    explicit TPsDBComboBox(QWidget* parent = nullptr);
};

}  // namespace ui
