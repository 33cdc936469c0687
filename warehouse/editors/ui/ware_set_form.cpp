/*
 * Keeps a ware-set editor and its widgets in step: the editor holds the data, and the tables are
 * rewritten from it after a change. Refresh fills the header and titles, then FillGrid the lines,
 * then FillComponents the parts of the current line. Input travels the other way through
 * CellEdited and HeaderEdited, and since the header boxes are copied only there, HeaderEdited runs
 * before choosing a date, printing or saving. The filling_ flag shuts CellEdited out while the
 * program itself writes cells. The environment and the window's callbacks come from process-wide
 * functions, which have to be set before ShowAssembleWareSetForm needs them.
 */
#include "warehouse/editors/ui/ware_set_form.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

#include "core/ui/qt_values.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

namespace {

QString SetText(const std::string& s) { return QString::fromStdString(s); }

// The order here must match the header labels set in Refresh, which go by position; the last
// enumerator is the number of columns, so a new column belongs before it.
enum TSetColumn { kSetCode, kSetExt, kSetName, kSetUnit, kSetQty, kSetRequire, kSetCount };
enum TPartColumn { kPartCode, kPartExt, kPartName, kPartAmount, kPartCur, kPartRequire, kPartCount };

// The static lives inside the function, so it is built on first use and can be set from another
// file's start-up code whatever the initialisation order.
std::function<TWareSetEnv()>& SetEnvSource()
{
    static std::function<TWareSetEnv()> source;
    return source;
}

std::function<void(TAssembleWareSetForm&)>& SetFormWiring()
{
    static std::function<void(TAssembleWareSetForm&)> wiring;
    return wiring;
}

}  // namespace

void SetWareSetEnvSource(std::function<TWareSetEnv()> source) { SetEnvSource() = std::move(source); }
// Until a source is set, callers get a default-built environment.
TWareSetEnv WareSetEnv() { return SetEnvSource() ? SetEnvSource()() : TWareSetEnv{}; }
void SetWareSetFormWiring(std::function<void(TAssembleWareSetForm&)> wiring) { SetFormWiring() = std::move(wiring); }

// The prompts are kept by reference, so they must outlive the window.
TAssembleWareSetForm::TAssembleWareSetForm(IExtIncomePrompts& prompts, TWareSetEnv env, int setKind, QWidget* parent)
    : QDialog(parent), prompts_(prompts), editor_(prompts, env, setKind)
{
    // A name of its own among the documents' editors, which are plain
    // dialogs all, one for each of the three documents this window makes:
    // the window walk tells them apart by it.
    static const char* const kNames[3] = {"TAssembleWareSetForm", "TAssembleWareSetForm.PromoSetProduce",
                                          "TAssembleWareSetForm.PromoSetBreakUp"};
    // A kind outside 0 to 2 falls back to the first name instead of reading past the array: 3
    // gives index 0.
    setObjectName(QString::fromLatin1(kNames[setKind >= 0 && setKind < 3 ? setKind : 0]));
    setWindowTitle(QString::fromUtf8("Приготовление блюд"));
    auto* root = new QVBoxLayout(this);
    auto* hat = new QGridLayout;
    docNoEdit = new QLineEdit(this);
    createdAtEdit = new QDateTimeEdit(this);
    createdAtEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    selectDtButton = new QPushButton("...", this);
    selectDtButton->setToolTip(QString::fromUtf8("Выбор даты/времени с привязкой к сменам"));
    hat->addWidget(new QLabel(QString::fromUtf8("№ документа"), this), 0, 0);
    hat->addWidget(docNoEdit, 0, 1);
    hat->addWidget(new QLabel(QString::fromUtf8("Дата/время"), this), 0, 2);
    hat->addWidget(createdAtEdit, 0, 3);
    hat->addWidget(selectDtButton, 0, 4);
    root->addLayout(hat);

    grid = new QTableWidget(0, kSetCount, this);
    root->addWidget(grid, 2);
    components = new QTableWidget(0, kPartCount, this);
    components->setEditTriggers(QAbstractItemView::NoEditTriggers);
    root->addWidget(components, 1);
    // This reads the parameter after the editor was built from it, so env must be copied into the
    // editor, not moved.
    const bool ext = env.extIdentifierUsage;
    grid->setColumnHidden(kSetExt, !ext);
    components->setColumnHidden(kPartExt, !ext);

    auto* buttons = new QHBoxLayout;
    addButton = new QPushButton("+", this);
    deleteButton = new QPushButton("-", this);
    okButton = new QPushButton(QString::fromUtf8("Ок"), this);
    printButton = new QPushButton(QString::fromUtf8("Печать"), this);
    cancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(addButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(printButton);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    root->addLayout(buttons);

    // Else the first button in the focus chain would be the default, the
    // shift-bound date chooser, opened by every Enter on the lines.
    core::ui::AcceptOnCtrlEnterOnly(*this);
    connect(okButton, &QPushButton::clicked, this, &TAssembleWareSetForm::accept);
    connect(cancelButton, &QPushButton::clicked, this, &TAssembleWareSetForm::reject);
    connect(addButton, &QPushButton::clicked, this, &TAssembleWareSetForm::Pick);
    connect(printButton, &QPushButton::clicked, this, &TAssembleWareSetForm::Print);
    // With no current row nothing is deleted, and the refill merely redraws the same lines.
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        if (grid->currentRow() >= 0) editor_.DeleteLine(static_cast<std::size_t>(grid->currentRow()));
        FillGrid();
    });
    connect(selectDtButton, &QPushButton::clicked, this, [this] {
        // The typed header goes to the editor first: the chooser then starts from the time on
        // screen, and Refresh doesn't put the old document number back over the typed one.
        HeaderEdited();
        editor_.createdAt = SliceService().SelectDT(editor_.createdAt);
        Refresh();
    });
    // This signal fires for cells set by the program as well as by the user; CellEdited tells them
    // apart by filling_.
    connect(grid, &QTableWidget::cellChanged, this, &TAssembleWareSetForm::CellEdited);
    // The catalogue may be used to change the ware, so the lines are drawn again after it returns.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (!showWare || row < 0 || static_cast<std::size_t>(row) >= editor_.Lines().size()) return;
        showWare(editor_.Lines()[static_cast<std::size_t>(row)].code, editor_.ReadOnly());
        FillGrid();
    });
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { FillComponents(); });
    resize(900, 600);
}

void TAssembleWareSetForm::Refresh()
{
    // FillGrid sets and clears the same flag itself, so it is called only after this block has
    // cleared it.
    filling_ = true;
    const bool ro = editor_.ReadOnly();
    setWindowTitle(SetText(editor_.Caption()));
    docNoEdit->setText(SetText(editor_.docNo));
    docNoEdit->setReadOnly(ro);
    createdAtEdit->setDateTime(core::ui::ToQDateTime(editor_.createdAt));
    createdAtEdit->setReadOnly(ro);
    selectDtButton->setEnabled(!ro);
    addButton->setVisible(!ro);
    deleteButton->setVisible(!ro);
    grid->setHorizontalHeaderLabels({QString::fromUtf8("Код"), QString::fromUtf8("Доп. код"),
                                     QString::fromUtf8("Наименование"), QString::fromUtf8("Ед. изм."),
                                     QString::fromUtf8("Текущее кол-во"), SetText(editor_.QuantityColumnTitle())});
    components->setHorizontalHeaderLabels({QString::fromUtf8("Код"), QString::fromUtf8("Доп. код"),
                                           QString::fromUtf8("Наименование"), QString::fromUtf8("Кол-во в блюде"),
                                           QString::fromUtf8("Текущее кол-во"),
                                           SetText(editor_.ComponentQuantityTitle())});
    filling_ = false;
    FillGrid();
}

void TAssembleWareSetForm::FillGrid()
{
    filling_ = true;
    const auto& lines = editor_.Lines();
    // Taken before the row count changes, because shrinking the table can move the current cell.
    const int current = grid->currentRow();
    grid->setRowCount(static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TWareSetLine& l = lines[i];
        const int row = static_cast<int>(i);
        // The table owns the items it is given and deletes the one it replaces, so making new
        // items on each fill leaks nothing.
        auto set = [this, row](int column, const QString& text, bool editable) {
            auto* item = new QTableWidgetItem(text);
            if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(row, column, item);
        };
        set(kSetCode, QString::number(l.code), false);
        set(kSetExt, SetText(l.extIdentifier), false);
        set(kSetName, SetText(l.name), false);
        set(kSetUnit, SetText(l.unitName), false);
        set(kSetQty, SetText(rtl::FloatToStr(l.quantity)), false);
        set(kSetRequire, SetText(rtl::FloatToStr(l.requireQuantity)), !editor_.ReadOnly());
    }
    // The cursor stays on its row number if that row still exists. After deleting row 2 of rows 0
    // to 2, two rows remain, 2 < 2 fails, and the cursor goes to row 0.
    if (current >= 0 && current < grid->rowCount())
        grid->setCurrentCell(current, kSetRequire);
    else if (grid->rowCount() > 0)
        grid->setCurrentCell(0, kSetRequire);
    // Captions and names read whole; the grids scroll instead.
    grid->resizeColumnsToContents();
    filling_ = false;
    // Called outright, since currentCellChanged stays silent when the cursor ends where it was,
    // although the quantities under it may be new.
    FillComponents();
}

void TAssembleWareSetForm::FillComponents()
{
    const int row = grid->currentRow();
    // Emptied before the row test, so a grid without a current row shows no parts left over from
    // the last one.
    components->setRowCount(0);
    if (row < 0) return;
    const std::vector<TWareSetComponent> parts = editor_.Components(static_cast<std::size_t>(row));
    components->setRowCount(static_cast<int>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const TWareSetComponent& c = parts[i];
        const int r = static_cast<int>(i);
        components->setItem(r, kPartCode, new QTableWidgetItem(QString::number(c.wareCode)));
        components->setItem(r, kPartExt, new QTableWidgetItem(SetText(c.extIdentifier)));
        components->setItem(r, kPartName, new QTableWidgetItem(SetText(c.name)));
        components->setItem(r, kPartAmount, new QTableWidgetItem(SetText(rtl::FloatToStr(c.amount))));
        components->setItem(r, kPartCur, new QTableWidgetItem(SetText(rtl::FloatToStr(c.curQuantity))));
        components->setItem(r, kPartRequire, new QTableWidgetItem(SetText(rtl::FloatToStr(c.requireQuantity))));
    }
    components->resizeColumnsToContents();
}

// Takes a typed required quantity to the editor; an emptied cell counts as 0. The refill comes
// before the return to the cell because it replaces the items and moves the cursor. It also puts
// the editor's number back over text that was not taken.
void TAssembleWareSetForm::CellEdited(int row, int column)
{
    if (filling_ || column != kSetRequire || row < 0) return;
    std::optional<double> typed;
    const bool taken = core::ui::TakeTypedNumber(grid->item(row, column)->text(), typed);
    if (taken) editor_.SetQuantity(static_cast<std::size_t>(row), typed.value_or(0));
    FillGrid();
    if (!taken) core::ui::ReturnToCell(*grid, row, column);
}

void TAssembleWareSetForm::HeaderEdited()
{
    if (editor_.ReadOnly()) return;
    editor_.docNo = docNoEdit->text().toStdString();
    const rtl::TDateTime typed = core::ui::FromQDateTime(createdAtEdit->dateTime());
    // Date values count days, so times 86400 gives seconds. The box shows whole seconds: a stored
    // 10:15:30.4 against 10:15:30 differs by 0.4 and is left alone, so merely opening and saving
    // doesn't shift the time.
    if (std::fabs(typed.Value() - editor_.createdAt.Value()) * 86400 >= 1) editor_.createdAt = typed;
}

void TAssembleWareSetForm::Pick()
{
    if (editor_.ReadOnly() || !pickWare) return;
    const std::int32_t ware = pickWare(editor_.PickMode());
    // A ware the editor turns down leaves the grid and the cursor untouched.
    if (!editor_.AppendWare(ware)) return;
    FillGrid();
    // The quantity is what comes next: the keys go to its cell, not back to
    // the "+" button that opened the picker.
    grid->setCurrentCell(grid->rowCount() - 1, kSetRequire);
    grid->setFocus(Qt::OtherFocusReason);
}

void TAssembleWareSetForm::Print()
{
    if (editor_.Lines().empty()) {
        prompts_.Error("Документ не содержит позиций", "Нельзя распечатать документ");
        return;
    }
    // The print callback is handed the editor, not the widgets, so a number or time just typed has
    // to be copied over first.
    HeaderEdited();
    if (print) print(editor_);
}

void TAssembleWareSetForm::keyPressEvent(QKeyEvent* event)
{
    // A plain Space opens the picker from the grid or a button, but within a line edit it must
    // remain a character to type.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        !qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        Pick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAssembleWareSetForm::accept()
{
    HeaderEdited();
    try {
        // Print is handed over as a callback, so the editor decides whether and when it runs. A
        // false result keeps the window open, showing what the editor now holds.
        if (!editor_.Ok([this] { Print(); })) {
            Refresh();
            return;
        }
    } catch (const rtl::EAbort&) {
        // An abort keeps the window open without a message; other exceptions go to the error box
        // below.
        Refresh();
        return;
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
        Refresh();
        return;
    }
    // Set before closing, so that a reject arriving from here on doesn't ask about cancelling a
    // document already accepted.
    closingWithOk_ = true;
    QDialog::accept();
}

// Escape and the window's close button also arrive here through QDialog, so they ask the same
// question as the cancel button.
void TAssembleWareSetForm::reject()
{
    if (!closingWithOk_ && !editor_.ConfirmCancel()) return;
    QDialog::reject();
}

bool ShowAssembleWareSetForm(std::int32_t code, bool readOnly, int setKind)
{
    // Declared before the form, and so destroyed after it, because the form holds a reference to
    // it.
    TQtExtIncomePrompts prompts;
    TAssembleWareSetForm form(prompts, WareSetEnv(), setKind);
    if (SetFormWiring()) SetFormWiring()(form);
    if (code != -1) form.Editor().LoadFromDB(code);
    form.Editor().SetReadOnly(readOnly);
    // Comes after loading and the read-only switch, since captions, button visibility and cell
    // flags are all taken from the editor at this moment.
    form.Refresh();
    return form.exec() == QDialog::Accepted;
}

}  // namespace warehouse::editors
