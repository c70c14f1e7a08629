#include "WendlowKit/Coding/Json.h"

#include "Wendlow/AssistantChat/MacAssistBubble.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <vector>

#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/LiveTint.h"
#include "Wendlow/Theme/SymbolView.h"
#include "WendlowKit/Assistant/AssistLinks.h"
#include "WendlowKit/Assistant/AssistMarkdown.h"
#include "WendlowKit/Coding/ShownPrefix.h"

namespace wendlow {

namespace {

// Sizes are the app's points: one device-independent pixel each, scaled with the desktop's text size.
QLabel* plainLabel(const std::string& text, qreal size, bool bold, QWidget* parent) {
  auto* l = new QLabel(QString::fromStdString(text::shownPrefix(text, text::shownLineBytes)), parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  WLScaledFont{size, WLScaledFont::TextStyle::body, bold ? QFont::DemiBold : QFont::Normal}.apply(l);
  return l;
}

}  // namespace

QString MacAssistText::htmlFor(const std::string& markdown, std::size_t bound) {
  // Cut after the links are made: a trip link whose id the cut shortens would open another trip; a link cut
  // short stays as written.
  const std::string shown = text::shownPrefix(AssistLinks::linkifyTripLinks(markdown), bound);
  return QString::fromStdString("<span style=\"white-space:pre-wrap\">" + AssistMarkdown::html(shown) + "</span>");
}

MacAssistText::MacAssistText(const std::string& markdown, std::function<bool(const std::string&)> openLink,
                             QWidget* parent, std::size_t bound)
    : QLabel(parent) {
  setObjectName("assistant.text");
  // Rich text made only by the converter, which escapes every character it was given.
  setTextFormat(Qt::RichText);
  setOpenExternalLinks(false);
  const QString html = htmlFor(markdown, bound);
  // A text is a stop of the keyboard only when it has a link to go to.
  const bool linked = html.contains(QLatin1String("<a "));
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                          (linked ? Qt::LinksAccessibleByKeyboard : Qt::NoTextInteraction));
  setWordWrap(true);
  setText(html);
  connect(this, &QLabel::linkActivated, this, [openLink](const QString& href) {
    if (openLink) openLink(href.toStdString());
  });
  // The tooltip names where a link really goes, whatever its label says.
  connect(this, &QLabel::linkHovered, this, [this](const QString& href) {
    if (href.isEmpty()) {
      setToolTip({});
      return;
    }
    AssistLinks::Target t = AssistLinks::target(href.toStdString());
    switch (t.kind) {
      case AssistLinks::Target::Kind::trip:
        setToolTip("Open the trip in Wendlow");
        break;
      case AssistLinks::Target::Kind::web:
        setToolTip(QString::fromStdString(t.host));
        break;
      default:
        setToolTip("This link can't be opened");
        break;
    }
  });
}

MacAssistText::Extents MacAssistText::measure(const QString& html, const QFont& font, qreal lineCap) {
  // A run of more characters than this is wider than any label in any font the app uses: it is not measured.
  constexpr int longRun = 256;
  constexpr qreal unbounded = 1e7;
  QTextDocument doc;
  doc.setDefaultFont(font);
  doc.setHtml(html);  // parsed into blocks of formatted fragments; nothing is laid out
  Extents out;
  std::vector<std::pair<int, QFontMetricsF>> metrics;  // by format index: a text has few formats
  auto metricsOf = [&](const QTextFragment& fragment) {
    const int format = fragment.charFormatIndex();
    for (std::size_t i = 0; i < metrics.size(); ++i)
      if (metrics[i].first == format) return i;
    metrics.emplace_back(format, QFontMetricsF(fragment.charFormat().font()));
    return metrics.size() - 1;
  };
  auto endsLine = [](QChar c) { return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == '\n'; };
  struct Span {
    int end;  // in the block's text; each span starts where the one before it ends
    std::size_t metrics;
  };
  std::vector<Span> spans;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    spans.clear();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      spans.push_back({fragment.position() - block.position() + fragment.length(), metricsOf(fragment)});
    }
    std::size_t span = 0;
    // The width of text[from, to), each part in its fragment's font; asked in order along the block.
    auto width = [&](int from, int to) {
      while (span < spans.size() && spans[span].end <= from) ++span;
      qreal w = 0;
      for (std::size_t s = span; s < spans.size() && from < to; ++s) {
        const int until = std::min(to, spans[s].end);
        if (from < until) w += metrics[spans[s].metrics].second.horizontalAdvance(text.mid(from, until - from));
        from = until;
      }
      return w;
    };
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qreal line = 0;
    int from = 0;
    for (int at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
      // text[from, at) is a run and the blanks after it, up to the next break opportunity.
      int end = at;
      bool lineEnds = at == text.size();
      for (; end > from && text.at(end - 1).isSpace(); --end)
        if (endsLine(text.at(end - 1))) lineEnds = true;
      if (end - from > longRun) {
        out.word = line = unbounded;
      } else if (end > from) {
        const qreal w = width(from, end);
        out.word = std::max(out.word, w);
        if (line <= lineCap) line += w;
      }
      if (!lineEnds && line <= lineCap) line += at - end > longRun ? unbounded : width(end, at);
      if (lineEnds) {
        out.line = std::max(out.line, line);
        line = 0;
      }
      from = at;
    }
    out.line = std::max(out.line, line);
  }
  out.line = std::min(out.line, unbounded);
  return out;
}

const MacAssistText::Extents& MacAssistText::extents() const {
  if (!extents_) extents_ = measure(text(), font(), std::max(widest_, 0));
  return *extents_;
}

void MacAssistText::wrapLongWords(int width, bool relaid) const {
  const QMargins margins = contentsMargins();
  // Within a pixel counts as too wide: the measure and the layout may round a fraction apart.
  if (extents().word + 1 <= width - margins.left() - margins.right()) return;
  QTextDocument* doc = findChild<QTextDocument*>();
  if (!doc) return;
  if (!relaid && doc->defaultTextOption().wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return;
  // Asking for a height lays the text out now, with the label's word wrap; then words too wide break anywhere.
  (void)QLabel::heightForWidth(std::max(this->width(), 1));
  QTextOption option = doc->defaultTextOption();
  if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) return;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc->setDefaultTextOption(option);
}

int MacAssistText::heightForWidth(int width) const {
  wrapLongWords(width, false);
  return QLabel::heightForWidth(width);
}

bool MacAssistText::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
      extents_.reset();
      [[fallthrough]];
    // The changes after which the label lays its text out again.
    case QEvent::Resize:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Polish:
      wrapLongWords(width(), true);
      break;
    default:
      break;
  }
  return handled;
}

void MacAssistText::preferWidth(int widest) {
  widest_ = widest;
  extents_.reset();
  updateGeometry();
}

int MacAssistText::preferred() const {
  if (widest_ < 0) return -1;
  return std::min(qCeil(extents().line) + 2, widest_);
}

QSize MacAssistText::sizeHint() const {
  const int preferred = this->preferred();
  if (preferred < 0) return QLabel::sizeHint();
  return {preferred, heightForWidth(preferred)};
}

QSize MacAssistText::minimumSizeHint() const {
  const QSize least = QLabel::minimumSizeHint();
  const int preferred = this->preferred();
  if (preferred < 0) return least;
  // As narrow as its longest word, but no wider than a few letters for it (a longer word breaks anywhere), and as
  // low as one line: its height at a width comes from heightForWidth.
  const int fewLetters = fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMM"));
  return {std::min({least.width(), preferred, fewLetters}), least.height()};
}

MacAssistCardView::MacAssistCardView(const AssistCard& card, const AssistBubbleActions& actions, QWidget* parent)
    : RoundedPanel(10, RoundedPanel::of(AppPalette::well()), parent) {
  setObjectName("assistant.card");
  setEdge(RoundedPanel::of(AppPalette::hairline()), 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(11, 11, 11, 11);
  column->setSpacing(8);
  auto* title = plainLabel(card.title, 13, true, this);
  title->setObjectName("assistant.card.title");
  column->addWidget(title);
  if (card.subtitle) {
    QLabel* subtitle = plainLabel(*card.subtitle, 12, false, this);
    tintRole(subtitle, QPalette::WindowText, AppPalette::inkSecondary());
    column->addWidget(subtitle);
  }
  if (card.fields && !card.fields->empty()) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const AssistCardField& f : *card.fields) {
      auto* label = new MicroLabel(QString::fromStdString(f.label), AppPalette::accentStrong(), 8.5, this);
      label->setTextFormat(Qt::PlainText);
      grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignBaseline);
      grid->addWidget(plainLabel(f.value, 12.5, false, this), row, 1, Qt::AlignLeft | Qt::AlignBaseline);
      ++row;
    }
    column->addLayout(grid);
  }
  const bool hasLinks = card.links && !card.links->empty();
  if (hasLinks || card.compose) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    if (hasLinks) {
      for (const AssistCardLink& link : *card.links) {
        auto* b = new QPushButton(QString::fromStdString(link.label), this);
        b->setObjectName("assistant.card.link");
        GhostButtonStyle::apply(b, false);
        AssistLinks::Target t = AssistLinks::target(link.href);
        if (t.kind == AssistLinks::Target::Kind::web) b->setToolTip(QString::fromStdString(t.host));
        connect(b, &QPushButton::clicked, this, [open = actions.openLink, href = link.href] {
          if (open) open(href);
        });
        row->addWidget(b);
      }
    }
    if (card.compose) {
      auto* b = new QPushButton(QString::fromStdString(card.compose->label), this);
      b->setObjectName("assistant.card.compose");
      GhostButtonStyle::apply(b, false);
      connect(b, &QPushButton::clicked, this, [compose = actions.compose, text = card.compose->text] {
        if (compose) compose(text);
      });
      row->addWidget(b);
    }
    row->addStretch(1);
    column->addLayout(row);
  }
}

MacAssistBubble::MacAssistBubble(const AssistThreadMessage& message, const AssistBubbleActions& actions,
                                 QWidget* parent)
    : QWidget(parent), id_(message.id), user_(message.role == "user") {
  setObjectName("assistant.bubble");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  if (user_) row->addSpacing(80), row->addStretch(1);

  const WLDynamicColor& fill =
      message.pending ? AppPalette::well() : (user_ ? AppPalette::accent() : AppPalette::panel());
  auto* bubble = new RoundedPanel(14, RoundedPanel::of(fill), this);
  bubble->setObjectName("assistant.bubble.body");
  if (!user_) bubble->setEdge(RoundedPanel::of(AppPalette::hairline()), 1);
  auto* column = new QVBoxLayout(bubble);
  column->setContentsMargins(14, 10, 14, 10);
  column->setSpacing(10);

  if (message.pending) {
    auto* pendingRow = new QHBoxLayout;
    pendingRow->setSpacing(8);
    auto* spinner = new ActivitySpinner(AppPalette::inkTertiary(), 14, bubble);
    spinner->setObjectName("assistant.spinner");
    pendingRow->addWidget(spinner, 0, Qt::AlignVCenter);
    auto* thinking = new QLabel(QStringLiteral("Thinking…"), bubble);
    thinking->setObjectName("assistant.thinking");
    thinking->setTextFormat(Qt::PlainText);
    WLScaledFont{12, WLScaledFont::TextStyle::callout}.apply(thinking);
    tintRole(thinking, QPalette::WindowText, AppPalette::inkTertiary());
    pendingRow->addWidget(thinking, 0, Qt::AlignVCenter);
    pendingRow->addStretch(1);
    column->addLayout(pendingRow);
  } else {
    // A refusal shows a sentence's few hundred bytes at most, any other message a body's few thousand.
    const std::size_t bound = message.failed ? text::shownSentenceBytes : text::shownTextBytes;
    auto* text = new MacAssistText(message.content, actions.openLink, bubble, bound);
    WLScaledFont{14, WLScaledFont::TextStyle::body}.apply(text);
    const WLDynamicColor& ink =
        message.failed ? AppPalette::danger() : (user_ ? AppPalette::onAccent() : AppPalette::ink());
    tintRole(text, QPalette::WindowText, ink);
    text->setProperty("failed", message.failed);
    // A wrapping label picks a narrow width on its own: a short reply keeps its natural width, a long one
    // asks for the bubble's and wraps in whatever the thread can give.
    text->preferWidth(560);
    column->addWidget(text);
  }
  for (const AssistCard& card : message.cards) column->addWidget(new MacAssistCardView(card, actions, bubble));
  if (!message.actions.empty()) {
    const QString label = QString::fromStdString(message.actions.front().label);
    auto* b = new QPushButton(label.toUpper(), bubble);
    b->setObjectName("assistant.action");
    // Capitals are the button's look; a screen reader reads the label as written, not letter by letter or shouted.
    b->setAccessibleName(label);
    GhostButtonStyle::apply(b, false);
    const bool done =
        std::find(message.undoneActions.begin(), message.undoneActions.end(), 0u) != message.undoneActions.end();
    b->setEnabled(!done);
    connect(b, &QPushButton::clicked, this, [undo = actions.undo, id = message.id] {
      if (undo) undo(id, 0);
    });
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(b);
    actionRow->addStretch(1);
    column->addLayout(actionRow);
  }
  bubble->setMaximumWidth(640);
  row->addWidget(bubble, 0);
  if (!user_) row->addStretch(1), row->addSpacing(80);
}

}  // namespace wendlow
