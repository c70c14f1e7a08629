/*
 * Each save overwrites the single pending job under the mutex, and at most one drain sits on the
 * serial queue at a time; that drain takes whatever job is newest when it runs.
 */
#include "WendlowKit/Platform/LatestOnlyWriter.h"

#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {

LatestOnlyWriter::LatestOnlyWriter(std::string label) : queue_(std::move(label)) {}

void LatestOnlyWriter::save(std::filesystem::path file, Encode encode) {
  std::lock_guard lock(mutex_);
  pending_.emplace(std::move(file), std::move(encode));
  if (drainScheduled_) return;
  drainScheduled_ = true;
  queue_.async([this] { drain(); });
}

void LatestOnlyWriter::drain() {
  std::optional<std::pair<std::filesystem::path, Encode>> job;
  {
    std::lock_guard lock(mutex_);
    // Cleared before taking the job, so a save that arrives while this one encodes or writes
    // schedules a fresh drain.
    drainScheduled_ = false;
    job.swap(pending_);
  }
  if (!job) return;
  std::optional<std::string> bytes = job->second();
  if (!bytes) return;
  if (AtomicFile::write(job->first, *bytes)) {
    std::lock_guard lock(mutex_);
    ++writes_;
  }
}

void LatestOnlyWriter::clear(std::filesystem::path file) {
  {
    std::lock_guard lock(mutex_);
    pending_.reset();
  }
  queue_.async([file = std::move(file)] { AtomicFile::remove(file); });
}

void LatestOnlyWriter::flush() {
  // The empty task returns only after every task queued before it on the serial queue has run.
  queue_.sync([] {});
}

std::uint64_t LatestOnlyWriter::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace wendlow
