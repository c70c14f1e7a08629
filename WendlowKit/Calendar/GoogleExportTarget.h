#pragma once
// What a person exports to Google Calendar: one trip, or the live travel of a feed scope.

#include <string>
#include <utility>

namespace wendlow {

class GoogleExportTarget {
 public:
  enum class Kind { trip, feed };

  static GoogleExportTarget trip(std::string uuid, std::string name) {
    return GoogleExportTarget(Kind::trip, std::move(uuid), std::move(name));
  }
  static GoogleExportTarget feed(std::string scope, std::string name) {
    return GoogleExportTarget(Kind::feed, std::move(scope), std::move(name));
  }

  Kind kind() const { return kind_; }
  /// The trip's uuid (trip) or the feed's scope (feed).
  const std::string& key() const { return key_; }
  const std::string& name() const { return name_; }
  /// The name to show: the name, or "this trip" for a trip without one.
  std::string displayName() const { return kind_ == Kind::trip && name_.empty() ? "this trip" : name_; }
  /// The identity: the feed's scope, or "trip:" followed by the trip's uuid.
  std::string scope() const { return kind_ == Kind::trip ? "trip:" + key_ : key_; }

  friend bool operator==(const GoogleExportTarget& a, const GoogleExportTarget& b) {
    return a.kind_ == b.kind_ && a.key_ == b.key_ && a.name_ == b.name_;
  }

 private:
  GoogleExportTarget(Kind kind, std::string key, std::string name)
      : kind_(kind), key_(std::move(key)), name_(std::move(name)) {}
  Kind kind_;
  std::string key_;
  std::string name_;
};

}  // namespace wendlow
