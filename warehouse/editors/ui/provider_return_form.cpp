#include "warehouse/editors/ui/provider_return_form.h"

#include <algorithm>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

#include "core/ui/qt_values.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/level_header.h"
#include "platform/ui/table_fit.h"
#include "platform/rtl/format.h"
#include "warehouse/editors/ui/doc_created_notice_form.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

namespace {

QString RetText(const std::string& s) { return QString::fromStdString(s); }

enum TRetColumn {
    kRetRN,
    kRetCode,
    kRetExt,
    kRetName,
    kRetStock,
    kRetIncPrice,
    kRetNds,
    kRetQty,
    kRetSelfByInc,
    kRetSelfSum,
    kRetRetail,
    kRetUnit,
    kRetSelf,
    kRetCount
};

std::function<TProviderReturnEnv()>& RetEnvSource()
{
    static std::function<TProviderReturnEnv()> source;
    return source;
}

}  // namespace

void SetProviderReturnEnvSource(std::function<TProviderReturnEnv()> source) { RetEnvSource() = std::move(source); }

TProviderReturnEnv ProviderReturnEnv() { return RetEnvSource() ? RetEnvSource()() : TProviderReturnEnv{}; }

TProviderReturnForm::TProviderReturnForm(IExtIncomePrompts& prompts, TProviderReturnEnv env, QWidget* parent)
    : QDialog(parent), prompts_(prompts), editor_(prompts, std::move(env))
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TProviderReturnForm"));
    setWindowTitle(QString::fromUtf8("Возврат товара поставщику"));
    auto* root = new QVBoxLayout(this);
    auto* info = new QGroupBox(QString::fromUtf8("Общая информация"), this);
    auto* g = new QGridLayout(info);
    numberEdit = new QLineEdit(info);
    dateEdit = new QDateTimeEdit(info);
    dateEdit->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    selectDtButton = new QPushButton("...", info);
    selectDtButton->setToolTip(QString::fromUtf8("Выбор даты/времени с привязкой к сменам"));
    supplierBox = new QComboBox(info);
    comingDocInfo = new QLabel(info);
    vatInfo = new QLabel(info);
    chooseDocButton = new QPushButton(QString::fromUtf8("Изменить исходный документ"), info);
    g->addWidget(new QLabel(QString::fromUtf8("№ документа"), info), 0, 0);
    g->addWidget(numberEdit, 0, 1);
    g->addWidget(new QLabel(QString::fromUtf8("Дата/время"), info), 0, 2);
    g->addWidget(dateEdit, 0, 3);
    g->addWidget(selectDtButton, 0, 4);
    g->addWidget(new QLabel(QString::fromUtf8("Поставщик"), info), 1, 0);
    g->addWidget(supplierBox, 1, 1, 1, 4);
    g->addWidget(new QLabel(QString::fromUtf8("Исходный документ:"), info), 2, 0);
    g->addWidget(comingDocInfo, 2, 1, 1, 2);
    g->addWidget(chooseDocButton, 2, 3, 1, 2);
    g->addWidget(new QLabel(QString::fromUtf8("НДС:"), info), 3, 0);
    g->addWidget(vatInfo, 3, 1, 1, 4);
    root->addWidget(info);

    grid = new QTableWidget(0, kRetCount, this);
    grid->setHorizontalHeaderLabels(
        {"", QString::fromUtf8("Товар|Код"), QString::fromUtf8("Товар|Доп. код"), QString::fromUtf8("Товар|Наименование"),
         QString::fromUtf8("Товар|В налич."), QString::fromUtf8("Прих. цена"), QString::fromUtf8("НДС в прих. цене"),
         QString::fromUtf8("Кол-во"), QString::fromUtf8("Учетная цена (себест.)"), QString::fromUtf8("Сумма"),
         QString::fromUtf8("Розн. Цена"), QString::fromUtf8("Ед. изм."), QString::fromUtf8("Себестоимость")});
    // "Товар" one cell over the ware's columns.
    ::ui::InstallLevelHeader(*grid);
    grid->setColumnHidden(kRetSelfSum, true);
    grid->setColumnHidden(kRetExt, !editor_.Env().extIdentifierUsage);
    root->addWidget(grid, 1);
    grid->resizeColumnsToContents();

    auto* buttons = new QHBoxLayout;
    okButton = new QPushButton(QString::fromUtf8("Ок"), this);
    printButton = new QPushButton(QString::fromUtf8("&Печать"), this);
    insertButton = new QPushButton("+", this);
    deleteButton = new QPushButton("-", this);
    deleteButton->setToolTip(QString::fromUtf8("Удалить"));
    cancelButton = new QPushButton(QString::fromUtf8("Отмена"), this);
    printMenu = new QMenu(this);
    QAction* internalItem = printMenu->addAction(QString::fromUtf8("Возврат поставщику (внутренний док.)"));
    QAction* waybillItem = printMenu->addAction(QString::fromUtf8("Накладная на возврат"));
    buttons->addWidget(okButton);
    buttons->addWidget(printButton);
    buttons->addWidget(insertButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    root->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &TProviderReturnForm::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(printButton, &QPushButton::clicked, this, [this] {
        if (print) print(false);
    });
    connect(internalItem, &QAction::triggered, this, [this] {
        if (print) print(true);
    });
    connect(waybillItem, &QAction::triggered, this, [this] {
        if (print) print(false);
    });
    connect(insertButton, &QPushButton::clicked, this, [this] {
        editor_.AppendFromReceipt();
        FillGrid();
    });
    connect(deleteButton, &QPushButton::clicked, this, &TProviderReturnForm::DeleteLine);
    grid->installEventFilter(this);
    connect(chooseDocButton, &QPushButton::clicked, this, &TProviderReturnForm::ChooseAnotherReceipt);
    connect(selectDtButton, &QPushButton::clicked, this, [this] {
        HeaderEdited();
        const rtl::TDateTime chosen = SliceService().SelectDT(editor_.Hat().createdAt);
        editor_.Hat().createdAt = chosen;
        Refresh();
    });
    connect(grid, &QTableWidget::cellChanged, this, &TProviderReturnForm::CellEdited);
    // Every title whole, on the screen.
    ::ui::ResizeWithinScreenWhenShown(*this, QSize(std::max(1000, ::ui::WidenColumnsToTitles(*grid) + 60), 560));
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != kRetName || !pickWare || row < 0 || static_cast<std::size_t>(row) >= editor_.Lines().size())
            return;
        const std::int32_t ware = pickWare(editor_.Lines()[static_cast<std::size_t>(row)].wareCode);
        if (editor_.AppendPickedWare(ware)) FillGrid();
    });
}

void TProviderReturnForm::DeleteLine()
{
    const int row = grid->currentRow();
    if (row < 0 || !editor_.DeleteLine(static_cast<std::size_t>(row))) return;
    FillGrid();
    if (grid->rowCount() > 0) grid->setCurrentCell(std::min(row, grid->rowCount() - 1), kRetQty);
    grid->setFocus();
}

bool TProviderReturnForm::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's own keys: a quantity being typed has its editor's.
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            DeleteLine();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TProviderReturnForm::Refresh()
{
    filling_ = true;
    const TProviderReturnHat& h = editor_.Hat();
    const bool editable = editor_.Editable();
    const bool editMode = editor_.EditMode();
    const bool isNew = editable && !editMode;
    setWindowTitle(RetText(editor_.Title()));
    numberEdit->setText(RetText(h.number));
    numberEdit->setReadOnly(!isNew);
    dateEdit->setDateTime(core::ui::ToQDateTime(h.createdAt));
    dateEdit->setEnabled(editable);
    selectDtButton->setVisible(editable && !editor_.Env().mainStore);
    if (supplierBox->count() == 0 && suppliers)
        for (const auto& s : suppliers()) supplierBox->addItem(RetText(s.second), s.first);
    supplierBox->setCurrentIndex(supplierBox->findData(h.destProviderCode));
    supplierBox->setEnabled(isNew);
    comingDocInfo->setText(RetText(editor_.ComingDocInfo()));
    vatInfo->setText(RetText(editor_.VatInfo()));
    chooseDocButton->setEnabled(isNew);
    okButton->setEnabled(editable);
    insertButton->setVisible(editMode);
    deleteButton->setVisible(editable);
    cancelButton->setText(editable ? QString::fromUtf8("Отмена") : QString::fromUtf8("Закрыть"));
    filling_ = false;
    FillGrid();
}

void TProviderReturnForm::FillGrid()
{
    filling_ = true;
    editor_.Recalc();
    const auto& lines = editor_.Lines();
    grid->setRowCount(static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TProviderReturnLine& l = lines[i];
        const int row = static_cast<int>(i);
        auto set = [this, row](int column, const QString& text, bool editable) {
            auto* item = new QTableWidgetItem(text);
            if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(row, column, item);
        };
        set(kRetRN, QString::number(row + 1), false);
        set(kRetCode, QString::number(l.wareCode), false);
        set(kRetExt, RetText(l.extIdentifier), false);
        set(kRetName, RetText(l.wareName), false);
        set(kRetStock, RetText(rtl::FloatToStr(l.currentQuantity)), false);
        set(kRetIncPrice, RetText(rtl::FormatFloat("0.00", l.incPrice)), false);
        set(kRetNds, RetText(rtl::FormatFloat("0.00", l.ndsValue)), false);
        set(kRetQty, l.quantity ? RetText(rtl::FloatToStr(*l.quantity)) : QString(), editor_.Editable());
        set(kRetSelfByInc, RetText(rtl::FormatFloat("0.00", l.selfPriceByIncoming)), false);
        set(kRetSelfSum, RetText(rtl::FormatFloat("0.00", l.selfSumm)), false);
        set(kRetRetail, RetText(rtl::FormatFloat("0.00", l.retailPrice)), false);
        set(kRetUnit, RetText(l.unitName), false);
        set(kRetSelf, RetText(rtl::FormatFloat("0.00", l.selfPrice)), false);
    }
    // Column captions and ware names read whole; the grid scrolls instead.
    grid->resizeColumnsToContents();
    filling_ = false;
}

void TProviderReturnForm::CellEdited(int row, int column)
{
    if (filling_ || column != kRetQty || row < 0) return;
    std::optional<double> typed;
    const bool taken = core::ui::TakeTypedNumber(grid->item(row, column)->text(), typed);
    std::string problem;
    if (taken) {
        editor_.TypeQuantity(static_cast<std::size_t>(row), typed);
        problem = editor_.VerifyLine(static_cast<std::size_t>(row));
        if (!problem.empty()) prompts_.Error(problem, kCaptionError);
    }
    FillGrid();
    // The message took the focus; what is typed next belongs to the refused
    // quantity, not to whichever field the focus fell back on.
    if (!taken || !problem.empty()) core::ui::ReturnToCell(*grid, row, kRetQty);
}

void TProviderReturnForm::HeaderEdited()
{
    TProviderReturnHat& h = editor_.Hat();
    if (editor_.IsNew()) {
        h.number = numberEdit->text().toStdString();
        if (supplierBox->currentIndex() >= 0) h.destProviderCode = supplierBox->currentData().toInt();
    }
    if (editor_.Editable()) {
        const rtl::TDateTime typed = core::ui::FromQDateTime(dateEdit->dateTime());
        if (std::fabs(typed.Value() - h.createdAt.Value()) * 86400 >= 1) h.createdAt = typed;
    }
}

void TProviderReturnForm::ChooseAnotherReceipt()
{
    if (!pickReceipt) return;
    std::int32_t receipt = editor_.SourceReceiptCode();
    std::int32_t ware = editor_.WareFilter();
    if (!pickReceipt(receipt, ware)) return;
    if (!editor_.Lines().empty() &&
        !prompts_.Confirm("Заполнить возвратный документ на основании выбранного прихода?", kCaptionConfirm))
        return;
    try {
        editor_.CreateNewReturnByComing(receipt, ware);
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
    }
    Refresh();
}

void TProviderReturnForm::accept()
{
    if (!editor_.Editable()) return;
    HeaderEdited();
    try {
        if (!editor_.Save()) {
            Refresh();
            return;
        }
    } catch (const rtl::EAbort&) {
        Refresh();
        return;
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
        Refresh();
        return;
    }
    QDialog::accept();
}

namespace {

bool RunReturnForm(TProviderReturnForm& form) { return form.exec() == QDialog::Accepted; }

std::function<void(TProviderReturnForm&)>& ReturnFormWiring()
{
    static std::function<void(TProviderReturnForm&)> wiring;
    return wiring;
}

void WireReturnForm(TProviderReturnForm& form)
{
    if (ReturnFormWiring()) ReturnFormWiring()(form);
}

TProviderReturnEnv NoticeEnv(std::function<TProviderReturnForm*()> form)
{
    TProviderReturnEnv env = ProviderReturnEnv();
    env.notifyCreated = [form](const std::string& caption, const std::string& text) {
        TProviderReturnForm* f = form();
        ShowDocCreatedNotice(f, caption, f ? f->printMenu : nullptr, text, std::string());
    };
    return env;
}

}  // namespace

void SetProviderReturnFormWiring(std::function<void(TProviderReturnForm&)> wiring)
{
    ReturnFormWiring() = std::move(wiring);
}

bool CreateProviderReturn(std::int32_t receiptCode, std::int32_t wareFilter)
{
    TQtExtIncomePrompts prompts;
    TProviderReturnForm* self = nullptr;
    TProviderReturnForm form(prompts, NoticeEnv([&self] { return self; }));
    self = &form;
    WireReturnForm(form);
    form.Editor().CreateNewReturnByComing(receiptCode, wareFilter);
    form.Refresh();
    return !RunReturnForm(form);
}

void ShowProviderReturn(std::int32_t code)
{
    TQtExtIncomePrompts prompts;
    TProviderReturnForm form(prompts, ProviderReturnEnv());
    WireReturnForm(form);
    form.Editor().LoadFromDB(code, false);
    form.Refresh();
    RunReturnForm(form);
}

void EditProviderReturn(std::int32_t code)
{
    TQtExtIncomePrompts prompts;
    if (TProviderReturnEditor::SourceReceiptOf(code) < 0) {
        prompts.Error(
            rtl::Format("Для документа Возврата поставщику № = %d, не найден соответствующий документ Прихода "
                        "от поставщика",
                        {code}),
            kCaptionError);
        return;
    }
    TProviderReturnForm* self = nullptr;
    TProviderReturnForm form(prompts, NoticeEnv([&self] { return self; }));
    self = &form;
    WireReturnForm(form);
    form.Editor().LoadFromDB(code, true);
    form.Refresh();
    RunReturnForm(form);
}

}  // namespace warehouse::editors
