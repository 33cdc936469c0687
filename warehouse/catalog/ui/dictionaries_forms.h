// The flat dictionaries' windows: base units ("Базовые единицы
// измерения"), ware properties ("Справочник свойств товаров", also a
// picker), countries of origin ("Справочник стран происхождения") and
// alcohol product types ("Типы АП"). One grid window serves all four: a
// row is posted when the user leaves it, presses the navigator's post
// button or closes the window; what a post, an insert or a delete does is
// the dictionaries' logic (warehouse/catalog/dictionaries.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QVariant>

#include "warehouse/catalog/dictionaries.h"
#include "warehouse/shell/ui/basic_form.h"

class QPushButton;
class QTableWidget;

namespace warehouse {

// The boxes the windows show; tests answer them.
struct TDictDialogs {
    std::function<void(const std::string& text)> Error;        // caption "Ошибка"
    std::function<bool(const std::string& question)> Confirm;  // "Подтвердите", default "Да"
    std::function<void(const std::string& text)> Inform;       // caption "Информация"
    // The boxes of Qt over parent.
    static TDictDialogs Boxes(QWidget* parent);
};

using TDictRowValues = std::vector<QVariant>;

struct TDictColumn {
    std::string Title;
    bool Check = false;     // a check box storing true/false
    bool ReadOnly = false;
};

class TDictGridForm : public TBasicForm {
    Q_OBJECT
public:
    TDictGridForm(const std::string& caption, std::vector<TDictColumn> columns, TNavButtons buttons, bool readOnly,
                  TDictDialogs dialogs, QWidget* parent);

    QTableWidget* Grid() const { return grid_; }
    QPushButton* Button(TNavButton b) const;
    QPushButton* CloseButton() const { return close_; }
    // Reads the rows again.
    void Reload();
    // Posts the current row; false when it was refused (it stays edited).
    bool PostCurrent();
    void InsertRow();
    void DeleteCurrent();

protected:
    virtual std::vector<TDictRowValues> LoadRows() = 0;
    // The values of a new row; none stops the insert silently.
    virtual std::optional<TDictRowValues> NewRow() = 0;
    virtual TDictResult PostRow(std::size_t index, const TDictRowValues& row,
                                const std::optional<TDictRowValues>& stored) = 0;
    virtual TDictResult DeleteRow(std::size_t index, const TDictRowValues& row) = 0;
    // Closing; false keeps the window open.
    virtual bool CloseAllowed() { return PostCurrent(); }
    // A double click or Enter on a row.
    virtual void RowKicked(std::size_t) {}

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    TDictRowValues RowValues(int row) const;
    TDictDialogs dialogs_;

private:
    void Fill(const std::vector<TDictRowValues>& rows);
    bool PostCurrentRow(int row);
    bool Show(const TDictResult& result);
    void TryClose();

    std::vector<TDictColumn> columns_;
    bool readOnly_;
    QTableWidget* grid_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<std::pair<TNavButton, QPushButton*>> buttons_;
    // The rows as read, none for an inserted row not yet posted.
    std::vector<std::optional<TDictRowValues>> stored_;
    int editedRow_ = -1;
    bool filling_ = false;
};

class TWareUnitsForm : public TDictGridForm {
    Q_OBJECT
public:
    TWareUnitsForm(TDictContext context, TDictDialogs dialogs, QWidget* parent = nullptr);

protected:
    std::vector<TDictRowValues> LoadRows() override;
    std::optional<TDictRowValues> NewRow() override;
    TDictResult PostRow(std::size_t, const TDictRowValues& row, const std::optional<TDictRowValues>& stored) override;
    TDictResult DeleteRow(std::size_t, const TDictRowValues& row) override;

private:
    TUnitsDict units_;
};

class TPropsForWaresForm : public TDictGridForm {
    Q_OBJECT
public:
    TPropsForWaresForm(TDictContext context, TDictDialogs dialogs, QWidget* parent = nullptr);
    TPropsDict& Logic() { return props_; }

protected:
    std::vector<TDictRowValues> LoadRows() override;
    std::optional<TDictRowValues> NewRow() override;
    TDictResult PostRow(std::size_t, const TDictRowValues& row, const std::optional<TDictRowValues>& stored) override;
    TDictResult DeleteRow(std::size_t, const TDictRowValues& row) override;
    void RowKicked(std::size_t index) override;

private:
    TPropsDict props_;
};

class TfrmOrigins : public TDictGridForm {
    Q_OBJECT
public:
    TfrmOrigins(TDictContext context, TDictDialogs dialogs, QWidget* parent = nullptr);
    TOriginsDict& Logic() { return origins_; }

protected:
    std::vector<TDictRowValues> LoadRows() override;
    std::optional<TDictRowValues> NewRow() override;
    TDictResult PostRow(std::size_t index, const TDictRowValues& row,
                        const std::optional<TDictRowValues>& stored) override;
    TDictResult DeleteRow(std::size_t index, const TDictRowValues& row) override;
    bool CloseAllowed() override;

private:
    TOriginsDict origins_;
};

class TAlcoWareTypeFrm : public TDictGridForm {
    Q_OBJECT
public:
    TAlcoWareTypeFrm(data::TShopStorage& storage, TDictDialogs dialogs, QWidget* parent = nullptr);

protected:
    std::vector<TDictRowValues> LoadRows() override;
    std::optional<TDictRowValues> NewRow() override;
    TDictResult PostRow(std::size_t, const TDictRowValues& row, const std::optional<TDictRowValues>& stored) override;
    TDictResult DeleteRow(std::size_t, const TDictRowValues& row) override;

private:
    TAlcoTypesDict types_;
};

// Each creates its window, shows it modally and frees it.
void ShowWareUnits(const TDictContext& context, QWidget* parent);
void ShowWareProps(const TDictContext& context, QWidget* parent);
void ShowWareOrigins(const TDictContext& context, QWidget* parent);
void ShowAlcoWareTypes(data::TShopStorage& storage, QWidget* parent);
// The properties window as a picker: the chosen code and name, code -1
// when nothing was chosen.
std::pair<std::int32_t, std::string> PickWareProp(const TDictContext& context, QWidget* parent);

}  // namespace warehouse
