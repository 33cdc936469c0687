#include "configurator/app/ui/sql_console_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "configurator/app/config_dm.h"
#include "configurator/app/config_startup.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace {

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

TSqlConsolePage::TSqlConsolePage(TDM& dm, TSqlTarget firebird, QWidget* parent)
    : QWidget(parent), station_(DeskSqlTarget(dm.Station())), firebird_(std::move(firebird))
{
    setObjectName("sqlPageContent");
    auto* layout = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("SqlMemo");
    layout->addWidget(memo_, 1);
    auto* row = new QHBoxLayout;
    QPushButton* exec = Button("btnExecSQL", "Exec [F9]", this);
    QPushButton* back = Button("Button6", "<<", this);
    QPushButton* forward = Button("Button7", ">>", this);
    QPushButton* close = Button("Button8", "Close", this);
    requestLive_ = new QCheckBox("Request live", this);
    requestLive_->setObjectName("chbSqlRequestLive");
    firebirdBox_ = new QCheckBox("Firebird", this);
    firebirdBox_->setObjectName("FirebirdSqlCheckBox");
    firebirdBox_->setVisible(static_cast<bool>(firebird_));
    for (QWidget* w : {static_cast<QWidget*>(exec), static_cast<QWidget*>(back), static_cast<QWidget*>(forward),
                       static_cast<QWidget*>(close), static_cast<QWidget*>(requestLive_),
                       static_cast<QWidget*>(firebirdBox_)})
        row->addWidget(w);
    row->addStretch();
    layout->addLayout(row);
    grid_ = new QTableWidget(this);
    grid_->setObjectName("dbGridSQL");
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_, 2);

    connect(exec, &QPushButton::clicked, this, [this] { Execute(); });
    connect(back, &QPushButton::clicked, this, [this] { Back(); });
    connect(forward, &QPushButton::clicked, this, [this] { Forward(); });
    connect(close, &QPushButton::clicked, this, [this] { CloseResult(); });
    connect(requestLive_, &QCheckBox::clicked, this, [this] { CloseResult(); });
    connect(firebirdBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            requestLive_->setChecked(false);
        requestLive_->setEnabled(!on);
    });
}

bool TSqlConsolePage::Execute()
{
    const QTextCursor cursor = memo_->textCursor();
    // A selection keeps its line breaks as paragraph separators.
    const std::string selection = cursor.selectedText().replace(QChar(0x2029), QChar('\n')).toStdString();
    const TSqlTarget& target = firebirdBox_->isChecked() && firebird_ ? firebird_ : station_;
    try {
        Show(console_.Run(memo_->toPlainText().toStdString(), selection, target));
        return true;
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    return false;
}

void TSqlConsolePage::Show(const TSqlResult& result)
{
    grid_->clear();
    if (!result.select) {
        grid_->setColumnCount(1);
        grid_->setHorizontalHeaderLabels({"Затронуто рядов"});
        grid_->setRowCount(1);
        grid_->setItem(0, 0, new QTableWidgetItem(QString::number(result.affected)));
    } else {
        grid_->setColumnCount(static_cast<int>(result.rows.Columns.size()));
        QStringList titles;
        for (const std::string& c : result.rows.Columns)
            titles << QString::fromStdString(c);
        grid_->setHorizontalHeaderLabels(titles);
        grid_->setRowCount(static_cast<int>(result.rows.Rows.size()));
        for (std::size_t r = 0; r < result.rows.Rows.size(); ++r)
            for (std::size_t c = 0; c < result.rows.Rows[r].size(); ++c)
                grid_->setItem(static_cast<int>(r), static_cast<int>(c),
                               new QTableWidgetItem(QString::fromStdString(rtl::VarToStr(result.rows.Rows[r][c]))));
    }
    grid_->resizeColumnsToContents();
}

void TSqlConsolePage::Back()
{
    std::string statement;
    if (console_.Back(statement))
        memo_->setPlainText(QString::fromStdString(statement));
}

void TSqlConsolePage::Forward()
{
    std::string statement;
    if (console_.Forward(statement))
        memo_->setPlainText(QString::fromStdString(statement));
}

void TSqlConsolePage::CloseResult()
{
    grid_->clear();
    grid_->setRowCount(0);
    grid_->setColumnCount(0);
}

}  // namespace configurator
