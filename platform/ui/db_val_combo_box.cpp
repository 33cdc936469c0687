#include "platform/ui/db_val_combo_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/format.h"
#include "platform/ui/db_grid_logic.h"

namespace ui {

TComboStore TValComboMap::StoreFor(const db::TField* field) const
{
    if (!Values.empty())
        return TComboStore::csValue;
    if (TextInTextFields && field && !IsIntegerField(field))
        return TComboStore::csText;
    return TComboStore::csIndex;
}

int TValComboMap::ItemOfField(const db::TField* field) const
{
    if (!field)
        return -1;
    const std::string text = field->Text();
    if (StoreFor(field) == TComboStore::csText) {
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (Items[i] == text)
                return static_cast<int>(i);
        return -1;
    }
    if (!Values.empty()) {
        for (std::size_t i = 0; i < Values.size(); ++i)
            if (Values[i] == text)
                return static_cast<int>(i);
        return -1;
    }
    std::int32_t index = -1;
    if (!rtl::TryStrToInt(text, index) || index < 0 || index >= static_cast<std::int32_t>(Items.size()))
        return -1;
    return index;
}

std::string TValComboMap::ValueOfItem(int index) const
{
    if (index < 0)
        return "";
    const auto i = static_cast<std::size_t>(index);
    if (i < Values.size() && !Values[i].empty())
        return Values[i];
    return i < Items.size() ? Items[i] : "";
}

bool TValComboMap::FieldTextOfBoxText(const std::string& boxText, std::string& fieldText) const
{
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i] == boxText) {
            fieldText = Values.empty() ? std::to_string(i) : (i < Values.size() ? Values[i] : "");
            return true;
        }
    return false;
}

bool TValComboMap::FieldTextOfBoxText(const std::string& boxText, const db::TField* field,
                                      std::string& fieldText) const
{
    if (StoreFor(field) != TComboStore::csText)
        return FieldTextOfBoxText(boxText, fieldText);
    for (const std::string& item : Items)
        if (item == boxText) {
            fieldText = item;
            return true;
        }
    return false;
}

bool FieldTakesChar(const db::TField* field, char32_t c)
{
    if (!field)
        return false;
    const bool digit = c >= U'0' && c <= U'9';
    switch (field->DataType()) {
    case db::TFieldType::ftSmallint:
    case db::TFieldType::ftInteger:
    case db::TFieldType::ftWord:
    case db::TFieldType::ftAutoInc:
    case db::TFieldType::ftLargeint: return digit || c == U'+' || c == U'-';
    case db::TFieldType::ftFloat:
    case db::TFieldType::ftCurrency:
    case db::TFieldType::ftBCD:
        return digit || c == U'+' || c == U'-' || c == U'.' || c == U',' || c == U'e' || c == U'E';
    default: return true;
    }
}

int TValComboMap::ItemOfValue(const std::string& value) const
{
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (ValueOfItem(static_cast<int>(i)) == value)
            return static_cast<int>(i);
    return -1;
}

class TDBValComboBox::Link final : public db::TDataLink {
public:
    explicit Link(TDBValComboBox& box) : box_(box) {}

protected:
    void ActiveChanged() override { box_.ShowField(); }
    void RecordChanged(db::TField* field) override
    {
        if (!field || field == box_.Field())
            box_.ShowField();
    }
    void UpdateData() override { box_.WriteField(); }
    void EditingChanged() override { box_.EditingChanged(); }

private:
    TDBValComboBox& box_;
};

TDBValComboBox::TDBValComboBox(QWidget* parent) : QComboBox(parent), link_(std::make_unique<Link>(*this))
{
    OnRefusedChar = [] { QApplication::beep(); };
    setEditable(false);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { Chosen(index); });
}

TPsDBComboBox::TPsDBComboBox(QWidget* parent) : TDBValComboBox(parent) { MutableMap().TextInTextFields = true; }

TDBValComboBox::~TDBValComboBox() { link_->SetDataSource(nullptr); }

void TDBValComboBox::SetDataSource(db::TDataSource* source)
{
    link_->SetDataSource(source);
    ShowField();
}

void TDBValComboBox::SetDataField(const std::string& field)
{
    field_ = field;
    ShowField();
}

void TDBValComboBox::SetItems(const std::vector<std::string>& items)
{
    map_.Items = items;
    clear();
    for (const std::string& i : items)
        addItem(QString::fromStdString(i));
    ShowField();
}

void TDBValComboBox::SetValues(const std::vector<std::string>& values)
{
    map_.Values = values;
    ShowField();
}

db::TField* TDBValComboBox::Field() const
{
    db::TDataSet* ds = link_->DataSet();
    return ds && ds->Active() && !field_.empty() ? ds->FindField(field_) : nullptr;
}

bool TDBValComboBox::CanEdit() const
{
    const db::TField* field = Field();
    return !readOnly_ && field && field->CanModify();
}

bool TDBValComboBox::StartEdit() { return CanEdit() && link_->Edit(); }

void TDBValComboBox::EditingChanged()
{
    // What is typed into the edit part goes into the field only while the
    // record is being edited.
    if (QLineEdit* edit = lineEdit())
        edit->setReadOnly(!link_->Editing() || readOnly_);
}

void TDBValComboBox::ShowField()
{
    EditingChanged();
    if (writing_)
        return;
    db::TField* field = Field();
    setCurrentIndex(map_.ItemOfField(field));
    // An editable box shows a stored text that is none of its items.
    if (isEditable() && currentIndex() < 0)
        setEditText(field && map_.StoreFor(field) == TComboStore::csText ? QString::fromStdString(field->Text())
                                                                         : QString());
}

void TDBValComboBox::WriteField()
{
    db::TField* field = Field();
    if (!field)
        return;
    std::string text;
    if (map_.FieldTextOfBoxText(currentText().toStdString(), field, text) && currentIndex() >= 0)
        field->SetText(text);
    else
        field->Clear();
}

void TDBValComboBox::SetValue(const std::string& value)
{
    value_ = value;
    if (map_.ValueOfItem(currentIndex()) == value)
        return;
    setCurrentIndex(-1);
    setCurrentIndex(map_.ItemOfValue(value));
    if (OnChange)
        OnChange();
}

void TDBValComboBox::Chosen(int index)
{
    // A choice the record cannot take changes nothing: the list closes on
    // the field's own item.
    if (!CanEdit()) {
        ShowField();
        return;
    }
    // A refusal (the rules show their own message) leaves the field as it
    // was; nothing may run out of a Qt signal.
    writing_ = true;
    try {
        if (!link_->Edit()) {
            writing_ = false;
            ShowField();
            return;
        }
        setCurrentIndex(index);
        WriteField();
    } catch (...) {
        writing_ = false;
        ShowField();
        return;
    }
    writing_ = false;
    if (OnChange)
        OnChange();
}

void TDBValComboBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        // The field's value back, all of it selected for typing over.
        ShowField();
        if (QLineEdit* edit = lineEdit())
            edit->selectAll();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !(event->modifiers() & Qt::AltModifier)) {
        if (!StartEdit()) {
            event->accept();
            return;
        }
        QComboBox::keyPressEvent(event);
        return;
    }
    // Keys that would change the value start an edit of the record first;
    // a character the field cannot hold is refused with a beep.
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text[0].isPrint() && !(event->modifiers() & Qt::ControlModifier);
    const bool changes = printable || key == Qt::Key_Backspace || event->matches(QKeySequence::Paste) ||
                         event->matches(QKeySequence::Cut);
    if (changes) {
        if (printable && Field() && !FieldTakesChar(Field(), text.toUcs4().value(0))) {
            if (OnRefusedChar)
                OnRefusedChar();
            event->accept();
            return;
        }
        if (!StartEdit()) {
            event->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

void TDBValComboBox::focusOutEvent(QFocusEvent* event)
{
    // Leaving the box writes the record; a refused write keeps the focus
    // (the refusal has shown its message).
    if (db::TDataSet* ds = link_->DataSet(); ds && ds->Active() && link_->Editing()) {
        try {
            ds->UpdateRecord();
        } catch (...) {
            setFocus();
            return;
        }
    }
    QComboBox::focusOutEvent(event);
}

}  // namespace ui
