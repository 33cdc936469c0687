// The folder selection window behind the folder picker: the caller's prompt
// above a tree of folders, an optional status line and edit box, and
// "ОК" / "Отмена". Every change of selection goes to the caller's handler,
// which may disable OK (a folder the program cannot write to) and set the
// status line.
//
// The window layer wraps it into the dialog service that core's
// TFolderBrowser calls. Only folders are shown: the flags for browsing
// computers and printers have nothing to browse on this system and are
// ignored.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QTreeView;

namespace ui {

struct FolderBrowseSpec {
    std::string title;             // the prompt above the tree
    std::uint32_t shellFlags = 0;  // 0x0004 status line, 0x0010 edit box
    std::string startFolder;       // selected when the window opens
    bool showHidden = false;       // dot folders listed too
    // The new selection's path; enableOk comes back -1 (leave OK alone), 0
    // (disable) or another value (enable); a non-empty status is shown.
    std::function<void(const std::string& path, int& enableOk, std::string& status)> onSelectionChanged;
};

class TFolderBrowseDialog : public QDialog {
public:
    explicit TFolderBrowseDialog(const FolderBrowseSpec& spec, QWidget* parent = nullptr);

    // The selected folder's path ("" when none).
    std::string SelectedFolder() const;
    // Selects a folder as the user would (the handler runs).
    void SelectFolder(const std::string& path);
    bool IsOkEnabled() const;
    // The folders' model (its filter says what is listed).
    QFileSystemModel* Model() const { return model_; }
    std::string StatusText() const;

private:
    void SelectionChanged();

    FolderBrowseSpec spec_;
    QFileSystemModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

// Runs the window modally in the GUI thread: true and chosen set on OK,
// false on Cancel.
bool BrowseForFolder(const FolderBrowseSpec& spec, std::string& chosen);

}  // namespace ui
