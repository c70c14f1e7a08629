/*
 * Wires the feedback kit to the app at launch and starts crash-metric reporting. The token hook
 * bridges threads: the kit calls tokenFromGuiThread on a worker, which queues answer on the GUI
 * thread and blocks on a shared promise that answer fulfils once the coroutine provider returns or
 * is absent. start installs the hook, the delivery of failure records and the image fitter before
 * it starts the offer reporter and the probe.
 */
#include "Wendlow/Feedback/FeedbackSetup.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <memory>

#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/FeedbackToken.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Feedback/FeedbackCapture.h"
#include "Wendlow/Feedback/FeedbackProbe.h"
#include "Wendlow/Feedback/FeedbackReporter.h"
#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/Feedback/CoredumpReports.h"
#include "WendlowKit/Feedback/FailureRecords.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Feedback/FeedbackReport.h"
#include "WendlowKit/Feedback/MetricDigest.h"
#include "WendlowKit/Feedback/StruggleReports.h"

namespace wendlow::FeedbackSetup {
namespace {

// The promise is shared, so it outlives tokenFromGuiThread when that returns after its wait; a
// late answer sets a value no one reads. Without a provider the answer is empty.
QCoro::Task<void> answer(std::shared_ptr<std::promise<std::optional<std::string>>> promise) {
  const auto& provider = FeedbackToken::provider();
  std::optional<std::string> token;
  if (provider) token = co_await provider();
  promise->set_value(std::move(token));
}

/// The token hook as the kit calls it from a worker thread: the provider runs on the GUI thread, and
/// the worker waits at most 4 seconds for its answer (the provider itself gives up after 3).
std::optional<std::string> tokenFromGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return std::nullopt;  // never block the GUI thread
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = promise->get_future();
  // Queued to the application object, so answer starts on the GUI thread's event loop while this
  // worker waits.
  QMetaObject::invokeMethod(
      app, [promise] { answer(promise); }, Qt::QueuedConnection);
  // If the 4 seconds pass without an answer, the worker gets no token.
  if (future.wait_for(std::chrono::seconds(4)) != std::future_status::ready) return std::nullopt;
  return future.get();
}

}  // namespace

void start() {
  Feedback::setTokenSource(tokenFromGuiThread);
  FailureRecords::installDelivery(std::make_shared<StruggleReports>(ServiceOrigins::account()));
  FeedbackReport::setImageFitter(FeedbackCapture::fitJPEG);
  FeedbackReporter::shared().start();
  FeedbackProbe::attachIfRequested();
}

void startMetricReporting() {
  std::error_code ec;
  // Function-local statics, so the source and the reporter are built on the first call and reused
  // by later ones. If reading /proc/self/exe fails, ec is set and the path is empty.
  static CoredumpPayloadSource source(std::filesystem::read_symlink("/proc/self/exe", ec).string(), ::getuid(),
                                      Feedback::defaults(), std::chrono::system_clock::now());
  // The reporter logs each line through diag and runs its jobs on the network pool.
  static MetricReporter reporter(
      ServiceOrigins::apiBase(), appVersionLabel(), [](const std::string& line) { diag(line); },
      [](std::function<void()> job) { startOnNetworkPool(std::move(job)); });
  reporter.start(source);
}

}  // namespace wendlow::FeedbackSetup
