// The list window "Дизайнер отчетов" over TTemplateListLogic: the names of
// the templates (rlist) and the buttons "Изменить отчет", "Новый отчет",
// "Копировать отчет" and "Удалить отчет", enabled as the logic says.
#pragma once

#include <QWidget>

#include "tools/reportstudio/template_list_logic.h"

class QListWidget;
class QPushButton;

namespace tools::reportstudio {

class TReportDesignerForm : public QWidget {
    Q_OBJECT
public:
    explicit TReportDesignerForm(TTemplateListLogic& logic, QWidget* parent = nullptr);

    QListWidget* List() const { return rlist_; }
    QPushButton* EditButton() const { return btnEditReport_; }
    QPushButton* NewButton() const { return btnNewReport_; }
    QPushButton* CopyButton() const { return btnCopyReport_; }
    QPushButton* DeleteButton() const { return btnDeleteReport_; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();

    TTemplateListLogic& logic_;
    QListWidget* rlist_ = nullptr;
    QPushButton* btnEditReport_ = nullptr;
    QPushButton* btnNewReport_ = nullptr;
    QPushButton* btnCopyReport_ = nullptr;
    QPushButton* btnDeleteReport_ = nullptr;
    bool filling_ = false;
};

}  // namespace tools::reportstudio
