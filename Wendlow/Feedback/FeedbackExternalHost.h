#pragma once
// For a host process that runs the hub inside another program: asks that host for a snapshot with one
// JSON line on standard output ({"want":"snapshot","id":N}) and gives up after 3 seconds. Nothing reads
// the host's reply yet, so every request ends without a snapshot. The app itself does not use it.

#include <QByteArray>

#include <functional>
#include <map>
#include <optional>

namespace wendlow::FeedbackExternalHost {

using Writer = std::function<void(const QByteArray& line)>;
using Done = std::function<void(std::optional<QByteArray>)>;

/// Replaces where request lines go (standard output by default) and the wait (3000 ms); tests.
void setWriterForTesting(Writer writer, int timeoutMs);
int lastRequestID();
std::size_t pendingCount();

/// Files a request; `done` runs on the GUI thread with the answer, or nothing after the wait.
void requestSnapshot(Done done);
/// The reopen of a hosted app: the composer forward, or a snapshot request and then the composer.
void reopen();

}  // namespace wendlow::FeedbackExternalHost
