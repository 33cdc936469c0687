// The folder selection window (see folder_browse_dialog.h).
#include "platform/ui/folder_browse_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr std::uint32_t kStatusText = 0x0004;
constexpr std::uint32_t kEditBox = 0x0010;

}  // namespace

TFolderBrowseDialog::TFolderBrowseDialog(const FolderBrowseSpec& spec, QWidget* parent)
    : QDialog(parent), spec_(spec)
{
    setObjectName("TFolderBrowseDialog");
    setWindowTitle(QString::fromUtf8("Обзор папок"));
    auto* layout = new QVBoxLayout(this);

    auto* title = new QLabel(QString::fromStdString(spec.title), this);
    title->setObjectName("Title");
    // Plain text keeps a prompt containing angle brackets from being read as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    layout->addWidget(title);

    if (spec.shellFlags & kStatusText) {
        status_ = new QLabel(this);
        status_->setObjectName("Status");
        status_->setTextFormat(Qt::PlainText);
        layout->addWidget(status_);
    }

    model_ = new QFileSystemModel(this);
    // QDir::Filters() is the empty set, so without showHidden the filter gains nothing.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives |
                      (spec.showHidden ? QDir::Hidden : QDir::Filters()));
    model_->setRootPath("/");
    tree_ = new QTreeView(this);
    tree_->setObjectName("Folders");
    tree_->setModel(model_);
    // Column 0 holds the name; the model's other columns give file details and are hidden.
    for (int column = 1; column < model_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->header()->hide();
    layout->addWidget(tree_, 1);

    if (spec.shellFlags & kEditBox) {
        edit_ = new QLineEdit(this);
        edit_->setObjectName("Folder");
        edit_->setReadOnly(true);
        layout->addWidget(edit_);
    }

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("ОК"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);

    // The order matters: setModel creates the selection model, so the connection comes after it,
    // and SelectionChanged uses the edit box and buttons, so they exist by now. Connecting before
    // SelectFolder lets the handler judge the start folder too.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
    if (!spec.startFolder.empty())
        SelectFolder(spec.startFolder);
    resize(420, 480);
}

std::string TFolderBrowseDialog::SelectedFolder() const
{
    const QModelIndex current = tree_->currentIndex();
    return current.isValid() ? model_->filePath(current).toStdString() : std::string();
}

void TFolderBrowseDialog::SelectFolder(const std::string& path)
{
    // A path the model cannot find gives an invalid index, and the present selection stays.
    // Otherwise setCurrentIndex raises currentChanged, which runs SelectionChanged; choosing the
    // folder that is already current raises nothing.
    const QModelIndex index = model_->index(QString::fromStdString(path));
    if (!index.isValid())
        return;
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
}

bool TFolderBrowseDialog::IsOkEnabled() const { return buttons_->button(QDialogButtonBox::Ok)->isEnabled(); }

std::string TFolderBrowseDialog::StatusText() const { return status_ ? status_->text().toStdString() : std::string(); }

void TFolderBrowseDialog::SelectionChanged()
{
    const std::string path = SelectedFolder();
    if (edit_)
        edit_->setText(QString::fromStdString(path));
    if (!spec_.onSelectionChanged)
        return;
    // A handler that leaves this at -1 keeps the button as the previous selection left it: after a
    // 0 for one folder, OK stays disabled until some later call returns another value.
    int enableOk = -1;
    std::string status;
    spec_.onSelectionChanged(path, enableOk, status);
    if (enableOk != -1)
        buttons_->button(QDialogButtonBox::Ok)->setEnabled(enableOk != 0);
    // An empty status keeps the earlier text on show. The label exists only when the flags asked
    // for it.
    if (!status.empty() && status_)
        status_->setText(QString::fromStdString(status));
}

bool BrowseForFolder(const FolderBrowseSpec& spec, std::string& chosen)
{
    TFolderBrowseDialog dialog(spec);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // OK can be pressed with no folder selected; that counts as a cancel, so chosen is written
    // only together with a true result.
    const std::string folder = dialog.SelectedFolder();
    if (folder.empty())
        return false;
    chosen = folder;
    return true;
}

}  // namespace ui
