/*
 * Lists the tanks with their fuel class and receipt suffix and saves the edited rows through the
 * logic object. The grid is filled once, in the constructor, so the logic must be loaded by then
 * and must outlive the dialog. OK parses the grid into the logic's rows and calls Save; a refusal
 * at either step leaves the window open on the class column. Each way out through reject asks for
 * confirmation first.
 */
#include "station/ui/tank_settings_forms.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/text.h"

namespace station::ui {

TTankFuelClassDialog::TTankFuelClassDialog(logistics::TTankFuelClasses& logic, QWidget* parent)
    : QDialog(parent), logic_(logic), grid_(new QTableWidget(this)), ok_(new QPushButton(QString::fromUtf8("O&K"), this))
{
    setWindowTitle(QString::fromUtf8("Классы топлива в резервуарах"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QString::fromUtf8("&Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    grid_->setColumnCount(4);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("№ Рез."), QString::fromUtf8("НП"), QString::fromUtf8("Класс"),
                                      QString::fromUtf8("Суффикс наименования для чека")});
    const auto& rows = logic_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const logistics::TTankClassRow& t = rows[static_cast<std::size_t>(r)];
        const QString texts[] = {QString::number(t.tankNo), QString::fromStdString(t.productName),
                                 t.fuelClass ? QString::number(*t.fuelClass) : QString(),
                                 QString::fromStdString(t.suffix)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c < 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(r, c, item);
        }
    }
    connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
    // reject is virtual, so the base class pointer still reaches the override below and its
    // question.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies classes and suffixes into the logic's rows. On a bad class it answers false with the rows
// above already updated, so Save must not follow.
bool TTankFuelClassDialog::TakeGrid()
{
    auto& rows = logic_.Rows();
    for (int r = 0; r < grid_->rowCount() && r < static_cast<int>(rows.size()); ++r) {
        logistics::TTankClassRow& t = rows[static_cast<std::size_t>(r)];
        const QString text = grid_->item(r, 2) ? grid_->item(r, 2)->text().trimmed() : QString();
        // An empty class is stored as no class, not as 0; text that is not a whole number, such as
        // 2.5, is refused.
        if (text.isEmpty()) {
            t.fuelClass.reset();
        } else {
            bool ok = false;
            const int v = text.toInt(&ok);
            if (!ok) {
                grid_->setCurrentCell(r, 2);
                core::ShowError("Неправильное значение класса топлива", "Ошибка");
                return false;
            }
            t.fuelClass = v;
        }
        const QString suffix = grid_->item(r, 3) ? grid_->item(r, 3)->text() : QString();
        // The suffix is cut to 10 without a message and, unlike the class, is not trimmed, so a
        // leading space is kept.
        t.suffix = rtl::text::Left(suffix.toStdString(), 10);
    }
    return true;
}

void TTankFuelClassDialog::Ok()
{
    if (!TakeGrid())
        return;
    int bad = -1;
    // Save answers an empty string on success; otherwise the text is the message and bad gives the
    // row to put the cursor on.
    const std::string error = logic_.Save(bad);
    if (error.empty()) {
        accept();
        return;
    }
    grid_->setCurrentCell(bad, 2);
    core::ShowError(error, "Ошибка");
}

void TTankFuelClassDialog::reject()
{
    // Answering no leaves the dialog open, because the base reject is then not called. An already
    // accepted dialog is not questioned.
    if (result() == QDialog::Accepted || core::WarnConfirm("Закрыть без сохранения данных?", "Подтвердите"))
        QDialog::reject();
}

void ShowTankFuelClasses(station::TData& data, QWidget* parent)
{
    logistics::TTankFuelClasses logic(data);
    logic.Load();
    TTankFuelClassDialog dialog(logic, parent);
    dialog.exec();
}

}  // namespace station::ui
