/*
 * Provides the windows for writing a message, with attached files and templates, and the drawing
 * of file rows with icons. A shared base dialog fills its fields through SetData on first show and
 * closes on OK only if ToSave succeeds. The two dialogs keep widgets and data apart: their logic
 * objects hold texts, files and templates, while the handlers copy values between these and the
 * widgets. After a change to the file list the editor rebuilds its list from the logic object,
 * which remains the source of truth.
 */
#include "core/ui/message_dialogs.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/rtl/exceptions.h"

namespace core::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QIcon FileIcon(const std::string& file)
{
    // One provider serves all calls, as a row asks for its icon at each repaint.
    static QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(Q(file)));
    return icon.isNull() ? provider.icon(QFileIconProvider::File) : icon;
}

}  // namespace

void InstallDesktopDocumentOpener()
{
    // Building the URL from a local path keeps characters such as "#" part of the file name
    // instead of URL syntax.
    SetDocumentOpener([](const std::string& file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file))); });
}

void DrawFileIcon(QPainter& painter, const QRect& rect, const std::string& file, const std::string& text)
{
    const int size = 16;
    // The icon is centred vertically: in a row 20 high it starts 2 pixels down. It covers offsets
    // 3 to 18 across, which leaves a small gap before the text at 21.
    const QRect iconRect(rect.left() + 3, rect.top() + (rect.height() - size) / 2, size, size);
    FileIcon(file).paint(&painter, iconRect);
    // The clamp keeps the width from going negative in a rectangle narrower than the icon's share.
    const QRect textRect(rect.left() + 21, rect.top(), std::max(0, rect.width() - 21), rect.height());
    // Eliding in the middle keeps both the start of a path and the file name visible. An empty
    // text falls back to the path itself.
    const QString shown =
        painter.fontMetrics().elidedText(Q(text.empty() ? file : text), Qt::ElideMiddle, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TFileIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // With text and icon blanked, the style paints only the row's background and selection;
    // DrawFileIcon then adds the content once, in its own layout.
    background.text.clear();
    background.icon = QIcon();
    QStyle* style = option.widget ? option.widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
    // The painter is shared with the rows that follow, so the pen colour of a selected row must
    // not remain set.
    painter->save();
    if (option.state & QStyle::State_Selected) painter->setPen(option.palette.color(QPalette::HighlightedText));
    DrawFileIcon(*painter, option.rect, S(index.data(Qt::DisplayRole).toString()));
    painter->restore();
}

QSize TFileIconDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // A height of 20 leaves room for the 16-pixel icon with 2 pixels above and below.
    s.setHeight(std::max(s.height(), 20));
    return s;
}

// ---- TabstractFrmDialog ----

TabstractFrmDialog::TabstractFrmDialog(QWidget* parent) : QDialog(parent)
{
    // The button row is built here but put in no layout of the dialog; each derived constructor
    // places it where its own window needs it.
    okCancelButtonContainer = new QWidget(this);
    okCancelButtonContainer->setObjectName("okCancelButtonContainer");
    auto* row = new QHBoxLayout(okCancelButtonContainer);
    okCancelButtonAligner = new QWidget(okCancelButtonContainer);
    okCancelButtonAligner->setObjectName("okCancelButtonAligner");
    auto* buttons = new QHBoxLayout(okCancelButtonAligner);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnOK = new QPushButton(QStringLiteral("OK"), okCancelButtonAligner);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), okCancelButtonAligner);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    row->addStretch(1);
    row->addWidget(okCancelButtonAligner);
    connect(btnOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TabstractFrmDialog::showEvent(QShowEvent* event)
{
    // The data is loaded on the first show only, so showing the dialog again does not overwrite
    // what the user has entered.
    if (!shown_) {
        shown_ = true;
        SetData();
    }
    QDialog::showEvent(event);
}

void TabstractFrmDialog::OkClicked()
{
    // While ToSave runs, done refuses to close the dialog, even if a nested window lets other
    // events through. An EAbort then keeps the dialog open silently, and other standard exceptions
    // show their text first.
    mayClose_ = false;
    try {
        ToSave();
        mayClose_ = true;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        ShowError(e.what(), "Ошибка");
    }
    if (mayClose_) {
        accept();
        return;
    }
    // The failed save refuses this one close only.
    mayClose_ = true;
}

void TabstractFrmDialog::done(int result)
{
    // QDialog's accept and reject both end in done, so this one test covers OK, cancel, Esc and
    // the window's close button.
    if (!mayClose_) return;
    QDialog::done(result);
}

// ---- TfrmDlgSelectTemplate ----

TfrmDlgSelectTemplate::TfrmDlgSelectTemplate(std::string folder, QWidget* parent)
    : TabstractFrmDialog(parent), logic_(std::move(folder))
{
    setObjectName("frmDlgSelectTemplate");
    setWindowTitle(QStringLiteral("Шаблоны сообщений"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Шаблоны"), this));
    lstTemplateNames = new QListWidget(this);
    lstTemplateNames->setObjectName("lstTemplateNames");
    layout->addWidget(lstTemplateNames);
    auto* content = new QGroupBox(QStringLiteral("Содержимое шаблона"), this);
    auto* inner = new QVBoxLayout(content);
    inner->addWidget(new QLabel(QStringLiteral("Тескт сообщения"), content));
    mText = new QPlainTextEdit(content);
    mText->setObjectName("mText");
    mText->setReadOnly(true);
    inner->addWidget(mText);
    inner->addWidget(new QLabel(QStringLiteral("Вложенные файлы"), content));
    mFiles = new QPlainTextEdit(content);
    mFiles->setObjectName("mFiles");
    mFiles->setReadOnly(true);
    inner->addWidget(mFiles);
    layout->addWidget(content);
    layout->addWidget(okCancelButtonContainer);
    // Connected in the constructor, so the preview follows both the user's choice and the row set
    // by SetData.
    connect(lstTemplateNames, &QListWidget::currentRowChanged, this, [this] { Selected(); });
    resize(460, 480);
}

bool TfrmDlgSelectTemplate::Execute(TNRMessageTemplate& chosen, const std::string& folder, QWidget* owner)
{
    TfrmDlgSelectTemplate dialog(folder, owner);
    // The templates are loaded before the window is shown; an EAbort there counts as a cancelled
    // choice and no window appears.
    try {
        dialog.logic_.LoadTemplates();
    } catch (const rtl::EAbort&) {
        return false;
    }
    // The dialog keeps only a pointer to the caller's object. That is sound because exec does not
    // return until the dialog is finished.
    dialog.target = &chosen;
    return dialog.exec() == QDialog::Accepted;
}

void TfrmDlgSelectTemplate::SetData()
{
    lstTemplateNames->clear();
    for (const std::string& name : logic_.Names()) lstTemplateNames->addItem(Q(name));
    lstTemplateNames->setCurrentRow(logic_.Count() > 0 ? 0 : -1);
    // With no templates the current row stays at -1 and no change signal comes, so the preview is
    // refreshed directly.
    Selected();
}

void TfrmDlgSelectTemplate::Selected()
{
    logic_.Select(lstTemplateNames->currentRow());
    mText->setPlainText(Q(logic_.SelectedText()));
    mFiles->setPlainText(Q(logic_.SelectedFiles()));
}

void TfrmDlgSelectTemplate::GetData()
{
    // Without a target the choice has nowhere to go and nothing is copied.
    if (target) logic_.GetData(*target);
}

// ---- TfrmEditMessage ----

TfrmEditMessage::TfrmEditMessage(std::string outboxDir, std::int32_t ownCode, std::string templateFolder,
                                 QWidget* parent)
    : TabstractFrmDialog(parent), logic_(std::move(outboxDir), ownCode, std::move(templateFolder))
{
    setObjectName("frmEditMessage");
    setWindowTitle(QStringLiteral("Создание сообщения"));
    auto* layout = new QVBoxLayout(this);
    auto* textGroup = new QGroupBox(QStringLiteral("Текст сообщения"), this);
    auto* textLayout = new QVBoxLayout(textGroup);
    mMessageText = new QPlainTextEdit(textGroup);
    mMessageText->setObjectName("mMessageText");
    textLayout->addWidget(mMessageText);
    layout->addWidget(textGroup, 2);

    auto* filesGroup = new QGroupBox(QStringLiteral("Прикрепленные файлы"), this);
    auto* filesLayout = new QVBoxLayout(filesGroup);
    toolBar = new QToolBar(filesGroup);
    actAddFile = toolBar->addAction(QStringLiteral("Добавить файл"));
    actAddFile->setObjectName("actAddFile");
    actDelFile = toolBar->addAction(QStringLiteral("Удалить файл"));
    actDelFile->setObjectName("actDelFile");
    filesLayout->addWidget(toolBar);
    lbFileList = new QListWidget(filesGroup);
    lbFileList->setObjectName("lbFileList");
    // A view does not own its delegate, so the list is made its parent and deletes it.
    lbFileList->setItemDelegate(new TFileIconDelegate(lbFileList));
    filesLayout->addWidget(lbFileList);
    layout->addWidget(filesGroup, 1);

    auto* bottom = new QHBoxLayout;
    btnAddTemplate = new QPushButton(QStringLiteral("Сохранить шаблон"), this);
    btnAddTemplate->setObjectName("btnAddTemplate");
    btnInsTemplate = new QPushButton(QStringLiteral("Вставить из шаблона"), this);
    btnInsTemplate->setObjectName("btnInsTemplate");
    bottom->addWidget(btnAddTemplate);
    bottom->addWidget(btnInsTemplate);
    bottom->addWidget(okCancelButtonContainer, 1);
    layout->addLayout(bottom);

    // The file and template questions go through replaceable functions, so the handlers do not
    // depend on a real window. A cancelled file dialog yields an empty string, which
    // AddFileClicked takes as no choice.
    askFile = [this] {
        return S(QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Все файлы(*.*)")));
    };
    chooseTemplate = [this](TNRMessageTemplate& chosen) {
        return TfrmDlgSelectTemplate::Execute(chosen, TNRMessageTemplate({}, logic_.TemplateFolder()).Folder(), this);
    };
    connect(actAddFile, &QAction::triggered, this, [this] { AddFileClicked(); });
    connect(actDelFile, &QAction::triggered, this, [this] { DelFileClicked(); });
    connect(btnAddTemplate, &QPushButton::clicked, this, [this] { AddTemplateClicked(); });
    connect(btnInsTemplate, &QPushButton::clicked, this, [this] { InsTemplateClicked(); });
    connect(lbFileList, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    // A click can deselect an item while the current row stays the same, and the row signal alone
    // would miss that.
    connect(lbFileList, &QListWidget::itemClicked, this, [this] { SelectionChanged(); });
    connect(lbFileList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { logic_.OpenFile(lbFileList->row(item)); });
    resize(560, 520);
}

bool TfrmEditMessage::Execute(QWidget* owner, const std::string& outboxDir, std::int32_t ownCode,
                              const std::string& templateFolder)
{
    TfrmEditMessage editor(outboxDir, ownCode, templateFolder, owner);
    return editor.exec() == QDialog::Accepted;
}

void TfrmEditMessage::SetData()
{
    logic_.SetData();
    mMessageText->setPlainText(Q(logic_.text));
    FillList();
}

// Rows are added in the order of logic_.files, so a row number is also the index of its file. The
// delete and open handlers rely on this.
void TfrmEditMessage::FillList()
{
    lbFileList->clear();
    for (const std::string& f : logic_.files) lbFileList->addItem(Q(f));
    lbFileList->setCurrentRow(-1);
    // Setting the row to -1 when it already is -1 sends no signal, so the delete action is updated
    // explicitly.
    SelectionChanged();
}

void TfrmEditMessage::SelectionChanged()
{
    // In Qt the current item need not be selected. Only a row that is both counts; otherwise -1
    // stands for no file.
    const bool selected = lbFileList->currentItem() != nullptr && lbFileList->currentItem()->isSelected();
    actDelFile->setEnabled(TEditMessageLogic::CanDeleteFile(selected ? lbFileList->currentRow() : -1));
}

void TfrmEditMessage::GetData()
{
    // The memo's line breaks travel as CR LF, as the office reads them.
    logic_.text = S(mMessageText->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    // The logic object's own step comes after its text has been taken from the editor, so it works
    // on what is on the screen.
    logic_.GetData();
}

// An exception from either step reaches OkClicked, which keeps the editor open with the text
// intact.
void TfrmEditMessage::ToSave()
{
    GetData();
    logic_.ToSave();
}

void TfrmEditMessage::AddFileClicked()
{
    const std::string file = askFile ? askFile() : std::string();
    if (file.empty()) return;
    logic_.AddFile(file);
    // Rebuilding the list also clears the selection, so the delete action is disabled until a file
    // is picked again.
    FillList();
}

void TfrmEditMessage::DelFileClicked()
{
    const bool selected = lbFileList->currentItem() != nullptr && lbFileList->currentItem()->isSelected();
    // The list is rebuilt only when the logic object reports a deletion; a refusal keeps the
    // selection.
    if (logic_.DeleteFile(selected ? lbFileList->currentRow() : -1)) FillList();
}

void TfrmEditMessage::AddTemplateClicked()
{
    // The fields are collected first, so the template holds the text as typed now and not as it
    // was at the last collection.
    GetData();
    logic_.SaveTemplate();
}

void TfrmEditMessage::InsTemplateClicked()
{
    TNRMessageTemplate chosen({}, logic_.TemplateFolder());
    // A cancelled choice ends here, before the message or the widgets are touched.
    if (!chooseTemplate || !chooseTemplate(chosen)) return;
    logic_.InsertTemplate(chosen);
    QString text = Q(logic_.text);
    // Undoes the conversion made in GetData: "a", CR LF, "b" goes back to a single line feed for
    // the editor. The next GetData then adds each CR once.
    mMessageText->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    FillList();
}

}  // namespace core::ui
