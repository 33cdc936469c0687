// The SQL page of the configurator's main window over TSqlConsole
// (data/modules/sql_console_logic.h): the statement memo, the rows of
// a select or the affected row count of any other statement, the history
// since the window opened, and the "Firebird" box that runs the statement
// on the shop database instead, shown only when a Firebird target is given.
#pragma once

#include <QWidget>

#include "data/modules/sql_console_logic.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace configurator {

class TDM;

class TSqlConsolePage : public QWidget {
    Q_OBJECT
public:
    // firebird: the shop database's target; absent, the box stays hidden.
    TSqlConsolePage(TDM& dm, TSqlTarget firebird = {}, QWidget* parent = nullptr);

    // "Exec [F9]": false when the statement failed (shown; the previous
    // result stays).
    bool Execute();
    void Back();
    void Forward();
    // "Close": the result is closed.
    void CloseResult();

    QPlainTextEdit* Memo() const { return memo_; }
    QTableWidget* Grid() const { return grid_; }
    QCheckBox* RequestLive() const { return requestLive_; }
    QCheckBox* FirebirdBox() const { return firebirdBox_; }
    const TSqlConsole& Console() const { return console_; }

private:
    void Show(const TSqlResult& result);

    TSqlConsole console_;
    TSqlTarget station_;
    TSqlTarget firebird_;
    QPlainTextEdit* memo_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QCheckBox* requestLive_ = nullptr;
    QCheckBox* firebirdBox_ = nullptr;
};

}  // namespace configurator
