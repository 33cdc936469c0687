// The demo register's tape window.
#include "devices/station/fiscal/ui/demo_ecr_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <vector>

#include "core/base/system/program_instance.h"
#include "devices/station/fiscal/demo_ecr_tape.h"

namespace devices {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// One window per living demo register; the newest is the one the menu shows.
class FormView final : public DemoEcrView {
public:
    void Open(std::shared_ptr<TDemoEcrTape> tape) override
    {
        auto form = std::make_unique<TDemoEcrForm>(std::move(tape));
        form->showMinimized();
        forms_.push_back(std::move(form));
    }

    void Close(const TDemoEcrTape* tape) override
    {
        for (auto it = forms_.begin(); it != forms_.end(); ++it)
            if ((*it)->Tape() == tape) {
                (*it)->SetClosable(true);
                (*it)->close();
                forms_.erase(it);
                return;
            }
    }

    void Show(bool minimized) override
    {
        TDemoEcrForm* form = Newest();
        if (form == nullptr)
            return;
        if (minimized) {
            form->showMinimized();
        } else {
            if (form->isMinimized())
                form->showNormal();
            else
                form->show();
            form->raise();
        }
    }

    TDemoEcrForm* Newest() const { return forms_.empty() ? nullptr : forms_.back().get(); }

private:
    std::vector<std::unique_ptr<TDemoEcrForm>> forms_;
};

// Never destroyed: the windows are the application's, and at the
// process's end the application may already be gone, or still alive over a
// display that went away (the X11 client ends the process with exit() when
// its connection breaks): closing a window then crashes. The process's end
// takes them with it.
FormView& View()
{
    static FormView* const view = new FormView;
    return *view;
}

}  // namespace

TDemoEcrForm::TDemoEcrForm(std::shared_ptr<TDemoEcrTape> tape, QWidget* parent)
    : QWidget(parent), tape_(std::move(tape))
{
    setObjectName("DemoEcrForm");
    // On top, unless a debugger holds the process (it would hide behind).
    Qt::WindowFlags flags = windowFlags();
    if (!core::IsDebuggerAttached())
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(Q(tape_->Caption()));
    setAttribute(Qt::WA_QuitOnClose, false);  // the tape never keeps the program running

    dsp_ = new QPlainTextEdit(this);
    dsp_->setObjectName("dsp");
    dsp_->setReadOnly(true);
    dsp_->setLineWrapMode(QPlainTextEdit::NoWrap);
    dsp_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    dsp_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dsp_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cbMalfunction_ = new QCheckBox(QStringLiteral("Неисправность"), this);
    cbMalfunction_->setObjectName("cbMalfunction");
    cbHangUp_ = new QCheckBox(QStringLiteral("\"Зависание\""), this);
    cbHangUp_->setObjectName("cbHangUp");
    cbValidMarks_ = new QCheckBox(QStringLiteral("Принимать любые КМ"), this);
    cbValidMarks_->setObjectName("cbValidMarks");
    clrDspBtn_ = new QPushButton(QStringLiteral("Очистить"), this);
    clrDspBtn_->setObjectName("ClrDspBtn");

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(cbMalfunction_);
    boxes->addWidget(cbHangUp_);
    boxes->addWidget(cbValidMarks_);
    boxes->addStretch();
    boxes->addWidget(clrDspBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dsp_, 1);
    layout->addLayout(boxes);
    // Wide enough for the row of boxes with their whole captions: a window
    // made narrower than its layout's minimum (it starts minimised, so the
    // layout is not yet asked) squeezed them to "Неисправнос".
    resize(QSize(420, 520).expandedTo(minimumSizeHint()));

    cbMalfunction_->setChecked(tape_->Malfunction());
    cbHangUp_->setChecked(tape_->HangUp());
    cbValidMarks_->setChecked(tape_->AcceptAnyMarks());
    connect(cbMalfunction_, &QCheckBox::toggled, this, [this](bool on) { tape_->SetMalfunction(on); });
    connect(cbHangUp_, &QCheckBox::toggled, this, [this](bool on) { tape_->SetHangUp(on); });
    connect(cbValidMarks_, &QCheckBox::toggled, this, [this](bool on) { tape_->SetAcceptAnyMarks(on); });
    connect(clrDspBtn_, &QPushButton::clicked, this, [this] {
        tape_->ClearTape();
        dsp_->clear();
    });

    // The tape is emptied when the window is made; entries come from now on.
    tape_->ClearTape();
    tape_->SetOnAppended([this](const std::vector<std::string>& lines) { AppendLines(lines); });
    tape_->SetOnCaption([this](const std::string& caption) { setWindowTitle(Q(caption)); });
}

TDemoEcrForm::~TDemoEcrForm()
{
    tape_->SetOnAppended({});
    tape_->SetOnCaption({});
}

void TDemoEcrForm::AppendLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        dsp_->appendPlainText(Q(line));
    dsp_->verticalScrollBar()->setValue(dsp_->verticalScrollBar()->maximum());
}

void TDemoEcrForm::closeEvent(QCloseEvent* event)
{
    if (closable_) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

void InstallDemoEcrWindow()
{
    SetDemoEcrView(&View());
}

TDemoEcrForm* DemoEcrWindow()
{
    return View().Newest();
}

}  // namespace devices
