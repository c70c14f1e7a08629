#pragma once
// Connects the feedback hub to the app at launch: the account token hook, the struggle-report
// delivery of the failure records, the JPEG fitter of snapshot uploads, then the offer reporter.

namespace wendlow::FeedbackSetup {

void start();
/// Subscribes the diagnostic digest reporter to the person's crash records of this executable.
void startMetricReporting();

}  // namespace wendlow::FeedbackSetup
