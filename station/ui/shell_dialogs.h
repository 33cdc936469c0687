// The workstation's small dialogs over the rules of station/app: the lock
// that waits for an employee key, the cashier choice, the list prompter,
// the log window, the date and time check and the buyer's data.
#pragma once

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;

#include "station/app/main_menu_logic.h"
#include "station/app/operator_dialogs.h"
#include "station/app/small_windows.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QComboBox;
class QTimer;

namespace station::ui {

// "Предъявите ключ": closes with OK when a key is presented to it.
class TWsLockForm : public QDialog {
    Q_OBJECT
public:
    explicit TWsLockForm(QWidget* parent = nullptr);
    // The key, 0 when cancelled.
    std::uint64_t AskForKey(const std::string& text, bool cancelAllowed);
    // A key presented (from the power monitor); ignored when not shown.
    void Present(std::uint64_t id);
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TKeyWaiter waiter_;
    QLabel* text_;
    QPushButton* cancel_;
    bool cancelAllowed_ = true;
};

// "Выбор кассира".
class TSelectCashierForm : public QDialog {
    Q_OBJECT
public:
    TSelectCashierForm(const std::vector<TCashier>& cashiers, std::function<void(const std::string& id)> setCashier,
                       QWidget* parent = nullptr);
    QPushButton* Button(int index) const { return buttons_[index]; }

private:
    QPushButton* buttons_[3] = {};
};

// The list prompter; -1 when cancelled or nothing chosen.
class TListPrompterForm : public QDialog {
    Q_OBJECT
public:
    TListPrompterForm(const std::string& caption, const QStringList& lines, int preselected, int fontSize,
                      QWidget* parent = nullptr);
    int Result() const;
    QListWidget* List() const { return list_; }

private:
    QListWidget* list_;
};
int ShowListPrompter(const std::string& caption, const QStringList& lines, int preselected, int fontSize);

// "Просмотр протокола": the log's lines while open, at the chosen level.
class TLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogForm(QWidget* parent = nullptr);
    ~TLogForm() override;
    void AddLine(const QString& line);
    QComboBox* Level() const { return level_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QCheckBox* AutoScroll() const { return autoScrollBox_; }
    QPushButton* SaveButton() const { return save_; }
    // "Сохранить": the memo's lines into the file the operator names
    // ("Сохранение протокола"; "SavedLog.txt" until one was chosen); the
    // question goes through askFile when set (it gets the proposed path and
    // the filter, and gives the chosen path or empty on cancel).
    void SaveLines();
    std::function<QString(const QString& proposed, const QString& filter)> askFile;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The common log's echo into the window while it is open.
    void StartEcho();
    void StopEcho();
    TLogWindowLevel logic_;
    QComboBox* level_;
    QPlainTextEdit* memo_;
    bool autoScroll_ = true;
    QCheckBox* autoScrollBox_ = nullptr;
    QPushButton* save_ = nullptr;
    QString savedPath_;
    std::shared_ptr<std::atomic<bool>> echoOpen_;
    std::function<void(const std::string&)> previousHook_;
};

// "Проверка даты/времени": 1 to change the clock, 2 otherwise.
class TDateTimeCheckForm : public QDialog {
    Q_OBJECT
public:
    explicit TDateTimeCheckForm(std::function<rtl::TDateTime()> now, QWidget* parent = nullptr);
    void Refresh();
    QLabel* TimeLabel() const { return time_; }

private:
    std::function<rtl::TDateTime()> now_;
    QLabel* date_;
    QLabel* time_;
};
int CheckDateTime();

// "Ввод данных покупателя".
class TBuyerInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TBuyerInfoForm(QWidget* parent = nullptr);
    void accept() override;
    const TBuyerInfo& Info() const { return info_; }
    QLineEdit* Name() const { return name_; }
    QLineEdit* Tax() const { return tax_; }
    QLineEdit* Email() const { return email_; }
    QLineEdit* Phone() const { return phone_; }

private:
    QLineEdit *name_, *tax_, *email_, *phone_;
    TBuyerInfo info_;
};

}  // namespace station::ui
