/*
 * Lets the user set attributes and properties for all wares of a group, leaving the rules to
 * logic_. Values gathers the widgets and props_ into one TGroupAttrValues; Refresh asks logic_
 * from it which fields and buttons are enabled, and Apply passes it on to be written. Properties
 * live twice, in props_ and in the rows of gridProps_, and the two must keep the same order and
 * length. Switching the wares on or off is a separate action that takes effect at once, without
 * the set button.
 */
#include "warehouse/catalog/ui/group_attrs_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/shop/shop_storage.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

// An editor's number; none when it is empty. A comma counts as the point.
std::optional<double> AttrNumber(const QLineEdit* edit)
{
    QString text = edit->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    text.replace(',', '.');
    text.remove('%');
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QLineEdit* AttrNumberEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaximumWidth(90);
    return edit;
}

}  // namespace

TSetGroupAttrForm::TSetGroupAttrForm(TGroupAttrContext context, std::int32_t groupCode, const std::string& caption,
                                     std::function<std::pair<std::int32_t, std::string>()> pickProperty,
                                     TDictDialogs dialogs, QWidget* parent)
    : TBasicForm(parent),
      logic_(context, groupCode),
      pickProperty_(std::move(pickProperty)),
      dialogs_(std::move(dialogs))
{
    // The context was copied into logic_ rather than moved, because the list of alcohol types
    // below still reads context.Storage.
    setObjectName("SetGroupAttrForm");
    setWindowTitle(QString::fromStdString(caption));
    auto* grid = new QGridLayout;
    int row = 0;
    cbNDS_ = new QCheckBox("Ставка НДС:", this);
    cbNDS_->setObjectName("cbNDS");
    ndsEdit_ = new QDoubleSpinBox(this);
    ndsEdit_->setObjectName("NDSEdit");
    ndsEdit_->setRange(0, 20);
    ndsEdit_->setSuffix("%");
    ndsEdit_->setDecimals(2);
    // The label or box uses the current row and the editor beside it advances the counter, so a
    // new pair can be inserted without renumbering.
    grid->addWidget(cbNDS_, row, 0);
    grid->addWidget(ndsEdit_, row++, 1);
    minRemEdit_ = AttrNumberEdit(this, "MinRemEdit");
    grid->addWidget(new QLabel("Минимальный\nостаток", this), row, 0);
    grid->addWidget(minRemEdit_, row++, 1);
    optimalQtyEdit_ = AttrNumberEdit(this, "OptimalQtyEdit");
    grid->addWidget(new QLabel("Оптимальное\nколичество", this), row, 0);
    grid->addWidget(optimalQtyEdit_, row++, 1);
    cbIsAlco_ = new QCheckBox("Является алкогольной продукцией", this);
    cbIsAlco_->setObjectName("cbIsAlco");
    grid->addWidget(cbIsAlco_, row++, 0, 1, 2);
    auto* alcoTypeLabel = new QLabel("Код по классификатору алкогольной продукции:", this);
    alcoType_ = new QComboBox(this);
    alcoType_->setObjectName("dbcbAlcoWareType");
    // The first entry is blank and carries an invalid QVariant, meaning no type chosen; Values
    // recognises it by isValid().
    alcoType_->addItem(QString(), QVariant());
    // The code is both the start of the visible text and the item's data. A null name is replaced
    // by an empty string, so code 5 without a name shows as "5 ".
    for (const auto& r : context.Storage->OpenRecordSet("SELECT Code, Name FROM AlcoWareType ORDER BY Code").Rows)
        alcoType_->addItem(QString::number(rtl::VarToInt(r[0])) + " " +
                               QString::fromStdString(r[1].IsNull() ? std::string() : rtl::VarToStr(r[1])),
                           rtl::VarToInt(r[0]));
    grid->addWidget(alcoTypeLabel, row, 0);
    grid->addWidget(alcoType_, row++, 1);
    alcoVolumeLabel_ = new QLabel("Объем АП", this);
    alcoVolume_ = AttrNumberEdit(this, "nmAlcoVolume");
    alcoVolume_->setToolTip("Объем алкогольной продукции:");
    grid->addWidget(alcoVolumeLabel_, row, 0);
    grid->addWidget(alcoVolume_, row++, 1);
    auto* normLabel = new QLabel("Норма естественной убыли:", this);
    writeOffNorm_ = AttrNumberEdit(this, "nmWriteOffNorm");
    grid->addWidget(normLabel, row, 0);
    grid->addWidget(writeOffNorm_, row++, 1);

    gridProps_ = new QTableWidget(0, 2, this);
    gridProps_->setObjectName("gridProps");
    gridProps_->setHorizontalHeaderLabels({"Свойство", "Значение"});
    gridProps_->horizontalHeader()->setStretchLastSection(true);
    // Both objects need the filter: key and focus events arrive at the table, mouse events at its
    // viewport.
    gridProps_->installEventFilter(this);
    gridProps_->viewport()->installEventFilter(this);
    // Copies an edited value into the property of the same row. Names in column 0 are ignored, and
    // the bound check skips rows that have no property yet.
    connect(gridProps_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 1 && item->row() < static_cast<int>(props_.size()))
            props_[static_cast<std::size_t>(item->row())].Value = item->text().toStdString();
    });

    btnAllWareDisable_ = new QPushButton("Все товары не активны", this);
    btnAllWareDisable_->setObjectName("btnAllWareDisable");
    btnAllWareDisable_->setToolTip("Сделать все товары группы временно не активными");
    btnAllWareEnable_ = new QPushButton("Все товары активны", this);
    btnAllWareEnable_->setObjectName("btnAllWareEnable");
    btnAllWareEnable_->setToolTip("Сделать все товары группы активными");
    cbIncSubGroups_ = new QCheckBox("Включая товары подгрупп", this);
    cbIncSubGroups_->setObjectName("cbIncSubGroups");
    btnSet_ = new QPushButton("Установить", this);
    btnSet_->setObjectName("btnSet");
    auto* btnClose = new QPushButton("Закрыть", this);
    btnClose->setObjectName("btnClose");

    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("Укажите атрибуты товара, которые следует установить для всей группы:", this));
    box->addLayout(grid);
    box->addWidget(gridProps_, 1);
    auto* use = new QHBoxLayout;
    use->addWidget(btnAllWareDisable_);
    use->addWidget(btnAllWareEnable_);
    box->addLayout(use);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbIncSubGroups_);
    bottom->addStretch(1);
    bottom->addWidget(btnSet_);
    bottom->addWidget(btnClose);
    box->addLayout(bottom);

    // Without the create right the window only shows.
    const bool create = logic_.CanSet();
    cbNDS_->setEnabled(logic_.VatBoxEnabled());
    cbIsAlco_->setEnabled(logic_.AlcoBoxEnabled());
    // This state of alcoVolume_ is provisional, as Refresh at the end sets it again from the
    // alcohol rules; writeOffNorm_ is decided here for good.
    alcoVolume_->setEnabled(create);
    writeOffNorm_->setEnabled(create);
    normLabel->setEnabled(create);
    alcoTypeLabel->setEnabled(create);
    if (!create)
        for (QWidget* w : std::initializer_list<QWidget*>{ndsEdit_, alcoVolume_, writeOffNorm_, alcoType_})
            w->setStyleSheet("background-color: aqua;");

    for (QLineEdit* e : {minRemEdit_, optimalQtyEdit_, alcoVolume_, writeOffNorm_})
        connect(e, &QLineEdit::textChanged, this, &TSetGroupAttrForm::Refresh);
    connect(cbNDS_, &QCheckBox::toggled, this, &TSetGroupAttrForm::Refresh);
    connect(cbIsAlco_, &QCheckBox::toggled, this, &TSetGroupAttrForm::Refresh);
    connect(btnSet_, &QPushButton::clicked, this, &TSetGroupAttrForm::Apply);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAllWareDisable_, &QPushButton::clicked, this, [this] { SetWaresDisabled(true); });
    connect(btnAllWareEnable_, &QPushButton::clicked, this, [this] { SetWaresDisabled(false); });
    // Has to precede Refresh, which compares the box with this start state through Values.
    alcoStart_ = cbIsAlco_->isChecked();
    Refresh();
}

TGroupAttrValues TSetGroupAttrForm::Values() const
{
    TGroupAttrValues v;
    v.VatChecked = cbNDS_->isChecked();
    v.Vat = ndsEdit_->value();
    v.MinRemainder = AttrNumber(minRemEdit_);
    v.OptimalQty = AttrNumber(optimalQtyEdit_);
    v.AlcoChecked = cbIsAlco_->isChecked();
    // Compares with the start state and does not count clicks: ticking the box and unticking it
    // again gives false.
    v.AlcoChanged = cbIsAlco_->isChecked() != alcoStart_;
    // With the blank entry selected, AlcoWareType stays as TGroupAttrValues initialises it.
    if (alcoType_->currentData().isValid())
        v.AlcoWareType = alcoType_->currentData().toInt();
    v.AlcoVolume = AttrNumber(alcoVolume_);
    v.WriteOffNorm = AttrNumber(writeOffNorm_);
    v.Props = props_;
    v.IncludeSubGroups = cbIncSubGroups_->isChecked();
    return v;
}

void TSetGroupAttrForm::Refresh()
{
    const TGroupAttrValues v = Values();
    // The rate needs a ticked box that is itself enabled, so it stays locked when logic_ does not
    // allow the VAT box.
    ndsEdit_->setEnabled(cbNDS_->isChecked() && cbNDS_->isEnabled());
    const bool details = logic_.AlcoDetailsEnabled(v);
    alcoType_->setEnabled(details);
    alcoVolume_->setEnabled(details);
    alcoVolumeLabel_->setEnabled(details);
    btnSet_->setEnabled(logic_.SetEnabled(v));
}

void TSetGroupAttrForm::AddProperty()
{
    // Without the right to set values, or without a picker, the call quietly does nothing.
    if (!logic_.CanSet() || !pickProperty_)
        return;
    const auto [code, name] = pickProperty_();
    // Only the property list is filled in, on a copy. If logic_ refuses the addition, props_ and
    // the grid both stay as they were.
    TGroupAttrValues v;
    v.Props = props_;
    if (!logic_.AddProp(v, code, name))
        return;
    // Updated before the grid, so that a change signal raised while the row is being filled finds
    // its property in place.
    props_ = v.Props;
    const int at = gridProps_->rowCount();
    gridProps_->insertRow(at);
    auto* nameItem = new QTableWidgetItem(QString::fromStdString(name));
    // The name is read-only because edits in this column are not carried back to props_.
    nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    gridProps_->setItem(at, 0, nameItem);
    gridProps_->setItem(at, 1, new QTableWidgetItem);
    gridProps_->setCurrentCell(at, 1);
    Refresh();
}

void TSetGroupAttrForm::DeleteProperty()
{
    const int row = gridProps_->currentRow();
    // With no current cell the row is -1 and nothing is deleted.
    if (row < 0 || row >= static_cast<int>(props_.size()))
        return;
    if (dialogs_.Confirm && !dialogs_.Confirm("Удалить назначенное свойство?"))
        return;
    // Both sides drop the same index. After deleting row 1 of three, the former row 2 is row 1 in
    // the vector and in the grid alike.
    props_.erase(props_.begin() + row);
    gridProps_->removeRow(row);
    Refresh();
}

void TSetGroupAttrForm::Apply()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty result means success and closes the window. A stop leaves it open with the input
    // intact, and its text, if there is one, is shown after the wait cursor has been removed.
    const auto stop = logic_.Apply(Values());
    QApplication::restoreOverrideCursor();
    if (!stop) {
        accept();
        return;
    }
    if (!stop->Text.empty() && dialogs_.Error)
        dialogs_.Error(stop->Text);
}

// Asks first, then changes the wares, then confirms. A refusal ends it before any change, and an
// exception is shown in place of the confirmation. The window stays open in each case.
void TSetGroupAttrForm::SetWaresDisabled(bool disabled)
{
    if (dialogs_.Confirm &&
        !dialogs_.Confirm(disabled ? TGroupAttrs::DisableQuestion() : TGroupAttrs::EnableQuestion()))
        return;
    try {
        logic_.SetWaresDisabled(disabled);
    } catch (const std::exception& e) {
        if (dialogs_.Error)
            dialogs_.Error(e.what());
        return;
    }
    if (dialogs_.Inform)
        dialogs_.Inform(disabled ? TGroupAttrs::DisabledText() : TGroupAttrs::EnabledText());
}

bool TSetGroupAttrForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == gridProps_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A double click on a name or on empty space adds a property. On a value it falls through,
        // so the table can open its editor.
        if (!gridProps_->itemAt(mouse->pos()) || gridProps_->itemAt(mouse->pos())->column() == 0) {
            AddProperty();
            return true;
        }
    }
    if (watched == gridProps_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            DeleteProperty();
            return true;
        }
        // Enter re-evaluates the set button but is not consumed, so the table still handles the
        // key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            Refresh();
    }
    // Editing a value does not call Refresh by itself; leaving the table is one of the moments
    // when the buttons catch up.
    if (watched == gridProps_ && event->type() == QEvent::FocusOut)
        Refresh();
    return TBasicForm::eventFilter(watched, event);
}

}  // namespace warehouse
