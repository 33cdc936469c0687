// TImportWaresForm ("Импорт справочника товаров и услуг"): shows the file,
// runs the import once it is shown (a one-shot timer lets it paint first),
// and keeps the log of every change in a read-only memo; "Закрыть" appears
// when the run has ended.
#pragma once

#include <string>

#include "warehouse/catalog/ware_dict_import.h"
#include "warehouse/shell/ui/basic_form.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace warehouse {

class TImportWaresForm : public TBasicForm {
    Q_OBJECT
public:
    // The context's log and repaint are the window's own; its other members
    // are kept.
    TImportWaresForm(TWareImportContext context, std::string fileName, QWidget* parent = nullptr);

    QLineEdit* FileField() const { return file_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QPushButton* CloseButton() const { return close_; }
    bool Finished() const { return finished_; }
    bool Succeeded() const { return succeeded_; }
    // DoImport (the timer calls it).
    void DoImport();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TWareImportContext context_;
    std::string fileName_;
    QLineEdit* file_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* timer_ = nullptr;
    bool started_ = false;
    bool finished_ = false;
    bool succeeded_ = false;
};

}  // namespace warehouse
