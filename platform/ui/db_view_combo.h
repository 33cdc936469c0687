// TDBViewCombo: a drop-down list whose items are one field of every record
// of a data set and whose selected item is the data set's current record
// (the document journal picks a supplier, a trade object or a number with
// it). Picking an item moves the data set by the difference of the items;
// the data set's own moves move the selection.
#pragma once

#include <QComboBox>
#include <functional>
#include <memory>
#include <string>

namespace db {
class TDataSource;
class TField;
}  // namespace db

namespace ui {

class TDBViewCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TDBViewCombo(QWidget* parent = nullptr);
    ~TDBViewCombo() override;

    void SetDataSource(db::TDataSource* source);
    db::TDataSource* DataSource() const;
    void SetDataField(const std::string& name);
    const std::string& DataField() const { return fieldName_; }

    // The items again from every record; the current record's selected.
    void ReadList();
    void ClearList();
    // The data set moved by distance records: the selection follows.
    void Scroll(int distance);
    // Selects an item without moving the data set.
    void SetItemIndex(int index);
    // The item last matched with the data set (-1 at first).
    int SyncedIndex() const { return synced_; }
    // After the user picked an item and the data set followed.
    std::function<void()> OnChange;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    class Link;
    void Change(int index);
    void DataSetChanged();

    std::unique_ptr<Link> link_;
    std::string fieldName_;
    db::TField* field_ = nullptr;
    int synced_ = -1;
    bool reading_ = false;
    bool changing_ = false;
    bool edited_ = false;  // an edit began since the list was read
};

}  // namespace ui
