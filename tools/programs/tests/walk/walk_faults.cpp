// A program made of faults, one behind each button, for the walk's own
// test: the walk must find every one (and nothing behind the button whose
// long work shows its progress), also behind a button whose caption a
// button of another page has too, and a grid on each page whose new row
// takes only the value the table gives that page. Its table lets a command run 2 s, not
// the 10 s of the programs' walks, so the long commands here take 3.5 s.
// tables/walk_faults.walk lists its windows as a program's table does; the
// test names what each finding must say.
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QPushButton>
#include <QTimer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

namespace {

// A dialog of the given name with one button that closes it.
void ShowDialog(QWidget* parent, const char* name, QSize size, QPoint at, bool closes)
{
    QDialog dialog(parent);
    dialog.setObjectName(name);
    dialog.setWindowTitle("Окно");
    auto* layout = new QHBoxLayout(&dialog);
    layout->addStretch(1);
    auto* ok = new QPushButton(closes ? "OK" : "Отмена", &dialog);
    layout->addWidget(ok);
    if (closes)
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.resize(size);
    if (!at.isNull())
        dialog.move(at);
    dialog.exec();
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QDialog main;
    main.setObjectName("TWalkFaults");
    main.setWindowTitle("Неисправности");
    auto* layout = new QVBoxLayout(&main);
    auto button = [&](const char* caption, auto slot) {
        auto* b = new QPushButton(caption, &main);
        layout->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, &main, slot);
    };
    // An English caption in the window itself.
    layout->addWidget(new QLabel("File name:", &main));
    button("Широкое окно", [&] { ShowDialog(&main, "TWideWindow", {1500, 300}, {}, true); });
    button("Кнопка за экраном", [&] { ShowDialog(&main, "TButtonOffScreen", {400, 200}, {1100, 100}, true); });
    button("Упрямое окно", [&] { ShowDialog(&main, "TStubbornWindow", {300, 100}, {}, false); });
    button("Окно не из таблицы", [&] { ShowDialog(&main, "TUnlistedWindow", {300, 100}, {}, true); });
    // Two dialogs with no name of their own: the walk would go into the
    // first only.
    auto unnamed = [&main](const char* caption) {
        QDialog dialog(&main);
        dialog.setWindowTitle(caption);
        auto* ok = new QPushButton("OK", &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        (new QHBoxLayout(&dialog))->addWidget(ok);
        dialog.exec();
    };
    button("Безымянное окно", [&] { unnamed("Первое окно"); });
    button("Другое безымянное окно", [&] { unnamed("Второе окно"); });
    button("Английский текст", [&] { QMessageBox::warning(&main, "Ошибка", "Address already in use"); });
    button("Сообщение", [&] { QMessageBox::information(&main, "Информация", "Неожиданное сообщение"); });
    button("Задержка", [] { std::this_thread::sleep_for(std::chrono::milliseconds(3500)); });
    button("Долгий цикл", [] { Wait(3500); });
    // The same time with its progress shown: no finding.
    button("Ход работы", [&] {
        QProgressDialog progress("Идёт работа", "Отмена", 0, 14, &main);
        progress.setMinimumDuration(0);
        for (int i = 0; i <= 14; ++i) {
            progress.setValue(i);
            Wait(500);
        }
    });
    // A field that loses the value typed into it, and one that refuses it.
    auto* digits = new QLineEdit(&main);
    digits->setObjectName("Digits");
    layout->addWidget(digits);
    QObject::connect(digits, &QLineEdit::textEdited, digits, [digits](const QString& text) {
        if (text.size() > 2)
            digits->clear();
    });
    auto* code = new QLineEdit(&main);
    code->setObjectName("Code");
    layout->addWidget(code);
    QObject::connect(code, &QLineEdit::editingFinished, &main, [&main, code] {
        if (!code->text().isEmpty())
            QMessageBox::warning(&main, "Ошибка", "Поле 'Код' не может быть изменено.");
        code->clear();
    });
    // A sound time of day, which no finding may name: the walk types it
    // over its sections, hours first (select-all and Delete would put the
    // hours into the minutes).
    auto* time = new QTimeEdit(QTime(7, 45), &main);
    time->setObjectName("Time");
    time->setDisplayFormat("HH:mm");
    layout->addWidget(time);
    // One caption on two pages: two commands, and the second page's fails.
    auto* pages = new QTabWidget(&main);
    for (int i = 1; i <= 2; ++i) {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        auto* write = new QPushButton("Записать", page);
        pageLayout->addWidget(write);
        QObject::connect(write, &QPushButton::clicked, &main, [&main, i] {
            if (i == 2)
                QMessageBox::warning(&main, "Ошибка", "std::runtime_error на второй странице");
        });
        // A grid whose "Номер" takes only its page's own value (the
        // table's value for that page and column), and whose "Примечание"
        // is a cell the walk must leave alone.
        auto* grid = new QTableWidget(0, 2, page);
        grid->setHorizontalHeaderLabels({"Номер", "Примечание"});
        pageLayout->addWidget(grid);
        const QString own = i == 1 ? "11" : "22";
        QObject::connect(grid, &QTableWidget::itemChanged, &main, [&main, grid, own](QTableWidgetItem* item) {
            if (item->text().isEmpty())
                return;
            if (item->column() == 1)
                QMessageBox::warning(&main, "Ошибка", "Ячейку заполняет своё окно");
            else if (item->text() != own) {
                const QSignalBlocker quiet(grid);
                item->setText({});
            }
        });
        auto* add = new QPushButton("Добавить", page);
        pageLayout->addWidget(add);
        QObject::connect(add, &QPushButton::clicked, grid, [grid] {
            grid->insertRow(grid->rowCount());
            grid->setCurrentCell(grid->rowCount() - 1, 0);
        });
        pages->addTab(page, i == 1 ? "Первая" : "Вторая");
    }
    layout->addWidget(pages);
    auto* exit = new QPushButton("Выход", &main);
    layout->addWidget(exit);
    QObject::connect(exit, &QPushButton::clicked, &main, &QDialog::accept);
    main.exec();
    return 0;
}
