#pragma once
// One choice of the kit's menus, and the pure rules a menu list applies to a run of them: search filtering, the
// first highlight, and type-ahead.

#include <QString>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace vuzavovid {

template <typename Value>
struct VQMenuOption {
  Value value{};
  QString label;
  std::optional<QString> detail;
  std::optional<QString> group;
  bool disabled = false;

  VQMenuOption() = default;
  VQMenuOption(QString label_, Value value_, std::optional<QString> detail_ = std::nullopt,
               std::optional<QString> group_ = std::nullopt, bool disabled_ = false)
      : value(std::move(value_)),
        label(std::move(label_)),
        detail(std::move(detail_)),
        group(std::move(group_)),
        disabled(disabled_) {}

  const Value& id() const { return value; }
};

namespace menu_rules {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
/// The time of "no key yet".
inline constexpr TimePoint distantPast = TimePoint::min();

/// Spaces and tabs trimmed from both ends (line breaks stay), then lower-cased.
QString normalizeQuery(const QString& query);
/// Lower-cased and in canonical (NFC) form, so canonically equivalent spellings compare equal.
QString foldForSearch(const QString& text);
/// True when `haystack` contains the already normalised `needle` under canonical equivalence, ignoring case.
bool containsFolded(const QString& haystack, const QString& foldedNeedle);
/// The type-ahead buffer after a key: the lower-cased key alone after a pause of more than one second, else the
/// buffer followed by it.
QString typeAheadBuffer(const QString& buffer, const QString& key, TimePoint last, TimePoint now);
/// The search text a buffer stands for: one repeated character stands for that character.
QString typeAheadSearchText(const QString& buffer);

}  // namespace menu_rules

struct VQMenuRules {
  /// The options whose label or detail contains the query, in order; every option for an empty query.
  template <typename Value>
  static std::vector<VQMenuOption<Value>> filter(const std::vector<VQMenuOption<Value>>& options,
                                                 const QString& query) {
    const QString q = menu_rules::normalizeQuery(query);
    if (q.isEmpty()) return options;
    const QString needle = menu_rules::foldForSearch(q);
    std::vector<VQMenuOption<Value>> kept;
    for (const auto& option : options) {
      if (menu_rules::containsFolded(option.label, needle) ||
          (option.detail && menu_rules::containsFolded(*option.detail, needle))) {
        kept.push_back(option);
      }
    }
    return kept;
  }

  /// The selection when it is an enabled option, else the first enabled option, else none.
  template <typename Value>
  static std::optional<Value> initialHighlight(const std::vector<VQMenuOption<Value>>& options,
                                               const std::optional<Value>& selection) {
    const VQMenuOption<Value>* first = nullptr;
    for (const auto& option : options) {
      if (option.disabled) continue;
      if (!first) first = &option;
      if (selection && option.value == *selection) return selection;
    }
    if (first) return first->value;
    return std::nullopt;
  }

  static QString typeAheadBuffer(const QString& buffer, const QString& key, menu_rules::TimePoint last,
                                 menu_rules::TimePoint now) {
    return menu_rules::typeAheadBuffer(buffer, key, last, now);
  }

  /// The next option whose lower-cased label starts with the buffer, searching from the current option (from the
  /// one after it for a single letter) and wrapping around; none when nothing matches.
  template <typename Value>
  static std::optional<Value> typeAheadMatch(const std::vector<VQMenuOption<Value>>& options, const QString& buffer,
                                             const std::optional<Value>& current) {
    if (buffer.isEmpty()) return std::nullopt;
    const QString search = menu_rules::typeAheadSearchText(buffer);
    const long n = long(options.size());
    long i = -1;
    if (current) {
      for (long k = 0; k < n; ++k) {
        if (options[size_t(k)].value == *current) {
          i = k;
          break;
        }
      }
    }
    if (search.toUcs4().size() == 1) i += 1;
    const long start = std::clamp(i, 0L, n);
    for (long step = 0; step < n; ++step) {
      const auto& option = options[size_t((start + step) % n)];
      if (option.label.toLower().startsWith(search)) return option.value;
    }
    return std::nullopt;
  }
};

}  // namespace vuzavovid
