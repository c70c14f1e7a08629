#pragma once
// Looks over a window as a person would: text that does not fit, widgets cut off or lying on each other, text
// (placeholders included) too faint against what is behind it, check-box and radio indicators that melt into their
// ground, and glyphs or symbols drawn as missing. Works on real widgets offscreen; the
// colours are those the window actually paints with (the picture is grabbed once and sampled).

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QFont;
class QWidget;

namespace wendlow::test {

struct LayoutFinding {
  enum class Kind {
    textCut,
    squeezed,
    outside,
    overlap,
    contrast,
    missingGlyph,
    missingSymbol,
    outOfView,      // a row an action made appear that the person must scroll to see
    windowSize,     // a window pictured at another size than the app gives it
    focus,          // a control that takes the keyboard focus and does not show it
    accessibility,  // what a screen reader is told: a control without a name, a dialog not presented as one
  };
  Kind kind;
  QString widget;  // the widget's path of object names and classes, from the window down
  QString detail;  // what is wrong, with the figures
};

const char* kindName(LayoutFinding::Kind kind);

/// WCAG relative luminance contrast between two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

/// Large text in WCAG's sense: at least 18 points, or 14 points bold. This app's point is one
/// device-independent pixel.
bool isLargeText(const QFont& font);

/// The characters of `text` that `font` (with its fallbacks) has no glyph for, and the placeholder
/// characters (U+FFFD, U+25A1) that stand for a missing one.
QString missingGlyphs(const QString& text, const QFont& font);

/// A widget's name in findings: "QWidget#signIn > QLabel#signInError" (class only where unnamed).
QString widgetPath(const QWidget* widget, const QWidget* window);

struct LayoutAuditOptions {
  /// Widgets (and everything inside them) left out, e.g. an overlay meant to lie over its siblings.
  std::function<bool(const QWidget*)> skip;
  /// Set a widget's dynamic property of this name to true to let it lie over its siblings (a floating badge,
  /// a toast over a page).
  static constexpr const char* overlayProperty = "layoutAuditOverlay";
};

/// Audits `window` (a top-level widget, shown and laid out) and everything visible in it.
class LayoutAudit {
 public:
  explicit LayoutAudit(QWidget* window, LayoutAuditOptions options = {});
  std::vector<LayoutFinding> run();
  /// The picture the contrast checks sampled (taken by `run`).
  const QImage& picture() const { return picture_; }

 private:
  void visit(QWidget* widget);
  /// Visible children of `widget` that lie on each other.
  void checkSiblings(QWidget* widget);
  void checkPlacement(QWidget* widget);
  void checkText(QWidget* widget);
  void checkContrast(QWidget* widget, const QString& text, const QFont& font, const QColor* foreground);
  /// An empty field's placeholder is read like text: 4.5:1 against the field (3:1 when large).
  void checkPlaceholder(QWidget* widget);
  // Reports `what` (text drawn in `font`) when `fg` on `bg` falls short of the ratio text needs.
  void judgeTextContrast(QWidget* widget, const QString& what, const QFont& font, const QColor& fg, const QColor& bg);
  /// A check box's or radio button's indicator is what tells its state: 3:1 against the ground around it.
  void checkIndicator(QWidget* widget);
  /// The part of `widget` (window coordinates) that its ancestors leave shown: a viewport clips what it scrolls.
  QRect shownRect(const QWidget* widget) const;
  /// The colour covering most of `rect` (window coordinates) in the picture.
  QColor dominantColour(const QRect& rect) const;
  /// The colour in `rect` that stands out most from `background`: the ink of the text drawn there.
  QColor strongestColour(const QRect& rect, const QColor& background) const;
  void add(LayoutFinding::Kind kind, const QWidget* widget, QString detail);

  QWidget* window_;
  LayoutAuditOptions options_;
  QImage picture_;
  std::vector<LayoutFinding> findings_;
};

// ---- What an action made appear, and the window's size

/// The part of `widget` (in `window`'s coordinates) that its ancestors and the window leave shown: cut where a
/// scroll area's viewport or the window ends.
QRect shownPart(const QWidget* widget, const QWidget* window);

/// The widgets of `window` shown now (the window itself left out), to tell afterwards what an action made appear.
QList<QPointer<QWidget>> shownWidgets(QWidget* window);

/// The widgets of `window` shown now that were not shown in `before`: the outermost of each newly shown part only
/// (an error row, not its sentence as well).
QList<QWidget*> newlyShown(QWidget* window, const QList<QPointer<QWidget>>& before);

/// A row an action made appear (an error, a wait row, "Saved.", a banner) must lie wholly inside the part of its
/// window that is shown right after the action, without the person scrolling: a finding for each that reaches
/// under a viewport's edge or past the window's.
std::vector<LayoutFinding> rowsOutOfView(QWidget* window, const QList<QWidget*>& rows);

/// A window must be pictured at the size the app gives it: a window painted for one size and shown at another is
/// half drawn, or drawn with room the person never sees.
std::vector<LayoutFinding> windowSizeFindings(const QWidget* window, QSize appSize);

// ---- Keyboard focus

/// What a person sees of the keyboard focus on one control: the control, and the window pictured with the focus
/// on it (the walk keeps these pictures).
struct FocusStop {
  QPointer<QWidget> control;
  QImage picture;
};

/// Tabs through `window` (a top-level widget, shown) as a person does with the keyboard, from no focus until the
/// focus comes back to a control it has been on (or stays put), at most `maxStops` times. At each stop the window
/// is pictured with the focus on the control and again with the focus taken away, nothing else changed: a finding
/// where the two pictures are the same around the control (the focus does not show), or where what the focus
/// draws stands out from what lay there before by less than 3:1 over fewer than `leastMarkPixels`
/// device-independent pixels (a mark too faint or too small to find). `stops` receives every stop.
std::vector<LayoutFinding> focusFindings(QWidget* window, std::vector<FocusStop>* stops = nullptr, int maxStops = 60);
/// The least area of a focus mark: a caret beside a line of small text (1 × 12) is the smallest that counts.
constexpr int leastMarkPixels = 12;

// ---- What a screen reader is told

/// Reads `window` (a top-level widget, shown) as a screen reader does, through Qt's accessibility interfaces
/// (what the AT-SPI bridge hands on), skipping what they report invisible:
/// - every control a person can reach (a button, field, check box, radio button, list row, tab, link…) has a
///   name;
/// - a window with a title is presented as a window, dialog or alert named by its title;
/// - a window holding a dialog of the kit (or a QDialog) is a dialog or an alert, and while it blocks (it is
///   modal, or a dim layer lies over another window of the app) it reports the modal state;
/// - nothing is read as symbols alone ("✦", "•"), and no text read carries a symbol drawn for the eye ("⟳ Seen"):
///   a mark for the eye is hidden from the reader;
/// - a list has a name; no part of a window is read as a window of its own, and a group of controls has a name;
/// - each of `titles`, the texts the window shows as titles over what follows them (a trip's days), is read as a
///   heading of that name;
/// - the parts of each widget are read in the order they show in: none after one that lies below it in the same
///   column, or right of it on the same line (a row made again, or made between others, is read where it shows,
///   not last).
std::vector<LayoutFinding> accessibilityFindings(QWidget* window, const QStringList& titles = {});

/// Tabs through `window` (a top-level widget, shown) from no focus until the focus comes back to a control it has
/// been on, at most `maxStops` times, and reads each stop as a screen reader announces it (the focused item of a
/// list or tab bar, otherwise the control): a finding for a stop
/// - with no name, or read as what nobody acts on (a plain container or text, a scroll area or its viewport
///   where the controls inside are the stops; a named scroll area of text alone is the stop that scrolls it);
/// - named like another stop of the window, or like itself once more (a second stop on the same control);
/// - that is a choice among exclusive ones (radio buttons) reached from outside them while another is chosen:
///   Tab into choices lands on the chosen one;
/// - reached after a stop that shows below it in the same column, or right of it on the same line (compared where
///   the two part at the nearest widget holding both): Tab follows the order the window shows.
std::vector<LayoutFinding> tabStopFindings(QWidget* window, int maxStops = 120);

/// One line per finding: "<kind> <widget>: <detail>".
std::string describe(const std::vector<LayoutFinding>& findings);

}  // namespace wendlow::test
