/*
 * Builds one window of labelled controls from the records of a TMultiInputForm and hands the
 * entered values back to it. The constructor measures the texts, settles one width for the rows,
 * places the controls by hand and remembers them in controls_. OK collects the controls' contents
 * through States, gives them to the form and then closes the dialog; Cancel closes it and leaves
 * the form without an answer. The form is held by reference and has to outlive the dialog.
 */
#include "devices/terminals/bank/ui/multi_input_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFontMetrics>
#include <QLineEdit>
#include <algorithm>
#include <QVBoxLayout>

namespace terminals {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TMultiInputDialog::TMultiInputDialog(TMultiInputForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName(QStringLiteral("MultiInputForm"));
    setWindowTitle(Q(form.Title()));
    auto* layout = new QVBoxLayout(this);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    layout->addWidget(panel1);
    layout->addWidget(panel2);

    // Rows stack from the top: a label 4 px below the position, a control 2
    // px below its label, both 10 px from the left.
    // 320 px, or wider where a caption or a value (a card's hash) would
    // be cut, up to what a 1280 px screen holds.
    int width = 320;
    {
        const QFontMetrics metrics(font());
        for (std::size_t i = 0; i < form.Count(); ++i)
            if (const TInputRecord* r = form.Record(i)) {
                width = std::max(width, metrics.horizontalAdvance(Q(r->caption)) + 40);
                // Controls are made 20 px narrower than the panel, so of these 48 px 28 remain for
                // the frame and margins of an input: a 400 px value gives a width of 448 and a
                // control of 428.
                width = std::max(width, metrics.horizontalAdvance(Q(form.InitialState(i).text)) + 48);
            }
        width = std::min(width, 1240);
    }
    int y = 10;
    // Here y is the bottom of the last row. A first label 16 px high with gap 4 goes to 14 and
    // moves y from 10 to 30. No layout manages these children, so adjustSize has to give each its
    // height before it is added.
    const auto place = [&](QWidget* w, int gap) {
        w->adjustSize();
        w->move(10, y + gap);
        y += w->height() + gap;
    };
    if (!form.Header().empty()) place(new QLabel(Q(form.Header()), panel1), 4);
    for (std::size_t i = 0; i < form.Count(); ++i) {
        const TInputRecord* r = form.Record(i);
        QWidget* control = nullptr;
        if (r) {
            const TInputState s = form.InitialState(i);
            if (r->kind == TInputKind::CheckBox) {
                auto* box = new QCheckBox(Q(r->caption), panel1);
                box->setChecked(s.checked);
                place(box, 4);
                // Widened after place, whose adjustSize would shrink the box back to its caption.
                box->resize(width - 20, box->height());
                control = box;
            } else {
                place(new QLabel(Q(r->caption), panel1), 4);
                if (r->kind == TInputKind::IntegerList || r->kind == TInputKind::StringList ||
                    r->kind == TInputKind::ObjectList || r->kind == TInputKind::ValueList) {
                    auto* combo = new QComboBox(panel1);
                    combo->setEditable(true);
                    if (r->kind == TInputKind::IntegerList)
                        for (std::int32_t v : r->integers) combo->addItem(QString::number(v));
                    else
                        for (const std::string& item : r->strings) combo->addItem(Q(item));
                    combo->setCurrentIndex(s.selected);
                    // The first addItem selects entry 0, so -1 has to be set explicitly. The free
                    // text follows, because clearing the selection also clears the edit line.
                    if (s.selected < 0) combo->setEditText(Q(s.text));
                    control = combo;
                } else {
                    auto* edit = new QLineEdit(Q(s.text), panel1);
                    // The echo mode changes the display alone; States still reads the typed
                    // digits.
                    if (r->kind == TInputKind::Integer && r->masked == 1) edit->setEchoMode(QLineEdit::Password);
                    control = edit;
                }
                control->resize(width - 20, control->sizeHint().height());
                control->move(10, y + 2);
                y += control->height() + 2;
            }
            control->setObjectName(QStringLiteral("Input%1").arg(i));
        }
        // Null records get a slot too, so index i means the same record in Control, in States and
        // in the names "Input0", "Input1" and so on.
        controls_.push_back(control);
    }
    // The hand-placed rows give the panel no size hint, so without this minimum the window could
    // open too small to show them.
    panel1->setMinimumSize(width, y + 10);

    auto* buttons = new QHBoxLayout(panel2);
    btnOK_ = new QPushButton(QString::fromUtf8(TMultiInputForm::kOkCaption), panel2);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnOK_->setDefault(true);
    btnCancel_ = new QPushButton(QString::fromUtf8(TMultiInputForm::kCancelCaption), panel2);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);

    connect(btnOK_, &QPushButton::clicked, this, [this] {
        // The form takes the values before the dialog closes, so they are in place when exec()
        // returns.
        form_.Accept(States());
        accept();
    });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<TInputState> TMultiInputDialog::States() const
{
    std::vector<TInputState> states(controls_.size());
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        // The control's class decides which fields are read. A null slot fails all three casts and
        // keeps a default state.
        if (auto* box = qobject_cast<QCheckBox*>(controls_[i])) {
            states[i].checked = box->isChecked();
        } else if (auto* combo = qobject_cast<QComboBox*>(controls_[i])) {
            states[i].text = combo->currentText().toStdString();
            // An index counts just while the text is still that entry's. With "а" selected and "в"
            // typed over it, findText gives -1, not 0, so selected becomes -1 and the text carries
            // the answer.
            states[i].selected = combo->findText(combo->currentText()) == combo->currentIndex() ? combo->currentIndex() : -1;
        } else if (auto* edit = qobject_cast<QLineEdit*>(controls_[i])) {
            states[i].text = edit->text().toStdString();
        }
    }
    return states;
}

void InstallMultiInputWindow()
{
    SetMultiInputShower([](TMultiInputForm& form) {
        TMultiInputDialog dialog(form);
        return dialog.exec() == QDialog::Accepted;
    });
}

}  // namespace terminals
