// The composer, bubbles, cards and the lane's view, offscreen.

#include "../Core/AppModelFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/AssistantChat/AssistChat.h"
#include "Wendlow/AssistantChat/MacAssistBubble.h"
#include "Wendlow/AssistantChat/MacAssistComposer.h"
#include "Wendlow/AssistantChat/MacAssistantDetail.h"
#include "Wendlow/AssistantChat/MacAssistantDictationSelfTests.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/SymbolView.h"
#include "WendlowKit/Coding/ShownPrefix.h"
#include "WendlowKit/Coding/Text.h"
#include "support/FakeAssist.h"

namespace wendlow {
namespace {

using testing::session;
using testing::spinUntil;

void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods, key == Qt::Key_Return ? "\r" : "");
  QCoreApplication::sendEvent(w, &e);
}

void preedit(QWidget* w, const QString& text) {
  QInputMethodEvent e(text, {});
  QCoreApplication::sendEvent(w, &e);
}

void commit(QWidget* w, const QString& text) {
  QInputMethodEvent e;
  e.setCommitString(text);
  QCoreApplication::sendEvent(w, &e);
}

TEST(MacAssistComposer, ReturnSendsShiftReturnAddsALineComposingDoesNeither) {
  MacAssistComposer composer;
  composer.resize(640, 200);
  composer.show();
  QSignalSpy sent(&composer, &MacAssistComposer::sendRequested);
  QWidget* field = composer.field();
  EXPECT_EQ(field->objectName(), "assistant.composer");

  press(field, Qt::Key_Return);
  EXPECT_EQ(sent.count(), 0) << "nothing to send";
  EXPECT_FALSE(composer.sendButton()->isEnabled());
  EXPECT_EQ(composer.text(), "");

  commit(field, "first");
  press(field, Qt::Key_Return, Qt::ShiftModifier);
  commit(field, "second");
  EXPECT_EQ(composer.text(), "first\nsecond");
  EXPECT_EQ(sent.count(), 0);

  // While an input method composes, Return belongs to it.
  preedit(field, "ko");
  press(field, Qt::Key_Return);
  EXPECT_EQ(sent.count(), 0);
  commit(field, "");

  press(field, Qt::Key_Return);
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.at(0).at(0).toString(), "first\nsecond");
  EXPECT_EQ(composer.text(), "first\nsecond") << "the caller empties the field";
  EXPECT_EQ(composer.sendButton()->toolTip(), "Send (Return)");
  EXPECT_EQ(composer.sendButton()->accessibleName(), "Send");
}

TEST(MacAssistComposer, SendingBlocksReturnButtonAndChipsButNotEditing) {
  MacAssistComposer composer;
  composer.show();
  QSignalSpy sent(&composer, &MacAssistComposer::sendRequested);
  EXPECT_TRUE(composer.findChildren<QPushButton*>("assistant.chip").isEmpty());
  composer.setChips({"What's my next trip?", "Weather?"});
  composer.setText("typed");
  auto chips = composer.findChildren<QPushButton*>("assistant.chip");
  ASSERT_EQ(chips.size(), 2);
  chips[1]->click();
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.at(0).at(0).toString(), "Weather?") << "a chip sends its own text";

  composer.setSending(true);
  EXPECT_FALSE(composer.canSend());
  EXPECT_FALSE(composer.sendButton()->isEnabled());
  EXPECT_FALSE(chips[0]->isEnabled());
  press(composer.field(), Qt::Key_Return);
  commit(composer.field(), " more");
  EXPECT_EQ(composer.text(), "typed more");
  EXPECT_EQ(sent.count(), 1);

  composer.setSending(false);
  composer.setText(" \n ");
  EXPECT_FALSE(composer.sendButton()->isEnabled());
  composer.setChips({});
  auto left = composer.findChildren<QPushButton*>("assistant.chip");
  EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](QWidget* chip) { return chip->isHidden(); }))
      << "the chips left the row";
}

TEST(MacAssistComposer, GrowsToEightLinesThenScrolls) {
  MacAssistComposer composer;
  composer.setFixedWidth(640);
  composer.show();
  QCoreApplication::processEvents();
  auto* field = static_cast<MacAssistField*>(composer.field());
  const int empty = field->sizeHint().height();
  commit(field, "one");
  EXPECT_EQ(field->sizeHint().height(), empty) << "one line is reserved";
  composer.setText("1\n2\n3");
  const int three = field->sizeHint().height();
  EXPECT_GT(three, empty);
  composer.setText("1\n2\n3\n4\n5\n6\n7\n8");
  const int eight = field->sizeHint().height();
  composer.setText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11");
  EXPECT_EQ(field->sizeHint().height(), eight);
  EXPECT_GT(eight, three);
}

TEST(MacAssistBubble, TextIsEscapedMarkdownAndLinksGoToTheHandler) {
  std::vector<std::string> opened;
  AssistBubbleActions actions;
  actions.openLink = [&](const std::string& href) {
    opened.push_back(href);
    return true;
  };
  AssistThreadMessage m(
      "assistant", "**Lisbon** <script>x</script> at https://w.example/app/trip/t-1 or [web](https://a.example/x)");
  MacAssistBubble bubble(m, actions);
  auto* text = bubble.findChild<MacAssistText*>("assistant.text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->textFormat(), Qt::RichText);
  EXPECT_FALSE(text->openExternalLinks());
  EXPECT_TRUE(text->text().contains("<b>Lisbon</b>"));
  EXPECT_TRUE(text->text().contains("&lt;script&gt;"));
  EXPECT_TRUE(text->text().contains("<a href=\"wl://trip/t-1\">this trip</a>"));
  Q_EMIT text->linkActivated("wl://trip/t-1");
  Q_EMIT text->linkHovered("https://a.example/x");
  EXPECT_EQ(text->toolTip(), "a.example");
  EXPECT_EQ(opened, std::vector<std::string>{"wl://trip/t-1"});
  EXPECT_FALSE(bubble.isUser());
}

TEST(MacAssistBubble, PendingFailedActionsAndCards) {
  AssistBubbleActions actions;
  std::vector<std::pair<std::string, std::size_t>> undos;
  std::vector<std::string> composed, opened;
  actions.undo = [&](const std::string& id, std::size_t i) { undos.emplace_back(id, i); };
  actions.compose = [&](const std::string& t) { composed.push_back(t); };
  actions.openLink = [&](const std::string& h) {
    opened.push_back(h);
    return true;
  };

  {
    // The placeholder turns a spinner beside "Thinking…", both in the tertiary ink, in either appearance.
    QWidget window;
    applyAppearance(&window, ThemeSetting::midnight);
    auto* pending = new MacAssistBubble(AssistThreadMessage("assistant", "", {}, {}, true), actions, &window);
    window.show();
    auto* thinking = pending->findChild<QLabel*>("assistant.thinking");
    ASSERT_NE(thinking, nullptr);
    EXPECT_EQ(thinking->text(), "Thinking…");
    EXPECT_EQ(pending->findChild<MacAssistText*>(), nullptr);
    auto* spinner = pending->findChild<ActivitySpinner*>("assistant.spinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->spinning());
    EXPECT_EQ(thinking->palette().color(QPalette::WindowText), AppPalette::inkTertiary().dark);
    EXPECT_EQ(spinner->currentColor(), AppPalette::inkTertiary().dark);
    applyAppearance(&window, ThemeSetting::daylight);
    EXPECT_EQ(thinking->palette().color(QPalette::WindowText), AppPalette::inkTertiary().light);
    EXPECT_EQ(thinking->font().pixelSize(), qRound(WLScaledFont{12, WLScaledFont::TextStyle::callout}.size(thinking)));
    window.hide();
    EXPECT_FALSE(spinner->spinning()) << "turns only while on screen";
  }

  MacAssistBubble failed(AssistThreadMessage("assistant", "Offline.", {}, {}, false, true), actions);
  EXPECT_TRUE(failed.findChild<MacAssistText*>()->property("failed").toBool());

  AssistAction a1{"Undo move", {}}, a2{"Other", {}}, a3{"Third", {}};
  AssistCard plain{"Lisbon", std::nullopt, std::vector<AssistCardField>{}, std::nullopt, std::nullopt};
  AssistCard rich{"Porto", "2 nights", std::vector<AssistCardField>{{"In", "Jun 4"}},
                  std::vector<AssistCardLink>{{"Open", "/app/me/trip/t-2"}}, AssistCardCompose{"Ask", "What next?"}};
  AssistThreadMessage answer("assistant", "Moved.", {plain, rich}, {a1, a2, a3});
  MacAssistBubble bubble(answer, actions);
  auto cards = bubble.findChildren<MacAssistCardView*>();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_TRUE(cards[0]->findChildren<QPushButton*>().isEmpty()) << "no links, no compose: no button row";
  auto actionButtons = bubble.findChildren<QPushButton*>("assistant.action");
  ASSERT_EQ(actionButtons.size(), 1) << "only the first action";
  EXPECT_EQ(actionButtons[0]->text(), "UNDO MOVE");
  actionButtons[0]->click();
  EXPECT_EQ(undos, (std::vector<std::pair<std::string, std::size_t>>{{answer.id, 0}}));
  cards[1]->findChild<QPushButton*>("assistant.card.link")->click();
  cards[1]->findChild<QPushButton*>("assistant.card.compose")->click();
  EXPECT_EQ(opened, std::vector<std::string>{"/app/me/trip/t-2"});
  EXPECT_EQ(composed, std::vector<std::string>{"What next?"});

  answer.undoneActions = {0};
  MacAssistBubble done(answer, actions);
  EXPECT_FALSE(done.findChild<QPushButton*>("assistant.action")->isEnabled());

  MacAssistBubble user(AssistThreadMessage("user", "*hi*"), actions);
  EXPECT_TRUE(user.isUser());
  EXPECT_TRUE(user.findChild<MacAssistText*>()->text().contains("<i>hi</i>"));
}

// A server's text of any length is laid out cut to its bound, after a whole character and marked "…": a refusal
// to a sentence's few hundred bytes, a reply (and a question) to a body's few thousand. The cut never leaves a
// trip link that names part of an id. The message keeps every byte.
TEST(MacAssistBubble, LongTextsAreCutOnACharacterWithAMark) {
  auto shownOf = [](const MacAssistBubble& bubble) {
    QTextDocument doc;
    doc.setHtml(bubble.findChild<MacAssistText*>()->text());
    return doc.toPlainText();
  };
  const std::string sentence = "We could not move the ferry to Thursday. ";
  std::string refusal, accented, linked;
  while (refusal.size() < 2'000'000) refusal += sentence;
  while (accented.size() < 2 * text::shownSentenceBytes) accented += "e\xCC\x81 \xC3\xA9t\xC3\xA9 ";
  // A trip link whose id runs across the bound of a body.
  linked = std::string(text::shownTextBytes - 37, 'a') + " see https://w.example/app/trip/t-91234567890 for it";
  struct Case {
    const char* name;
    AssistThreadMessage message;
    std::size_t bound;
  };
  const Case cases[] = {
      {"a 2 MB refusal", AssistThreadMessage("assistant", refusal, {}, {}, false, true), text::shownSentenceBytes},
      {"a 2 MB reply", AssistThreadMessage("assistant", refusal), text::shownTextBytes},
      {"a 2 MB question", AssistThreadMessage("user", refusal), text::shownTextBytes},
      {"a refusal of accents", AssistThreadMessage("assistant", accented, {}, {}, false, true),
       text::shownSentenceBytes},
      {"a link across the cut", AssistThreadMessage("assistant", linked), text::shownTextBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MacAssistBubble bubble(c.message, {});
    const QString shown = shownOf(bubble);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.right(20).toStdString();
    const std::string prefix = shown.chopped(1).toStdString();
    EXPECT_LE(prefix.size(), c.bound);
    EXPECT_GT(prefix.size() + 20, std::min(c.bound, c.message.content.size()) / 2) << "a useful part is shown";
    if (c.message.content != linked) {
      EXPECT_TRUE(c.message.content.starts_with(prefix));
    }
    EXPECT_TRUE(text::isValidUtf8(prefix));
    EXPECT_FALSE(bubble.findChild<MacAssistText*>()->text().contains("href=\"wl://trip/t-9"))
        << "no link to a trip named by part of its id";
  }
  const std::string shortLink = "Open https://w.example/app/trip/t-9 now";
  EXPECT_TRUE(MacAssistBubble(AssistThreadMessage("assistant", shortLink), {})
                  .findChild<MacAssistText*>()
                  ->text()
                  .contains("href=\"wl://trip/t-9\""));
}

// The chat's sizes are the app's points, one pixel each at the standard text size: the question field and the
// answers at 14, a card's title at 13 and its values at 12.5.
TEST(MacAssistBubble, TextTakesTheAppsPointSizes) {
  auto pixels = [](const QWidget* w) { return QFontInfo(w->font()).pixelSize(); };
  AssistCard card{"Porto", "2 nights", std::vector<AssistCardField>{{"In", "Jun 4"}}, std::nullopt, std::nullopt};
  MacAssistBubble answer(AssistThreadMessage("assistant", "Moved.", {card}), {});
  EXPECT_EQ(pixels(answer.findChild<MacAssistText*>()), qRound(WLScaledFont{14}.size(&answer)));
  EXPECT_EQ(pixels(answer.findChild<QLabel*>("assistant.card.title")), qRound(WLScaledFont{13}.size(&answer)));
  MacAssistComposer composer(false);
  EXPECT_EQ(pixels(composer.field()), qRound(WLScaledFont{14}.size(&composer)));
}

class MacAssistantDetailTest : public testing::AppModelTest {
 protected:
  // The assistant lane filling `window`, drawn in `theme`.
  static MacAssistantDetail* laneIn(QWidget& window, AppModel& model, ThemeSetting theme = ThemeSetting::daylight) {
    applyAppearance(&window, theme);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* detail = new MacAssistantDetail(model, QString(), &window);
    layout->addWidget(detail);
    return detail;
  }
  // The lane of a signed-in `model`, shown in `window` at a desktop size.
  MacAssistantDetail* shownLane(QWidget& window, AppModel& model) {
    model.adopt(session("tok"), false);
    auto* detail = laneIn(window, model);
    window.resize(840, 720);
    window.show();
    return detail;
  }
};

// The thread lies on the page ground, the composer on its band: light F8F6F1 and FFFFFF, dark 191410 and 1E1810.
TEST_F(MacAssistantDetailTest, ThreadAndComposerGrounds) {
  auto model = makeModel();
  model->adopt(session("tok"), false);
  for (ThemeSetting theme : {ThemeSetting::daylight, ThemeSetting::midnight}) {
    const bool dark = theme == ThemeSetting::midnight;
    QWidget window;
    auto* detail = laneIn(window, *model, theme);
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    const QImage picture = window.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    EXPECT_EQ(picture.pixelColor(int(790 * ratio), int(300 * ratio)).name().toUpper(), dark ? "#191410" : "#F8F6F1");
    const QPoint band = detail->composer()->mapTo(&window, QPoint(detail->composer()->width() - 2, 2));
    EXPECT_EQ(picture.pixelColor(int(band.x() * ratio), int(band.y() * ratio)).name().toUpper(),
              dark ? "#1E1810" : "#FFFFFF");
  }
}

TEST_F(MacAssistantDetailTest, QuestionAnswerCardAndTripLink) {
  test::FakeServer server;
  test::FakeAssist assist(server);
  assist.thenTurn(R"({"reply":"See /app/me/trip/t-9.","ok":true,"chips":["Next?"],
    "cards":[{"title":"Porto","links":[{"label":"Open","href":"/app/me/trip/t-9"}]}]})");
  apiBase = server.apiBase();
  auto model = makeModel();
  model->adopt(session("tok"), false);
  {
    MacAssistantDetail detail(*model, QString());
    detail.resize(900, 600);
    detail.show();
    EXPECT_NE(detail.findChild<QWidget*>("assistant.empty"), nullptr);
    EXPECT_EQ(detail.composer()->findChildren<QPushButton*>("assistant.chip").size(), 3);
    commit(detail.composer()->field(), "  Where next?");
    press(detail.composer()->field(), Qt::Key_Return);
    EXPECT_EQ(detail.composer()->text(), "");
    ASSERT_TRUE(spinUntil([&] { return !model->assistantConversation().sending(); }));
    QCoreApplication::processEvents();
    auto bubbles = detail.findChildren<MacAssistBubble*>();
    bubbles.removeIf([](QWidget* w) { return w->isHidden(); });
    ASSERT_EQ(bubbles.size(), 2);
    EXPECT_TRUE(bubbles[0]->isUser());
    EXPECT_EQ(detail.composer()->findChildren<QPushButton*>("assistant.chip").size(), 1);
    auto* link = bubbles[1]->findChild<QPushButton*>("assistant.card.link");
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_EQ(model->pendingTrip(), "t-9");
  }
  // The thread outlives the view; a new view starts with an empty composer.
  MacAssistantDetail again(*model, QString());
  again.show();
  EXPECT_EQ(again.findChild<QWidget*>("assistant.empty"), nullptr);
  EXPECT_EQ(again.composer()->text(), "");
  // Another account opening the lane sees the empty state.
  model->adopt(session("tok2", "kim@example.com", "acct-2"), false);
  MacAssistantDetail other(*model, QString());
  other.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(model->assistantConversation().thread().empty());
}

// At the main window's narrowest the thread is about 560 wide: a long answer wraps inside it, with no sideways
// scrolling; the line above the composer is the hairline colour, not a solid rule.
TEST_F(MacAssistantDetailTest, LongAnswerWrapsAtTheNarrowestWidthUnderAHairline) {
  auto model = makeModel();
  model->adopt(session("tok"), false);
  QWidget window;
  auto* detail = laneIn(window, *model);
  window.resize(560, 600);
  window.show();
  QCoreApplication::processEvents();
  std::string answer;
  for (int i = 0; i < 12; ++i) answer += "Your train to Porto leaves at nine and the hotel holds the room until noon. ";
  model->assistantConversation().setThread(
      {AssistThreadMessage("user", "When do I leave for Porto, and when must I be at the hotel?"),
       AssistThreadMessage("assistant", answer), AssistThreadMessage("assistant", "Offline.", {}, {}, false, true)});
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QScrollArea* scroll = detail->scrollArea();
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "nothing to scroll sideways";
  EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
  auto texts = detail->findChildren<MacAssistText*>();
  texts.removeIf([](QWidget* w) { return w->isHidden(); });
  ASSERT_EQ(texts.size(), 3);
  for (MacAssistText* text : texts) {
    const QRect inViewport(text->mapTo(scroll->viewport(), QPoint(0, 0)), text->size());
    EXPECT_LE(inViewport.right(), scroll->viewport()->width()) << text->text().left(40).toStdString();
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the wrapped text is not clipped";
  }
  EXPECT_GT(texts[1]->height(), 3 * texts[1]->fontMetrics().height()) << "the long answer wraps";
  // A short answer keeps its own width rather than the bubble's widest.
  EXPECT_LT(texts[2]->width(), 200);

  auto* divider = detail->findChild<AssistDivider*>("assistant.divider");
  ASSERT_TRUE(divider);
  EXPECT_EQ(divider->height(), 1);
  const QImage shot = window.grab().toImage();
  const QPoint at = divider->mapTo(&window, QPoint(divider->width() / 2, 0));
  const QColor line = shot.pixelColor(at);
  QColor bg = AppPalette::canvas().light, hair = AppPalette::hairline().light;  // over the page ground
  const qreal a = hair.alphaF();
  const QColor expected =
      QColor::fromRgbF(bg.redF() * (1 - a) + hair.redF() * a, bg.greenF() * (1 - a) + hair.greenF() * a,
                       bg.blueF() * (1 - a) + hair.blueF() * a);
  EXPECT_NEAR(line.red(), expected.red(), 2);
  EXPECT_NEAR(line.green(), expected.green(), 2);
  EXPECT_NEAR(line.blue(), expected.blue(), 2);
  applyAppearance(&window, ThemeSetting::midnight);
  EXPECT_EQ(divider->currentColor(), AppPalette::hairline().dark);
}

// A word wider than the bubble (a long address, a run of letters) breaks where it must: every line of the answer
// fits the text's width inside the thread, and the "…" that marks a cut answer ends a line in view.
TEST_F(MacAssistantDetailTest, AWordWiderThanTheBubbleBreaksAndItsMarkIsSeen) {
  auto model = makeModel();
  model->adopt(session("tok"), false);
  QWidget window;
  auto* detail = laneIn(window, *model);
  window.show();
  const std::string word = "https://w.example/" + std::string(2 * text::shownTextBytes, 'q');
  model->assistantConversation().setThread({AssistThreadMessage("user", "Where is the booking?"),
                                            AssistThreadMessage("assistant", "See " + word + " for it")});
  QScrollArea* scroll = detail->scrollArea();
  for (int width : {560, 900}) {
    SCOPED_TRACE(width);
    window.resize(width, 600);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto texts = detail->findChildren<MacAssistText*>();
    texts.removeIf([](QWidget* w) { return w->isHidden(); });
    ASSERT_EQ(texts.size(), 2);
    MacAssistText* answer = texts[1];
    (void)answer->grab();  // laid out as it is painted
    const QRect inViewport(answer->mapTo(scroll->viewport(), QPoint(0, 0)), answer->size());
    EXPECT_LE(inViewport.right(), scroll->viewport()->width());
    EXPECT_GE(answer->height(), answer->heightForWidth(answer->width())) << "the wrapped text is not clipped";
    auto* doc = answer->findChild<QTextDocument*>();
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->toPlainText().endsWith(QChar(0x2026)));
    const int room = answer->contentsRect().width();
    qreal widest = 0;
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      for (int i = 0; i < b.layout()->lineCount(); ++i, ++lines)
        widest = std::max(widest, b.layout()->lineAt(i).x() + b.layout()->lineAt(i).naturalTextWidth());
    EXPECT_LE(widest, room + 0.5) << lines << " lines";
    // The mark ends the last line, inside the text's width and height.
    const QTextBlock last = doc->lastBlock();
    ASSERT_GT(last.layout()->lineCount(), 0);
    const QTextLine end = last.layout()->lineAt(last.layout()->lineCount() - 1);
    EXPECT_EQ(end.textStart() + end.textLength(), last.length() - 1);
    EXPECT_LE(end.x() + end.naturalTextWidth(), room + 0.5);
    EXPECT_LE(last.layout()->position().y() + end.y() + end.height(), answer->contentsRect().height() + 0.5);
  }
}

// The thread follows the conversation on the real layout: once a question's placeholder is laid out, the view
// scrolls until the placeholder's bottom is the view's bottom; the answer that replaces it moves nothing. Every
// text is as tall as its width needs, while an answer is awaited and after it arrived. A view opened over a long
// thread shows its top, and follows from the next question on.
TEST_F(MacAssistantDetailTest, FollowsEachNewMessageAndNeverSquashesABubble) {
  test::FakeServer server;
  test::FakeAssist assist(server);
  apiBase = server.apiBase();
  constexpr int questions = 10;
  std::vector<std::function<void()>> release;
  for (int i = 1; i <= questions; ++i) {
    std::string answer = "Answer " + std::to_string(i) + ".";
    for (int k = 0; k < i % 3; ++k) answer += " The ferry leaves the quay at nine and is back by six in the evening.";
    release.push_back(assist.thenHeldTurn(R"({"reply":")" + answer + R"(","ok":true})"));
  }
  auto model = makeModel();
  model->adopt(session("tok"), false);
  QWidget window;
  auto* detail = laneIn(window, *model);
  window.resize(840, 720);
  window.show();
  QCoreApplication::processEvents();

  auto shown = [&] {
    auto bubbles = detail->findChildren<MacAssistBubble*>();
    bubbles.removeIf([](QWidget* w) { return !w->isVisible(); });
    return bubbles;
  };
  QScrollArea* scroll = detail->scrollArea();
  QScrollBar* bar = scroll->verticalScrollBar();
  auto lastBottom = [&] {
    MacAssistBubble* last = shown().last();
    return last->mapTo(scroll->viewport(), QPoint(0, last->height())).y();
  };
  // The last message's bottom is the view's bottom, or above it while the thread fits.
  auto followed = [&] {
    const int height = scroll->viewport()->height();
    return bar->maximum() == 0 ? lastBottom() <= height : lastBottom() == height;
  };
  auto expectWhole = [&](const std::string& when) {
    int above = 0;
    for (MacAssistBubble* bubble : shown()) {
      const int top = bubble->mapTo(scroll->widget(), QPoint(0, 0)).y();
      EXPECT_GE(top, above) << when << ": bubbles overlap";
      above = top + bubble->height();
      for (MacAssistText* text : bubble->findChildren<MacAssistText*>()) {
        EXPECT_GE(text->height(), text->heightForWidth(text->width()))
            << when << ": squashed \"" << text->text().left(40).toStdString() << "\"";
        EXPECT_LE(text->mapTo(bubble, QPoint(0, text->height())).y(), bubble->height()) << when;
      }
    }
  };

  for (int i = 1; i <= questions; ++i) {
    const std::string when = "question " + std::to_string(i);
    commit(detail->composer()->field(), QString("What is on the plan for day %1?").arg(i));
    press(detail->composer()->field(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return shown().size() == 2 * i; })) << when;
    EXPECT_TRUE(spinUntil(followed)) << when << ": the placeholder's bottom is at " << lastBottom() << " in a view "
                                     << scroll->viewport()->height() << " tall";
    expectWhole(when + ", awaiting the answer");
    const int before = bar->value();
    release[i - 1]();
    ASSERT_TRUE(spinUntil([&] { return !model->assistantConversation().sending(); }));
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    ASSERT_TRUE(spinUntil([&] { return shown().size() == 2 * i; }));
    EXPECT_EQ(bar->value(), before) << when << ": the answer took the placeholder's place and nothing scrolled";
    expectWhole(when + ", answered");
  }
  EXPECT_GT(bar->maximum(), 0) << "the thread is longer than the view";

  // Opened again over the long thread: its top shows, until the next question.
  delete detail;
  detail = new MacAssistantDetail(*model, QString(), &window);
  window.layout()->addWidget(detail);
  scroll = detail->scrollArea();
  bar = scroll->verticalScrollBar();
  for (int k = 0; k < 10; ++k) QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
  expectWhole("opened again");
  commit(detail->composer()->field(), "And after that?");
  press(detail->composer()->field(), Qt::Key_Return);
  EXPECT_TRUE(spinUntil(followed));
  ASSERT_TRUE(spinUntil([&] { return !model->assistantConversation().sending(); }));
}

// What the thread's wrapping is told of a text without laying it out agrees with the layout: the widest run between
// break opportunities is the widest line of the text wrapped between words as narrow as it goes, and the widest line is
// the text's width unwrapped (as far as the cap), each in the fonts of its bold, italic and code.
TEST(MacAssistText, MeasuresWordsAndLinesAsTheLayoutLaysThemOut) {
  QFont font = QApplication::font();
  font.setPixelSize(14);
  constexpr qreal cap = 560;
  // Wrapped between words only, as the label wraps: at a width of one pixel each word is a line of its own.
  auto laidOut = [&](const QString& html, qreal width) {
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setHtml(html);
    doc.setDocumentMargin(0);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    doc.setTextWidth(width);
    return doc.idealWidth();
  };
  const std::string longWord = "https://w.example/" + std::string(200, 'q');
  const char* const texts[] = {
      "Moved.",
      "**Wednesday** and *Thursday* with `confirmation-code` or ~~Friday~~",
      "a**bold**word beside a plain one",
      "short line\nand a longer second line of words\nend",
      "See [the booking page](https://w.example/a/very/long/address/that/is/not/shown) now",
      "\xE6\x97\x85\xE8\xA1\x8C\xE3\x81\xAE\xE4\xBA\x88\xE5\xAE\x9A\xE3\x82\x92\xE7\xA2\xBA\xE8\xAA\x8D",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const QString html = MacAssistText::htmlFor(text);
    const MacAssistText::Extents measured = MacAssistText::measure(html, font, cap);
    EXPECT_NEAR(measured.word, laidOut(html, 1), 1.0);
    EXPECT_NEAR(std::min(measured.line, cap + 1), std::min(laidOut(html, -1), cap + 1), 1.0);
  }
  // A word of a hundred letters is measured; one longer than any label could hold counts as wider than any.
  const QString wide = MacAssistText::htmlFor("See " + longWord + " for it");
  EXPECT_NEAR(MacAssistText::measure(wide, font, cap).word, laidOut(wide, 1), 1.0);
  const QString endless = MacAssistText::htmlFor("See " + std::string(4000, 'q'));
  const MacAssistText::Extents unbounded = MacAssistText::measure(endless, font, cap);
  EXPECT_GT(unbounded.word, 100 * laidOut(MacAssistText::htmlFor("qqqqqqqqqq"), -1));
  EXPECT_GT(unbounded.line, cap);
}

namespace {

const char* const undoneTurn = R"({"reply":"Put it back.","ok":true})";

// The bubbles shown, top to bottom.
QList<MacAssistBubble*> shownBubbles(const QWidget* detail) {
  auto bubbles = detail->findChildren<MacAssistBubble*>();
  bubbles.removeIf([](QWidget* w) { return w->isHidden(); });
  std::sort(bubbles.begin(), bubbles.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
  return bubbles;
}

QWidget* focused() { return QApplication::focusWidget(); }

// A thread of `pairs` questions and answers, long enough to scroll.
std::vector<AssistThreadMessage> talk(int pairs) {
  std::vector<AssistThreadMessage> thread;
  for (int i = 0; i < pairs; ++i) {
    thread.emplace_back("user", "What is on the plan for day " + std::to_string(i + 1) + "?");
    thread.emplace_back("assistant", "The ferry leaves the quay at nine and is back by six in the evening.");
  }
  return thread;
}

AssistThreadMessage answerWithUndo(const std::string& text, bool card) {
  std::vector<AssistCard> cards;
  if (card)
    cards.push_back(
        {"Porto", std::nullopt, std::nullopt, std::vector<AssistCardLink>{{"Open", "/app/me/trip/t-2"}}, std::nullopt});
  return AssistThreadMessage("assistant", text, std::move(cards), {AssistAction{"Undo move", {}}});
}

}  // namespace

// A change to the thread remakes only the bubbles of the messages it changed: the rest stay the same widgets, in
// thread order, so a question or an answer costs the same however long the thread is.
TEST_F(MacAssistantDetailTest, AChangeRemakesOnlyTheBubblesItChanged) {
  auto model = makeModel();
  QWidget window;
  auto* detail = shownLane(window, *model);
  AssistConversation& conversation = model->assistantConversation();
  std::vector<AssistThreadMessage> thread = talk(6);
  thread.push_back(answerWithUndo("Moved the ferry.", false));
  conversation.setThread(thread);
  QCoreApplication::processEvents();

  struct Step {
    const char* name;
    std::function<void(std::vector<AssistThreadMessage>&)> change;
    std::vector<std::size_t> remade;  // positions in the changed thread
  };
  const Step steps[] = {
      {"a question and its placeholder",
       [](auto& t) {
         t.emplace_back("user", "And after that?");
         t.emplace_back("assistant", "", std::vector<AssistCard>{}, std::vector<AssistAction>{}, true);
       },
       {13, 14}},
      {"the answer in the placeholder's place",
       [](auto& t) { t[14] = AssistThreadMessage("assistant", "See " + std::string(4000, 'q')); },
       {14}},
      {"an undo gone through", [](auto& t) { t[12].undoneActions.push_back(0); }, {12}},
      {"the undo's answer", [](auto& t) { t.emplace_back("assistant", "Put it back."); }, {15}},
      {"the same thread again", [](auto&) {}, {}},
      {"a message's text changed in place", [](auto& t) { t[3].content = "Changed."; }, {3}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const QList<MacAssistBubble*> before = shownBubbles(detail);
    const auto had = static_cast<std::size_t>(before.size());
    std::vector<QPointer<MacAssistBubble>> kept(before.begin(), before.end());
    step.change(thread);
    conversation.setThread(thread);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const QList<MacAssistBubble*> after = shownBubbles(detail);
    ASSERT_EQ(after.size(), static_cast<qsizetype>(thread.size()));
    for (std::size_t i = 0; i < thread.size(); ++i) {
      EXPECT_EQ(after[i]->messageId(), thread[i].id) << i;
      const bool remade = std::find(step.remade.begin(), step.remade.end(), i) != step.remade.end();
      if (!remade) {
        EXPECT_TRUE(i < had && after[i] == before[i]) << "message " << i << " was made again";
      } else if (i < had) {
        EXPECT_NE(after[i], before[i]) << "message " << i << " shows its change";
      }
    }
    const auto gone = std::count_if(kept.begin(), kept.end(), [](const auto& bubble) { return bubble.isNull(); });
    EXPECT_EQ(gone, std::count_if(step.remade.begin(), step.remade.end(), [&](std::size_t i) { return i < had; }))
        << "the bubbles of changed messages leave";
  }
  EXPECT_FALSE(shownBubbles(detail)[12]->findChild<QPushButton*>("assistant.action")->isEnabled());
  EXPECT_EQ(detail->findChild<QWidget*>("assistant.empty"), nullptr);
  conversation.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shownBubbles(detail).isEmpty());
  QWidget* empty = detail->findChild<QWidget*>("assistant.empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isVisible());
}

// Counts the resizes of the widgets it watches.
class ResizeCount : public QObject {
 public:
  void watch(QWidget* w) {
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  int resizes = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) ++resizes;
    return false;
  }
};

// A change lays out only the bubbles it changed: a bubble kept keeps its size, and none of its texts is laid out
// again, however tall it is. Texts with a word wider than the bubble, which wrap anywhere, are the tallest of the
// thread, and the first a column too short for the new bubble would squash.
TEST_F(MacAssistantDetailTest, AChangeLeavesTheBubblesItKeptAsTheyWere) {
  auto model = makeModel();
  QWidget window;
  auto* detail = shownLane(window, *model);
  AssistConversation& conversation = model->assistantConversation();
  std::vector<AssistThreadMessage> thread = talk(6);
  const std::string wide = "See https://w.example/" + std::string(4000, 'q');
  thread[3].content = wide;
  thread[7].content = wide;
  thread[9].content = std::string(3000, 'x') + " and " + std::string(3000, 'y');
  conversation.setThread(thread);
  for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
  ASSERT_GT(detail->scrollArea()->verticalScrollBar()->maximum(), 0) << "the thread is longer than the view";

  struct Step {
    const char* name;
    std::function<void(std::vector<AssistThreadMessage>&)> change;
  };
  const Step steps[] = {
      {"a question", [](auto& t) { t.emplace_back("user", "And the day after?"); }},
      {"an answer with a word wider than its bubble", [&](auto& t) { t.emplace_back("assistant", wide); }},
      {"a short answer in its place", [](auto& t) { t.back() = AssistThreadMessage("assistant", "Nothing."); }},
      {"the last message gone", [](auto& t) { t.pop_back(); }},
      {"a message in the middle gone", [](auto& t) { t.erase(t.begin() + 4); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const QList<MacAssistBubble*> before = shownBubbles(detail);
    std::vector<std::pair<MacAssistBubble*, QSize>> sizes;
    for (MacAssistBubble* bubble : before) sizes.emplace_back(bubble, bubble->size());
    ResizeCount count;
    for (MacAssistBubble* bubble : before) count.watch(bubble);
    step.change(thread);
    conversation.setThread(thread);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    (void)detail->grab();
    const QList<MacAssistBubble*> after = shownBubbles(detail);
    ASSERT_EQ(after.size(), static_cast<qsizetype>(thread.size()));
    for (const auto& [bubble, size] : sizes) {
      if (!after.contains(bubble)) continue;
      EXPECT_EQ(bubble->size(), size) << bubble->messageId();
    }
    EXPECT_EQ(count.resizes, 0) << "widgets of kept bubbles were resized";
    for (MacAssistText* text : detail->findChildren<MacAssistText*>()) {
      if (!text->isVisible()) continue;
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "squashed " << text->text().size();
    }
  }
}

class MacAssistantFocusTest : public MacAssistantDetailTest {
 protected:
  test::FakeServer server;
  test::FakeAssist assist{server};
  std::unique_ptr<AppModel> model;
  QWidget window;
  MacAssistantDetail* detail = nullptr;

  void SetUp() override {
    MacAssistantDetailTest::SetUp();
    apiBase = server.apiBase();
    model = makeModel();
    model->adopt(session("tok"), false);
  }
  void TearDown() override {
    delete detail;
    model.reset();
    MacAssistantDetailTest::TearDown();
  }
  // The lane, shown over `thread` in the active window.
  void open(std::vector<AssistThreadMessage> thread) {
    AssistChat(*model).bindAccount();  // the lane's own binding keeps the thread of the same account
    model->assistantConversation().setThread(std::move(thread));
    detail = laneIn(window, *model);
    window.resize(840, 720);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  bool settled() {
    return spinUntil([&] { return !model->assistantConversation().sending(); });
  }
  QWidget* field() const { return detail->composer()->field(); }
  // Whether `w` shows whole in the thread's view.
  bool inView(QWidget* w) const {
    QWidget* viewport = detail->scrollArea()->viewport();
    return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
  }
};

// A chip pressed from the keyboard, or the send button, leaves with the question it sent: the keyboard goes back to
// the question field, ready for the next one.
TEST_F(MacAssistantFocusTest, AChipOrTheSendButtonPressedLeavesTheKeyboardInTheField) {
  open({});
  struct Case {
    const char* name;
    std::function<QWidget*()> control;
  };
  const Case cases[] = {
      {"a chip",
       [&]() -> QWidget* {
         auto chips = detail->composer()->findChildren<QPushButton*>("assistant.chip");
         chips.removeIf([](QWidget* w) { return w->isHidden(); });
         return chips.isEmpty() ? nullptr : chips.front();
       }},
      {"the send button",
       [&]() -> QWidget* {
         detail->composer()->setText("And the day after?");
         return detail->composer()->sendButton();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = assist.thenHeldTurn(R"({"reply":"Nothing yet.","ok":true,"chips":["Next?"]})");
    QWidget* control = c.control();
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), control);
    QTest::keyClick(control, Qt::Key_Space);
    ASSERT_TRUE(model->assistantConversation().sending()) << "the question went";
    QCoreApplication::processEvents();
    EXPECT_EQ(focused(), field());
    answer();
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    EXPECT_EQ(focused(), field());
  }
}

// An undo remakes the bubble whose action ran: the keyboard on a control of that bubble lands on the same control of
// the new bubble, in view; on the spent undo button, which takes no focus, it lands in the question field. Never on
// the first message, far above.
TEST_F(MacAssistantFocusTest, AfterAnUndoTheFocusStaysOnTheControlThatReplacedItsOwnOrTheField) {
  std::vector<AssistThreadMessage> thread = talk(8);
  thread.push_back(answerWithUndo("Moved the ferry.", true));
  thread.push_back(answerWithUndo("Moved the hotel.", false));
  open(thread);
  const std::string ferry = thread[16].id, hotel = thread[17].id;
  auto bubbleOf = [&](const std::string& id) -> MacAssistBubble* {
    for (MacAssistBubble* b : shownBubbles(detail))
      if (b->messageId() == id) return b;
    return nullptr;
  };
  struct Case {
    const char* name;
    std::string message;
    const char* focus;  // the control that has the focus when the undo runs
    bool byKeyboard;    // the undo button pressed with Space, or clicked while the focus is elsewhere
    const char* lands;  // the control that has the focus after it: one of the new bubble's, or the field
  };
  const Case cases[] = {
      {"a card's link", ferry, "assistant.card.link", false, "assistant.card.link"},
      {"the undo button", hotel, "assistant.action", true, "assistant.composer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = assist.thenHeldTurn(undoneTurn);
    MacAssistBubble* bubble = bubbleOf(c.message);
    ASSERT_NE(bubble, nullptr);
    auto* control = bubble->findChild<QWidget*>(c.focus);
    auto* undo = bubble->findChild<QPushButton*>("assistant.action");
    ASSERT_TRUE(control && undo);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), control);
    if (c.byKeyboard)
      QTest::keyClick(undo, Qt::Key_Space);
    else
      undo->click();
    ASSERT_TRUE(model->assistantConversation().sending());
    answer();
    ASSERT_TRUE(settled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    MacAssistBubble* replaced = bubbleOf(c.message);
    ASSERT_NE(replaced, nullptr);
    ASSERT_NE(replaced, bubble);
    QWidget* now = focused();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->objectName().toStdString(), c.lands);
    if (now != field()) {
      EXPECT_TRUE(replaced->isAncestorOf(now));
      EXPECT_TRUE(spinUntil([&] { return inView(now); }, std::chrono::seconds(2))) << "the focus is out of view";
    }
  }
}

// The keyboard stays where the person sees it whatever moves the thread: a failed undo pressed with Space adds its
// message at the end while the focus stays on the undo button far above; a chip pressed through its accessible
// action (the focus left where it was) sends a question and its answer comes; the window gets lower. In each the
// focused control is in view once the thread has stopped moving.
TEST_F(MacAssistantFocusTest, TheFocusedControlStaysInViewWhenTheThreadMovesOrTheWindowResizes) {
  struct Case {
    const char* name;
    const char* focus;  // the control of the answer with the undo that has the focus
    std::function<void(QWidget*)> act;
  };
  const Case cases[] = {
      {"a failed undo", "assistant.action",
       [this](QWidget* undo) {
         assist.then(test::Reply::error(500, "boom"));
         QTest::keyClick(undo, Qt::Key_Space);
         ASSERT_TRUE(settled());
       }},
      {"a chip pressed through its accessible action", "assistant.card.link",
       [this](QWidget*) {
         assist.thenTurn(R"({"reply":"Nothing yet.","ok":true})");
         auto* chip = detail->composer()->findChild<QPushButton*>("assistant.chip");
         ASSERT_NE(chip, nullptr);
         QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chip);
         ASSERT_TRUE(a && a->actionInterface());
         const std::size_t had = model->assistantConversation().thread().size();
         a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         ASSERT_TRUE(spinUntil([&] { return model->assistantConversation().thread().size() > had; }));
         ASSERT_TRUE(settled());
       }},
      {"a lower window", "assistant.card.link",
       [this](QWidget* control) {
         // The control at the view's bottom edge first.
         QScrollBar* bar = detail->scrollArea()->verticalScrollBar();
         QWidget* viewport = detail->scrollArea()->viewport();
         bar->setValue(bar->value() + control->mapTo(viewport, QPoint(0, control->height())).y() - viewport->height());
         ASSERT_TRUE(inView(control));
         window.resize(840, 520);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AssistThreadMessage> thread = talk(3);
    thread.push_back(answerWithUndo("Moved the ferry.", true));
    for (AssistThreadMessage& m : talk(7)) thread.push_back(std::move(m));
    open(thread);
    auto* control = shownBubbles(detail)[6]->findChild<QWidget*>(c.focus);
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(spinUntil([&] { return inView(control); }, std::chrono::seconds(2)));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    c.act(control);
    // Until the thread has followed the conversation and the layout has settled.
    auto* follow = detail->findChild<QVariantAnimation*>();
    ASSERT_NE(follow, nullptr);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(spinUntil([&] { return follow->state() == QAbstractAnimation::Stopped; }, std::chrono::seconds(3)));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(focused(), control);
    EXPECT_TRUE(inView(control)) << "at " << detail->scrollArea()->verticalScrollBar()->value() << " of "
                                 << detail->scrollArea()->verticalScrollBar()->maximum();
    delete std::exchange(detail, nullptr);
    delete window.layout();
  }
}

// The lane opens with the keyboard in the question field. Tab stops only at named controls that do something: the
// chips, the field, texts that hold links, card links and undo buttons; never the thread's scroll area or a text
// with nothing to go to. Page Up and Page Down scroll the thread from the field and from a bubble's control.
TEST_F(MacAssistantFocusTest, OpensOnTheFieldTabStopsAtNamedControlsAndPagesScrollTheThread) {
  std::vector<AssistThreadMessage> thread = talk(16);
  thread.emplace_back("assistant", "See [the ferry](https://w.example/ferry) for it.");
  thread.push_back(answerWithUndo("Moved the ferry.", true));
  model->assistantConversation().setChips({"What's my next trip?"});
  open(thread);
  EXPECT_EQ(focused(), field()) << "the lane opened with the focus on "
                                << (focused() ? focused()->metaObject()->className() : "nothing");

  QScrollArea* scroll = detail->scrollArea();
  QSet<QWidget*> stops;
  for (int i = 0; i < 40 && focused(); ++i) {
    QWidget* w = focused();
    stops.insert(w);
    EXPECT_FALSE(w == scroll || w == scroll->viewport()) << "Tab stopped on the thread's scroll area";
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << w->metaObject()->className();
    auto* text = qobject_cast<MacAssistText*>(w);
    const bool acts =
        qobject_cast<QAbstractButton*>(w) || w == field() ||
        (text && text->text().contains("<a ") && text->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard));
    EXPECT_TRUE(acts) << w->metaObject()->className() << " \"" << a->text(QAccessible::Name).left(40).toStdString()
                      << "\" is a stop that does nothing";
    QTest::keyClick(w, Qt::Key_Tab);
  }
  for (const char* name : {"assistant.chip", "assistant.composer", "assistant.card.link", "assistant.action"})
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [&](QWidget* w) { return w->objectName() == name; }))
        << name << " is no stop";
  EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [](QWidget* w) { return qobject_cast<MacAssistText*>(w); }))
      << "a text with a link is no stop";

  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), bar->pageStep()) << "the thread is longer than the view";
  field()->setFocus(Qt::TabFocusReason);
  bar->setValue(0);
  QTest::keyClick(field(), Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), bar->pageStep()) << "Page Down from the field";
  QTest::keyClick(field(), Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), 0) << "Page Up from the field";
  QWidget* link = shownBubbles(detail).last()->findChild<QWidget*>("assistant.card.link");
  link->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(spinUntil([&] { return inView(link); }, std::chrono::seconds(2)));
  const int atLink = bar->value();
  ASSERT_GT(atLink, 0);
  QTest::keyClick(link, Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), std::max(0, atLink - bar->pageStep())) << "Page Up from a bubble's control";
  EXPECT_EQ(focused(), link);
}

TEST(MacAssistantDictationSelfTests, VerdictTable) {
  using Reading = MacAssistantDictationSelfTests::Reading;
  const std::string p = MacAssistantDictationSelfTests::paragraph();
  EXPECT_EQ(text::graphemes(p).size(), 206u);
  EXPECT_EQ(p.size(), 207u);
  Reading good{true, true, 40, 100, p, {p}, ""};
  Reading decoy{true, false, 30, 30, "", {}, ""};
  good.lineHeight = decoy.lineHeight = 17;
  struct Case {
    const char* name;
    std::function<void(Reading&, Reading&)> change;
    std::vector<std::string> failures;
    bool measured;
  };
  const std::vector<Case> cases = {
      {"all good", [](Reading&, Reading&) {}, {}, true},
      {"clipped",
       [](Reading& c, Reading&) { c.after = 50; },
       {"the composer stayed 50.0 tall (empty 40.0): a dictated paragraph is clipped instead of shown"},
       true},
      {"line feed left",
       [](Reading& c, Reading&) { c.valueAfterReturn = "\n"; },
       {"Return put a line break in the field instead of sending"},
       true},
      {"sent twice",
       [&](Reading& c, Reading&) {
         c.sent = {p, p};
       },
       {"Return did not send the paragraph exactly once (sent 2)"},
       true},
      {"cut short",
       [&](Reading& c, Reading&) { c.value = p.substr(0, 27); },
       {"the dictated paragraph did not land whole: got 26 of 206 characters"},
       true},
      {"decoy grew",
       [](Reading&, Reading& d) { d.after = 100; },
       {"DECOY: a one-line field passed the growth check, so the check cannot tell a clipped field from a grown one"},
       true},
      {"no field", [](Reading&, Reading& d) { d.found = false; }, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reading control = good, d = decoy;
    c.change(control, d);
    auto result = MacAssistantDictationSelfTests::evaluate(control, d);
    EXPECT_EQ(result.failures, c.failures);
    EXPECT_EQ(result.measured, c.measured);
    EXPECT_EQ(result.lines.size(), c.measured ? 2u : 3u);
  }
}

}  // namespace
}  // namespace wendlow
