// The free receipt window (see print_check_form.h).
#include "devices/station/fiscal/ui/print_check_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace devices {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The form keeps a reference to the register, which must outlive it, and owns the logic. The boxes
// are filled before their signals are connected, so the index change caused by adding the first
// item does not reach the logic.
TPrintCheckForm::TPrintCheckForm(TEcr& ecr, std::vector<TCorrectionProduct> products, QWidget* parent)
    : QDialog(parent), ecr_(ecr), logic_(std::move(products))
{
    setObjectName("PrintCheckForm");
    setWindowTitle(Q(logic_.Caption()));
    sectionEdit = new QSpinBox(this);
    sectionEdit->setRange(1, 64);
    sumEdit = new QLineEdit(this);
    priceEdit = new QLineEdit(this);
    qtyEdit = new QLineEdit(this);
    vatEdit = new QLineEdit(this);
    wareNameEdit = new QComboBox(this);
    // The name may be chosen or typed freely, which is why this box has two handlers below.
    wareNameEdit->setEditable(true);
    for (const std::string& n : logic_.WareNames())
        wareNameEdit->addItem(Q(n));
    cbCheckCloseType = new QComboBox(this);
    for (const std::string& n : TPrintCheckLogic::PaymentKindNames())
        cbCheckCloseType->addItem(Q(n));
    cbTaxSystem = new QComboBox(this);
    for (const std::string& n : TPrintCheckLogic::TaxSystemNames())
        cbTaxSystem->addItem(Q(n));

    auto* form = new QFormLayout;
    form->addRow("Секция:", sectionEdit);
    form->addRow("Сумма:", sumEdit);
    form->addRow("Товар:", wareNameEdit);
    form->addRow("Цена:", priceEdit);
    form->addRow("Количество:", qtyEdit);
    form->addRow("Оплата:", cbCheckCloseType);
    form->addRow("НДС:", vatEdit);
    form->addRow("СНО:", cbTaxSystem);

    corrInfoPane = new QWidget(this);
    auto* info = new QFormLayout(corrInfoPane);
    maxCorrDisp = new QLabel("не ограничено", corrInfoPane);
    maxNegCorrDisp = new QLabel("не ограничено", corrInfoPane);
    curCorrDisp = new QLabel("0,00р.", corrInfoPane);
    info->addRow("Макс. регистрация:", maxCorrDisp);
    info->addRow("Макс. возврат:", maxNegCorrDisp);
    info->addRow("Всего скорректировано:", curCorrDisp);

    okBtn = new QPushButton("OK", this);
    cancelBtn = new QPushButton("Отмена", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);

    auto* root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(corrInfoPane);
    root->addLayout(buttons);

    // textEdited fires for the operator's typing but not for setText. ShowLogic can therefore
    // rewrite the coupled fields without starting their handlers; with textChanged, a recalculated
    // quantity would come back as an edit and recalculate the sum.
    connect(sumEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        logic_.SumChanged(t.toStdString());
        ShowLogic();
    });
    connect(priceEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        logic_.PriceChanged(t.toStdString());
        ShowLogic();
    });
    connect(qtyEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        logic_.QtyChanged(t.toStdString());
        ShowLogic();
    });
    connect(vatEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        logic_.VatChanged(t.toStdString());
        ShowLogic();
    });
    // activated is sent for a choice made by the operator, not for one made in code. The choice
    // also changes price and VAT, hence the full refresh.
    connect(wareNameEdit, &QComboBox::activated, this, [this](int index) {
        logic_.WareChosen(index);
        ShowLogic();
    });
    // Unlike textEdited, this signal also fires when ShowLogic calls setEditText, so showing_
    // filters out the form's own writes.
    connect(wareNameEdit, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!showing_)
            logic_.SetWareText(t.toStdString());
    });
    // This signal, like those of the tax system and the section, also fires from ShowLogic. It
    // then hands back the value just read from the logic and does not call ShowLogic, so there is
    // no loop.
    connect(cbCheckCloseType, &QComboBox::currentIndexChanged, this,
            [this](int i) { logic_.SetPaymentKindIndex(i); });
    connect(cbTaxSystem, &QComboBox::currentIndexChanged, this, [this](int i) { logic_.SetTaxSystemIndex(i); });
    connect(sectionEdit, &QSpinBox::valueChanged, this, [this](int v) { logic_.SetSection(v); });
    connect(okBtn, &QPushButton::clicked, this, &TPrintCheckForm::OkClicked);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ShowLogic();
}

// To be called before exec(): it loads the sum and limits into the logic, then redraws. Sums and
// limits are in ten-thousandths, so 150.00 is 1500000, and a maxCorrection of -1 means unlimited.
void TPrintCheckForm::Open(std::int32_t section, std::int64_t initialSum, std::int64_t maxCorrection,
                           std::int64_t maxNegCorrection, std::int64_t currentCorrection)
{
    logic_.Open(section, initialSum, maxCorrection, maxNegCorrection, currentCorrection);
    ShowLogic();
    sumEdit->setFocus();
}

// Copies the logic's whole state to the widgets. Handlers whose edit can change other fields call
// it after passing the edit on, so the logic remains the one place where values are calculated.
void TPrintCheckForm::ShowLogic()
{
    // A plain flag is enough, since no handler triggered from here calls ShowLogic again.
    showing_ = true;
    setWindowTitle(Q(logic_.Caption()));
    // setText moves the cursor to the end. Skipping equal text lets the operator go on typing in
    // the middle of a field; the same holds for the next three fields.
    if (sumEdit->text() != Q(logic_.SumText()))
        sumEdit->setText(Q(logic_.SumText()));
    if (priceEdit->text() != Q(logic_.PriceText()))
        priceEdit->setText(Q(logic_.PriceText()));
    if (qtyEdit->text() != Q(logic_.QtyText()))
        qtyEdit->setText(Q(logic_.QtyText()));
    if (vatEdit->text() != Q(logic_.VatText()))
        vatEdit->setText(Q(logic_.VatText()));
    sectionEdit->setValue(logic_.Section());
    cbCheckCloseType->setCurrentIndex(logic_.PaymentKindIndex());
    cbTaxSystem->setCurrentIndex(logic_.TaxSystemIndex());
    wareNameEdit->setEditText(Q(logic_.WareText()));
    corrInfoPane->setVisible(logic_.LimitsVisible());
    maxCorrDisp->setText(Q(logic_.MaxCorrectionText()));
    maxNegCorrDisp->setText(Q(logic_.MaxNegCorrectionText()));
    curCorrDisp->setText(Q(logic_.CurrentCorrectionText()));
    showing_ = false;
}

// Check, question, registration, in that order: nothing goes to the register until the fields have
// passed and the operator has confirmed. A failed check or a refusal leaves the window open with
// its entries.
void TPrintCheckForm::OkClicked()
{
    const TPrintCheckLogic::TCheck check = logic_.Check();
    if (!check.ok) {
        core::ShowError(check.error, "Ошибка");
        switch (check.focus) {
        case TPrintCheckLogic::TField::Sum: sumEdit->setFocus(); break;
        case TPrintCheckLogic::TField::Price: priceEdit->setFocus(); break;
        case TPrintCheckLogic::TField::Vat: vatEdit->setFocus(); break;
        case TPrintCheckLogic::TField::Qty: qtyEdit->setFocus(); break;
        // Errors that belong to no single field, such as an exceeded limit or a zero sum, leave
        // the focus where it was.
        case TPrintCheckLogic::TField::None: break;
        }
        return;
    }
    if (!core::Confirm(check.question, "Подтвердите"))
        return;
    // The returned task number is not used here: the window closes without waiting for the
    // register to finish.
    logic_.Register(ecr_);
    accept();
}

// Runs the window modally and returns the dialog code. section is both input and output; amount,
// paymentKind and vatRate are outputs. After a cancel all four keep the caller's values.
int ShowPrintCheckForm(TEcr& ecr, std::int64_t& amount, std::int32_t& section, double& vatRate,
                       std::uint8_t& paymentKind, std::int64_t initialSum, std::int64_t maxCorrection,
                       std::int64_t maxNegCorrection, std::int64_t currentCorrection,
                       std::vector<TCorrectionProduct> products)
{
    TPrintCheckForm form(ecr, std::move(products));
    form.Open(section, initialSum, maxCorrection, maxNegCorrection, currentCorrection);
    const int result = form.exec();
    if (result == QDialog::Accepted) {
        // Read while the form still exists, as the logic is part of it. The amount is signed: a
        // return of 150.00 comes back as -1500000.
        amount = form.Logic().Amount;
        section = form.Logic().Section();
        paymentKind = form.Logic().PaymentKind;
        vatRate = form.Logic().VatRate;
    }
    return result;
}

}  // namespace devices
