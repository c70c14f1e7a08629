#pragma once
// One message of the assistant thread: the traveler's questions on the right in the accent colour,
// answers on the left on a panel, "Thinking…" while pending, failures in the danger colour. Text is
// the project's inline Markdown (every character escaped, only bold, italic, code, strike and
// links), with web trip links turned into in-app links. The views only report taps: every link goes
// to `openLink`, which decides what may open.

#include "WendlowKit/Coding/Json.h"

#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Wendlow/Theme/DesignSystem.h"
#include "WendlowKit/Assistant/AssistThreadMessage.h"
#include "WendlowKit/Coding/ShownPrefix.h"

namespace wendlow {

struct AssistBubbleActions {
  std::function<bool(const std::string&)> openLink;           // a tapped link's target
  std::function<void(const std::string&, std::size_t)> undo;  // message id, action index
  std::function<void(const std::string&)> compose;            // text for the composer
};

/// A label that shows converted Markdown and never opens a link itself. A long text shows its prefix of at most
/// `bound` bytes (after its trip links are made), cut after a whole character and marked "…". It wraps between
/// words, and inside a word wider than its width.
class MacAssistText : public QLabel {
  Q_OBJECT
 public:
  MacAssistText(const std::string& markdown, std::function<bool(const std::string&)> openLink,
                QWidget* parent = nullptr, std::size_t bound = text::shownTextBytes);
  /// The HTML shown (for tests).
  static QString htmlFor(const std::string& markdown, std::size_t bound = text::shownTextBytes);

  /// The width the text asks for: its longest line unwrapped, at most `widest`. Narrower than that it wraps;
  /// it never insists on more than its longest word, so a bubble shrinks with the thread.
  void preferWidth(int widest);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

  /// What wrapping needs of the text, measured at the current font without laying the text out: its widest
  /// run between two break opportunities, and its widest line as far as `lineCap`. A run or a line too long
  /// to matter counts as wider than any label.
  struct Extents {
    qreal word = 0;
    qreal line = 0;
  };
  static Extents measure(const QString& html, const QFont& font, qreal lineCap);

 protected:
  bool event(QEvent* event) override;

 private:
  const Extents& extents() const;
  int preferred() const;
  /// A word wider than `width` breaks where it must. The label sets its text to wrap between words whenever it
  /// lays it out after a change (`relaid`), so then this has it laid out at once and sets the wrap to break
  /// anywhere within a word that does not fit. Text whose words all fit is left to the label.
  void wrapLongWords(int width, bool relaid) const;
  int widest_ = -1;
  mutable std::optional<Extents> extents_;
};

class MacAssistCardView : public RoundedPanel {
  Q_OBJECT
 public:
  MacAssistCardView(const AssistCard& card, const AssistBubbleActions& actions, QWidget* parent = nullptr);
};

class MacAssistBubble : public QWidget {
  Q_OBJECT
 public:
  MacAssistBubble(const AssistThreadMessage& message, const AssistBubbleActions& actions, QWidget* parent = nullptr);
  const std::string& messageId() const { return id_; }
  bool isUser() const { return user_; }

 private:
  std::string id_;
  bool user_ = false;
};

}  // namespace wendlow
