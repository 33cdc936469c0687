// The progress window around a layout job.
#include "data/report/qt/layout_progress.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

namespace report::qt {

namespace {

// Starts the job through start, handing it the callback that ends the wait, then spins a local
// event loop until the job has finished. Cancelling only asks the job to stop: the loop still runs
// until the job ends, and Take then gives the report or raises what the run ended with. A
// cancelled run becomes nullptr; other errors pass to the caller.
std::unique_ptr<TPreparedReport> Run(const std::function<std::unique_ptr<TLayoutJob>(std::function<void()>)>& start,
                                     const QString& caption, QWidget* parent)
{
    QProgressDialog dialog(caption, QStringLiteral("Отмена"), 0, 100, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    // The job tells the loop from its worker thread; the call is queued to
    // the loop's thread.
    std::unique_ptr<TLayoutJob> started = start([guard] {
        if (guard) QMetaObject::invokeMethod(guard.data(), "quit", Qt::QueuedConnection);
    });
    TLayoutJob& job = *started;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        dialog.setValue(job.Percent());
        dialog.setLabelText(caption + QStringLiteral("\nСтраниц: %1").arg(job.Pages()));
        // A second way out beside the callback's queued quit: a finished job is noticed at the
        // next tick, about 100 ms later at most.
        if (job.Finished()) loop.quit();
    });
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&job] { job.Cancel(); });
    poll.start();
    if (!job.Finished()) loop.exec();
    poll.stop();
    try {
        return job.Take();
    } catch (const EReportCancelled&) {
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<TPreparedReport> PrepareWithProgress(TLayoutJob::TWork work, const QString& caption, QWidget* parent)
{
    // The work is moved into the job, so this starter is good for one call; Run makes exactly one.
    return Run([&work](std::function<void()> done) { return std::make_unique<TLayoutJob>(std::move(work), std::move(done)); },
               caption, parent);
}

std::unique_ptr<TPreparedReport> PrepareWithProgress(TReportEngine& engine, const QString& caption, QWidget* parent)
{
    return Run([&engine](std::function<void()> done) { return std::make_unique<TLayoutJob>(engine, std::move(done)); },
               caption, parent);
}

}  // namespace report::qt
