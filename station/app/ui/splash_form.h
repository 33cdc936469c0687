// The splash window at start (picture, version, build stamp and the
// activity line) and, from the menu, the about window: the same window shown
// modally with the database version and the station's folders.
#pragma once

#include <QDialog>
#include <memory>

#include "station/app/small_windows.h"

class QLabel;

namespace core {
class TDependent;
}

namespace station::ui {

struct TSplashFacts {
    std::string versionLine;
    std::string buildStamp;
    std::string specialBuild;
    std::string copyright;
    bool shopOnFirebird = false;
    std::function<std::string()> dbVersion;
    std::string rudPath, dbDir, tmpDir;
};

class TSplashForm : public QDialog {
    Q_OBJECT
public:
    explicit TSplashForm(TSplashFacts facts, QWidget* parent = nullptr);
    ~TSplashForm() override;
    // The about mode's modal show.
    int ShowAbout();
    void SetActivity(const std::string& text);
    QLabel* VersionLabel() const { return version_; }
    QLabel* Activity() const { return info_; }
    QLabel* RudPathLabel() const { return rudPath_; }
    QLabel* CopyrightLabel() const { return copyright_; }
    // The close picture at the top right (shown in about mode only).
    QLabel* ClosePicture() const { return close_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TSplashFacts facts_;
    TSplashLogic logic_;
    bool about_ = false;
    // The start-up activity text, while the splash of the start listens.
    std::unique_ptr<core::TDependent> activity_;
    QLabel* copyright_;
    QLabel* close_;
    QLabel* version_;
    QLabel* stamp_;
    QLabel* info_;
    QLabel* rudPath_;
    QLabel* dbDir_;
    QLabel* tmpDir_;
};

// The version line and build stamp of this program's file.
TSplashFacts ProgramSplashFacts();
// The start-up splash: shown unless the development environment says no.
// While it is up, the start's activity texts and the wait messages are
// written into its activity line.
void ShowSplash(bool developmentEnvironment);
void HideSplash();
bool IsSplashShown();
TSplashForm* Splash();

}  // namespace station::ui
