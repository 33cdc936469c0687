// The splash window at start (picture, version, build stamp and the
// activity line) and, from the menu, the about window: the same window shown
// modally with the database version and the station's folders.
#pragma once

#include <QDialog>

#include "station/app/small_windows.h"

class QLabel;

namespace station::ui {

struct TSplashFacts {
    std::string versionLine;
    std::string buildStamp;
    std::string specialBuild;
    bool shopOnFirebird = false;
    std::function<std::string()> dbVersion;
    std::string rudPath, dbDir, tmpDir;
};

class TSplashForm : public QDialog {
    Q_OBJECT
public:
    explicit TSplashForm(TSplashFacts facts, QWidget* parent = nullptr);
    // The about mode's modal show.
    int ShowAbout();
    void SetActivity(const std::string& text);
    QLabel* VersionLabel() const { return version_; }
    QLabel* Activity() const { return info_; }
    QLabel* RudPathLabel() const { return rudPath_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TSplashFacts facts_;
    TSplashLogic logic_;
    bool about_ = false;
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
void ShowSplash(bool developmentEnvironment);
void HideSplash();
bool IsSplashShown();

}  // namespace station::ui
