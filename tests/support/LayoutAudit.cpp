#include "support/LayoutAudit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "VUZavoVid/DialogContent.h"

namespace wendlow::test {

namespace {

double channel(double c) {
  c /= 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// `over` with its alpha laid on the opaque `under`.
QColor blend(const QColor& over, const QColor& under) {
  const double a = over.alphaF();
  return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                          float(over.greenF() * a + under.greenF() * (1 - a)),
                          float(over.blueF() * a + under.blueF() * (1 - a)));
}

// Qt's own helper widgets (scroll bar containers, line edit buttons) are laid out by Qt.
bool isQtInternal(const QWidget* w) { return w->objectName().startsWith(QLatin1String("qt_")); }

bool isScrolledContent(const QWidget* w) {
  const QWidget* parent = w->parentWidget();
  if (!parent) return false;
  auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
  return area && area->viewport() == parent;
}

bool isOverlay(const QWidget* w) { return w->property(LayoutAuditOptions::overlayProperty).toBool(); }

QString withoutMnemonics(QString text) {
  text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
  text.remove(QLatin1Char('&'));
  text.replace(QChar(0xE000), QLatin1Char('&'));
  return text;
}

QString rectText(const QRect& r) {
  return QStringLiteral("%1×%2 at (%3,%4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

}  // namespace

const char* kindName(LayoutFinding::Kind kind) {
  switch (kind) {
    case LayoutFinding::Kind::textCut:
      return "text cut";
    case LayoutFinding::Kind::squeezed:
      return "squeezed";
    case LayoutFinding::Kind::outside:
      return "outside";
    case LayoutFinding::Kind::overlap:
      return "overlap";
    case LayoutFinding::Kind::contrast:
      return "contrast";
    case LayoutFinding::Kind::missingGlyph:
      return "missing glyph";
    case LayoutFinding::Kind::missingSymbol:
      return "missing symbol";
    case LayoutFinding::Kind::outOfView:
      return "out of view";
    case LayoutFinding::Kind::windowSize:
      return "window size";
    case LayoutFinding::Kind::focus:
      return "focus";
    case LayoutFinding::Kind::accessibility:
      return "accessibility";
  }
  return "?";
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isLargeText(const QFont& font) {
  const int size = QFontInfo(font).pixelSize();
  return size >= 18 || (size >= 14 && font.weight() >= QFont::Bold);
}

QString missingGlyphs(const QString& text, const QFont& font) {
  QString missing;
  for (QChar placeholder : {QChar(0xFFFD), QChar(0x25A1)})
    if (text.contains(placeholder)) missing += placeholder;
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  bool notdef = false;
  for (const QGlyphRun& run : runs) {
    const QList<quint32> glyphs = run.glyphIndexes();
    notdef = notdef || std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end();
  }
  if (!notdef) return missing;
  // Name the characters none of the fonts used can draw.
  for (char32_t c : text.toUcs4()) {
    if (QChar::isSpace(c) || c < 0x20) continue;
    bool drawn = false;
    for (const QGlyphRun& run : runs) drawn = drawn || run.rawFont().supportsCharacter(c);
    const QString s = QString::fromUcs4(&c, 1);
    if (!drawn && !missing.contains(s)) missing += s;
  }
  return missing;
}

QString widgetPath(const QWidget* widget, const QWidget* window) {
  QStringList parts;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QString part = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) part += QLatin1Char('#') + w->objectName();
    parts.prepend(part);
    if (w == window) break;
  }
  // Long paths keep their two ends: the window and the last named widgets.
  if (parts.size() > 6) parts = parts.mid(0, 1) + QStringList{QStringLiteral("…")} + parts.mid(parts.size() - 4);
  return parts.join(QLatin1String(" > "));
}

LayoutAudit::LayoutAudit(QWidget* window, LayoutAuditOptions options) : window_(window), options_(std::move(options)) {}

std::vector<LayoutFinding> LayoutAudit::run() {
  findings_.clear();
  window_->ensurePolished();
  picture_ = window_->grab().toImage();
  checkSiblings(window_);
  for (QObject* child : window_->children())
    if (auto* w = qobject_cast<QWidget*>(child)) visit(w);
  return findings_;
}

void LayoutAudit::add(LayoutFinding::Kind kind, const QWidget* widget, QString detail) {
  findings_.push_back({kind, widgetPath(widget, window_), std::move(detail)});
}

void LayoutAudit::visit(QWidget* widget) {
  if (widget->isWindow() || !widget->isVisible() || (options_.skip && options_.skip(widget))) return;
  widget->ensurePolished();
  if (!isQtInternal(widget)) {
    checkPlacement(widget);
    checkText(widget);
    checkPlaceholder(widget);
    checkIndicator(widget);
  }
  checkSiblings(widget);
  for (QObject* child : widget->children())
    if (auto* w = qobject_cast<QWidget*>(child)) visit(w);
}

void LayoutAudit::checkSiblings(QWidget* widget) {
  // Scroll areas and tab widgets place their own parts (a tab bar sits on its pane's edge); a stack shows one
  // page at a time.
  if (!qobject_cast<QAbstractScrollArea*>(widget) && !qobject_cast<QStackedWidget*>(widget) &&
      !qobject_cast<QTabWidget*>(widget)) {
    QList<QWidget*> shown;
    for (QObject* child : widget->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w && !w->isWindow() && w->isVisible() && !isQtInternal(w) && !isOverlay(w) &&
          !(options_.skip && options_.skip(w)) && !w->size().isEmpty())
        shown << w;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
      for (qsizetype j = i + 1; j < shown.size(); ++j) {
        const QRect both = shown[i]->geometry().intersected(shown[j]->geometry());
        if (both.width() > 1 && both.height() > 1)
          add(LayoutFinding::Kind::overlap, shown[i],
              QStringLiteral("lies %1 over %2").arg(rectText(both), widgetPath(shown[j], window_)));
      }
    }
  }
}

void LayoutAudit::checkPlacement(QWidget* widget) {
  if (isScrolledContent(widget) || widget->size().isEmpty()) return;
  const QWidget* parent = widget->parentWidget();
  const QRect inside = parent->rect().adjusted(-1, -1, 1, 1);
  if (!inside.contains(widget->geometry()))
    add(LayoutFinding::Kind::outside, widget,
        QStringLiteral("%1 reaches outside its parent of %2×%3")
            .arg(rectText(widget->geometry()))
            .arg(parent->width())
            .arg(parent->height()));
}

void LayoutAudit::checkText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const QString text = label->text();
    if (text.isEmpty() || !label->pixmap().isNull()) return;
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height() + 1)
        add(LayoutFinding::Kind::textCut, label,
            QStringLiteral("\"%1\" needs %2 px at width %3, has %4")
                .arg(text)
                .arg(needed)
                .arg(label->width())
                .arg(label->height()));
    } else if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(text)) {
      const QFontMetrics fm(label->font());
      const QStringList lines = text.split(QLatin1Char('\n'));
      int width = 0;
      for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
      const int height = fm.height() + (int(lines.size()) - 1) * fm.lineSpacing();
      const int indent = std::max(0, label->indent());
      const QRect room =
          label->contentsRect().adjusted(label->margin() + indent, label->margin(), -label->margin(), -label->margin());
      if (width > room.width() + 1 || height > room.height() + 1)
        add(LayoutFinding::Kind::textCut, label,
            QStringLiteral("\"%1\" needs %2×%3, has %4×%5")
                .arg(text)
                .arg(width)
                .arg(height)
                .arg(room.width())
                .arg(room.height()));
    }
    const QString missing = missingGlyphs(text, label->font());
    if (!missing.isEmpty())
      add(LayoutFinding::Kind::missingGlyph, label,
          QStringLiteral("\"%1\" has no glyph for \"%2\"").arg(text, missing));
    if (label->isEnabled()) {
      const QColor fg = label->palette().color(QPalette::Active, label->foregroundRole());
      checkContrast(label, text, label->font(), &fg);
    }
    return;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    const QString text = withoutMnemonics(button->text());
    const QSize hint = button->sizeHint();
    if ((qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) &&
        (button->height() < hint.height() - 1 || (!text.isEmpty() && button->width() < hint.width() - 1)))
      add(LayoutFinding::Kind::squeezed, button,
          QStringLiteral("\"%1\" is %2×%3, needs %4×%5")
              .arg(text)
              .arg(button->width())
              .arg(button->height())
              .arg(hint.width())
              .arg(hint.height()));
    if (text.isEmpty()) return;
    const QString missing = missingGlyphs(text, button->font());
    if (!missing.isEmpty())
      add(LayoutFinding::Kind::missingGlyph, button,
          QStringLiteral("\"%1\" has no glyph for \"%2\"").arg(text, missing));
    if (button->isEnabled()) checkContrast(button, text, button->font(), nullptr);
    return;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (edit->height() < edit->minimumSizeHint().height() - 1)
      add(LayoutFinding::Kind::squeezed, edit,
          QStringLiteral("field is %1 high, needs %2").arg(edit->height()).arg(edit->minimumSizeHint().height()));
    if (!edit->text().isEmpty() && edit->isEnabled() && edit->echoMode() == QLineEdit::Normal) {
      const QColor fg = edit->palette().color(QPalette::Active, QPalette::Text);
      checkContrast(edit, edit->text(), edit->font(), &fg);
    }
  }
}

void LayoutAudit::checkContrast(QWidget* widget, const QString& text, const QFont& font, const QColor* foreground) {
  // Only what the picture shows of the widget can be judged: a widget scrolled wholly or partly out of its
  // viewport shows other content (or a sliver of its own glyphs) in its rectangle.
  const QRect rect(widget->mapTo(window_, QPoint(0, 0)), widget->size());
  if (shownRect(widget) != rect) return;
  const QRect visible = rect;
  const QColor bg = dominantColour(visible);
  const QColor fg = foreground ? blend(*foreground, bg) : strongestColour(visible, bg);
  judgeTextContrast(widget, QStringLiteral("\"%1\"").arg(text.left(60)), font, fg, bg);
}

void LayoutAudit::judgeTextContrast(QWidget* widget, const QString& what, const QFont& font, const QColor& fg,
                                    const QColor& bg) {
  const double ratio = contrastRatio(fg, bg);
  const double needed = isLargeText(font) ? 3.0 : 4.5;
  if (ratio + 1e-6 < needed)
    add(LayoutFinding::Kind::contrast, widget,
        QStringLiteral("%1 %2 on %3 is %4:1, needs %5:1")
            .arg(what, fg.name(), bg.name())
            .arg(ratio, 0, 'f', 2)
            .arg(needed, 0, 'f', 1));
}

void LayoutAudit::checkPlaceholder(QWidget* widget) {
  // The placeholder shows while the field is empty; text fields draw it in their viewport.
  QString placeholder;
  QWidget* ground = widget;
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (!edit->text().isEmpty()) return;
    placeholder = edit->placeholderText();
  } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
    if (!text->document()->isEmpty()) return;
    placeholder = text->placeholderText();
    ground = text->viewport();
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    if (!plain->document()->isEmpty()) return;
    placeholder = plain->placeholderText();
    ground = plain->viewport();
  }
  if (placeholder.isEmpty() || !widget->isEnabled()) return;
  const QRect rect(ground->mapTo(window_, QPoint(0, 0)), ground->size());
  if (rect.isEmpty() || shownRect(ground) != rect) return;
  const QColor bg = dominantColour(rect);
  const QColor fg = blend(widget->palette().color(QPalette::Active, QPalette::PlaceholderText), bg);
  judgeTextContrast(widget, QStringLiteral("placeholder \"%1\"").arg(placeholder.left(60)), widget->font(), fg, bg);
}

void LayoutAudit::checkIndicator(QWidget* widget) {
  auto* box = qobject_cast<QCheckBox*>(widget);
  auto* radio = qobject_cast<QRadioButton*>(widget);
  if ((!box && !radio) || !widget->isEnabled()) return;
  auto* button = static_cast<QAbstractButton*>(widget);
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  const QRect local = widget->style()->subElementRect(
      box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, widget);
  if (local.isEmpty()) return;
  const QRect indicator(widget->mapTo(window_, local.topLeft()), local.size());
  if (!shownRect(widget).contains(indicator)) return;
  // The ground is what surrounds the indicator: the colour covering most of the button.
  const QColor ground = dominantColour(QRect(widget->mapTo(window_, QPoint(0, 0)), widget->size()));
  const QColor mark = strongestColour(indicator, ground);
  const double ratio = contrastRatio(mark, ground);
  if (ratio + 1e-6 < 3.0)
    add(LayoutFinding::Kind::contrast, widget,
        QStringLiteral("%1 indicator of \"%2\" (%3) %4 on %5 is %6:1, needs 3.0:1")
            .arg(box ? QStringLiteral("check-box") : QStringLiteral("radio"), button->text().left(60),
                 button->isChecked() ? QStringLiteral("on") : QStringLiteral("off"), mark.name(), ground.name())
            .arg(ratio, 0, 'f', 2));
}

QRect shownPart(const QWidget* widget, const QWidget* window) {
  QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
  for (const QWidget* w = widget->parentWidget(); w && shown.isValid(); w = w->parentWidget()) {
    shown &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    if (w == window) break;
  }
  return shown;
}

QRect LayoutAudit::shownRect(const QWidget* widget) const { return shownPart(widget, window_); }

QColor LayoutAudit::dominantColour(const QRect& rect) const {
  const qreal dpr = picture_.devicePixelRatio();
  const QRect px = QRect(QPoint(qFloor(rect.left() * dpr), qFloor(rect.top() * dpr)),
                         QSize(qFloor(rect.width() * dpr), qFloor(rect.height() * dpr)))
                       .intersected(picture_.rect());
  QHash<QRgb, int> counts;
  const int step = std::max(1, int(std::sqrt(double(px.width()) * px.height() / 6000.0)));
  for (int y = px.top(); y <= px.bottom(); y += step)
    for (int x = px.left(); x <= px.right(); x += step) ++counts[picture_.pixel(x, y) | 0xff000000u];
  QRgb best = 0xff000000u;
  int bestCount = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > bestCount) best = it.key(), bestCount = it.value();
  return QColor::fromRgb(best);
}

QColor LayoutAudit::strongestColour(const QRect& rect, const QColor& background) const {
  const qreal dpr = picture_.devicePixelRatio();
  const QRect px = QRect(QPoint(qFloor(rect.left() * dpr), qFloor(rect.top() * dpr)),
                         QSize(qFloor(rect.width() * dpr), qFloor(rect.height() * dpr)))
                       .intersected(picture_.rect());
  QColor best = background;
  double bestRatio = 1;
  for (int y = px.top(); y <= px.bottom(); ++y) {
    for (int x = px.left(); x <= px.right(); ++x) {
      const QColor c = QColor::fromRgb(picture_.pixel(x, y) | 0xff000000u);
      const double ratio = contrastRatio(c, background);
      if (ratio > bestRatio) best = c, bestRatio = ratio;
    }
  }
  return best;
}

// ---- What an action made appear, and the window's size

namespace {

bool shownIn(const QWidget* w, const QWidget* window) {
  return w != window && !w->isWindow() && w->isVisibleTo(window) && !w->size().isEmpty();
}

}  // namespace

QList<QPointer<QWidget>> shownWidgets(QWidget* window) {
  QList<QPointer<QWidget>> shown;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (shownIn(w, window)) shown << w;
  return shown;
}

QList<QWidget*> newlyShown(QWidget* window, const QList<QPointer<QWidget>>& before) {
  QSet<const QWidget*> was;
  for (const QPointer<QWidget>& w : before)
    if (w) was.insert(w.data());
  QList<QWidget*> fresh;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (was.contains(w) || !shownIn(w, window) || isQtInternal(w)) continue;
    // Outermost only: a newly shown ancestor stands for everything in it.
    bool inner = false;
    for (const QWidget* p = w->parentWidget(); p && p != window && !inner; p = p->parentWidget())
      inner = !was.contains(p) && shownIn(p, window);
    if (!inner) fresh << w;
  }
  return fresh;
}

std::vector<LayoutFinding> rowsOutOfView(QWidget* window, const QList<QWidget*>& rows) {
  std::vector<LayoutFinding> findings;
  for (const QWidget* row : rows) {
    if (!row || !shownIn(row, window)) continue;
    const QRect whole(row->mapTo(window, QPoint(0, 0)), row->size());
    const QRect shown = shownPart(row, window);
    if (shown == whole) continue;
    findings.push_back({LayoutFinding::Kind::outOfView, widgetPath(row, window),
                        QStringLiteral("appeared at %1 in a window of %2×%3, of which %4 shown without scrolling")
                            .arg(rectText(whole))
                            .arg(window->width())
                            .arg(window->height())
                            .arg(shown.isValid() ? rectText(shown) : QStringLiteral("nothing"))});
  }
  return findings;
}

std::vector<LayoutFinding> windowSizeFindings(const QWidget* window, QSize appSize) {
  if (window->size() == appSize) return {};
  return {{LayoutFinding::Kind::windowSize, widgetPath(window, window),
           QStringLiteral("pictured at %1×%2, the app gives it %3×%4")
               .arg(window->width())
               .arg(window->height())
               .arg(appSize.width())
               .arg(appSize.height())}};
}

// ---- Keyboard focus

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// How the focus shows around `control`: the pixels of `rect` (window coordinates) that differ between the two
// pictures, and those of them that stand out from what lay there without the focus by 3:1 or more.
struct FocusMark {
  int changed = 0;
  int strong = 0;
  double best = 1;
};

FocusMark compare(const QImage& focused, const QImage& plain, const QRect& rect) {
  FocusMark mark;
  const qreal dpr = focused.devicePixelRatio();
  const QRect px = QRect(QPoint(qFloor(rect.left() * dpr), qFloor(rect.top() * dpr)),
                         QSize(qFloor(rect.width() * dpr), qFloor(rect.height() * dpr)))
                       .intersected(focused.rect())
                       .intersected(plain.rect());
  for (int y = px.top(); y <= px.bottom(); ++y) {
    for (int x = px.left(); x <= px.right(); ++x) {
      const QRgb a = focused.pixel(x, y) | 0xff000000u, b = plain.pixel(x, y) | 0xff000000u;
      if (a == b) continue;
      ++mark.changed;
      const double ratio = contrastRatio(QColor::fromRgb(a), QColor::fromRgb(b));
      mark.best = std::max(mark.best, ratio);
      if (ratio + 1e-6 >= 3.0) ++mark.strong;
    }
  }
  mark.changed = int(mark.changed / (dpr * dpr));
  mark.strong = int(mark.strong / (dpr * dpr));
  return mark;
}

}  // namespace

std::vector<LayoutFinding> focusFindings(QWidget* window, std::vector<FocusStop>* stops, int maxStops) {
  std::vector<LayoutFinding> findings;
  QApplication::setActiveWindow(window);
  window->activateWindow();
  settle();
  // A caret that blinks could be pictured in its dark phase: it stays lit while the walk looks.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  if (QWidget* focus = window->focusWidget()) focus->clearFocus();
  settle();
  QSet<const QWidget*> seen;
  for (int stop = 0; stop < maxStops; ++stop) {
    QWidget* from = QApplication::focusWidget();
    QTest::keyClick(from && from->window() == window ? from : window, Qt::Key_Tab);
    settle();
    QWidget* control = QApplication::focusWidget();
    if (!control || control->window() != window || seen.contains(control)) break;
    seen.insert(control);
    const QImage focused = window->grab().toImage();
    control->clearFocus();
    settle();
    const QImage plain = window->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    settle();
    if (stops) stops->push_back({control, focused});
    // The control and a rim around it, where a ring may lie, as far as the window shows them.
    QRect rect(control->mapTo(window, QPoint(0, 0)), control->size());
    for (const QWidget* w = control->parentWidget(); w && w != window; w = w->parentWidget())
      rect &= QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(-6, -6, 6, 6);
    rect = rect.adjusted(-6, -6, 6, 6) & window->rect();
    const FocusMark mark = compare(focused, plain, rect);
    if (!shownPart(control, window).isValid())
      findings.push_back({LayoutFinding::Kind::focus, widgetPath(control, window),
                          QStringLiteral("takes the focus where the window does not show it")});
    else if (mark.changed == 0)
      findings.push_back({LayoutFinding::Kind::focus, widgetPath(control, window),
                          QStringLiteral("pictured the same with the keyboard focus as without it")});
    else if (mark.strong < leastMarkPixels)
      findings.push_back({LayoutFinding::Kind::focus, widgetPath(control, window),
                          QStringLiteral("the focus changes %1 px, of which %2 by 3:1 or more (best %3:1); needs %4")
                              .arg(mark.changed)
                              .arg(mark.strong)
                              .arg(mark.best, 0, 'f', 2)
                              .arg(leastMarkPixels)});
  }
  QApplication::setCursorFlashTime(flashTime);
  return findings;
}

// ---- What a screen reader is told

namespace {

// What a person acts on. Containers that take the focus to pass it on (a scroll area, a list around its rows,
// a tab widget around its tabs) are not: the reader announces what they hold.
bool isControlRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::HotkeyField:
      return true;
    default:
      return false;
  }
}

QString roleName(QAccessible::Role role) {
  return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role));
}

// Where an interface lies, for a finding: its widget's path, or its parent's and its own name and role.
QString interfacePath(QAccessibleInterface* iface, const QWidget* window) {
  if (auto* w = qobject_cast<QWidget*>(iface->object())) return widgetPath(w, window);
  QString path = roleName(iface->role());
  if (QAccessibleInterface* parent = iface->parent(); parent && parent->object())
    if (auto* w = qobject_cast<QWidget*>(parent->object())) path = widgetPath(w, window) + QLatin1String(" > ") + path;
  return path;
}

// Text a reader would say that holds no letter and no digit: a symbol read out by its character's name.
bool symbolsOnly(const QString& text) {
  const QString t = text.trimmed();
  return !t.isEmpty() && std::none_of(t.begin(), t.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A mark drawn for the eye before or after the words of `text` ("⟳ Checked today", "Saved ✓"): a pictograph or an
// arrow, not a sign of plain arithmetic ("+", "×", the minus sign). A sign between words ("LIS → KEF") stands for
// a word there and is not counted.
QString eyeSymbols(const QString& text) {
  const QList<uint> points = text.trimmed().toUcs4();
  QString found;
  for (uint c : {points.value(0), points.value(points.size() - 1)}) {
    const QChar::Category category = QChar::category(char32_t(c));
    const bool symbol = category == QChar::Symbol_Other || category == QChar::Other_PrivateUse ||
                        (category == QChar::Symbol_Math && c > 0xFF && c != 0x2212);
    const QString s = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    if (symbol && !found.contains(s)) found += s;
  }
  return found;
}

// A dim layer of the kit lies over another shown window: the dialog up now keeps the person from it.
bool dimsAnotherWindow(const QWidget* dialog) {
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w == dialog || !w->isVisible()) continue;
    for (const QObject* child : w->children())
      if (auto* c = qobject_cast<const QWidget*>(child); c && c->isVisible() && c->inherits("vuzavovid::VQDimWindow"))
        return true;
  }
  return false;
}

// Whether the eye reads `a` before `b` (both in one widget's coordinates): `a` lies wholly above `b` in the same
// column (they share some of their width), or on the same line (sharing at least half the lower one's height) and
// wholly to its left. Side by side columns keep their own order: a button at the top right of a row of lines is
// read after the lines or before them, as the row reads.
bool shownBefore(const QRect& a, const QRect& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  const bool sameColumn = std::min(a.x() + a.width(), b.x() + b.width()) - std::max(a.x(), b.x()) > 1;
  if (a.y() + a.height() <= b.y() + 1) return sameColumn;
  const int shared = std::min(a.y() + a.height(), b.y() + b.height()) - std::max(a.y(), b.y());
  return 2 * shared >= std::min(a.height(), b.height()) && a.x() + a.width() <= b.x() + 1;
}

// A widget that takes part in the order things are read in: shown, laid out in the flow of its parent (not Qt's own
// parts, a scroll bar or an overlay lying over the rest).
bool inReadingFlow(const QWidget* w) {
  return !w->isWindow() && w->isVisible() && !w->size().isEmpty() && !isQtInternal(w) && !isOverlay(w) &&
         !qobject_cast<const QScrollBar*>(w) && !(w->parentWidget() && isQtInternal(w->parentWidget()));
}

// The children of `iface` a reader reads in turn, read out of the order they show in: one finding for each child
// read after one that lies below or right of it.
void checkReadingOrder(QAccessibleInterface* iface, const QWidget* window, std::vector<LayoutFinding>& findings) {
  struct Read {
    const QWidget* widget;
    QRect rect;
  };
  std::vector<Read> read;
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (!child || !child->isValid() || child->state().invisible) continue;
    auto* w = qobject_cast<const QWidget*>(child->object());
    if (!w || w == iface->object() || !inReadingFlow(w)) continue;
    read.push_back({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
  }
  for (std::size_t later = 1; later < read.size(); ++later)
    for (std::size_t earlier = 0; earlier < later; ++earlier)
      if (shownBefore(read[later].rect, read[earlier].rect)) {
        findings.push_back({LayoutFinding::Kind::accessibility, widgetPath(read[later].widget, window),
                            QStringLiteral("read after %1, which shows below or right of it")
                                .arg(widgetPath(read[earlier].widget, window))});
        break;
      }
}

// Something in the tree under `iface` a person acts on.
bool holdsControl(QAccessibleInterface* iface, int depth = 0) {
  if (!iface || depth > 64) return false;
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (!child || !child->isValid() || child->state().invisible) continue;
    if (isControlRole(child->role()) || holdsControl(child, depth + 1)) return true;
  }
  return false;
}

void readTree(QAccessibleInterface* iface, const QWidget* window, std::vector<LayoutFinding>& findings, int depth,
              QStringList* headings) {
  if (!iface || !iface->isValid() || depth > 64) return;
  const QAccessible::State state = iface->state();
  if (state.invisible) return;
  const QAccessible::Role role = iface->role();
  const QString name = iface->text(QAccessible::Name);
  if (isControlRole(role) && name.trimmed().isEmpty())
    findings.push_back({LayoutFinding::Kind::accessibility, interfacePath(iface, window),
                        QStringLiteral("a %1 with no name").arg(roleName(role))});
  // A list is announced by its name as the focus enters it.
  if ((role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table) &&
      name.trimmed().isEmpty())
    findings.push_back({LayoutFinding::Kind::accessibility, interfacePath(iface, window),
                        QStringLiteral("a %1 with no name").arg(roleName(role))});
  // A part of the window is not read as a window of its own (a bare frame is); a part that gathers controls is a
  // group, named by what it gathers.
  if (auto* w = qobject_cast<QWidget*>(iface->object());
      w && !w->isWindow() && (role == QAccessible::Window || role == QAccessible::Border))
    findings.push_back({LayoutFinding::Kind::accessibility, interfacePath(iface, window),
                        QStringLiteral("a part of the window read as a %1").arg(roleName(role))});
  if (role == QAccessible::Grouping && name.trimmed().isEmpty() && holdsControl(iface))
    findings.push_back(
        {LayoutFinding::Kind::accessibility, interfacePath(iface, window), "a group of controls with no name"});
  if (role == QAccessible::Heading) headings->push_back(name);
  for (const QString& said : {name, role == QAccessible::StaticText ? iface->text(QAccessible::Value) : QString(),
                              iface->text(QAccessible::Description)})
    if (symbolsOnly(said))
      findings.push_back({LayoutFinding::Kind::accessibility, interfacePath(iface, window),
                          QStringLiteral("read as \"%1\"").arg(said.trimmed())});
    else if (const QString symbols = eyeSymbols(said); !symbols.isEmpty())
      findings.push_back({LayoutFinding::Kind::accessibility, interfacePath(iface, window),
                          QStringLiteral("reads \"%1\" aloud in \"%2\"").arg(symbols, said.trimmed().left(60))});
  checkReadingOrder(iface, window, findings);
  for (int i = 0; i < iface->childCount(); ++i) readTree(iface->child(i), window, findings, depth + 1, headings);
}

}  // namespace

std::vector<LayoutFinding> accessibilityFindings(QWidget* window, const QStringList& titles) {
  std::vector<LayoutFinding> findings;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
  if (!iface) return {{LayoutFinding::Kind::accessibility, widgetPath(window, window), "no accessibility interface"}};
  const QAccessible::Role role = iface->role();
  bool holdsDialog = qobject_cast<QDialog*>(window) != nullptr;
  for (const QWidget* w : window->findChildren<QWidget*>())
    holdsDialog = holdsDialog || w->inherits("vuzavovid::VQDialogCard");
  const bool windowRole =
      role == QAccessible::Window || role == QAccessible::Dialog || role == QAccessible::AlertMessage;
  if (!window->windowTitle().isEmpty()) {
    if (!windowRole)
      findings.push_back({LayoutFinding::Kind::accessibility, widgetPath(window, window),
                          QStringLiteral("the window \"%1\" is presented as a %2, not a window")
                              .arg(window->windowTitle(), roleName(role))});
    // Named by its title as it is read: the format characters that only steer its layout are not heard.
    if (iface->text(QAccessible::Name) != vuzavovid::vqReadableText(window->windowTitle()))
      findings.push_back({LayoutFinding::Kind::accessibility, widgetPath(window, window),
                          QStringLiteral("the window \"%1\" is named \"%2\"")
                              .arg(window->windowTitle(), iface->text(QAccessible::Name))});
  }
  if (holdsDialog) {
    if (role != QAccessible::Dialog && role != QAccessible::AlertMessage)
      findings.push_back({LayoutFinding::Kind::accessibility, widgetPath(window, window),
                          QStringLiteral("a dialog presented as a %1").arg(roleName(role))});
    if ((window->isModal() || dimsAnotherWindow(window)) && !iface->state().modal)
      findings.push_back({LayoutFinding::Kind::accessibility, widgetPath(window, window),
                          QStringLiteral("a dialog that blocks its window without the modal state")});
    if (iface->text(QAccessible::Name).trimmed().isEmpty())
      findings.push_back({LayoutFinding::Kind::accessibility, widgetPath(window, window), "a dialog with no name"});
  }
  QStringList headings;
  checkReadingOrder(iface, window, findings);
  for (int i = 0; i < iface->childCount(); ++i) readTree(iface->child(i), window, findings, 1, &headings);
  for (const QString& title : titles)
    if (!headings.contains(title))
      findings.push_back({LayoutFinding::Kind::accessibility, widgetPath(window, window),
                          QStringLiteral("the title \"%1\" is not read as a heading").arg(title)});
  return findings;
}

// ---- What each Tab stop says

namespace {

// What a reader announces as the focus lands on `control`: the focused row of a list, the chosen tab of a tab
// bar, otherwise the control itself.
QAccessibleInterface* announced(QWidget* control) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
  for (int depth = 0; iface && depth < 8; ++depth) {
    QAccessibleInterface* inner = iface->focusChild();
    if (!inner || inner == iface || !inner->isValid() || inner->object() == iface->object()) break;
    iface = inner;
  }
  return iface;
}

// A stop a person acts on: a control, or a list, tree or table whose rows the arrows move through.
bool actsOn(QAccessible::Role role) {
  return isControlRole(role) || role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table ||
         role == QAccessible::PageTabList;
}

// A scroll area, or the viewport it scrolls: what the focus passes through, not what it is for.
bool isScrollPart(const QWidget* w) {
  if (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QAbstractItemView*>(w) &&
      !qobject_cast<const QTextEdit*>(w) && !qobject_cast<const QPlainTextEdit*>(w))
    return true;
  auto* area = w->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
  return area && area->viewport() == w;
}

// The other choices a choice excludes: its exclusive group's buttons, or its auto-exclusive siblings.
QList<QAbstractButton*> choicesOf(QAbstractButton* button) {
  if (!button->isCheckable()) return {};
  if (QButtonGroup* group = button->group()) return group->exclusive() ? group->buttons() : QList<QAbstractButton*>{};
  if (!button->autoExclusive() || !button->parentWidget()) return {};
  QList<QAbstractButton*> siblings;
  for (QAbstractButton* b : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
    if (b->autoExclusive() && b->isCheckable()) siblings << b;
  return siblings;
}

// Whether `a` shows before `b` in reading order: at the nearest widget holding both, the part holding `a` lies
// above the part holding `b`, or left of it on the same line. Neither holding the other.
bool showsBefore(const QWidget* a, const QWidget* b) {
  if (a == b || a->isAncestorOf(b) || b->isAncestorOf(a)) return false;
  const QWidget* partOfA = a;
  for (const QWidget* p = a->parentWidget(); p; partOfA = p, p = p->parentWidget()) {
    if (!p->isAncestorOf(b)) continue;
    const QWidget* partOfB = b;
    while (partOfB->parentWidget() != p) partOfB = partOfB->parentWidget();
    // Parts that lie over the rest, or Qt's own, have no place in the flow.
    if (!inReadingFlow(partOfA) || !inReadingFlow(partOfB)) return false;
    return shownBefore(partOfA->geometry(), partOfB->geometry());
  }
  return false;
}

// A control inside `within`, other than `except`, that Tab can reach.
bool holdsStop(const QWidget* within, const QWidget* except = nullptr) {
  const QList<QWidget*> inside = within->findChildren<QWidget*>();
  return std::any_of(inside.begin(), inside.end(), [&](const QWidget* w) {
    return w != except && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() &&
           w->isVisibleTo(within);
  });
}

}  // namespace

std::vector<LayoutFinding> tabStopFindings(QWidget* window, int maxStops) {
  std::vector<LayoutFinding> findings;
  auto add = [&](const QWidget* w, QString detail) {
    findings.push_back({LayoutFinding::Kind::accessibility, widgetPath(w, window), std::move(detail)});
  };
  QApplication::setActiveWindow(window);
  window->activateWindow();
  settle();
  if (QWidget* focus = window->focusWidget()) focus->clearFocus();
  settle();
  QSet<const QWidget*> seen;
  QList<QPointer<QWidget>> order;  // the stops in the order Tab reached them
  QHash<QString, QString> named;   // a name read at a stop → the stop it was first read at
  QWidget* previous = nullptr;
  int repeats = 0;
  for (int stop = 0; stop < maxStops; ++stop) {
    QWidget* from = QApplication::focusWidget();
    QTest::keyClick(from && from->window() == window ? from : window, Qt::Key_Tab);
    settle();
    QWidget* control = QApplication::focusWidget();
    if (!control || control->window() != window) break;
    QAccessibleInterface* iface = announced(control);
    const QString name = iface ? iface->text(QAccessible::Name).trimmed() : QString();
    if (control == previous) {
      // The window's one stop: Tab has come round.
      if (!holdsStop(window, control)) break;
      // Tab moved within the control (a link inside a label): a second stop, read as the first was. A control
      // that keeps the focus Tab after Tab holds it.
      if (++repeats == 1)
        add(control, QStringLiteral("a second stop on the same control, read again as \"%1\"").arg(name));
      if (repeats > 4) break;
      continue;
    }
    repeats = 0;
    if (seen.contains(control)) break;
    seen.insert(control);
    // Tab goes the way the eye reads: no stop comes after one that shows below or right of it.
    for (const QPointer<QWidget>& earlier : order)
      if (earlier && showsBefore(control, earlier)) {
        add(control, QStringLiteral("Tab reaches it after %1, which shows below or right of it")
                         .arg(widgetPath(earlier, window)));
        break;
      }
    order << control;
    const QAccessible::Role role = iface ? iface->role() : QAccessible::NoRole;
    // A page of text alone is a stop of its own, to scroll it from the keyboard: named, it says what it holds.
    const bool textPage = isScrollPart(control) && !holdsStop(control) && !name.isEmpty();
    if (!textPage && (isScrollPart(control) || !actsOn(role)))
      add(control, QStringLiteral("a stop read as a %1%2, not a control a person acts on")
                       .arg(roleName(role), name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name)));
    else if (name.isEmpty())
      add(control, QStringLiteral("a %1 stop that says nothing").arg(roleName(role)));
    if (!name.isEmpty()) {
      const QString here = widgetPath(control, window);
      if (auto it = named.constFind(name); it != named.constEnd())
        add(control, QStringLiteral("named \"%1\" like %2").arg(name, *it));
      else
        named.insert(name, here);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      const QList<QAbstractButton*> choices = choicesOf(button);
      auto* arrivedFrom = qobject_cast<QAbstractButton*>(previous);
      if (!button->isChecked() && choices.size() > 1 && !(arrivedFrom && choices.contains(arrivedFrom)))
        for (const QAbstractButton* chosen : choices)
          if (chosen->isChecked())
            add(control, QStringLiteral("Tab into the choices lands on \"%1\" while \"%2\" is chosen")
                             .arg(withoutMnemonics(button->text()), withoutMnemonics(chosen->text())));
    }
    previous = control;
  }
  return findings;
}

std::string describe(const std::vector<LayoutFinding>& findings) {
  std::string text;
  for (const LayoutFinding& f : findings)
    text += std::string(kindName(f.kind)) + " " + f.widget.toStdString() + ": " + f.detail.toStdString() + "\n";
  return text;
}

}  // namespace wendlow::test
