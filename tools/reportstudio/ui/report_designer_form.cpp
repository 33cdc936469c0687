/*
 * Shows the template list in a window and passes each click on to the list logic, which holds the
 * names and the selection. The path back is the onChanged callback: it runs Refresh, which copies
 * names, selection and button states into the widgets. The form keeps no template state of its
 * own, and filling_ stops its own updates from returning to the logic as user choices.
 */
#include "tools/reportstudio/ui/report_designer_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tools::reportstudio {

// The logic is held by reference and has to outlive the form.
TReportDesignerForm::TReportDesignerForm(TTemplateListLogic& logic, QWidget* parent) : QWidget(parent), logic_(logic)
{
    setObjectName("TReportDesignerForm");
    setWindowTitle(kListCaption);
    resize(420, 480);
    auto* layout = new QHBoxLayout(this);
    rlist_ = new QListWidget(this);
    rlist_->setObjectName("rlist");
    rlist_->setSelectionMode(QAbstractItemView::SingleSelection);
    rlist_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(rlist_, 1);
    auto* buttons = new QVBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    btnEditReport_ = button("btnEditReport", kEditButton);
    btnNewReport_ = button("btnNewReport", kNewButton);
    btnCopyReport_ = button("btnCopyReport", kCopyButton);
    btnDeleteReport_ = button("btnDeleteReport", kDeleteButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(rlist_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_) logic_.Select(row);
    });
    connect(btnEditReport_, &QPushButton::clicked, this, [this] { logic_.EditReport(); });
    connect(btnNewReport_, &QPushButton::clicked, this, [this] { logic_.NewReport(); });
    connect(btnCopyReport_, &QPushButton::clicked, this, [this] { logic_.CopyReport(); });
    connect(btnDeleteReport_, &QPushButton::clicked, this, [this] { logic_.DeleteReport(); });
    // Set once all widgets exist, because Refresh touches every button and the list. The direct
    // call after it shows what the logic already holds.
    logic_.onChanged = [this] { Refresh(); };
    Refresh();
}

void TReportDesignerForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit closed();
}

void TReportDesignerForm::Refresh()
{
    // Clearing, filling and setting the row all emit currentRowChanged. Without the flag, the
    // passing row -1 after clear() would reach Select and lose the selection.
    filling_ = true;
    QStringList names;
    for (const std::string& n : logic_.Names()) names << QString::fromStdString(n);
    QStringList shown;
    for (int i = 0; i < rlist_->count(); ++i) shown << rlist_->item(i)->text();
    // Rebuilds the rows when the names differ, so a mere change of selection leaves the items in
    // place.
    if (shown != names) {
        rlist_->clear();
        rlist_->addItems(names);
    }
    // A selection of -1 leaves no current row.
    rlist_->setCurrentRow(logic_.Selected());
    btnEditReport_->setEnabled(logic_.CanEdit());
    btnNewReport_->setEnabled(logic_.CanCreate());
    btnCopyReport_->setEnabled(logic_.CanCopy());
    btnDeleteReport_->setEnabled(logic_.CanDelete());
    filling_ = false;
}

}  // namespace tools::reportstudio
