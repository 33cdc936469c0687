#include "station/app/ui/splash_form.h"

#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/base/system/cmdline.h"
#include "core/base/system/program_instance.h"
#include "core/base/system/version_info.h"
#include "platform/rtl/datetime.h"

namespace station::ui {

namespace {

QPointer<TSplashForm> g_splash;

QLabel* Line(QVBoxLayout* layout, const std::string& text, const char* colour, int pixels)
{
    auto* l = new QLabel(QString::fromStdString(text));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QString("color: %1; font-weight: bold; font-size: %2px").arg(colour).arg(pixels));
    layout->addWidget(l);
    return l;
}

}  // namespace

TSplashForm::TSplashForm(TSplashFacts facts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), facts_(std::move(facts)), logic_(facts_.versionLine)
{
    setObjectName("TSplashForm");
    setWindowTitle(QStringLiteral("О программе..."));
    setStyleSheet("TSplashForm { background: navy; }");
    resize(548, 342);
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
}

int TSplashForm::ShowAbout()
{
    about_ = true;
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
    }
    QDialog::showEvent(event);
}

void TSplashForm::SetActivity(const std::string& text) { info_->setText(QString::fromStdString(text)); }

void TSplashForm::keyPressEvent(QKeyEvent* event)
{
    if (about_)
        accept();
    else
        event->ignore();
}

TSplashFacts ProgramSplashFacts()
{
    TSplashFacts f;
    core::TVersionInfo info;
    f.versionLine = VersionLineText(info.Valid(), info.FileVersion());
    f.specialBuild = info.StringValue("SpecialBuild");
    const std::string file = core::MainAppFileName();
    struct stat st {};
    if (stat(file.c_str(), &st) == 0)
        f.buildStamp = BuildStampText(rtl::LocalFromTimeT(st.st_mtime), static_cast<std::uint64_t>(st.st_size),
                                      core::ModuleCrc32());
    return f;
}

void ShowSplash(bool developmentEnvironment)
{
    if (!ShouldShowSplash(developmentEnvironment, core::HasParamStr("ForceSplash")) || g_splash)
        return;
    g_splash = new TSplashForm(ProgramSplashFacts());
    g_splash->show();
    QApplication::processEvents();
}

void HideSplash()
{
    delete g_splash.data();
    g_splash = nullptr;
}

bool IsSplashShown() { return !g_splash.isNull(); }

}  // namespace station::ui
