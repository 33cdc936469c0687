/*
 * Asks how price labels are to be printed, lets the user adjust the number of labels, and carries
 * a print request through to the preview. The style window starts from the choice kept in the
 * registry and writes it back when accepted. A print request runs in a fixed order: the quantities
 * dialog, if switched on, then the template file for style 2, then preparation under a wait
 * cursor, then the display. Cancelling either question, or getting no prepared report, ends the
 * run with false. The data set variant only copies its rows and then joins the same path.
 */
#include "warehouse/catalog/ui/ware_labels_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/money/utils_money.h"
#include "data/report/page_model.h"
#include "data/report/qt/report_preview.h"
#include "platform/os/registry.h"
#include "warehouse/shell/cursor_stack.h"

namespace warehouse {
namespace {

// Column numbers of the quantities grid. The header labels and the cells array in Fill go by
// position, so a change of order here must be made in both. lcCount is the number of columns, 6.
enum TLabelsConfigColumn { lcCode, lcName, lcPrice, lcQuantity, lcCurQuantity, lcFinalQuantity, lcCount };

// The wait cursor for a block, popped also on a failure.
struct TLabelsWaitCursor {
    TLabelsWaitCursor() { SetWaitCursor(); }
    ~TLabelsWaitCursor() { PopCursor(); }
    // Each object stands for one pushed cursor; a copy would pop a second time.
    TLabelsWaitCursor(const TLabelsWaitCursor&) = delete;
    TLabelsWaitCursor& operator=(const TLabelsWaitCursor&) = delete;
};

}  // namespace

// ---- TCatLabelsStyleForm ----

TCatLabelsStyleForm::TCatLabelsStyleForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("CatLabelsStyleForm");
    setWindowTitle("Выбор стиля ценников для печати");
    auto* outer = new QVBoxLayout(this);
    box_ = new QGroupBox("Ценники для товаров", this);
    auto* boxLayout = new QVBoxLayout(box_);
    selectedGroup_ = new QRadioButton("выбранной группы", box_);
    groupAndSubgroups_ = new QRadioButton("группы и её подгрупп", box_);
    countLabel_ = new QLabel("Количество", box_);
    count_ = new QLineEdit("1", box_);
    count_->setObjectName("edCount");
    // The count is for the one-ware form alone and stays hidden until SetLabelsCountView shows it
    // in place of the two group buttons.
    countLabel_->hide();
    count_->hide();
    boxLayout->addWidget(selectedGroup_);
    boxLayout->addWidget(groupAndSubgroups_);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countLabel_);
    countRow->addWidget(count_);
    boxLayout->addLayout(countRow);
    outer->addWidget(box_);
    barcodes_ = new QCheckBox("печатать штрих-коды", this);
    outer->addWidget(barcodes_);
    auto* kind = new QGroupBox("Тип ценника", this);
    auto* kindLayout = new QVBoxLayout(kind);
    const char* names[3] = {"первый", "второй", "из файла"};
    // The index in styles_ is the labelStyle number that gets stored, so the order of the names
    // matters: "из файла" is 2, the value for which PrintLabels asks for a template. The buttons
    // have kind as their parent, which makes them exclusive among themselves and independent of
    // the buttons in box_.
    for (int i = 0; i < 3; ++i) {
        styles_[i] = new QRadioButton(names[i], kind);
        kindLayout->addWidget(styles_[i]);
    }
    outer->addWidget(kind);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("Ок", QDialogButtonBox::AcceptRole);
    buttons->addButton("Отмена", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    os::TRegistry registry;
    // Comes last because SetChoice checks buttons that must all exist by then.
    SetChoice(ReadLabelStyle(registry));
}

void TCatLabelsStyleForm::SetChoice(const TLabelStyleChoice& choice)
{
    // The two buttons share the box, so checking one unchecks the other.
    (choice.groupAndSubgroups ? groupAndSubgroups_ : selectedGroup_)->setChecked(true);
    // A number outside 0..2 falls back to the first style: 2 checks styles_[2], while 7 or -1
    // checks styles_[0]. A stored value thus cannot index past the array.
    styles_[choice.labelStyle >= 0 && choice.labelStyle <= 2 ? choice.labelStyle : 0]->setChecked(true);
    barcodes_->setChecked(choice.barcodes);
}

TLabelStyleChoice TCatLabelsStyleForm::Choice() const
{
    TLabelStyleChoice c;
    c.groupAndSubgroups = groupAndSubgroups_->isChecked();
    for (int i = 0; i < 3; ++i)
        if (styles_[i]->isChecked())
            c.labelStyle = i;
    c.barcodes = barcodes_->isChecked();
    return c;
}

// The hidden group buttons keep their checked state, so Choice still reports the group setting and
// accepting the one-ware form stores it again unchanged.
void TCatLabelsStyleForm::SetLabelsCountView()
{
    box_->setTitle("Ценник для товара");
    selectedGroup_->hide();
    groupAndSubgroups_->hide();
    countLabel_->show();
    count_->show();
}

bool TCatLabelsStyleForm::DoPrintBarcodes() const { return barcodes_->isChecked(); }

// The namespace qualifier is needed: without it the name would find this member, which takes no
// argument, and not the free function that converts the text.
int TCatLabelsStyleForm::LabelsCount() const { return warehouse::LabelsCount(count_->text().toStdString()); }

// Accepting, rejecting and closing a QDialog all pass through done, so this one override sees each
// way out. The choice is written before the base call ends the dialog.
void TCatLabelsStyleForm::done(int result)
{
    if (result == QDialog::Accepted) {
        try {
            os::TRegistry registry;
            WriteLabelStyle(registry, Choice());
        } catch (const std::exception&) {
            // A settings file that cannot be written costs only the memory of the choice.
        }
    }
    QDialog::done(result);
}

// ---- TLabelsPrintConfig ----

TLabelsPrintConfig::TLabelsPrintConfig(std::vector<TLabelConfigRow> rows, QWidget* parent)
    : QDialog(parent), rows_(std::move(rows))
{
    setObjectName("LabelsPrintConfig");
    setWindowTitle("Настройка печати ценников");
    auto* outer = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, lcCount, this);
    grid_->setHorizontalHeaderLabels({"Код товара", "Наименование", "Цена", "Количество в операции",
                                      "Текущее количество", "Количество ценников"});
    grid_->resizeColumnsToContents();
    grid_->verticalHeader()->hide();
    outer->addWidget(grid_, 1);
    auto* qtyRow = new QHBoxLayout;
    setQty_ = new QCheckBox("Проставить количество ценников =", this);
    setQtyList_ = new QComboBox(this);
    for (const char* item : kSetQtyItems)
        setQtyList_->addItem(QString::fromUtf8(item));
    setQtyList_->setEditable(true);
    // Recalc passes on the index and not the text. With -1 no item is chosen, although the edit
    // line shows a text.
    setQtyList_->setCurrentIndex(-1);
    setQtyList_->setEditText("кол-во операции");
    qtyRow->addWidget(setQty_);
    qtyRow->addWidget(setQtyList_);
    qtyRow->addWidget(new QLabel("для товаров с ненулевым текущим остатком", this));
    qtyRow->addStretch(1);
    outer->addLayout(qtyRow);
    setZeroQty_ = new QCheckBox(
        "Проставить количество ценников = 0 для товаров с нулевым текущим остатком или нулевой ценой", this);
    outer->addWidget(setZeroQty_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton("Печатать", QDialogButtonBox::AcceptRole);
    print->setDefault(true);
    buttons->addButton("Отмена", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    // These are connected after the combo box has been set up, so filling it starts no
    // recalculation.
    connect(setQty_, &QCheckBox::toggled, this, [this] { Recalc(); });
    connect(setZeroQty_, &QCheckBox::toggled, this, [this] { Recalc(); });
    connect(setQtyList_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Recalc(); });
    // Copies an edited cell back into rows_, which is what Rows() returns. Text that is not an
    // integer changes nothing, and the Fill below restores the number: "abc" typed over 5 becomes
    // 5 again. An edited operation quantity does not change the label count here; that is left to
    // the next Recalc.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || !item)
            return;
        const std::size_t row = static_cast<std::size_t>(item->row());
        if (row >= rows_.size())
            return;
        bool ok = false;
        const int value = item->text().toInt(&ok);
        if (item->column() == lcQuantity && ok)
            rows_[row].quantity = value;
        else if (item->column() == lcFinalQuantity && ok)
            rows_[row].finalQuantity = value;
        // Fill replaces every item of the grid, including the one that sent the signal, so item
        // must not be used after this call.
        Fill();
    });
    // The first counts come from the same routine as later ones, with arguments that match the
    // fresh controls: both boxes off and no item chosen.
    RecalcFinalQuantity(rows_, false, -1, false);
    Fill();
    resize(900, 500);
}

// Reads all three controls whichever of them changed, so one function serves the three signals.
void TLabelsPrintConfig::Recalc()
{
    RecalcFinalQuantity(rows_, setQty_->isChecked(), setQtyList_->currentIndex(), setZeroQty_->isChecked());
    Fill();
}

// Rebuilds the grid with row i showing rows_[i], the match the edit handler relies on. Setting an
// item emits itemChanged; without filling_ the handler would take it for a user's edit and call
// Fill again without end.
void TLabelsPrintConfig::Fill()
{
    filling_ = true;
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TLabelConfigRow& r = rows_[i];
        const QString cells[lcCount] = {QString::number(r.code),
                                        QString::fromStdString(r.name),
                                        QString::fromStdString(core::utils::CurrStr(r.price, false)),
                                        QString::number(r.quantity),
                                        QString::number(r.curQuantity),
                                        QString::number(r.finalQuantity)};
        for (int c = 0; c < lcCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Only the two quantities can be typed over, and they are the only columns the edit
            // handler copies back.
            if (c != lcQuantity && c != lcFinalQuantity)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == lcCurQuantity)
                item->setBackground(QColor(0xFF, 0xFF, 0xE1));
            if (c == lcFinalQuantity)
                item->setBackground(Qt::white);
            grid_->setItem(static_cast<int>(i), c, item);
        }
    }
    filling_ = false;
}

// ---- PrintLabels ----

bool PrintLabels(const TLabelsPrintContext& context, int labelStyle, bool printBarcodes,
                 std::vector<TLabelSourceRow> rows, const TLabelsPrintPorts& ports, QWidget* parent)
{
    if (ports.configLabelsPrint) {
        std::vector<TLabelConfigRow> config = LabelConfigRows(*context.storage, rows);
        // A supplied port edits config in place. The dialog works on its own copy, so its rows are
        // taken over only after it is accepted.
        const bool confirmed = ports.configure ? ports.configure(config) : [&] {
            TLabelsPrintConfig dialog(config, parent);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            config = dialog.Rows();
            return true;
        }();
        if (!confirmed)
            return false;
        rows = LabelsFromConfig(config);
    }
    std::string file;
    if (labelStyle == 2) {
        std::string folder;
        // A failed read counts as no remembered folder, and the program folder is used below.
        try {
            os::TRegistry registry;
            folder = ReadUserPriceTagDir(registry);
        } catch (const std::exception&) {
        }
        if (folder.empty())
            folder = context.programFolder;
        file = ports.chooseTemplate
                   ? ports.chooseTemplate(folder)
                   : QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(folder), "Fast Report (*.frf)")
                         .toStdString();
        // A cancelled choice gives an empty name and leaves before the remembered folder is
        // rewritten.
        if (file.empty())
            return false;
        // Only the folder is kept: choosing D:/tags/a.frf stores D:/tags. If it cannot be written,
        // printing goes on.
        try {
            os::TRegistry registry;
            WriteUserPriceTagDir(registry, QFileInfo(QString::fromStdString(file)).absolutePath().toStdString());
        } catch (const std::exception&) {
        }
    }
    std::unique_ptr<report::TPreparedReport> labels;
    {
        // The block gives the cursor back before the preview opens. For styles 0 and 1 the file
        // name passed here is empty.
        TLabelsWaitCursor wait;
        labels = PrepareLabels(context, rows, labelStyle, printBarcodes, file);
    }
    if (!labels)
        return false;
    // The port receives ownership of the report; the built-in preview takes the report object
    // itself, moved out of the pointer.
    if (ports.show)
        ports.show(std::move(labels));
    else
        report::qt::ShowPreview(std::move(*labels), {}, parent);
    return true;
}

bool PrintLabels(const TLabelsPrintContext& context, int labelStyle, bool printBarcodes, db::TDataSet& dataSet,
                 const std::string& codeField, const std::string& nameField, const std::string& priceField,
                 const std::string& quantityField, const TLabelsPrintPorts& ports, QWidget* parent)
{
    std::vector<TLabelSourceRow> rows;
    {
        // The wait covers only the copying, so the normal cursor is back before the other overload
        // opens a dialog.
        TLabelsWaitCursor wait;
        rows = CopyLabelRows(dataSet, codeField, nameField, priceField, quantityField);
    }
    return PrintLabels(context, labelStyle, printBarcodes, std::move(rows), ports, parent);
}

}  // namespace warehouse
