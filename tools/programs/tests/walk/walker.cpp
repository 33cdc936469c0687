// The walker: loaded into a program of the system with LD_PRELOAD, never
// linked into one. A Qt start-up function creates it inside the program's
// own application object, so the program starts exactly as it does for
// its users; from then on a timer on the main thread looks at the program's
// windows and drives them with real input events (mouse clicks, keys
// through the shortcut map), the way a user at the station would.
//
// What a reader must know before changing it:
//  1. Modal windows run loops of their own. The timer fires in whichever
//     loop runs (each command is pressed from a queued call, not from the
//     timer's own, which Qt would not fire again while it runs), so the
//     walk is a stack: the newest window is walked first,
//     and a window whose command is still running (its click has not come
//     back) is never given a second one. A window that opens is walked
//     once a class, then closed by its table's closer; the walk goes no
//     deeper than the table's depth.
//  2. Boxes (the system's message dialog TMessageForm, Qt's QMessageBox)
//     are answered the moment they show, by the table's answers; a box the
//     table does not expect is a finding, and so is a text no table may
//     expect (walk_table.h, ForbiddenBoxText).
//  3. Findings and everything the walk does go to the log file named by
//     NR_UI_WALK_LOG, one line each, flushed at once: the driver reads it
//     while the program runs and after it ended or died.
//  4. A command's own time runs while its window is on top and no box or
//     window it opened waits for the walk. Past 10 s with no window telling
//     progress (a text or a progress bar that moved in the last 10 s) it is
//     a finding; a main thread that serves no event for 10 s during a
//     command is one too, told by a watchdog thread that only reads
//     atomics and writes the log.
//  5. The walker takes itself out of LD_PRELOAD at load, so the processes
//     the program starts run without it.
//
// The environment: NR_UI_WALK_TABLE (the table file), NR_UI_WALK_LOG,
// NR_UI_WALK_MODE ("walk", or "up": only answer the start's boxes and say
// when the table's up window shows), NR_UI_WALK_PROGRAM (the program's
// file name; any other program stays unwalked), NR_UI_WALK_STATION,
// NR_UI_WALK_DIR, NR_UI_WALK_BIN (the table's {station}, {walk}, {bin}) and
// NR_UI_WALK_PASSWD (a passwd file the program reads for the system's
// accounts, so the walk does not depend on the machine's users).
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/qt_dialog_service.h"
#include "tools/programs/tests/walk/walk_table.h"

namespace {

using Clock = std::chrono::steady_clock;
using walk::Quoted;

constexpr int kTickMs = 50;
constexpr int kSettleTicks = 3;
// How long a command may run with no window telling progress; the
// table's "slow" line sets it (the walk's own test shortens it).
std::atomic<int> gCommandLimitMs{10000};
constexpr int kCloseLimitMs = 10000;
// A box stays open a while, as a user reads it: the program's timers run
// under it meanwhile, as they do at the station.
constexpr int kReadBoxMs = 300;
// The same box this many times in a row, with no press between, is box
// after box: the walk gives up there.
constexpr int kBoxRepeatLimit = 5;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string S(const QString& text) { return text.toStdString(); }

// The log file, shared with the watchdog thread.
class TWalkLog {
public:
    void Open(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        file_ = std::fopen(path.c_str(), "a");
    }
    void Line(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!file_)
            return;
        std::fputs((text + "\n").c_str(), file_);
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

TWalkLog& Log()
{
    static auto* log = new TWalkLog;  // outlives every static destructor
    return *log;
}

// What the watchdog reads: when the main thread last served the walk's
// timer, and the command running meanwhile.
struct TWatch {
    std::atomic<std::int64_t> lastTickMs{0};
    std::atomic<bool> running{false};
    std::atomic<std::int64_t> runningSinceMs{0};
    std::mutex nameMutex;
    std::string command;
};

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

TWatch& Watch()
{
    static auto* watch = new TWatch;
    return *watch;
}

void RunWatchdog()
{
    std::int64_t reportedFor = -1;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        TWatch& w = Watch();
        if (!w.running.load())
            continue;
        const std::int64_t since = std::max(w.lastTickMs.load(), w.runningSinceMs.load());
        const std::int64_t held = NowMs() - since;
        if (held > gCommandLimitMs && reportedFor != w.runningSinceMs.load()) {
            reportedFor = w.runningSinceMs.load();
            std::string command;
            {
                std::lock_guard<std::mutex> lock(w.nameMutex);
                command = w.command;
            }
            Log().Line("fail " + Quoted(command) + " held the main thread for over " +
                       std::to_string(gCommandLimitMs / 1000) +
                       " s: no window can tell progress while no event is served");
        }
    }
}

// The caption a command goes by: its text, else its hint, else its name.
std::string CaptionOf(const QString& text, const QString& hint, const QString& name)
{
    QString plain = text;
    plain.replace("&&", "\x01");
    plain.remove('&');
    plain.replace("\x01", "&");
    plain = plain.simplified();
    bool word = false;
    for (const QChar c : plain)
        word = word || c.isLetterOrNumber();
    if (word || (!plain.isEmpty() && hint.simplified().isEmpty() && name.isEmpty()))
        return S(plain);
    if (!hint.simplified().isEmpty())
        return S(hint.simplified());
    return S(name);
}

std::string NameOf(const QWidget* w)
{
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(w); sub && sub->widget())
        return NameOf(sub->widget());
    if (!w->objectName().isEmpty())
        return S(w->objectName());
    return w->metaObject()->className();
}

bool IsBox(const QWidget* w)
{
    return w->objectName() == "TMessageForm" || qobject_cast<const QMessageBox*>(w);
}

// Qt's own dialogs: opened, measured and closed, their insides Qt's.
bool IsQtOwn(const QWidget* w)
{
    static const char* const kOwn[] = {"QFileDialog",   "QColorDialog",    "QFontDialog",
                                       "QPrintDialog",  "QPageSetupDialog", "QPrintPreviewDialog",
                                       "QInputDialog",  "QProgressDialog",  "QErrorMessage"};
    for (const char* c : kOwn)
        if (w->inherits(c))
            return true;
    return false;
}

std::string BoxText(const QWidget* box)
{
    if (auto* m = qobject_cast<const QMessageBox*>(box))
        return S(m->text() + (m->informativeText().isEmpty() ? "" : "\n" + m->informativeText()));
    if (auto* label = box->findChild<QLabel*>("Message"))
        return S(label->text());
    return {};
}

std::vector<QAbstractButton*> BoxButtons(const QWidget* box)
{
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(box))
            out.push_back(b);
    return out;
}

std::string Caption(const QAbstractButton* b) { return CaptionOf(b->text(), b->toolTip(), b->objectName()); }

// A button that belongs to another control (a tab bar's scroll arrows, a
// line edit's clear button) is no command of its own.
bool PartOfAControl(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QTabBar*>(p) || qobject_cast<const QLineEdit*>(p) ||
            qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            p->inherits("QCalendarWidget") || p->inherits("QScrollBar"))
            return true;
    return false;
}

struct TCommand {
    enum class Kind { Button, Action, Tab, Key };
    std::string key;
    // The tab pages the control lies on ("Персонал > Должности"): buttons
    // of one caption on two pages are two commands.
    std::string page;
    Kind kind = Kind::Button;
    QPointer<QObject> target;
    int tab = -1;
    QKeySequence keys;

    TCommand(std::string k, Kind kd, QObject* t, int tabIndex = -1, QKeySequence sequence = {})
        : key(std::move(k)), kind(kd), target(t), tab(tabIndex), keys(std::move(sequence))
    {
    }

    std::string Id() const { return page.empty() ? key : page + " > " + key; }
    // A table's word for the command: its caption, or its caption after
    // the pages it lies on.
    bool Named(const std::string& name) const { return name == key || name == Id(); }

    bool Enabled() const
    {
        if (!target)
            return false;
        switch (kind) {
        case Kind::Button: {
            auto* b = static_cast<QAbstractButton*>(target.data());
            return b->isEnabled() && b->isVisible();
        }
        case Kind::Action: return static_cast<QAction*>(target.data())->isEnabled();
        case Kind::Tab: {
            auto* t = static_cast<QTabBar*>(target.data());
            return t->isVisible() && t->isTabEnabled(tab) && t->currentIndex() != tab;
        }
        case Kind::Key:
            if (auto* a = qobject_cast<QAction*>(target.data()))
                return a->isEnabled();
            return static_cast<QShortcut*>(target.data())->isEnabled();
        }
        return false;
    }
};

void AddMenuActions(std::vector<TCommand>& out, QMenu* menu, const std::string& prefix, std::set<QAction*>& inMenus)
{
    for (QAction* a : menu->actions()) {
        inMenus.insert(a);
        if (a->isSeparator() || !a->isVisible())
            continue;
        const std::string caption = CaptionOf(a->text(), a->toolTip(), a->objectName());
        if (a->menu())
            AddMenuActions(out, a->menu(), prefix + caption + " > ", inMenus);
        else
            out.push_back({prefix + caption, TCommand::Kind::Action, a});
    }
}

// The captions of the tab pages w lies on, outermost first.
std::string PageOf(const QWidget* w, const QWidget* window)
{
    std::string path;
    const QWidget* child = w;
    for (const QWidget* p = w->parentWidget(); p && p != window; child = p, p = p->parentWidget()) {
        auto* tabs = qobject_cast<const QTabWidget*>(p->parentWidget());
        if (!tabs || !qobject_cast<const QStackedWidget*>(p))
            continue;
        const int index = tabs->indexOf(const_cast<QWidget*>(child));
        if (index < 0)
            continue;
        const std::string caption = CaptionOf(tabs->tabText(index), {}, {});
        path = path.empty() ? caption : caption + " > " + path;
    }
    return path;
}

// The window's commands in the order a user meets them: menus, then the
// controls in their order, then the pages of tabs, then hot keys. Equal
// captions are told apart as "caption#2", "caption#3".
std::vector<TCommand> CommandsOf(QWidget* window)
{
    std::vector<TCommand> out;
    std::set<QAction*> inMenus;
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (bar->window() != window)
            continue;
        for (QAction* a : bar->actions()) {
            inMenus.insert(a);
            if (!a->isVisible() || a->isSeparator())
                continue;
            const std::string caption = CaptionOf(a->text(), a->toolTip(), a->objectName());
            if (a->menu())
                AddMenuActions(out, a->menu(), caption + " > ", inMenus);
            else
                out.push_back({caption, TCommand::Kind::Action, a});
        }
    }
    std::vector<TCommand> tabs;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                tabs.push_back({"tab:" + CaptionOf(t->tabText(i), t->tabToolTip(i), {}), TCommand::Kind::Tab, t, i});
            continue;
        }
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || PartOfAControl(b, window))
            continue;
        QMenu* menu = nullptr;
        if (auto* tb = qobject_cast<QToolButton*>(b)) {
            menu = tb->menu();
            if (tb->defaultAction())
                inMenus.insert(tb->defaultAction());
            if (menu && tb->popupMode() == QToolButton::MenuButtonPopup)
                out.push_back({Caption(b), TCommand::Kind::Button, b});
        } else if (auto* pb = qobject_cast<QPushButton*>(b)) {
            menu = pb->menu();
        }
        if (menu) {
            AddMenuActions(out, menu, Caption(b) + " > ", inMenus);
            continue;
        }
        out.push_back({Caption(b), TCommand::Kind::Button, b});
    }
    out.insert(out.end(), tabs.begin(), tabs.end());
    for (QAction* a : window->findChildren<QAction*>()) {
        if (inMenus.count(a) || a->shortcut().isEmpty() || a->isSeparator())
            continue;
        bool shown = false;
        for (QObject* o : a->associatedObjects())
            shown = shown || qobject_cast<QMenu*>(o) || qobject_cast<QToolBar*>(o) || qobject_cast<QMenuBar*>(o);
        if (!shown)
            out.push_back({"key:" + S(a->shortcut().toString()), TCommand::Kind::Key, a, -1, a->shortcut()});
    }
    for (QShortcut* s : window->findChildren<QShortcut*>())
        if (!s->key().isEmpty())
            out.push_back({"key:" + S(s->key().toString()), TCommand::Kind::Key, s, -1, s->key()});
    std::map<std::string, int> seen;
    for (TCommand& c : out)
        if (const int n = ++seen[c.key]; n > 1)
            c.key += "#" + std::to_string(n);
    for (TCommand& c : out)
        if (auto* w = qobject_cast<QWidget*>(c.target.data()); w && c.kind != TCommand::Kind::Key)
            c.page = PageOf(w, window);
    return out;
}

// A fingerprint of what the windows show, to tell a window that tells
// progress from one that stands still.
std::string ShownFingerprint()
{
    std::string print;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        print += S(top->windowTitle()) + "\n";
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            if (auto* p = qobject_cast<QProgressBar*>(w))
                print += p->minimum() == p->maximum() ? "busy " + std::to_string(NowMs()) : std::to_string(p->value());
            else if (auto* l = qobject_cast<QLabel*>(w))
                print += S(l->text());
            else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
                print += std::to_string(e->document()->characterCount());
            else if (auto* t = qobject_cast<QTextEdit*>(w))
                print += std::to_string(t->document()->characterCount());
            else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
                print += std::to_string(v->model()->rowCount());
            print += "|";
        }
    }
    return print;
}

struct TWindowWalk {
    QPointer<QWidget> widget;
    std::string name;
    const walk::TWalkWindow* entry = nullptr;
    int depth = 0;
    int depthLimit = 0;
    bool inside = true;
    bool main = false;
    std::vector<walk::TWalkStep> steps;  // what this meeting does before the rest
    std::size_t step = 0;
    std::vector<std::string> closers;
    bool ownClosers = false;  // the closers of the window as its opener opens it
    std::set<std::string> pressed;
    std::set<std::string> seen;       // every command the window ever had, by its Id()
    std::set<std::string> seenNames;  // and by every name a table may give it
    std::set<std::string> skipLogged;
    int settle = kSettleTicks;
    bool busy = false;
    bool closing = false;
    std::size_t closer = 0;
    std::string closerName;
    int closeTicks = 0;
    bool forced = false;
    std::string openedBy;  // "window|command", or "" when it showed by itself
    // A grid row the walk typed, read back once the window settles.
    struct TReadBack {
        QPointer<QAbstractItemView> grid;
        std::string gridName;
        std::vector<std::pair<std::string, std::string>> cells;  // (column, typed)
    };
    std::vector<TReadBack> readBack;
    // The grids' rows before the last command, to find the row it added.
    std::map<QAbstractItemView*, int> rowsBefore;
    bool rowsPending = false;
    // Closers of windows it opened still to try: the opener is pressed
    // again for each.
    struct TReopen {
        std::string command;
        std::string child;
        std::size_t closer = 0;
    };
    std::vector<TReopen> reopen;
};

using TWalkPtr = std::shared_ptr<TWindowWalk>;

class TWalker : public QObject {
public:
    TWalker(walk::TWalkTable table, bool up) : table_(std::move(table)), up_(up)
    {
        setParent(QCoreApplication::instance());
        timer_.setInterval(kTickMs);
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
        timer_.start();
        Watch().lastTickMs = NowMs();
        std::thread(RunWatchdog).detach();
    }
    ~TWalker() override
    {
        Log().Line("end windows=" + std::to_string(windowsOpened_) + " commands=" + std::to_string(commandsPressed_) +
                   " boxes=" + std::to_string(boxesMet_));
    }

private:
    // The state of the command running, kept while a command of a window
    // it opened runs inside it.
    struct TRunning {
        std::string window;
        std::string command;
        std::int64_t ms = 0;
        bool slowReported = false;
        std::string shown;
        std::int64_t lastProgressMs = 0;
    };

    class TBusy {
    public:
        TBusy(TWalker& walker, const TWalkPtr& w, const std::string& command)
            : walker_(walker), walk_(w), outer_(walker.running_), outerWatch_(Watch().running.load()),
              outerSince_(Watch().runningSinceMs.load())
        {
            {
                std::lock_guard<std::mutex> lock(Watch().nameMutex);
                outerName_ = Watch().command;
                Watch().command = w->name + "|" + command;
            }
            w->busy = true;
            walker_.running_ = {w->name, command, 0, false, {}, NowMs()};
            walker_.lastCommandWindow_ = w->name;
            walker_.lastCommand_ = command;
            Watch().runningSinceMs = NowMs();
            Watch().running = true;
        }
        ~TBusy()
        {
            walk_->busy = false;
            walk_->settle = kSettleTicks;
            walker_.running_ = outer_;
            walker_.lastCommandEndMs_ = NowMs();
            {
                std::lock_guard<std::mutex> lock(Watch().nameMutex);
                Watch().command = outerName_;
            }
            Watch().runningSinceMs = outerSince_;
            Watch().running = outerWatch_;
        }
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;

    private:
        TWalker& walker_;
        TWalkPtr walk_;
        TRunning outer_;
        bool outerWatch_;
        std::int64_t outerSince_;
        std::string outerName_;
    };

    void Tick()
    {
        const std::int64_t now = NowMs();
        Watch().lastTickMs = now;
        const std::int64_t dt = lastTick_ ? now - lastTick_ : 0;
        lastTick_ = now;
        CheckScreen();
        ForgetGone();
        MeetNew();
        if (!answering_)
            AnswerBoxes();
        TimeRunningCommand(dt);
        // Nothing is pressed behind a box.
        if (up_ || answering_ || advanceQueued_ || !boxes_.empty())
            return;
        // Not from the timer's own call: Qt does not fire a timer again
        // while its call runs, and the command's loops need the ticks.
        advanceQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                advanceQueued_ = false;
                Advance();
            },
            Qt::QueuedConnection);
    }

    void CheckScreen()
    {
        if (screenChecked_ || !QGuiApplication::primaryScreen())
            return;
        screenChecked_ = true;
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        if (s.width() != kScreenWidth || s.height() != kScreenHeight)
            Fail("the screen is " + std::to_string(s.width()) + "x" + std::to_string(s.height()) +
                 ", not 1280x1024: the walk's platform settings did not take");
    }

    void Fail(const std::string& text)
    {
        ++findings_;
        Log().Line("fail " + text);
    }

    static std::string Edge(const std::string& window, const std::string& command)
    {
        return window.empty() ? std::string("start") : window + "|" + command;
    }

    // The windows showing now: top-level ones and the work areas'.
    std::vector<QWidget*> ShowingWindows() const
    {
        std::vector<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            const Qt::WindowType type = w->windowType();
            if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen)
                continue;
            out.push_back(w);
            for (QMdiArea* area : w->findChildren<QMdiArea*>())
                for (QMdiSubWindow* sub : area->subWindowList())
                    if (sub->isVisible())
                        out.push_back(sub);
        }
        return out;
    }

    void ForgetGone()
    {
        for (auto it = met_.begin(); it != met_.end();) {
            if (!*it || !(*it)->isVisible())
                it = met_.erase(it);
            else
                ++it;
        }
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const TWalkPtr w = stack_[i];
            if (w->widget && w->widget->isVisible())
                continue;
            stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
            Closed(w);
        }
        // A popup menu nobody walks (a context menu) is closed.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            Log().Line("popup " + Quoted(NameOf(popup)) + " closed with Escape");
            QTest::keyClick(popup, Qt::Key_Escape);
        }
    }

    void Closed(const TWalkPtr& w)
    {
        Log().Line("closed " + Quoted(w->name));
        if (up_ || mainClosing_)
            return;
        // "<self>": the window closes by itself (a splash over the start).
        const bool closesItself =
            std::find(w->closers.begin(), w->closers.end(), std::string("<self>")) != w->closers.end();
        if (!w->closing && !closesItself) {
            Fail(Quoted(w->name) + " closed by " + Quoted(Edge(lastCommandWindow_, lastCommand_)) +
                 ", which its window line does not list among its closers");
            return;
        }
        // The other closers, each once a window: the opener is pressed
        // again for each.
        std::set<std::size_t>& tried = closersTried_[w->name];
        if (!w->ownClosers)
            tried.insert(w->closer);
        if (!w->entry || w->main || w->openedBy.empty() || w->ownClosers)
            return;
        const std::string opener = w->openedBy.substr(0, w->openedBy.find('|'));
        const std::string command = w->openedBy.substr(w->openedBy.find('|') + 1);
        for (const TWalkPtr& parent : stack_) {
            if (parent->name != opener)
                continue;
            for (std::size_t k = 0; k < w->entry->closers.size(); ++k)
                if (tried.insert(k).second)
                    parent->reopen.push_back({command, w->name, k});
            break;
        }
    }

    void MeetNew()
    {
        for (QWidget* w : ShowingWindows()) {
            bool known = false;
            for (const QPointer<QWidget>& m : met_)
                known = known || m == w;
            if (known)
                continue;
            met_.push_back(w);
            if (IsBox(w))
                boxes_.push_back({w, NowMs(), Opener()});
            else
                Meet(w);
        }
    }

    // The box in front, once it has been read.
    void AnswerBoxes()
    {
        for (auto it = boxes_.begin(); it != boxes_.end();)
            it = it->box && it->box->isVisible() ? it + 1 : boxes_.erase(it);
        QWidget* front = QApplication::activeModalWidget();
        for (const TBox& b : boxes_) {
            if (b.box != front && !(front == nullptr && &b == &boxes_.back()))
                continue;
            if (NowMs() - b.shownMs < kReadBoxMs)
                return;
            const TBox box = b;
            boxes_.erase(boxes_.begin() + (&b - boxes_.data()));
            AnswerBox(box.box, box.opener);
            return;
        }
    }

    // The walk cannot go on (box after box): the program is ended here.
    [[noreturn]] static void Abandon(const std::string& why)
    {
        Log().Line("abandon " + why);
        std::_Exit(86);
    }

    // "window|command" of the command that opened what shows now, or "".
    std::string Opener() const
    {
        if (!running_.command.empty())
            return running_.window + "|" + running_.command;
        if (!lastCommand_.empty() && NowMs() - lastCommandEndMs_ < 2000)
            return lastCommandWindow_ + "|" + lastCommand_;
        return {};
    }

    void CheckGeometry(QWidget* w, const std::string& name, const walk::TWalkWindow* entry)
    {
        const QRect frame = w->frameGeometry();
        if (frame.width() > kScreenWidth || frame.height() > kScreenHeight)
            Fail(Quoted(name) + " is " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                 ", larger than the screen's 1280x1024");
        const QRect screen(0, 0, kScreenWidth, kScreenHeight);
        static const std::set<std::string> kConfirming{"OK",        "ОК",      "Ок",    "Ok",    "Да",
                                                       "Сохранить", "Готово",  "Закрыть", "Выход", "Выбрать",
                                                       "Применить", "Пуск"};
        std::set<std::string> confirming = kConfirming;
        if (entry) {
            confirming.insert(entry->closers.begin(), entry->closers.end());
            for (const auto& from : entry->closersFrom)
                confirming.insert(from.second.begin(), from.second.end());
        }
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(w) || b->window() != w->window())
                continue;
            auto* push = qobject_cast<QPushButton*>(b);
            if (!confirming.count(Caption(b)) && !(push && push->isDefault()))
                continue;
            const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
            if (!screen.contains(at))
                Fail(Quoted(name) + "'s " + Quoted(Caption(b)) + " lies outside the screen, at " +
                     std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(at.width()) +
                     "x" + std::to_string(at.height()));
        }
    }

    void CheckLanguage(QWidget* w, const std::string& name)
    {
        std::vector<std::string> texts{S(w->windowTitle())};
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(w) || c->window() != w->window())
                continue;
            if (auto* l = qobject_cast<QLabel*>(c)) {
                QString t = l->text();
                if (Qt::mightBeRichText(t))
                    t.remove(QRegularExpression("<[^>]*>"));
                texts.push_back(S(t));
            } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
                texts.push_back(S(b->text()));
            } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
                texts.push_back(S(g->title()));
            } else if (auto* t = qobject_cast<QTabBar*>(c)) {
                for (int i = 0; i < t->count(); ++i)
                    texts.push_back(S(t->tabText(i)));
            } else if (auto* h = qobject_cast<QHeaderView*>(c); h && h->model()) {
                for (int i = 0; i < h->count() && i < 64; ++i)
                    texts.push_back(S(h->model()->headerData(i, h->orientation()).toString()));
            }
        }
        for (const std::string& t : texts)
            if (const std::string english = walk::EnglishCaption(t); !english.empty())
                Fail("English text " + Quoted(english) + " in " + Quoted(name));
    }

    // A window keyed by a bare Qt class (a QDialog with no object name) is
    // walked once for all such windows: the second one of another caption
    // would only be opened and closed, its commands never pressed.
    void CheckOwnKey(const QWidget* w, const std::string& name, const walk::TWalkWindow* entry)
    {
        if (!entry || IsQtOwn(w) || !w->objectName().isEmpty() || name.rfind('Q', 0) != 0)
            return;
        const std::string caption = S(w->windowTitle());
        const auto first = bareCaptions_.emplace(name, caption).first;
        if (first->second != caption)
            Fail(Quoted(name) + " " + Quoted(caption) + " shares its key with " + Quoted(first->second) +
                 ": a window walked once for both; give each an object name of its own");
    }

    void Meet(QWidget* w)
    {
        const std::string name = NameOf(w);
        const std::string opener = Opener();
        const walk::TWalkWindow* entry = table_.Window(name);
        ++windowsOpened_;
        const QRect g = w->frameGeometry();
        Log().Line("window " + Quoted(name) + " " + Quoted(S(w->windowTitle())) + " " + std::to_string(g.width()) +
                   "x" + std::to_string(g.height()) + " at " + std::to_string(g.x()) + "," + std::to_string(g.y()) +
                   " from " + Quoted(opener.empty() ? "start" : opener));
        // Laid out by now: the walk meets a window a tick after it showed.
        CheckGeometry(w, name, entry);
        CheckLanguage(w, name);
        if (!entry) {
            Fail("window " + Quoted(name) + " opened from " + Quoted(opener.empty() ? "start" : opener) +
                 " is not in the table");
        } else if (!entry->main && !entry->progress) {
            bool listed = false;
            for (const walk::TWalkOpener& o : entry->openers)
                listed = listed || (o.window.empty() ? opener.empty() : opener == o.window + "|" + o.command);
            if (!listed)
                Fail(Quoted(name) + " opened from " + Quoted(opener.empty() ? "start" : opener) +
                     ", which its window line does not list");
            openersMet_.insert(name + "|" + opener);
        }
        if (up_) {
            if (name == table_.up && !upSaid_) {
                upSaid_ = true;
                Log().Line("up " + Quoted(name));
            }
            return;
        }
        if (entry && entry->progress)
            return;  // it closes itself when the work is done
        if (entry && entry->stays) {
            Log().Line("unwalked " + Quoted(name) + ": it stays beside the main window");
            return;
        }
        auto walk = std::make_shared<TWindowWalk>();
        walk->widget = w;
        walk->name = name;
        walk->entry = entry;
        walk->main = entry && entry->main;
        walk->openedBy = opener;
        const TWindowWalk* parent = stack_.empty() ? nullptr : stack_.back().get();
        walk->depth = parent ? parent->depth + 1 : 0;
        walk->depthLimit = entry && entry->depth >= 0 ? walk->depth + entry->depth
                           : parent                   ? parent->depthLimit
                                                      : table_.depth;
        const bool deep = parent && walk->depth > parent->depthLimit;
        CheckOwnKey(w, name, entry);
        walk->inside = entry && !IsQtOwn(w) && !walked_.count(name) && !deep;
        if (walk->inside)
            walked_.insert(name);
        else
            Log().Line("unwalked " + Quoted(name) + ": " +
                       (!entry                  ? std::string("not in the table")
                        : IsQtOwn(w)            ? std::string("Qt's own window")
                        : walked_.count(name)   ? std::string("walked before")
                                                : std::string("deeper than the walk goes")));
        if (entry) {
            for (const walk::TWalkStep& step : entry->steps)
                if (step.opener.empty() ? walk->inside : step.opener == opener)
                    walk->steps.push_back(step);
            walk->closers = entry->closers;
            for (const auto& [from, closers] : entry->closersFrom) {
                if (from == opener) {
                    walk->closers = closers;
                    walk->ownClosers = true;
                }
            }
        }
        if (const auto again = reopenCloser_.find(name); again != reopenCloser_.end() && !walk->ownClosers) {
            walk->closer = again->second;
            reopenCloser_.erase(again);
        }
        stack_.push_back(walk);
    }

    void AnswerBox(QWidget* box, const std::string& opener)
    {
        ++boxesMet_;
        const std::string text = BoxText(box);
        repeats_ = text == lastBoxText_ ? repeats_ + 1 : 1;
        lastBoxText_ = text;
        const QRect g = box->frameGeometry();
        const walk::TWalkAnswer* answer = table_.Answer(text, opener);
        CheckGeometry(box, "TMessageForm", nullptr);
        const std::string forbidden = walk::ForbiddenBoxText(text, answer && answer->latin);
        for (const std::string& refusal : table_.refusals)
            if (walk::PatternMatches(refusal, text))
                Fail("box " + Quoted(text) + " is one the table refuses");
        if (!forbidden.empty())
            Fail("box " + Quoted(text) + ": " + forbidden);
        else if (!answer)
            Fail("box " + Quoted(text) + " from " + Quoted(opener.empty() ? "start" : opener) +
                 " is not in the table");
        const std::vector<QAbstractButton*> buttons = BoxButtons(box);
        std::string captions;
        for (QAbstractButton* b : buttons)
            captions += (captions.empty() ? "" : ", ") + Quoted(Caption(b));
        const std::string choice = answer && forbidden.empty() ? answer->button : std::string();
        QAbstractButton* press = nullptr;
        for (QAbstractButton* b : buttons)
            if (!choice.empty() && Caption(b) == choice)
                press = b;
        if (!press && !choice.empty())
            Fail("box " + Quoted(text) + " has no button " + Quoted(choice) + ": it has " + captions);
        if (!press) {
            // Not expected: the answer that changes least.
            for (const char* safe : {"Нет", "Отмена", "Cancel", "No", "OK", "ОК", "Ok"})
                for (QAbstractButton* b : buttons)
                    if (!press && Caption(b) == safe)
                        press = b;
            if (!press && !buttons.empty())
                press = buttons.back();
        }
        Log().Line("box " + Quoted(text) + " " + std::to_string(g.width()) + "x" + std::to_string(g.height()) +
                   " from " + Quoted(opener.empty() ? "start" : opener) + " buttons " + captions + " -> " +
                   Quoted(press ? Caption(press) : std::string("Escape")) +
                   (answer && answer->danger ? " danger: " + answer->note : std::string()));
        if (repeats_ >= kBoxRepeatLimit) {
            Fail("box " + Quoted(text) + " came back " + std::to_string(repeats_) +
                 " times in a row, box after box, with nothing pressed between");
            Abandon("box after box");
        }
        answering_ = true;
        if (press)
            QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
        else
            QTest::keyClick(box, Qt::Key_Escape);
        answering_ = false;
    }

    void TimeRunningCommand(std::int64_t dt)
    {
        if (running_.command.empty() || stack_.empty() || !stack_.back()->busy)
            return;
        for (const QPointer<QWidget>& m : met_)
            if (m && IsBox(m))
                return;  // the user's turn, not the command's
        const std::string shown = ShownFingerprint();
        if (shown != running_.shown) {
            running_.shown = shown;
            running_.lastProgressMs = NowMs();
        }
        running_.ms += dt;
        if (running_.ms > gCommandLimitMs && NowMs() - running_.lastProgressMs > gCommandLimitMs &&
            !running_.slowReported) {
            running_.slowReported = true;
            Fail(Quoted(Edge(running_.window, running_.command)) + " runs past " +
                 std::to_string(gCommandLimitMs / 1000) + " s with no window telling progress");
        }
    }

    std::vector<TCommand> Commands(const TWalkPtr& w)
    {
        std::vector<TCommand> commands = w->widget ? CommandsOf(w->widget) : std::vector<TCommand>{};
        for (const TCommand& c : commands) {
            w->seen.insert(c.Id());
            w->seenNames.insert(c.key);
            w->seenNames.insert(c.Id());
        }
        return commands;
    }

    void Press(const TWalkPtr& w, const TCommand& c, bool count = true)
    {
        repeats_ = 0;
        if (count) {
            w->pressed.insert(c.Id());
            ++commandsPressed_;
        }
        Log().Line("press " + Quoted(w->name) + " " + Quoted(c.Id()));
        const TBusy busy(*this, w, c.key);
        const QPointer<QWidget> window = w->widget;
        switch (c.kind) {
        case TCommand::Kind::Button: {
            auto* b = static_cast<QAbstractButton*>(c.target.data());
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            break;
        }
        case TCommand::Kind::Action: static_cast<QAction*>(c.target.data())->trigger(); break;
        case TCommand::Kind::Tab: {
            auto* t = static_cast<QTabBar*>(c.target.data());
            QTest::mouseClick(t, Qt::LeftButton, {}, t->tabRect(c.tab).center());
            break;
        }
        case TCommand::Kind::Key:
            if (window) {
                window->activateWindow();
                QWidget* focus = window->focusWidget() ? window->focusWidget() : window.data();
                QTest::keySequence(focus, c.keys);
            }
            break;
        }
    }

    // The field a step names: its object name, else the control a label of
    // that caption stands for, as a user reads a form: its buddy, else the
    // nearest control on the label's right on its row, else the nearest
    // one below it.
    static QWidget* Field(QWidget* window, const std::string& name)
    {
        const QList<QWidget*> all = window->findChildren<QWidget*>();
        for (QWidget* c : all)
            if (c->window() == window && S(c->objectName()) == name)
                return c;
        for (QWidget* c : all)
            if (c->window() == window && c->isVisibleTo(window) && name == c->metaObject()->className())
                return c;
        auto isControl = [window](QWidget* c) {
            return c->window() == window && c->isVisibleTo(window) &&
                   (qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
                    qobject_cast<QPlainTextEdit*>(c) || qobject_cast<QTextEdit*>(c) ||
                    qobject_cast<QAbstractItemView*>(c));
        };
        for (QWidget* w : all) {
            auto* label = qobject_cast<QLabel*>(w);
            if (!label || label->window() != window)
                continue;
            QString caption = label->text().simplified();
            caption.remove('&');
            if (S(caption) != name && S(caption) != name + ":")
                continue;
            if (label->buddy())
                return label->buddy();
            const QRect at(label->mapTo(window, QPoint(0, 0)), label->size());
            QWidget* right = nullptr;
            QWidget* below = nullptr;
            int rightDistance = 1 << 30, belowDistance = 1 << 30;
            for (QWidget* c : all) {
                if (!isControl(c) || PartOfAControl(c, window))
                    continue;
                const QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
                if (r.left() >= at.right() && std::abs(r.center().y() - at.center().y()) <= at.height() &&
                    r.left() - at.right() < rightDistance) {
                    right = c;
                    rightDistance = r.left() - at.right();
                }
                if (r.top() >= at.bottom() && r.left() <= at.right() && r.right() >= at.left() &&
                    r.top() - at.bottom() < belowDistance) {
                    below = c;
                    belowDistance = r.top() - at.bottom();
                }
            }
            if (right || below)
                return right ? right : below;
        }
        return nullptr;
    }

    static std::string FieldText(QWidget* f)
    {
        if (auto* e = qobject_cast<QLineEdit*>(f))
            return S(e->text());
        if (auto* c = qobject_cast<QComboBox*>(f))
            return S(c->currentText());
        if (auto* s = qobject_cast<QAbstractSpinBox*>(f))
            return S(s->text());
        if (auto* p = qobject_cast<QPlainTextEdit*>(f))
            return S(p->toPlainText());
        if (auto* t = qobject_cast<QTextEdit*>(f))
            return S(t->toPlainText());
        return {};
    }

    // The window the walk types into is the active one, as the window a
    // user types into is: keys then reach the focus, an editor a grid
    // opens included. (Offscreen, nothing activates a window again after
    // a box over it closed.)
    static void Activate(QWidget* window)
    {
        if (!window || QApplication::activeWindow() == window)
            return;
        window->activateWindow();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    static void TypeText(QWidget* target, const std::string& text, bool followFocus = false)
    {
        const QPointer<QWidget> alive = target;
        for (const QChar ch : QString::fromStdString(text)) {
            QWidget* to = followFocus && QApplication::focusWidget() ? QApplication::focusWidget() : alive.data();
            if (!to)
                return;
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }

    void TypeInto(const TWalkPtr& w, const std::string& fieldName, const std::string& value, int line)
    {
        QWidget* f = Field(w->widget, fieldName);
        if (!f) {
            Fail("line " + std::to_string(line) + ": " + Quoted(w->name) + " has no field " + Quoted(fieldName));
            return;
        }
        Log().Line("type " + Quoted(w->name) + " " + Quoted(fieldName) + " " + Quoted(value));
        const TBusy busy(*this, w, "type " + fieldName);
        Activate(w->widget);
        const QPointer<QWidget> field = f;
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(4, f->height() / 2));
        if (auto* dt = qobject_cast<QDateTimeEdit*>(f)) {
            // A date or time is typed section by section over the first
            // one, as a Tab into the field selects it: select-all and
            // Delete there leave the sections' minimum with the cursor in
            // the last, and the typed hours would land in the minutes.
            dt->setSelectedSection(dt->sectionAt(0));
        } else {
            if (field)
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            if (field)
                QTest::keyClick(field, Qt::Key_Delete);
        }
        TypeText(field, value);
        const std::string held = field ? FieldText(field) : std::string();
        if (field)
            QTest::keyClick(field, Qt::Key_Tab);
        const std::string after = field ? FieldText(field) : std::string();
        Log().Line("read " + Quoted(w->name) + " " + Quoted(fieldName) + " " + Quoted(after));
        if (held != value || after != value)
            Fail(Quoted(w->name) + "'s " + Quoted(fieldName) + " holds " + Quoted(after) + " after " +
                 Quoted(value) + " was typed");
    }

    void Choose(const TWalkPtr& w, const std::string& listName, const std::string& item, int line)
    {
        QWidget* f = Field(w->widget, listName);
        Log().Line("choose " + Quoted(w->name) + " " + Quoted(listName) + " " + Quoted(item));
        const TBusy busy(*this, w, "choose " + listName);
        if (auto* combo = qobject_cast<QComboBox*>(f)) {
            const int target = combo->findText(QString::fromStdString(item));
            if (target < 0) {
                Fail("line " + std::to_string(line) + ": " + Quoted(listName) + " has no " + Quoted(item));
                return;
            }
            const QPointer<QComboBox> c = combo;
            combo->setFocus(Qt::MouseFocusReason);
            for (int guard = 0; c && c->currentIndex() != target && guard < 1000; ++guard)
                QTest::keyClick(c, c->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
            return;
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(f); view && view->model()) {
            const QModelIndexList found =
                view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, QString::fromStdString(item), 1,
                                     Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty()) {
                std::string items;
                const QModelIndexList all = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                                                 QString(), 12, Qt::MatchContains | Qt::MatchRecursive);
                for (const QModelIndex& i : all)
                    items += (items.empty() ? "" : ", ") + Quoted(S(i.data().toString()));
                Fail("line " + std::to_string(line) + ": " + Quoted(listName) + " has no " + Quoted(item) +
                     "; it has " + items);
                return;
            }
            view->scrollTo(found.front());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found.front()).center());
            return;
        }
        Fail("line " + std::to_string(line) + ": " + Quoted(w->name) + " has no list " + Quoted(listName));
    }

    // What the table types into a grid's column: the value named by the
    // grid's pages and the column ("Устройства > Блоки коммутации >
    // IP-адрес", or its last pages only), the longest name that fits, else
    // the column's own, else "1". kLeftEmpty: the cell is the window's own
    // (a dialog fills it) and the walk types nothing there.
    static constexpr const char* kLeftEmpty = "<none>";
    static std::string CellValue(const TWindowWalk& w, const std::string& page, const std::string& column)
    {
        const std::string id = page.empty() ? column : page + " > " + column;
        const walk::TWalkValue* best = nullptr;
        if (w.entry)
            for (const walk::TWalkValue& v : w.entry->values)
                if ((v.field == id || (id.size() > v.field.size() + 3 && id.ends_with(" > " + v.field))) &&
                    (!best || v.field.size() > best->field.size()))
                    best = &v;
        return best ? best->value : "1";
    }

    // The grid's current row: each empty cell the user may edit gets a
    // value, the cells walked with Tab as a user does and Enter at the
    // end; then every cell is read back.
    void Fill(const TWalkPtr& w, QAbstractItemView* view)
    {
        const QPointer<QAbstractItemModel> model = view ? view->model() : nullptr;
        if (!model)
            return;
        const std::string gridName = view->objectName().isEmpty() ? std::string(view->metaObject()->className())
                                                                  : S(view->objectName());
        const int row = view->currentIndex().isValid() ? view->currentIndex().row() : model->rowCount() - 1;
        if (row < 0)
            return;
        const TBusy busy(*this, w, "fill " + gridName);
        Activate(view->window());
        // A grid that edits its cells itself (the data set grids) tells no
        // cell editable through its model: its empty cells are typed into,
        // and one the user may not change must say so in a box.
        bool anyEditable = false;
        for (int col = 0; col < model->columnCount(); ++col)
            anyEditable = anyEditable || (model->flags(model->index(row, col)) & Qt::ItemIsEditable);
        std::vector<std::pair<int, std::string>> typed;
        const QPointer<QAbstractItemView> grid = view;
        for (int col = 0; grid && model && col < model->columnCount(); ++col) {
            const QModelIndex index = model->index(row, col);
            // A cell that holds a control (a check box, a list) is the
            // control's: pressed or chosen as a command, never typed into.
            // The editor Tab opened on the cell is not such a control.
            QWidget* inCell = view->indexWidget(index);
            QWidget* focus = QApplication::focusWidget();
            const bool typing = inCell && focus && (inCell == focus || inCell->isAncestorOf(focus));
            if ((anyEditable && !(model->flags(index) & Qt::ItemIsEditable)) || !model->data(index).toString().isEmpty() ||
                (inCell && !typing) ||
                (qobject_cast<QTableView*>(view) && qobject_cast<QTableView*>(view)->isColumnHidden(col)))
                continue;
            const std::string column = S(model->headerData(col, Qt::Horizontal).toString());
            const std::string value = CellValue(*w, PageOf(view, view->window()), column);
            if (value == kLeftEmpty) {
                Log().Line("cell " + Quoted(w->name) + " " + Quoted(gridName) + " " + Quoted(column) +
                           " left empty: the table says a window of its own fills it");
                continue;
            }
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            if (!grid)
                break;
            if (view->editTriggers() & QAbstractItemView::EditKeyPressed)
                QTest::keyClick(view, Qt::Key_F2);
            QWidget* editor = QApplication::focusWidget();
            if (auto* e = qobject_cast<QLineEdit*>(editor))
                e->selectAll();
            // Keys go where the focus is, as a keyboard's do: the first one
            // may open the cell's editor, which takes the rest.
            TypeText(editor ? editor : view, value, true);
            if (QApplication::focusWidget())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            typed.push_back({col, value});
            Log().Line("cell " + Quoted(w->name) + " " + Quoted(gridName) + " " + Quoted(column) + " " +
                       Quoted(value));
        }
        // Enter ends the row the walk typed into (with nothing typed it
        // would press the window's default button instead).
        if (grid && !typed.empty() && QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Read back once the window has done with the row (a refill, a
        // sort): some row of the grid must hold what was typed.
        std::vector<std::pair<std::string, std::string>> cells;
        for (const auto& [col, value] : typed)
            cells.push_back({S(model->headerData(col, Qt::Horizontal).toString()), value});
        if (!cells.empty())
            w->readBack.push_back({grid, gridName, cells});
    }

    static bool SameCell(const std::string& held, const std::string& typed)
    {
        if (held == typed)
            return true;
        // A number the grid shows in its own form ("1,00").
        bool a = false, b = false;
        const double x = QString::fromStdString(held).replace(',', '.').remove(' ').toDouble(&a);
        const double y = QString::fromStdString(typed).replace(',', '.').toDouble(&b);
        return a && b && x == y;
    }

    void ReadBack(const TWalkPtr& w, const TWindowWalk::TReadBack& r)
    {
        QAbstractItemModel* model = r.grid ? r.grid->model() : nullptr;
        if (!model)
            return;
        std::vector<int> columns;
        for (const auto& [column, value] : r.cells) {
            int found = -1;
            for (int c = 0; c < model->columnCount() && found < 0; ++c)
                if (S(model->headerData(c, Qt::Horizontal).toString()) == column)
                    found = c;
            columns.push_back(found);
        }
        // A tree keeps a new row under its parent: every row at every
        // level is looked at, not only the top ones.
        std::vector<std::pair<int, QModelIndex>> rows;
        std::vector<QModelIndex> parents{QModelIndex()};
        while (!parents.empty()) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int row = 0; row < model->rowCount(parent); ++row) {
                rows.emplace_back(row, parent);
                const QModelIndex first = model->index(row, 0, parent);
                if (model->hasChildren(first))
                    parents.push_back(first);
            }
        }
        const auto cellText = [&](std::size_t at, int column) {
            return S(model->index(rows[at].first, column, rows[at].second).data().toString());
        };
        int bestRow = -1, bestHits = -1;
        for (std::size_t at = 0; at < rows.size(); ++at) {
            int hits = 0;
            for (std::size_t i = 0; i < r.cells.size(); ++i)
                hits += columns[i] >= 0 && SameCell(cellText(at, columns[i]), r.cells[i].second);
            if (hits > bestHits) {
                bestHits = hits;
                bestRow = static_cast<int>(at);
            }
        }
        for (std::size_t i = 0; i < r.cells.size(); ++i) {
            const std::string held =
                bestRow >= 0 && columns[i] >= 0 ? cellText(static_cast<std::size_t>(bestRow), columns[i]) : std::string();
            Log().Line("read " + Quoted(w->name) + " " + Quoted(r.gridName) + " " + Quoted(r.cells[i].first) + " " +
                       Quoted(held));
            if (!SameCell(held, r.cells[i].second))
                Fail(Quoted(w->name) + "'s grid " + Quoted(r.gridName) + " holds no row with " +
                     Quoted(r.cells[i].second) + " in " + Quoted(r.cells[i].first) + " after the walk typed it");
        }
    }

    static QAbstractItemView* Grid(QWidget* window, const std::string& name)
    {
        for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>())
            if (v->window() == window && !qobject_cast<QHeaderView*>(v) &&
                (S(v->objectName()) == name || v->metaObject()->className() == name))
                return v;
        return nullptr;
    }

    void Step(const TWalkPtr& w, const walk::TWalkStep& step)
    {
        using Kind = walk::TWalkStep::Kind;
        const std::string at = "line " + std::to_string(step.line) + ": " + Quoted(w->name);
        switch (step.kind) {
        case Kind::Press:
            for (const TCommand& c : Commands(w)) {
                if (!c.Named(step.target))
                    continue;
                if (!c.Enabled())
                    Fail(at + "'s " + Quoted(c.key) + " is disabled when the walk comes to press it");
                else
                    Press(w, c);
                return;
            }
            Fail(at + " has no command " + Quoted(step.target));
            return;
        case Kind::Type: TypeInto(w, step.target, step.value, step.line); return;
        case Kind::Choose: Choose(w, step.target, step.value, step.line); return;
        case Kind::Key: {
            const TCommand c("key:" + step.target, TCommand::Kind::Key, w->widget.data(), -1,
                             QKeySequence(QString::fromStdString(step.target)));
            Press(w, c);
            return;
        }
        case Kind::Fill:
            if (QAbstractItemView* v = Grid(w->widget, step.target))
                Fill(w, v);
            else
                Fail(at + " has no grid " + Quoted(step.target));
            return;
        }
    }

    // A closer of the window however it was opened: the walk presses it
    // only to close the window.
    static bool IsCloser(const TWindowWalk& w, const std::string& key)
    {
        for (const std::string& c : w.closers)
            if (c == key)
                return true;
        if (w.entry) {
            for (const std::string& c : w.entry->closers)
                if (c == key)
                    return true;
            for (const auto& from : w.entry->closersFrom)
                for (const std::string& c : from.second)
                    if (c == key)
                        return true;
        }
        return false;
    }

    // The skip line for a command, by its Id() ("page > caption") or its
    // caption alone (then on every page).
    static const walk::TWalkSkip* SkipOf(const TWindowWalk& w, const std::string& id)
    {
        if (!w.entry)
            return nullptr;
        for (const walk::TWalkSkip& s : w.entry->skips)
            if (s.command == id || (id.size() > s.command.size() + 3 && id.ends_with(" > " + s.command)))
                return &s;
        return nullptr;
    }

    static std::map<QAbstractItemView*, int> RowsOfGrids(QWidget* window)
    {
        std::map<QAbstractItemView*, int> rows;
        for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>())
            if (v->window() == window && v->model() && !qobject_cast<QListView*>(v) &&
                !qobject_cast<QHeaderView*>(v) && v->isVisible())
                rows[v] = v->model()->rowCount();
        return rows;
    }

    // The grid a command added a row to: the one with the focus, else the
    // first one that grew (a navigator's button keeps the focus itself).
    static QAbstractItemView* GrownGrid(QWidget* window, const std::map<QAbstractItemView*, int>& before)
    {
        QAbstractItemView* grown = nullptr;
        for (const auto& [grid, rows] : RowsOfGrids(window)) {
            const auto was = before.find(grid);
            if (was == before.end() || rows <= was->second)
                continue;
            if (grid->hasFocus())
                return grid;
            if (!grown)
                grown = grid;
        }
        return grown;
    }

    // A window the walk is closing that stays open past the limit is a
    // finding, and is hidden then (a modal window's loop ends with it).
    void CheckClosing(const TWalkPtr& w)
    {
        if (!w->busy && w->widget && ++w->closeTicks * kTickMs > kCloseLimitMs && !w->forced) {
            w->forced = true;
            Fail(Quoted(w->closerName) + " left " + Quoted(w->name) + " open");
            w->widget->hide();
        }
    }

    void Advance()
    {
        if (mainClosing_) {
            // The program ends with its main window.
            for (const TWalkPtr& m : std::vector<TWalkPtr>(stack_))
                if (m->main)
                    CheckClosing(m);
            return;
        }
        if (stack_.empty())
            return;
        const TWalkPtr w = stack_.back();
        if (w->busy || !w->widget)
            return;
        if (w->settle > 0) {
            --w->settle;
            return;
        }
        if (w->closing) {
            CheckClosing(w);
            return;
        }
        if (w->rowsPending) {
            w->rowsPending = false;
            if (QAbstractItemView* grid = GrownGrid(w->widget, w->rowsBefore)) {
                Fill(w, grid);
                return;
            }
        }
        if (!w->readBack.empty()) {
            const TWindowWalk::TReadBack r = w->readBack.front();
            w->readBack.erase(w->readBack.begin());
            ReadBack(w, r);
            return;
        }
        if (w->step < w->steps.size()) {
            Step(w, w->steps[w->step++]);
            return;
        }
        if (!w->inside) {
            StartClosing(w);
            return;
        }
        if (!w->reopen.empty()) {
            const TWindowWalk::TReopen again = w->reopen.front();
            w->reopen.erase(w->reopen.begin());
            for (const TCommand& c : Commands(w)) {
                if (c.key != again.command || !c.Enabled())
                    continue;
                reopenCloser_[again.child] = again.closer;
                Log().Line("again " + Quoted(w->name) + " " + Quoted(again.command) + ": to close " +
                           Quoted(again.child) + " with " + Quoted(again.child) + "'s closer #" +
                           std::to_string(again.closer + 1));
                Press(w, c, false);
                return;
            }
            Log().Line("skip " + Quoted(again.child) + "'s closer #" + std::to_string(again.closer + 1) + ": " +
                       Quoted(w->name) + "'s " + Quoted(again.command) + " is gone or disabled by now");
            return;
        }
        for (const TCommand& c : Commands(w)) {
            if (w->pressed.count(c.Id()) || IsCloser(*w, c.key))
                continue;
            if (const walk::TWalkSkip* s = SkipOf(*w, c.Id())) {
                if (w->skipLogged.insert(c.Id()).second)
                    Log().Line("skip " + Quoted(w->name) + " " + Quoted(c.Id()) + ": " + s->reason);
                continue;
            }
            if (!c.Enabled())
                continue;
            // A command that adds a row leaves it to be filled in, once the
            // window has settled (a model may tell its new row late).
            w->rowsBefore = RowsOfGrids(w->widget);
            w->rowsPending = true;
            Press(w, c);
            return;
        }
        FinishWindow(w);
        StartClosing(w);
    }

    // What a window's table names that the window never had, and, at the
    // main window's end, every listed way into a window the walk never took.
    void FinishWindow(const TWalkPtr& w)
    {
        if (!w->entry)
            return;
        Commands(w);
        for (const walk::TWalkSkip& s : w->entry->skips)
            if (!w->seenNames.count(s.command))
                Fail("line " + std::to_string(s.line) + ": " + Quoted(w->name) + " has no command " +
                     Quoted(s.command) + " to skip");
        for (const std::string& key : w->seen)
            if (!w->pressed.count(key) && !SkipOf(*w, key) && !IsCloser(*w, key))
                Log().Line("unpressed " + Quoted(w->name) + " " + Quoted(key) +
                           ": never enabled while the walk was in the window");
        if (!w->main)
            return;
        for (std::size_t i = 1; i < w->closers.size(); ++i)
            Log().Line("skip " + Quoted(w->name) + " " + Quoted(w->closers[i]) + ": it ends the program, as " +
                       Quoted(w->closers.front()) + " does");
        for (const walk::TWalkWindow& entry : table_.windows) {
            if (entry.main || entry.progress)
                continue;
            for (const walk::TWalkOpener& o : entry.openers) {
                const std::string from = o.window.empty() ? std::string() : o.window + "|" + o.command;
                if (openersMet_.count(entry.name + "|" + from))
                    continue;
                bool skipped = false;
                if (const walk::TWalkWindow* opener = table_.Window(o.window))
                    for (const walk::TWalkSkip& s : opener->skips)
                        skipped = skipped || s.command == o.command;
                if (skipped)
                    Log().Line("skip " + Quoted(entry.name) + " from " + Quoted(Edge(o.window, o.command)) +
                               ": its command is skipped");
                else
                    Fail("line " + std::to_string(o.line) + ": " + Quoted(entry.name) + " never opened from " +
                         Quoted(Edge(o.window, o.command)));
            }
        }
        Log().Line("done windows=" + std::to_string(windowsOpened_) + " walked=" + std::to_string(walked_.size()) +
                   " commands=" + std::to_string(commandsPressed_) + " boxes=" + std::to_string(boxesMet_) +
                   " findings=" + std::to_string(findings_));
    }

    void StartClosing(const TWalkPtr& w)
    {
        w->closing = true;
        w->closeTicks = 0;
        const std::string closer = w->closer < w->closers.size() ? w->closers[w->closer] : std::string("<Esc>");
        w->closerName = closer;
        Log().Line(std::string(w->main ? "closing main " : "closing ") + Quoted(w->name) + " with " +
                   Quoted(closer));
        if (w->main)
            mainClosing_ = true;
        if (closer == "<self>")
            return;  // waited for as any closer is, then failed as left open
        if (closer == "<Esc>" || closer == "<close>") {
            const TBusy busy(*this, w, closer);
            if (closer == "<close>") {
                w->widget->close();
            } else {
                QWidget* focus = w->widget->focusWidget() ? w->widget->focusWidget() : w->widget.data();
                QTest::keyClick(focus, Qt::Key_Escape);
            }
            return;
        }
        for (const TCommand& c : Commands(w)) {
            if (c.key != closer || !c.Enabled())
                continue;
            Press(w, c, false);
            return;
        }
        Fail(Quoted(w->name) + " has no enabled " + Quoted(closer) + " to close it with");
        const TBusy busy(*this, w, "<close>");
        w->widget->close();
    }

    walk::TWalkTable table_;
    bool up_ = false;
    bool upSaid_ = false;
    bool mainClosing_ = false;
    bool answering_ = false;
    bool advanceQueued_ = false;
    bool screenChecked_ = false;
    QTimer timer_;
    std::vector<QPointer<QWidget>> met_;
    struct TBox {
        QPointer<QWidget> box;
        std::int64_t shownMs = 0;
        std::string opener;
    };
    std::vector<TBox> boxes_;
    std::string lastBoxText_;
    int repeats_ = 0;
    std::vector<TWalkPtr> stack_;
    std::set<std::string> walked_;
    std::map<std::string, std::string> bareCaptions_;  // bare Qt class -> the first caption met
    std::set<std::string> openersMet_;
    std::map<std::string, std::size_t> reopenCloser_;
    std::map<std::string, std::set<std::size_t>> closersTried_;
    TRunning running_;
    std::string lastCommandWindow_;
    std::string lastCommand_;
    std::int64_t lastCommandEndMs_ = 0;
    std::int64_t lastTick_ = 0;
    int windowsOpened_ = 0;
    int commandsPressed_ = 0;
    int boxesMet_ = 0;
    int findings_ = 0;
};

std::string ProgramName()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string full(path, static_cast<std::size_t>(n));
    return full.substr(full.rfind('/') + 1);
}

void StartWalker()
{
    const std::string program = Env("NR_UI_WALK_PROGRAM");
    if (program.empty() || program != ProgramName())
        return;
    Log().Open(Env("NR_UI_WALK_LOG"));
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Log().Line("fail " + Quoted(program) + " made no QApplication: no windows to walk");
        return;
    }
    std::ifstream in(Env("NR_UI_WALK_TABLE"));
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    std::optional<walk::TWalkTable> table = walk::ParseWalkTable(text.str(), error);
    if (!table) {
        Log().Line("fail the table " + Quoted(Env("NR_UI_WALK_TABLE")) + ": " + error);
        return;
    }
    // Boxes are windows the walk answers, also on the offscreen platform.
    QCoreApplication::instance()->setProperty(core::ui::kWindowsAnsweredProperty, true);
    const bool up = Env("NR_UI_WALK_MODE") == "up";
    Log().Line(std::string(up ? "up-check " : "walk ") + Quoted(program));
    gCommandLimitMs = table->slowSeconds * 1000;
    new TWalker(std::move(*table), up);  // lives with the program
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWalker)

// The processes the program starts run without the walker.
__attribute__((constructor)) static void LeaveNoPreload() { ::unsetenv("LD_PRELOAD"); }

// The system's accounts as the walk's passwd file gives them, when it
// gives one; the machine's otherwise.
namespace {

std::FILE* gAccounts = nullptr;

bool FakeAccounts() { return !Env("NR_UI_WALK_PASSWD").empty(); }

template <class F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void setpwent(void)
{
    if (!FakeAccounts()) {
        Next<void (*)()>("setpwent")();
        return;
    }
    if (gAccounts)
        std::fclose(gAccounts);
    gAccounts = std::fopen(Env("NR_UI_WALK_PASSWD").c_str(), "r");
}

struct passwd* getpwent(void)
{
    if (!FakeAccounts())
        return Next<passwd* (*)()>("getpwent")();
    if (!gAccounts)
        gAccounts = std::fopen(Env("NR_UI_WALK_PASSWD").c_str(), "r");
    return gAccounts ? ::fgetpwent(gAccounts) : nullptr;
}

void endpwent(void)
{
    if (!FakeAccounts()) {
        Next<void (*)()>("endpwent")();
        return;
    }
    if (gAccounts)
        std::fclose(gAccounts);
    gAccounts = nullptr;
}

}  // extern "C"
