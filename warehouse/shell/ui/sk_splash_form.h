// TSkSplashForm: the warehouse program's splash at start-up and its about
// window. The title "Нирт Склад", "Версия " with the program's version, the
// build line (the program file's local write time, size and checksum), the
// copyright of the version record, and either the information panel
// (splash: the progress texts of start-up, no caption bar) or an OK button
// (about: caption "О программе").
//
// A splash registers itself for PrintOnSplash (warehouse/shell/
// base_forms.h) while it exists: from start-up's ShowStartupSplash until
// the main window's first show calls FreeStartupSplash.
#pragma once

#include <string>

#include "warehouse/shell/base_forms.h"
#include "warehouse/shell/ui/basic_form.h"

class QLabel;
class QPushButton;

namespace warehouse {

class TSkSplashForm : public TBasicForm, private ISplashPrinter {
    Q_OBJECT
public:
    explicit TSkSplashForm(QWidget* parent = nullptr);
    ~TSkSplashForm() override;
    // The about window (caption bar, OK button, no information panel).
    static TSkSplashForm* CreateAsAbout(QWidget* parent = nullptr);

    bool About() const { return about_; }
    QLabel* TitleLabel() const { return title_; }
    QLabel* VersionLabel() const { return version_; }
    QLabel* BuildLabel() const { return build_; }
    QLabel* CopyrightLabel() const { return copyright_; }
    QLabel* InfoPanel() const { return info_; }
    QPushButton* OkButton() const { return ok_; }

private:
    TSkSplashForm(bool about, QWidget* parent);
    void Print(const std::string& text) override;

    bool about_;
    QLabel* title_;
    QLabel* version_;
    QLabel* build_;
    QLabel* copyright_;
    QLabel* info_;
    QPushButton* ok_;
    ISplashPrinter* previous_ = nullptr;
};

// Start-up: makes the splash, shows it and lets it paint.
TSkSplashForm* ShowStartupSplash();
// The main window's first show: hides and frees it (nothing when gone).
void FreeStartupSplash();
// The about window, modally.
void ShowAboutForm(QWidget* parent = nullptr);

}  // namespace warehouse
