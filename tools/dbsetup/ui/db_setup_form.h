// The window "Параметры работы с БД Firebird" of dbsetup over
// TDbSetupLogic: the settings file, the current DBPath, the server and the
// database path with their browse buttons, the NetBEUI box, "OK",
// "Отмена" and "Проверка соединения".
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "tools/dbsetup/db_setup_logic.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tools::dbsetup {

class TDbSetupForm : public QDialog {
    Q_OBJECT
public:
    // serverChoices gives the names the server browser lists.
    TDbSetupForm(TDbSetupLogic& logic, std::function<std::vector<std::string>()> serverChoices,
                 QWidget* parent = nullptr);

    QLineEdit* ServerEdit() const { return server_; }
    QLineEdit* PathEdit() const { return path_; }
    QPushButton* PathBrowseButton() const { return pathBrowse_; }
    QCheckBox* NetBeuiBox() const { return netBeui_; }
    QLabel* DbPathLabel() const { return dbPath_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* TestButton() const { return test_; }

    // The connection test's attach (tests put their own here).
    Connector connector = ConnectFirebird;
    // What the test starts first (the station's local server); tests put
    // their own here.
    ServerStarter starter = StartStationServer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowState();
    void OkClicked();
    void TestClicked();
    void BrowseServer();
    void BrowsePath();

    TDbSetupLogic& logic_;
    std::function<std::vector<std::string>()> serverChoices_;
    QLabel* dbPath_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPushButton* serverBrowse_ = nullptr;
    QPushButton* pathBrowse_ = nullptr;
    QCheckBox* netBeui_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* test_ = nullptr;
};

}  // namespace tools::dbsetup
