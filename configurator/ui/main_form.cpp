// The configurator's main window.
#include "configurator/ui/main_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QToolBar>
#include <QToolButton>

#include "configurator/app/config_dm.h"
#include "configurator/app/config_startup.h"
#include "configurator/app/sync_data.h"
#include "configurator/app/forecourt_rules.h"
#include "configurator/ui/auth_params_form.h"
#include "configurator/ui/cal_table_param_form.h"
#include "configurator/ui/forecourt_pages.h"
#include "configurator/ui/station_params_page.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

// Adds a text-only button to the bar. The bar takes the button over as its parent, so nobody has
// to delete it. A caller that wants to hide the button later passes `action` to receive the
// toolbar entry.
QToolButton* AddButton(QToolBar* bar, const char* name, const QString& caption, QAction** action = nullptr)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* a = bar->addWidget(b);
    if (action)
        *action = a;
    return b;
}

}  // namespace

// Builds the toolbar, then one tab for each entry of ConfigPages(), then the hooks through which
// the forecourt rules reach this window. The view-only state is handed to logic_ once, here; the
// title, quit caption and import visibility all come from logic_.
TMainForm::TMainForm(TDM& dm, TAdminPassword& password, std::string portsFile, QWidget* parent)
    : QMainWindow(parent), dm_(dm), password_(password), logic_(dm.ViewOnly())
{
    setObjectName("MainForm");
    setWindowTitle(QString::fromStdString(logic_.Title()));
    auto* bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName("ToolBar1");
    btnQuit_ = AddButton(bar, "btnQuit", QString::fromStdString(logic_.QuitCaption()));
    btnQuit_->setToolTip(QStringLiteral("Выйти из программы"));
    btnImport_ = AddButton(bar, "btnReadConfigFromDiscette", QStringLiteral("Импортировать"), &importAction_);
    // Visibility goes through the action: a widget placed in a QToolBar is shown and hidden by its
    // action, not by its own setVisible().
    importAction_->setVisible(logic_.ImportVisible());
    auto* auth = AddButton(bar, "ToolButton2", QStringLiteral("Авторизация"));
    AddButton(bar, "ToolButton1", QStringLiteral("Расписание связи"));
    // Quitting goes through close(), so the button runs the same closeEvent() checks as closing
    // the window.
    connect(btnQuit_, &QToolButton::clicked, this, &QWidget::close);
    connect(auth, &QToolButton::clicked, this, [this] {
        TAuthParamsForm form(password_, this);
        form.exec();
    });

    pageControl_ = new QTabWidget;
    pageControl_->setObjectName("PageControl");
    const auto& pages = ConfigPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const TConfigPage& p = pages[i];
        auto* sheet = new QWidget;
        sheet->setObjectName(p.Sheet);
        if (i == 0) {
            stationSheets_ = new QTabWidget(sheet);
            stationSheets_->setObjectName("PageControl1");
            auto* l = new QVBoxLayout(sheet);
            l->addWidget(stationSheets_);
            stationPage_ = new TStationParamsPage(*stationSheets_, dm_.ViewOnly(), portsFile);
            stationPage_->hide();
            // Entries before index 3 get no blank sheet here. With five entries, only those at 3
            // and 4 are added by this loop.
            for (std::size_t s = 3; s < p.SubPages.size(); ++s)
                stationSheets_->addTab(new QWidget, QString::fromUtf8(p.SubPages[s]));
            // The shop parameters sheet stays hidden.
            stationSheets_->setTabVisible(stationSheets_->count() - 1, false);
        } else if (i >= kProductPage && i <= kPumpPage && dm_.ForecourtRules()) {
            // The last else takes whatever index in the range is not the product, tank or pump
            // page. Without forecourt rules these pages fall through to the plain branch below and
            // their page pointers are not assigned here.
            auto* l = new QVBoxLayout(sheet);
            QWidget* page = nullptr;
            if (i == kProductPage)
                page = productsPage_ = new TProductsPage(dm_, sheet);
            else if (i == kTankPage)
                page = tanksPage_ = new TTanksPage(dm_, sheet);
            else if (i == kPumpPage)
                page = pumpsPage_ = new TPumpsPage(dm_, sheet);
            else
                page = calTablesPage_ = new TCalTablesPage(dm_, sheet);
            l->addWidget(page);
        } else if (!p.SubPages.empty()) {
            auto* sub = new QTabWidget(sheet);
            auto* l = new QVBoxLayout(sheet);
            l->addWidget(sub);
            for (const char* s : p.SubPages)
                sub->addTab(new QWidget, QString::fromUtf8(s));
        }
        // Each page adds exactly one tab, in order, so a page's index in ConfigPages() is also its
        // tab index. ShowCheckFailure and the k...Page constants depend on this.
        pageControl_->addTab(sheet, QString::fromUtf8(p.Caption));
    }
    // Hidden rather than removed, so the tabs after it keep their indexes.
    pageControl_->setTabVisible(kSqlPage, false);
    if (TForecourtRules* rules = dm_.ForecourtRules()) {
        calTableParamForm_ = new TCalTableParamForm(this);
        rules->ShowPage = [this](std::string_view page) {
            // The view need not end in a zero byte, so its length is passed along.
            ShowPage(QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())));
        };
        rules->AskCalibrationUnits = [this](double& height, double& volume) {
            return calTableParamForm_->Execute(height, volume);
        };
    }
    setCentralWidget(pageControl_);
    statusBar()->showMessage(QString::fromStdString(logic_.Title()));
}

// Runs before Qt deletes the child widgets, so no hook can call into a page or dialog that is
// already gone. Hooks the constructor did not set itself are cleared too.
TMainForm::~TMainForm()
{
    // The data module outlives the window: its rules forget the pages.
    if (TForecourtRules* rules = dm_.ForecourtRules()) {
        rules->ShowPage = nullptr;
        rules->AskCalibrationUnits = nullptr;
        rules->ProductAdded = nullptr;
        rules->ProductRecoded = nullptr;
        rules->ProductRemoved = nullptr;
    }
}

// Switches to the first tab whose text equals the caption exactly; with no match the current tab
// stays.
void TMainForm::ShowPage(const QString& caption)
{
    for (int i = 0; i < pageControl_->count(); ++i)
        if (pageControl_->tabText(i) == caption) {
            pageControl_->setCurrentIndex(i);
            return;
        }
}

// Hands the closing steps to logic_.CanClose() and accepts the event only when it returns true. A
// false result or a caught exception ends at ignore(), which keeps the window open.
void TMainForm::closeEvent(QCloseEvent* event)
{
    TMainWindowLogic::TCloseSteps steps;
    steps.SaveStationParameters = [this] {
        stationPage_->SaveStationParameters();
        // The products page exists only when the data module has forecourt rules.
        if (productsPage_)
            productsPage_->SaveSortOrder();
    };
    // A SyncStatTables set on the window replaces the default. The default turns a false result
    // into EAbort, which cancels the closing without a message from this handler.
    steps.SyncStatTables = SyncStatTables ? SyncStatTables : [this] {
        if (!TSyncData(dm_.Marks(), dm_.ViewOnly()).SyncStatTables())
            throw rtl::EAbort();
    };
    steps.ShowCheckFailure = [this](const TExitCheckFailure& f) {
        // The failing page is brought up first, so it is already in view behind the error message.
        pageControl_->setCurrentIndex(f.Page);
        core::ShowError(f.Message, "Ошибка");
    };
    try {
        if (logic_.CanClose(steps)) {
            event->accept();
            return;
        }
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(ApplicationErrorText(e), "Ошибка");
    }
    event->ignore();
}

}  // namespace configurator
