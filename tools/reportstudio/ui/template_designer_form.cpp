/*
 * Keeps the XML text, object tree, property table, fault list and page preview of one template in
 * step. Edits go from a widget into the logic and come back through onChanged, which refills the
 * widgets in Refresh. Typed text waits for a pause, while saving and closing hand it over at once
 * through ApplyText. The flag filling_ is set during the refill, so the widgets' own change
 * signals are not taken for the user's edits.
 */
#include "tools/reportstudio/ui/template_designer_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/report/qt/report_output.h"

namespace tools::reportstudio {

namespace {

// Typing pauses this long before the text is checked and laid out.
constexpr int kTypingPauseMs = 400;
constexpr double kPreviewDpi = 50.0;

}  // namespace

// Creates the widgets, then connects them, and sets onChanged last, so no handler meets a widget
// that does not exist yet. The logic is held by reference and keeps a callback into this window:
// it must outlive the window and report no change after the window is gone.
TTemplateDesignerForm::TTemplateDesignerForm(TTemplateDesignerLogic& logic, bool isNew, QWidget* parent)
    : QDialog(parent), logic_(logic)
{
    setObjectName("TTemplateDesignerForm");
    // Qt shows an asterisk in place of [*] while setWindowModified(true) is in force; Refresh sets
    // that state.
    setWindowTitle(QString::fromStdString(std::string(kDesignerCaption) + " — " + logic_.FileName() + "[*]"));
    resize(1200, 800);

    auto* top = new QVBoxLayout(this);
    auto* startRow = new QHBoxLayout;
    start_ = new QComboBox(this);
    start_->setObjectName("StartingPoint");
    for (const std::string& s : TTemplateDesignerLogic::StartingPoints()) start_->addItem(QString::fromStdString(s));
    auto* startLabel = new QLabel("Начать с:", this);
    startRow->addWidget(startLabel);
    startRow->addWidget(start_, 1);
    top->addLayout(startRow);
    startLabel->setVisible(isNew);
    start_->setVisible(isNew);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QSplitter(Qt::Vertical, split);
    tree_ = new QTreeWidget(left);
    tree_->setObjectName("ObjectTree");
    tree_->setHeaderLabel("Полосы и объекты");
    properties_ = new QTableWidget(0, 2, left);
    properties_->setObjectName("Properties");
    properties_->setHorizontalHeaderLabels({"Свойство", "Значение"});
    properties_->horizontalHeader()->setStretchLastSection(true);
    properties_->verticalHeader()->hide();

    auto* middle = new QSplitter(Qt::Vertical, split);
    editor_ = new QPlainTextEdit(middle);
    editor_->setObjectName("XmlEditor");
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    editor_->setFont(mono);
    faults_ = new QListWidget(middle);
    faults_->setObjectName("Faults");
    // A parser's message is longer than the pane is wide: it wraps rather
    // than runs out of sight.
    faults_->setWordWrap(true);
    faults_->setTextElideMode(Qt::ElideNone);
    faults_->setResizeMode(QListView::Adjust);
    faults_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    auto* pageRow = new QHBoxLayout;
    previewState_ = new QLabel(right);
    page_ = new QSpinBox(right);
    page_->setPrefix("Стр. ");
    page_->setMinimum(1);
    pageRow->addWidget(previewState_, 1);
    pageRow->addWidget(page_);
    rightLayout->addLayout(pageRow);
    auto* scroll = new QScrollArea(right);
    preview_ = new QLabel(scroll);
    preview_->setObjectName("Preview");
    preview_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(preview_);
    scroll->setWidgetResizable(true);
    rightLayout->addWidget(scroll, 1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 2);
    top->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_ = new QPushButton("Сохранить", this);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("OK");
    cancel_ = new QPushButton("Отмена", this);
    buttons->addWidget(save_);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    top->addLayout(buttons);

    // Each start() restarts the countdown, so a burst of typing is applied once: with changes at 0
    // and 300 ms, ApplyText runs at about 700 ms.
    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(kTypingPauseMs);
    connect(typing_, &QTimer::timeout, this, &TTemplateDesignerForm::ApplyText);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_) typing_->start();
    });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (filling_ || !item) return;
        // The index into logic_.Tree() that FillTree stored. It is read before SelectItem because
        // a change reported from there makes Refresh clear the tree and delete the item.
        const int index = item->data(0, Qt::UserRole).toInt();
        logic_.SelectItem(index);
        const std::int32_t line = logic_.Tree()[static_cast<std::size_t>(index)].line;
        if (line > 0) {
            QTextCursor c(editor_->document()->findBlockByNumber(line - 1));
            editor_->setTextCursor(c);
        }
    });
    connect(properties_, &QTableWidget::cellChanged, this, &TTemplateDesignerForm::PropertyEdited);
    connect(faults_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int line = item->data(Qt::UserRole).toInt();
        if (line > 0) editor_->setTextCursor(QTextCursor(editor_->document()->findBlockByNumber(line - 1)));
    });
    // Connected after the box was filled: adding the first entry changes the current text, which
    // would otherwise call StartNew here, even for an existing file.
    connect(start_, &QComboBox::currentTextChanged, this,
            [this](const QString& choice) { logic_.StartNew(choice.toStdString()); });
    connect(page_, &QSpinBox::valueChanged, this, [this] { FillPreview(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveTemplate(); });
    connect(ok_, &QPushButton::clicked, this, [this] {
        // A failed save leaves the window open with the text still in the editor.
        if (SaveTemplate()) accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    logic_.onChanged = [this] { Refresh(); };
    Refresh();
}

// Stops the countdown first, so the same text is not handed over a second time by the timer.
// Unchanged text returns early, which makes the call cheap for SaveTemplate and reject, who make
// it every time.
void TTemplateDesignerForm::ApplyText()
{
    typing_->stop();
    const std::string text = editor_->toPlainText().toStdString();
    if (text == logic_.Text()) return;
    // Laying a shift layout out on a station's data takes a moment.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    logic_.SetText(text);
    QApplication::restoreOverrideCursor();
}

// QDialog also sends Esc and the window's close button here. The editor's text is applied first,
// since Modified() knows nothing of typing still inside the pause. Answer 0 stays, 1 saves and
// closes only if the save succeeded, and 2 falls through to the plain reject.
void TTemplateDesignerForm::reject()
{
    ApplyText();
    if (logic_.Modified()) {
        const int answer = core::CustomDlgWithCancel(core::TMsgDlgKind::Confirmation,
                                                     "Шаблон изменен. Сохранить изменения?", "Подтвердите",
                                                     {"Да", "Нет"}, 0);
        if (answer == 0) return;
        if (answer == 1) {
            if (SaveTemplate()) accept();
            return;
        }
    }
    QDialog::reject();
}

// Applies the text first, so that words typed just before the click reach the file too.
bool TTemplateDesignerForm::SaveTemplate()
{
    ApplyText();
    try {
        logic_.Save();
        return true;
    } catch (const std::exception& e) {
        core::CustomDlg(core::TMsgDlgKind::Error, e.what(), "Ошибка", {"OK"}, 0);
        return false;
    }
}

// Renders the page chosen in the spin box, or gives a null image when there is no preview or it
// has no pages.
QImage TTemplateDesignerForm::PreviewImage(double dotsPerInch) const
{
    const report::TPreparedReport* r = logic_.Preview();
    if (!r || r->pages.empty()) return {};
    // The spin box counts from 1 and may still stand beyond a report that became shorter: value 5
    // with 3 pages gives min(4, 2), the last page.
    const std::size_t page = std::min<std::size_t>(static_cast<std::size_t>(page_->value() - 1), r->pages.size() - 1);
    return report::qt::RenderPage(*r, page, dotsPerInch);
}

void TTemplateDesignerForm::Refresh()
{
    // Setting the text, clearing the tree and filling table cells all emit the signals that user
    // edits emit; their handlers do nothing while this is true.
    filling_ = true;
    const QString text = QString::fromStdString(logic_.Text());
    // setPlainText drops the undo history and moves the cursor to the start, so it is called only
    // when the logic's text really differs, as after a property edit.
    if (editor_->toPlainText() != text) {
        const int position = editor_->textCursor().position();
        editor_->setPlainText(text);
        QTextCursor c = editor_->textCursor();
        // Qt rejects a position past the end: position 90 in a text now 80 long becomes 80.
        c.setPosition(std::min(position, static_cast<int>(text.size())));
        editor_->setTextCursor(c);
    }
    faults_->clear();
    for (const TTemplateFault& f : logic_.Faults()) {
        auto* item = new QListWidgetItem(QString::fromStdString(f.message), faults_);
        item->setData(Qt::UserRole, f.line);
    }
    FillTree();
    FillProperties();
    filling_ = false;
    FillPreview();
    setWindowModified(logic_.Modified());
}

// Turns the flat list with depths into a tree; parents holds the path to the last item added. For
// depths 0, 1, 2, 1 the last item cuts the path back to the root and becomes its second child. A
// depth may exceed the one before it by at most 1, or the path would get null entries.
void TTemplateDesignerForm::FillTree()
{
    tree_->clear();
    std::vector<QTreeWidgetItem*> parents;
    const std::vector<TTreeItem>& items = logic_.Tree();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TTreeItem& t = items[i];
        parents.resize(static_cast<std::size_t>(t.depth));
        auto* item = parents.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parents.back());
        item->setText(0, QString::fromStdString(t.caption));
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        // While the text cannot be read as a tree, the earlier items stay visible but cannot be
        // picked.
        item->setDisabled(!logic_.TreeIsCurrent());
        parents.push_back(item);
        if (static_cast<int>(i) == logic_.SelectedItem()) tree_->setCurrentItem(item);
    }
    tree_->expandAll();
}

void TTemplateDesignerForm::FillProperties()
{
    const std::vector<TProperty> props = logic_.Properties();
    // With an item selected there is one row more than properties: 4 properties give 5 rows, the
    // last one blank.
    properties_->setRowCount(static_cast<int>(props.size()) + (logic_.SelectedItem() >= 0 ? 1 : 0));
    for (std::size_t i = 0; i < props.size(); ++i) {
        auto* name = new QTableWidgetItem(QString::fromStdString(props[i].name));
        // The name of an existing attribute is fixed; only the blank last row takes a name.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        properties_->setItem(static_cast<int>(i), 0, name);
        properties_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(props[i].value)));
    }
    if (logic_.SelectedItem() >= 0) {
        // The last row adds an attribute: its name, then its value.
        const int last = static_cast<int>(props.size());
        properties_->setItem(last, 0, new QTableWidgetItem());
        properties_->setItem(last, 1, new QTableWidgetItem());
    }
    properties_->setEnabled(logic_.TreeIsCurrent());
}

// Takes a changed cell as an attribute once its row has a name. In the blank row either cell may
// be filled first: a name without a value waits, and a value without a name waits too.
void TTemplateDesignerForm::PropertyEdited(int row, int column)
{
    if (filling_) return;
    QTableWidgetItem* name = properties_->item(row, 0);
    QTableWidgetItem* value = properties_->item(row, 1);
    if (!name || !value || name->text().isEmpty()) return;
    if (column == 0 && value->text().isEmpty()) return;  // a new row waits for its value
    const std::string n = name->text().toStdString();
    const std::string v = value->text().toStdString();
    // Put off until the table has finished its own edit, because a change reported by SetProperty
    // makes Refresh replace the cells. The strings are copied for the same reason.
    QTimer::singleShot(0, this, [this, n, v] { logic_.SetProperty(n, v); });
}

// Shows the chosen page and says which state it is in: no preview, a current one, or the one kept
// from the last text that was valid.
void TTemplateDesignerForm::FillPreview()
{
    const report::TPreparedReport* r = logic_.Preview();
    previewState_->setText(!r                            ? "Просмотра нет: шаблон с ошибками"
                           : logic_.PreviewIsCurrent() ? "Просмотр на данных станции"
                                                       : "Последний верный вариант шаблона");
    if (!r || r->pages.empty()) {
        preview_->setPixmap(QPixmap());
        return;
    }
    // Lowering the maximum below the current value changes the value, which calls this method
    // again; the inner call finds the maximum already set, so it goes no deeper.
    page_->setMaximum(static_cast<int>(r->pages.size()));
    preview_->setPixmap(QPixmap::fromImage(PreviewImage(kPreviewDpi)));
}

}  // namespace tools::reportstudio
