/*
 * Builds one window in two roles, chosen by a flag at construction: the start-up splash and the
 * modal about box. A splash takes over as the splash printer and remembers the previous one, which
 * its destructor puts back; the about box leaves the printer alone. The start-up splash is held in
 * one guarded pointer shared by ShowStartupSplash and FreeStartupSplash, so repeated calls of
 * either do no harm.
 */
#include "warehouse/shell/ui/sk_splash_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/system/program_instance.h"
#include "core/base/system/version_info.h"

namespace warehouse {

namespace {

// QPointer turns null when the form is deleted, whoever deletes it, so the tests below never see a
// dangling pointer.
QPointer<TSkSplashForm> g_startupSplash;

QLabel* Line(QVBoxLayout* layout, const std::string& text, int pixels, bool bold)
{
    auto* label = new QLabel(QString::fromStdString(text));
    label->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    label->setFont(f);
    // The label is made without a parent; adding it to the form's layout gives it one, and the
    // form then owns it.
    layout->addWidget(label);
    return label;
}

Qt::WindowFlags FlagsOf(bool about)
{
    return about ? Qt::WindowFlags(Qt::Dialog) : Qt::WindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
}

}  // namespace

TSkSplashForm::TSkSplashForm(QWidget* parent) : TSkSplashForm(false, parent) {}

TSkSplashForm::TSkSplashForm(bool about, QWidget* parent) : TBasicForm(parent, FlagsOf(about)), about_(about)
{
    setObjectName(QStringLiteral("SkSplashForm"));
    setWindowTitle(QString::fromUtf8(kAboutCaption));
    resize(420, 240);
    const core::TVersionInfo info;
    auto* layout = new QVBoxLayout(this);
    title_ = Line(layout, kSplashTitle, 28, true);
    version_ = Line(layout, SplashVersionText(info.FileVersion()), 14, false);
    build_ = Line(layout, core::ProgramBuildStampText(), 12, false);
    copyright_ = Line(layout, info.StringValue("LegalCopyright"), 12, false);
    info_ = Line(layout, kSplashInfoDesigned, 13, false);
    info_->setFrameShape(QFrame::Panel);
    info_->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    // Both widgets exist in either role and only their visibility differs, so Print and the
    // accessors have valid pointers in an about box too.
    info_->setVisible(!about_);
    ok_->setVisible(about_);
    // Registered last, because Print writes to info_, which has to exist by then.
    if (!about_)
        previous_ = SetSplashPrinter(this);
}

TSkSplashForm::~TSkSplashForm()
{
    if (!about_)
        SetSplashPrinter(previous_);
}

TSkSplashForm* TSkSplashForm::CreateAsAbout(QWidget* parent) { return new TSkSplashForm(true, parent); }

void TSkSplashForm::Print(const std::string& text)
{
    info_->setText(QString::fromStdString(text));
    // Lets the new text paint while start-up keeps the thread busy. Other pending events are
    // handled here as well, so their handlers can run inside Print.
    QApplication::processEvents();
}

TSkSplashForm* ShowStartupSplash()
{
    if (!g_startupSplash) {
        g_startupSplash = new TSkSplashForm;
        g_startupSplash->show();
        g_startupSplash->PlaceAtCenter();
        QApplication::processEvents();
    }
    return g_startupSplash;
}

void FreeStartupSplash()
{
    if (g_startupSplash) {
        g_startupSplash->hide();
        // The destructor unregisters the printer and the QPointer becomes null, so a second call
        // does nothing and a later ShowStartupSplash makes a new form.
        delete g_startupSplash.data();
    }
}

void ShowAboutForm(QWidget* parent)
{
    TSkSplashForm* about = TSkSplashForm::CreateAsAbout(parent);
    about->exec();
    delete about;
}

}  // namespace warehouse
