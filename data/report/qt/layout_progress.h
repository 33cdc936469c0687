// Lays out a report on a worker while a progress window with a cancel
// button keeps the program's windows responsive: the window's event loop
// runs until the job ends.
#pragma once

#include <QString>
#include <memory>

#include "data/report/report_job.h"

class QWidget;

namespace report::qt {

// The report, or nullptr when the user cancelled; the run's error is
// raised again. The window appears only when the run lasts (Qt's progress
// dialog delay).
std::unique_ptr<TPreparedReport> PrepareWithProgress(TLayoutJob::TWork work, const QString& caption,
                                                     QWidget* parent = nullptr);
// The engine's layout, its sources held by this (the main) thread.
std::unique_ptr<TPreparedReport> PrepareWithProgress(TReportEngine& engine, const QString& caption,
                                                     QWidget* parent = nullptr);

}  // namespace report::qt
