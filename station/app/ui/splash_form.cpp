/*
 * Builds one frameless window that serves as the start-up splash or as the modal about box; a mode
 * flag read at show time decides which texts and controls appear. ShowSplash creates the single
 * splash, held in g_splash, and points the wait-message hooks and an application-wide event filter
 * at it; HideSplash undoes all of this. Text reaches the activity line by two paths, the form's
 * subscription to ActivityInfoHolder and the showActivity hook, and both end in SetActivity.
 */
#include "station/app/ui/splash_form.h"

#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QPointer>
#include <QVBoxLayout>

#include "core/base/system/cmdline.h"
#include "core/base/system/program_instance.h"
#include "core/base/system/version_info.h"
#include "core/drivers/observable_model.h"
#include "data/ui/wait_message_form.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"

namespace station::ui {

namespace {

QPointer<TSplashForm> g_splash;

// A box or another window that opens while the splash is up comes above
// it, so that the start's questions are seen.
class TSplashUnderOthers final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees the events of child widgets too; only
        // another top-level window being shown sends the splash down.
        if (event->type() == QEvent::Show && g_splash && watched != g_splash.data())
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                g_splash->lower();
        return false;
    }
};
TSplashUnderOthers* g_splashUnder = nullptr;

// The notice of a program file without a version block.
constexpr const char* kSplashCopyright = "© Nirtek Systems";

QLabel* Line(QVBoxLayout* layout, const std::string& text, const char* colour, int pixels)
{
    // The label is made without a parent; adding it to the layout installed on the form makes the
    // form its owner. The order of calls is the order from top to bottom.
    auto* l = new QLabel(QString::fromStdString(text));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QString("color: %1; font-weight: bold; font-size: %2px").arg(colour).arg(pixels));
    layout->addWidget(l);
    return l;
}

}  // namespace

// facts_ is declared before logic_ and so is filled first; logic_ must read the member, as the
// parameter has been moved from by then.
TSplashForm::TSplashForm(TSplashFacts facts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), facts_(std::move(facts)), logic_(facts_.versionLine)
{
    setObjectName("TSplashForm");
    setWindowTitle(QStringLiteral("О программе..."));
    setStyleSheet("#TSplashForm { background: navy; }");
    setFixedSize(550, 340);
    auto* layout = new QVBoxLayout(this);
    Line(layout, "Нирт АЗС", "#A8E534", 37);
    version_ = Line(layout, facts_.versionLine, "#A8E534", 16);
    stamp_ = Line(layout, facts_.buildStamp, "#A8E534", 16);
    Line(layout, "Эмуляция ТРК", "yellow", 16);
    Line(layout, facts_.specialBuild, "yellow", 16);
    rudPath_ = Line(layout, "", "white", 16);
    dbDir_ = Line(layout, "", "white", 16);
    tmpDir_ = Line(layout, "", "white", 16);
    info_ = Line(layout, "Запуск программы...", "lime", 16);
    info_->setObjectName("InfoDisplay");
    copyright_ = Line(layout, facts_.copyright, "#E3D0CE", 13);
    copyright_->setObjectName("copyrightDisplay");
    copyright_->setStyleSheet("color: #E3D0CE; font-size: 13px");
    // The close picture: a cross in the top right corner.
    close_ = new QLabel(this);
    close_->setObjectName("imgClose");
    QPixmap cross(24, 24);
    cross.fill(Qt::transparent);
    {
        QPainter p(&cross);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor("#E3D0CE"), 3));
        p.drawLine(6, 6, 18, 18);
        p.drawLine(18, 6, 6, 18);
    }
    close_->setPixmap(cross);
    close_->setGeometry(522, 3, 24, 24);
    close_->setCursor(Qt::PointingHandCursor);
    close_->installEventFilter(this);
    close_->hide();
}

TSplashForm::~TSplashForm() = default;

int TSplashForm::ShowAbout()
{
    // Must be set before exec, whose show event picks the texts by it. Nothing sets it back, so
    // the form stays an about box.
    about_ = true;
    activity_.reset();
    return exec();
}

void TSplashForm::showEvent(QShowEvent* event)
{
    if (about_) {
        logic_.FillAbout(facts_.shopOnFirebird, facts_.dbVersion, facts_.rudPath, facts_.dbDir, facts_.tmpDir);
        version_->setText(QString::fromStdString(logic_.Version()));
        rudPath_->setText(QString::fromStdString(logic_.RudPathLine()));
        dbDir_->setText(QString::fromStdString(logic_.DbDirLine()));
        tmpDir_->setText(QString::fromStdString(logic_.TmpDirLine()));
        info_->clear();
        close_->show();
        close_->raise();
    } else {
        close_->hide();
        // The start's activity texts reach the line while the splash is up.
        if (!activity_ && Evts()) {
            // Made once per form: a repeated show event finds activity_ set and does not subscribe
            // again. The form owns it, so the captured this does not outlive the form.
            activity_ = std::make_unique<core::TDependent>();
            activity_->OnUpdate = [this](core::TDependent*, void*) {
                const rtl::Variant& v = Evts()->ActivityInfoHolder.Value();
                // Only string variants count as text; a null or numeric value goes to ActivityText
                // as nullopt.
                const bool text = v.VType() == rtl::varString || v.VType() == rtl::varOleStr;
                SetActivity(TSplashLogic::ActivityText(text ? std::optional<std::string>(rtl::VarToStr(v))
                                                            : std::nullopt));
            };
            activity_->SetModel(&Evts()->ActivityInfoHolder);
        }
    }
    QDialog::showEvent(event);
}

void TSplashForm::SetActivity(const std::string& text) { info_->setText(QString::fromStdString(text)); }

void TSplashForm::keyPressEvent(QKeyEvent* event)
{
    // Any key closes the about box. On the splash the key is not passed to QDialog, whose handling
    // of Escape would close the window.
    if (about_)
        accept();
    else
        event->ignore();
}

bool TSplashForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == close_ && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TSplashFacts ProgramSplashFacts()
{
    TSplashFacts f;
    core::TVersionInfo info;
    f.versionLine = VersionLineText(info.Valid(), info.FileVersion());
    f.specialBuild = info.StringValue("SpecialBuild");
    // The version block's notice, else the maker's own.
    f.copyright = info.Valid() ? info.StringValue("LegalCopyright") : std::string();
    if (f.copyright.empty())
        f.copyright = kSplashCopyright;
    const std::string file = core::MainAppFileName();
    struct stat st {};
    if (stat(file.c_str(), &st) == 0)
        f.buildStamp = BuildStampText(rtl::LocalFromTimeT(st.st_mtime), static_cast<std::uint64_t>(st.st_size),
                                      core::ModuleCrc32());
    return f;
}

void ShowSplash(bool developmentEnvironment)
{
    // A second call while the splash exists does nothing, so the hooks and the filter are set up
    // once.
    if (!ShouldShowSplash(developmentEnvironment, core::HasParamStr("ForceSplash")) || g_splash)
        return;
    g_splash = new TSplashForm(ProgramSplashFacts());
    // The picture's rounded corners.
    const QRect r = g_splash->rect();
    QPainterPath outline;
    // For the 550 by 340 window this is a 530 by 320 rectangle with corners of radius 27.5; the
    // mask cuts off the 10 pixels around it.
    outline.addRoundedRect(QRectF(10, 10, r.width() - 20, r.height() - 20), r.width() / 20.0, r.width() / 20.0);
    g_splash->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    // Wait messages go to the activity line while the splash is up.
    WaitStack().splashShown = [] { return IsSplashShown(); };
    WaitStack().showActivity = [](const std::string& text) {
        if (g_splash)
            g_splash->SetActivity(text);
    };
    g_splashUnder = new TSplashUnderOthers;
    qApp->installEventFilter(g_splashUnder);
    g_splash->show();
    // Handles the pending show and paint events now, so that the window can appear before control
    // returns to the caller.
    QApplication::processEvents();
}

void HideSplash()
{
    // Deleting null does nothing, so the call is valid without a splash. The form takes its
    // activity subscription with it.
    delete g_splash.data();
    g_splash = nullptr;
    delete g_splashUnder;
    g_splashUnder = nullptr;
    WaitStack().splashShown = nullptr;
    WaitStack().showActivity = nullptr;
}

// Tells whether the form exists, not whether it is visible.
bool IsSplashShown() { return !g_splash.isNull(); }

TSplashForm* Splash() { return g_splash.data(); }

}  // namespace station::ui
