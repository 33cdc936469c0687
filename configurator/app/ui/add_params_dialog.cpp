#include "configurator/app/ui/add_params_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "configurator/app/device_setup.h"
#include "configurator/app/ui/price_display_editor.h"
#include "core/base/runtime/message_dialogs.h"

namespace configurator {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// ---- Frame ----

TParamsFrameWidget::TParamsFrameWidget(TParamsFrameLogic& logic, QWidget* parent) : QWidget(parent), logic_(logic)
{
    if (!logic_.confirm)
        logic_.confirm = [](const std::string& question) { return core::Confirm(question, "Подтвердите"); };
    setObjectName(logic.Table().className);
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (const TFrameKey& k : logic_.Table().keys) {
        const std::string key = k.key;
        const QString tip = U(k.hint ? k.hint : k.caption);
        const bool isBox = TParamsFrameLogic::IsBox(k.kind);
        if (isBox && k.choices.empty()) {
            auto* box = new QCheckBox(U(k.caption), this);
            box->setToolTip(tip);
            grid->addWidget(box, row++, 0, 1, 2);
            boxes_[key] = box;
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
                if (filling_)
                    return;
                logic_.SetChecked(key, on);
                Refresh();
            });
        } else if (!k.choices.empty()) {
            auto* label = new QLabel(U(k.caption), this);
            auto* choice = new QComboBox(this);
            choice->setObjectName(QString::fromStdString(key));
            choice->setToolTip(tip);
            choice->setEditable(k.editable);
            for (const auto& [value, shown] : k.choices)
                choice->addItem(Q(shown), Q(value));
            grid->addWidget(label, row, 0);
            grid->addWidget(choice, row++, 1);
            choices_[key] = choice;
            auto take = [this, key, choice, isBox] {
                if (filling_)
                    return;
                const int i = choice->currentIndex();
                if (isBox) {
                    // A box's states as a list: what follows the box follows the pick.
                    logic_.SetChecked(key, i >= 0 && choice->itemData(i).toString() == "1");
                    Refresh();
                    return;
                }
                // A typed text the list lacks is the value itself.
                const bool listed = i >= 0 && choice->itemText(i) == choice->currentText();
                logic_.SetValue(key, listed ? choice->itemData(i).toString().toStdString()
                                            : choice->currentText().toStdString());
            };
            connect(choice, &QComboBox::currentIndexChanged, this, take);
            if (k.editable)
                connect(choice, &QComboBox::editTextChanged, this, take);
            if (!logic_.Shown(key))
                label->hide();
        } else {
            auto* label = new QLabel(U(k.caption), this);
            auto* field = new QLineEdit(this);
            field->setToolTip(tip);
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row++, 1);
            fields_[key] = field;
            connect(field, &QLineEdit::textEdited, this,
                    [this, key](const QString& text) { logic_.SetValue(key, text.toStdString()); });
            if (!logic_.Shown(key))
                label->hide();
        }
    }
    Refresh();
}

void TParamsFrameWidget::Refresh()
{
    filling_ = true;
    for (auto& [key, box] : boxes_) {
        box->setChecked(logic_.Checked(key));
        box->setVisible(logic_.Shown(key));
        box->setEnabled(logic_.Enabled(key));
    }
    for (auto& [key, field] : fields_) {
        field->setText(Q(logic_.Value(key)));
        field->setVisible(logic_.Shown(key));
        field->setEnabled(logic_.Enabled(key));
    }
    for (auto& [key, choice] : choices_) {
        const int i = choice->findData(Q(logic_.Value(key)));
        choice->setCurrentIndex(i);
        if (i < 0 && choice->isEditable())
            choice->setEditText(Q(logic_.Value(key)));
        choice->setVisible(logic_.Shown(key));
        choice->setEnabled(logic_.Enabled(key));
    }
    filling_ = false;
}

QComboBox* TParamsFrameWidget::Choice(const std::string& key) const
{
    const auto it = choices_.find(key);
    return it == choices_.end() ? nullptr : it->second;
}

QCheckBox* TParamsFrameWidget::Box(const std::string& key) const
{
    const auto it = boxes_.find(key);
    return it == boxes_.end() ? nullptr : it->second;
}

QLineEdit* TParamsFrameWidget::Field(const std::string& key) const
{
    const auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : it->second;
}

// ---- Line settings ----

TComParamsForm::TComParamsForm(const serial::TLineParams& params, QWidget* parent) : QDialog(parent), old_(params)
{
    setWindowTitle(U("Параметр СОМ-порта"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    baud_ = new QComboBox(this);
    baud_->setEditable(true);
    baud_->addItems({"1200", "2400", "4800", "5907", "9600", "14400", "19200", "57600"});
    baud_->setCurrentText(QString::number(params.BaudRate));
    dataBits_ = new QSpinBox(this);
    dataBits_->setRange(4, 8);
    dataBits_->setValue(params.DataBits);
    parity_ = new QComboBox(this);
    parity_->addItems({"None", "Mark", "Space", "Odd", "Even"});
    parity_->setCurrentIndex(params.Parity);
    stops_ = new QComboBox(this);
    stops_->addItems({"1", "2", "1.5"});
    stops_->setCurrentIndex(params.StopBits);
    mirror_ = new QCheckBox(this);
    mirror_->setChecked(params.Mirror);
    form->addRow(U("Скорость:"), baud_);
    form->addRow(U("Биты данных:"), dataBits_);
    form->addRow(U("Четность:"), parity_);
    form->addRow(U("Стоповые биты:"), stops_);
    form->addRow(U("Зеркало:"), mirror_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(U("OK"), this);
    auto* cancel = new QPushButton(U("Отмена"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

serial::TLineParams TComParamsForm::Params() const
{
    serial::TLineParams p = old_;
    bool ok = false;
    const int baud = baud_->currentText().trimmed().toInt(&ok);
    if (ok)
        p.BaudRate = baud;
    p.DataBits = dataBits_->value();
    p.Parity = static_cast<std::uint8_t>(parity_->currentIndex());
    p.StopBits = static_cast<std::uint8_t>(stops_->currentIndex());
    p.Mirror = mirror_->isChecked();
    return p;
}

// ---- The dialog ----

TAddParamsDialog::TAddParamsDialog(TAddParamsLogic logic, QWidget* parent) : QDialog(parent), logic_(std::move(logic))
{
    runDialog = [](QDialog& d) { return d.exec(); };
    editLine = [this](serial::TLineParams& p) {
        TComParamsForm form(p, this);
        if (form.exec() != QDialog::Accepted)
            return false;
        p = form.Params();
        return true;
    };
    setWindowTitle(Q(logic_.Caption()));
    setMinimumHeight(270);
    auto* layout = new QVBoxLayout(this);
    linePanel_ = new QWidget(this);
    auto* line = new QHBoxLayout(linePanel_);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(U("COM-порт:"), linePanel_));
    lineText_ = new QLineEdit(linePanel_);
    lineText_->setReadOnly(true);
    line->addWidget(lineText_, 1);
    auto* change = new QPushButton(U("Изменить..."), linePanel_);
    change->setAutoDefault(false);
    line->addWidget(change);
    layout->addWidget(linePanel_);
    connect(change, &QPushButton::clicked, this, [this] {
        serial::TLineParams p = logic_.Line();
        if (editLine && editLine(p)) {
            logic_.SetLine(p);
            lineText_->setText(Q(logic_.LineText()));
        }
    });
    caption_ = new QLabel(U("Параметры"), this);
    layout->addWidget(caption_);
    if (TParamsFrameLogic* frame = logic_.Frame()) {
        frame_ = new TParamsFrameWidget(*frame, this);
        layout->addWidget(frame_);
    }
    auto* free = new QFormLayout;
    freeText_ = new QLineEdit(this);
    free->addRow(U("Дополнительно:"), freeText_);
    layout->addLayout(free);
    layout->addWidget(new QLabel(U("Описание параметра:"), this));
    hint_ = new QPlainTextEdit(this);
    hint_->setReadOnly(true);
    hint_->setMaximumHeight(60);
    layout->addWidget(hint_);
    auto* buttons = new QHBoxLayout;
    test_ = new QPushButton(U("Тест соединения..."), this);
    test_->setAutoDefault(false);
    buttons->addWidget(test_);
    buttons->addStretch(1);
    auto* save = new QPushButton(U("Сохранить"), this);
    auto* cancel = new QPushButton(U("Отмена"), this);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(test_, &QPushButton::clicked, this, [this] {
        logic_.freeText = freeText_->text().toStdString();
        if (linkTest)
            linkTest(logic_.GetParams());
    });
    // The hovered control's description goes to the hint memo.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->toolTip().isEmpty())
            w->installEventFilter(this);
}

bool TAddParamsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter)
        if (auto* w = qobject_cast<QWidget*>(watched))
            hint_->setPlainText(w->toolTip());
    return QDialog::eventFilter(watched, event);
}

bool TAddParamsDialog::Execute(std::string& params)
{
    logic_.Load(params);
    linePanel_->setVisible(logic_.HasLine());
    lineText_->setText(Q(logic_.LineText()));
    caption_->setVisible(frame_ != nullptr);
    if (frame_)
        frame_->Refresh();
    freeText_->setText(Q(logic_.freeText));
    test_->setVisible(static_cast<bool>(linkTest));
    const int result = runDialog(*this);
    if (result != QDialog::Accepted) {
        params = logic_.freeText;
        return false;
    }
    logic_.freeText = freeText_->text().toStdString();
    params = logic_.GetParams();
    return true;
}

namespace {

// The dialog over the string; a refusal that ends it is shown and keeps the
// stored string as it was.
bool EditInDialog(TAddParamsDialog& dialog, std::string& params)
{
    std::string edited = params;
    try {
        if (!dialog.Execute(edited))
            return false;
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
        return false;
    }
    params = edited;
    return true;
}

}  // namespace

bool EditPumpParams(const TPumpContext& context, std::string& params, QWidget* parent,
                    std::function<void(const std::string&)> linkTest)
{
    TAddParamsDialog dialog(TAddParamsLogic::ForPump(context), parent);
    dialog.linkTest = std::move(linkTest);
    return EditInDialog(dialog, params);
}

bool EditLmParams(std::int32_t gaugeType, std::string& params, QWidget* parent)
{
    TAddParamsDialog dialog(TAddParamsLogic::ForGauge(gaugeType), parent);
    return EditInDialog(dialog, params);
}

void RegisterDeviceParamEditors()
{
    TDeviceSetup& setup = DeviceSetup();
    setup.EditPumpParams = [](std::int32_t driverType, const std::string& params, std::string& out) {
        TPumpContext context;
        context.type = driverType;
        out = params;
        return EditPumpParams(context, out);
    };
    setup.EditLmParams = [](std::int32_t gaugeType, const std::string& params, std::string& out) {
        out = params;
        return EditLmParams(gaugeType, out);
    };
    setup.EditPriceDisplayParams = [](const std::string& params, std::string& out) {
        out = params;
        return EditPriceDisplayParams(out);
    };
}

}  // namespace configurator
