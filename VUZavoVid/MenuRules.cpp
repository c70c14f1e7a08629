/*
 * Implements the text rules behind menu search and type-ahead: trimming and lower-casing queries,
 * folding text to lower-case NFC, and growing or restarting the type-ahead buffer.
 */
#include "VUZavoVid/MenuRules.h"

namespace vuzavovid::menu_rules {

namespace {
bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
}  // namespace

QString normalizeQuery(const QString& query) {
  qsizetype begin = 0, end = query.size();
  while (begin < end && isSpaceOrTab(query[begin])) ++begin;
  while (end > begin && isSpaceOrTab(query[end - 1])) --end;
  return query.mid(begin, end - begin).toLower();
}

QString foldForSearch(const QString& text) {
  return text.normalized(QString::NormalizationForm_C).toLower().normalized(QString::NormalizationForm_C);
}

bool containsFolded(const QString& haystack, const QString& foldedNeedle) {
  return foldForSearch(haystack).contains(foldedNeedle);
}

QString typeAheadBuffer(const QString& buffer, const QString& key, TimePoint last, TimePoint now) {
  const QString lowered = key.toLower();
  // No earlier key, or a pause of more than one second, restarts the buffer: "b" 1.5 s after "a"
  // gives "b", and 0.4 s after gives "ab".
  if (last == distantPast || now - last > std::chrono::seconds(1)) return lowered;
  return buffer + lowered;
}

QString typeAheadSearchText(const QString& buffer) {
  const QList<uint> chars = buffer.toUcs4();
  // "aaa" searches for "a", so pressing one letter repeatedly steps among its options; "a" and
  // "ab" stay as they are.
  if (chars.size() > 1 && std::all_of(chars.begin(), chars.end(), [&](uint c) { return c == chars.front(); })) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 1);
  }
  return buffer;
}

}  // namespace vuzavovid::menu_rules
