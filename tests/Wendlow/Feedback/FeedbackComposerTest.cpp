/*
 * Tests the feedback flow end to end against a fake hub: the form view, the one composer window,
 * the screenshot capture and JPEG fitting, the offer banner, the reporter's offer rules and the
 * request lines to an external host. The fixture points the global feedback settings at the fake
 * hub and a scratch outbox before each test and puts them back after, so the tests share no
 * configuration. The composer window is a single global reached through
 * FeedbackComposerWindow::current(), so any test that opens one must delete or close it before the
 * next test runs. The helpers build test images, run the event loop until a condition holds, and
 * read the ink colour of icons.
 */
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "../../WendlowKit/Platform/ScratchFolders.h"
#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Feedback/FeedbackCapture.h"
#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "Wendlow/Feedback/FeedbackExternalHost.h"
#include "Wendlow/Feedback/FeedbackReporter.h"
#include "Wendlow/Feedback/FeedbackView.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/SymbolView.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Feedback/FeedbackReport.h"
#include "support/FakeFeedbackServer.h"

namespace wendlow {
namespace {

using test::Reply;

// Fills every pixel from its own coordinates, so the image varies from pixel to pixel and
// compresses poorly. For example, pixel (2, 1) gets red (14 + 1) % 256 = 15, green 13 and blue 2 ^
// 1 = 3. The same arguments always give the same bytes.
QByteArray image(const char* format, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 13) % 256, (x ^ y) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Quality 90 matters only for lossy formats such as JPEG. The returned bytes are the exact input
  // the tests hand to the view, so a later check can compare an upload with them byte for byte.
  img.save(&buffer, format, 90);
  return bytes;
}

// Runs the event loop until `done` holds; false when it did not within two minutes (a limit against a hang only).
bool waitFor(const std::function<bool()>& done) {
  // Measures elapsed time with a steady timer, so changes to the wall clock cannot cut the wait
  // short or stretch it.
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 120000) QTest::qWait(10);
  // Checks again instead of trusting the loop's exit, so a condition that became true just at the
  // limit still counts as done.
  return done();
}

// The colour of an icon's most opaque pixel (a one-colour symbol's ink); invalid when nothing is drawn.
QColor inkOf(const QIcon& icon, int size = 16) {
  // Converts to ARGB32 so that pixelColor gives a real alpha whatever format the pixmap was
  // rendered in; `size` is the side of the requested pixmap.
  const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
  // Starts invalid. The comparison against 0 means fully transparent pixels are never picked, and
  // an icon that draws nothing returns an invalid colour.
  QColor best;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() > (best.isValid() ? best.alpha() : 0)) best = image.pixelColor(x, y);
  // Forces full opacity so the ink compares equal to an opaque palette colour however lightly the
  // picked pixel was antialiased.
  if (best.isValid()) best.setAlpha(255);
  return best;
}

// No widget shows a text character where a symbol belongs.
void expectNoTextGlyphs(const QWidget& root) {
  // The text characters a widget might show instead of a drawn symbol. Only labels and buttons are
  // searched.
  for (const char* glyph : {"◎", "✕", "✓", "✗"}) {
    for (auto* l : root.findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(glyph)) << l->text().toStdString();
    for (auto* b : root.findChildren<QAbstractButton*>())
      EXPECT_FALSE(b->text().contains(glyph)) << b->text().toStdString();
  }
}

// The symbol views under `root`, by name, each checked to have a drawing of its own.
QStringList symbolsIn(const QWidget& root) {
  QStringList names;
  // Keeps findChildren order and any duplicates, so a caller that compares with a whole list, as
  // the banner test does, also checks the count.
  for (auto* v : root.findChildren<SymbolView*>()) names << v->symbol();
  return names;
}

// Each test gets its own scratch folders and its own fake hub. The global settings point at them
// during the test and are reset in TearDown.
class ComposerTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  test::FakeFeedbackServer hub;
  void SetUp() override {
    Feedback::setAppKey("wendlow");
    // Any non-empty key lets sending go ahead; the tests that clear the key show that nothing is
    // offered or opened without one.
    Feedback::setHubKey("0123456789abcdef0123456789abcdef01234567");
    Feedback::setVersions("1.0", "1", "Wendlow");
    // Sends every request to the fake hub's origin, which is why expected URLs in the tests are
    // built from hub.origin().
    Feedback::setOrigin(hub.origin());
    // Replaces the sleeper with one that returns at once, so any wait asked for between tries
    // takes no time in the tests.
    Feedback::setSleeper([](double) {});
    // Keeps the outbox inside this test's scratch root, so reports written to disk cannot leak
    // into other tests.
    FeedbackReport::setOutboxFolder(home.root() / "outbox");
    // Screenshots go through the real fitter, so the upload checks see the same bytes the app
    // would send.
    FeedbackReport::setImageFitter(FeedbackCapture::fitJPEG);
  }
  void TearDown() override {
    // Deletes a composer the test left open. OneComposerWindowAtATime shows that open() reuses a
    // live window, so one left behind would carry its draft and intent into the next test.
    if (QWidget* w = FeedbackComposerWindow::current()) delete w;
    // Puts back the defaults in the reverse order of SetUp.
    Feedback::setOrigin(std::nullopt);
    Feedback::setSleeper({});
    FeedbackReport::setImageFitter({});
    FeedbackReport::setOutboxFolder(std::nullopt);
  }
};

TEST_F(ComposerTest, SendFollowsTheMessageAndTheIntent) {
  // The arguments are an intent, no snapshot, an empty string and no close callback.
  FeedbackView view(FeedbackIntent::idea, std::nullopt, "", {});
  EXPECT_FALSE(view.sendButton()->isEnabled());
  view.messageEdit()->setPlainText("  \n ");
  // Text made only of spaces and newlines still counts as empty, and the hint tells the person
  // what is missing.
  EXPECT_FALSE(view.sendButton()->isEnabled()) << "blanks and newlines are no message";
  EXPECT_FALSE(view.hintLabel()->isHidden());
  EXPECT_EQ(view.hintLabel()->text(), "Add a line about your idea, then Send.");
  // One visible character is enough to enable Send, even with a leading blank.
  view.messageEdit()->setPlainText(" x");
  EXPECT_TRUE(view.sendButton()->isEnabled());
  EXPECT_TRUE(view.hintLabel()->isHidden());

  struct Case {
    FeedbackIntent intent;
    QString placeholder, contactPlaceholder;
    bool reward;
  };
  // Only the bug intent shows the reward line. The placeholders of both fields change with the
  // chosen intent.
  for (auto c : std::vector<Case>{
           {FeedbackIntent::bug, "What went wrong? What did you expect to happen instead?",
            "Email (for a reply, and your reward)", true},
           {FeedbackIntent::praise, "What's on your mind? We read every word.",
            "Email (optional, if you'd like a reply)", false},
       }) {
    // Clicking a chip selects its intent and unchecks the others, so idea, the starting intent,
    // must no longer be checked.
    view.chip(c.intent)->click();
    EXPECT_EQ(view.intent(), c.intent);
    EXPECT_TRUE(view.chip(c.intent)->isChecked());
    EXPECT_FALSE(view.chip(FeedbackIntent::idea)->isChecked());
    EXPECT_EQ(view.messageEdit()->placeholderText(), c.placeholder);
    EXPECT_EQ(view.contactEdit()->placeholderText(), c.contactPlaceholder);
    // A screen reader hears each field's name and, as its description, the placeholder of the intent.
    QAccessibleInterface* message = QAccessible::queryAccessibleInterface(view.messageEdit());
    QAccessibleInterface* contact = QAccessible::queryAccessibleInterface(view.contactEdit());
    EXPECT_EQ(message->text(QAccessible::Name), "Message");
    EXPECT_EQ(message->text(QAccessible::Description), c.placeholder);
    EXPECT_EQ(contact->text(QAccessible::Name), "Email");
    EXPECT_EQ(contact->text(QAccessible::Description), c.contactPlaceholder);
    // Compares with !isHidden because the view is never shown, so isVisible would be false for
    // every widget.
    EXPECT_EQ(!view.rewardLabel()->isHidden(), c.reward);
  }
  // Plain text keeps the reward label from reading any markup in its copy.
  EXPECT_EQ(view.rewardLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ComposerTest, ASentReportShowsTheThankYouCard) {
  // A 300 × 200 JPEG is already small enough. FittingIntoJpegLimits shows that such an input comes
  // back unchanged, so the upload can be compared byte for byte at 526.
  QByteArray shot = image("JPEG", 300, 200);
  FeedbackView view(FeedbackIntent::idea, shot, "", {});
  view.messageEdit()->setPlainText("Add a map");
  // The padding around the address is trimmed, as the report's contact field and lastContact show.
  view.contactEdit()->setText("  me@example.com ");
  view.send();
  // send() sets the sending state and the "Sending…" label before returning, before any reply has
  // come.
  EXPECT_TRUE(view.sending());
  EXPECT_EQ(view.sendButton()->text(), "Sending…");
  ASSERT_TRUE(waitFor([&] { return view.showsThankYou(); }));
  EXPECT_EQ(view.codeButton()->text(), "WL-7K2Q");
  EXPECT_EQ(view.followUpLabel()->text(),
            "We read every idea. If we build it, $10 or more in Halvorn Cash lands at me@example.com.");
  EXPECT_TRUE(view.screenshotNoteLabel()->isHidden());
  // The first request to /report is taken as a JSON object.
  auto report = parseJson(hub.requestsTo("/report").at(0).body).as_object();
  EXPECT_EQ(report.at("message"), "Add a map");
  EXPECT_EQ(report.at("contact"), "me@example.com");
  // The report points at the uploaded screenshot by a URL made of the hub origin and the shot's
  // path.
  EXPECT_EQ(report.at("screenshot_url").as_string(), (hub.origin().text() + "/screenshot/shot-1").c_str());
  EXPECT_EQ(hub.requestsTo("/screenshot").at(0).body, shot.toStdString()) << "a fitting JPEG goes byte for byte";
  EXPECT_EQ(FeedbackReport::lastContact(), "me@example.com");
}

TEST_F(ComposerTest, FailuresStayInTheFormAndResendTheSameReport) {
  // The fake hub plays scripted replies in order for each path: five 500s and then a 502, six
  // screenshot failures in all.
  hub.script("/screenshot", std::vector<Reply>(5, Reply::error(500, "a")));
  hub.script("/screenshot", {Reply::error(502, "b")});
  // The first report gets a 503 and the second a JSON refusal with status 403. The third report,
  // which is past the script, is expected to succeed.
  hub.script("/report",
             {Reply::error(503, "down"), Reply::json(R"({"refusal":"x","message":"Too many reports."})", 403)});
  FeedbackView view(FeedbackIntent::bug, image("PNG", 40, 40), "", {});
  view.messageEdit()->setPlainText("Crash");
  view.send();
  ASSERT_TRUE(waitFor([&] { return !view.sending(); }));
  // A server error gives the generic connection message.
  EXPECT_EQ(view.errorText(), "Couldn't send. Check your connection and try again.");
  view.send();
  ASSERT_TRUE(waitFor([&] { return !view.sending(); }));
  // A refusal shows the message from the server's own JSON.
  EXPECT_EQ(view.errorText(), "Too many reports.");
  view.send();
  ASSERT_TRUE(waitFor([&] { return view.showsThankYou(); }));
  // The report went through but the snapshot did not, so the card's note about the screenshot is
  // shown.
  EXPECT_FALSE(view.screenshotNoteLabel()->isHidden()) << "the words went, the snapshot did not";
  auto reports = hub.requestsTo("/report");
  ASSERT_EQ(reports.size(), 3u);
  // All three tries carry the first client_report_id. A failed send is retried as the same report,
  // not as a new one.
  auto id = parseJson(reports[0].body).as_object().at("client_report_id");
  for (auto& r : reports) EXPECT_EQ(parseJson(r.body).as_object().at("client_report_id"), id);
  // The third report's bundle records how the screenshot upload last failed: with the 502 that
  // ends the script.
  EXPECT_EQ(parseJson(reports[2].body).as_object().at("bundle").as_object().at("screenshot_upload"),
            "failed: HTTP 502");
  EXPECT_EQ(view.followUpLabel()->text(), "We triage every report. Hang onto the code above; it's your reference.");
}

// Send pressed from the keyboard: after a failure (the server down, or refusing) the focus is on Send again, so the
// next Space tries again rather than closing the window; a person who moved the focus meanwhile keeps it there.
TEST_F(ComposerTest, AFailedSendGivesTheFocusBackToSend) {
  // Three scripted failures. The loop uses the first two, and the third is for the case where
  // focus moves during the send.
  hub.script("/report", {Reply::error(503, "down"), Reply::json(R"({"refusal":"x","message":"Busy."})", 403),
                         Reply::error(503, "down")});
  FeedbackComposerWindow::open(FeedbackIntent::praise, std::nullopt);
  QWidget* window = FeedbackComposerWindow::current();
  FeedbackView* view = FeedbackComposerWindow::currentView();
  ASSERT_TRUE(window && view);
  view->messageEdit()->setPlainText("Lovely");
  QPushButton* send = view->sendButton();
  // The strings only label the failure messages. The first pass meets the 503 and the second the
  // 403 refusal.
  for (const char* refusal : {"failed", "refused"}) {
    // TabFocusReason makes the focus look like it came from the keyboard, the case in which focus
    // goes back to Send.
    send->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window->focusWidget(), send);
    // Space on a focused push button clicks it, which starts the send.
    QTest::keyClick(send, Qt::Key_Space);
    ASSERT_TRUE(view->sending()) << refusal;
    ASSERT_TRUE(waitFor([&] { return !view->sending(); })) << refusal;
    ASSERT_TRUE(view->errorText()) << refusal;
    EXPECT_EQ(window->focusWidget(), send) << refusal;
  }
  EXPECT_EQ(hub.requestsTo("/report").size(), 2u) << "each Space on Send tried again";

  // Third try. The person clicks into the contact field while the send is still in flight.
  send->setFocus(Qt::TabFocusReason);
  QTest::keyClick(send, Qt::Key_Space);
  ASSERT_TRUE(view->sending());
  view->contactEdit()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(waitFor([&] { return !view->sending(); }));
  // The failure must not take focus back from a field the person chose during the send.
  EXPECT_EQ(window->focusWidget(), view->contactEdit()) << "the person's own move stands";
}

// The composer opens with the keyboard in the message field: typed text goes there, and Return or Space is a line
// or a blank in it, not a press of Close. Sent from the keyboard, the thank-you card gives the keyboard to "Done".
TEST_F(ComposerTest, TheKeyboardOpensInTheMessageAndTheCardOnDone) {
  // An active host window gives the composer somewhere to come from and makes its activation a
  // real change of window.
  QWidget host;
  host.resize(500, 300);
  host.show();
  QApplication::setActiveWindow(&host);
  FeedbackComposerWindow::open(FeedbackIntent::idea, std::nullopt);
  QPointer<QWidget> composer = FeedbackComposerWindow::current();
  QPointer<FeedbackView> view = FeedbackComposerWindow::currentView();
  ASSERT_TRUE(composer && view);
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == composer; }));
  EXPECT_EQ(QApplication::focusWidget(), view->messageEdit())
      << "the keyboard is on "
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                      : std::string("nothing"));
  // Return and Space are sent first, right after opening. If Close had the focus, either key would
  // press it.
  for (int key : {Qt::Key_Return, Qt::Key_Space}) QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
  QTest::keyClicks(QApplication::focusWidget(), "Add a map");
  QCoreApplication::processEvents();
  // Runs pending deleteLater calls, so a composer that closed and deleted itself leaves the
  // QPointers null and the assertion fails.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(composer && view && composer->isVisible()) << "a key right after opening closed the composer";
  // Return gave a newline and Space a blank, both ahead of the typed words.
  EXPECT_EQ(view->messageEdit()->toPlainText(), "\n Add a map");

  view->sendButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(view->sendButton(), Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return view->showsThankYou(); }));
  // After a send from the keyboard, focus lands on the card's Done button, found by its object
  // name.
  EXPECT_EQ(QApplication::focusWidget(), view->findChild<QPushButton*>("feedback.done"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(waitFor([&] { return !composer || !composer->isVisible(); })) << "Space on Done closes the card";
}

TEST_F(ComposerTest, OneComposerWindowAtATime) {
  // Opens a bug report and writes a draft, so the second open at 622 can show whether the window
  // is reused.
  FeedbackComposerWindow::open(FeedbackIntent::bug, std::nullopt);
  QWidget* first = FeedbackComposerWindow::current();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->windowTitle(), "Send Feedback");
  FeedbackComposerWindow::currentView()->messageEdit()->setPlainText("draft");
  // A second open, with a different intent and a snapshot, must bring the same window forward,
  // keeping the draft and the bug intent.
  FeedbackComposerWindow::open(FeedbackIntent::idea, image("JPEG", 50, 50));
  EXPECT_EQ(FeedbackComposerWindow::current(), first);
  EXPECT_EQ(FeedbackComposerWindow::currentView()->messageEdit()->toPlainText(), "draft");
  EXPECT_EQ(FeedbackComposerWindow::currentView()->intent(), FeedbackIntent::bug);
  first->close();
  QApplication::processEvents();
  // current() goes null only after the closed window is actually deleted, so pending deferred
  // deletes are run first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FeedbackComposerWindow::current(), nullptr);
  FeedbackComposerWindow::open(FeedbackIntent::idea, std::nullopt);
  // A new window starts with an empty message.
  EXPECT_EQ(FeedbackComposerWindow::currentView()->messageEdit()->toPlainText(), "");
}

// Closed, the composer gives the keyboard back to the window it was opened from.
TEST_F(ComposerTest, ClosingGivesTheKeyboardBackToTheWindowItCameFrom) {
  QWidget host;
  host.resize(500, 300);
  host.show();
  QApplication::setActiveWindow(&host);
  // Waits until the host is really active, so the check after the close tests a hand-back and not
  // a state that was never reached.
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &host; }));
  FeedbackComposerWindow::open(FeedbackIntent::idea, std::nullopt);
  QWidget* composer = FeedbackComposerWindow::current();
  ASSERT_TRUE(composer);
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == composer; }));
  composer->close();
  EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &host; }));
}

// The app's setup reaches each new composer window (it makes the window follow the appearance setting), and the
// intent chips carry their symbols.
TEST_F(ComposerTest, TheWindowTakesTheAppsSetupAndTheChipsCarrySymbols) {
  // The setup callback runs on each window open() creates. It is cleared right after, so later
  // tests get windows without it.
  FeedbackComposerWindow::setWindowSetup([](QWidget* w) { applyAppearance(w, ThemeSetting::midnight); });
  FeedbackComposerWindow::open(FeedbackIntent::bug, std::nullopt);
  FeedbackComposerWindow::setWindowSetup({});
  FeedbackView* view = FeedbackComposerWindow::currentView();
  ASSERT_TRUE(view);
  // Midnight gives the dark side of each app palette pair.
  EXPECT_EQ(view->palette().color(QPalette::Window), AppPalette::canvas().dark);
  EXPECT_EQ(view->palette().color(QPalette::WindowText), AppPalette::ink().dark);
  // The selected chip's disc is gold, the others' a wash of it over the chip's ground.
  const QColor gold = QColor::fromRgbF(0.784f, 0.659f, 0.447f);
  for (FeedbackIntent intent : {FeedbackIntent::idea, FeedbackIntent::bug, FeedbackIntent::praise}) {
    QToolButton* chip = view->chip(intent);
    const QImage picture = chip->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    // Samples at the chip's horizontal centre, 15 logical pixels down, scaled by the device pixel
    // ratio to land on the disc in the grabbed image. Only bug, the intent the window opened with,
    // should be gold there.
    const QColor disc = picture.pixelColor(int(chip->width() / 2 * ratio), int((12 + 3) * ratio));
    EXPECT_EQ(disc.name() == gold.name(), intent == FeedbackIntent::bug) << disc.name().toStdString();
  }
  // vqMissingSymbols lists symbol names that had no drawing, so none of the chip symbols may be in
  // it.
  for (const char* symbol : {"lightbulb.fill", "ladybug.fill", "text.bubble.fill"})
    EXPECT_FALSE(vuzavovid::vqMissingSymbols().contains(symbol)) << symbol;
}

// The composer draws its symbols in the window's colours: close, envelope, dollar, Wi-Fi warning, seal and copy.
TEST_F(ComposerTest, SymbolsFollowTheAppearance) {
  // Only the first send fails. The second send at 713 is expected to succeed once the script is
  // used up.
  hub.script("/report", {Reply::error(503, "down")});
  QWidget window;
  applyAppearance(&window, ThemeSetting::midnight);
  auto* layout = new QVBoxLayout(&window);
  auto* view = new FeedbackView(FeedbackIntent::idea, std::nullopt, "", {}, &window);
  layout->addWidget(view);
  window.show();
  expectNoTextGlyphs(*view);
  auto* close = view->findChild<QToolButton*>("feedback.close");
  ASSERT_TRUE(close);
  EXPECT_TRUE(close->text().isEmpty());
  // Reads the close icon at 22 pixels and expects the secondary ink of the dark palette.
  EXPECT_EQ(inkOf(close->icon(), 22), AppPalette::inkSecondary().dark);
  ASSERT_TRUE(view->contactSymbol());
  EXPECT_EQ(view->contactSymbol()->symbol(), "envelope");
  EXPECT_EQ(view->contactSymbol()->currentColor(), AppPalette::inkSecondary().dark);
  for (const char* name : {"dollarsign.circle.fill", "wifi.exclamationmark", "photo.badge.exclamationmark"})
    EXPECT_TRUE(symbolsIn(*view).contains(name)) << name;
  // The reward line: the dollar beside the copy, then what the credit is and a gold link to how it works.
  EXPECT_FALSE(view->findChild<SymbolView*>("feedback.reward.symbol")->isHidden());
  EXPECT_EQ(view->creditLabel()->text(), "It is store credit, good toward anything Halvorn sells.");
  EXPECT_EQ(view->creditLink()->text(), "How it works");
  // Switching to praise hides the reward symbol. Switching back to idea keeps the rest of the test
  // on the idea intent.
  view->chip(FeedbackIntent::praise)->click();
  EXPECT_FALSE(view->findChild<SymbolView*>("feedback.reward.symbol")->isVisibleTo(view)) << "hidden for praise";
  view->chip(FeedbackIntent::idea)->click();

  view->messageEdit()->setPlainText("Crash");
  view->send();
  ASSERT_TRUE(waitFor([&] { return !view->sending(); }));
  auto* wifi = view->findChild<SymbolView*>("feedback.error.symbol");
  ASSERT_TRUE(wifi);
  // isVisibleTo(view) checks the row's own state against the view, whether or not the window has
  // shown it yet.
  EXPECT_TRUE(wifi->isVisibleTo(view)) << "the error row shows its symbol";
  EXPECT_EQ(wifi->currentColor(), AppPalette::warning().dark);

  // Switching the window to daylight must recolour the icons and symbols already shown, not only
  // new ones.
  applyAppearance(&window, ThemeSetting::daylight);
  EXPECT_EQ(inkOf(close->icon(), 22), AppPalette::inkSecondary().light);
  EXPECT_EQ(view->contactSymbol()->currentColor(), AppPalette::inkSecondary().light);
  EXPECT_EQ(wifi->currentColor(), AppPalette::warning().light);

  // The thank-you card: the seal grows in, and the code carries the copy symbol, a gold check once copied.
  view->send();
  ASSERT_TRUE(waitFor([&] { return view->showsThankYou(); }));
  EXPECT_EQ(view->codeButton()->text(), "WL-7K2Q");
  EXPECT_EQ(inkOf(view->codeButton()->icon(), 24), AppPalette::inkSecondary().light);
  // The seal animates in. Waiting for its progress to reach 1 makes the copy below act on the
  // finished card.
  ASSERT_TRUE(waitFor([&] { return view->sealProgress() >= 1.0; }));
  view->copyCode();
  EXPECT_TRUE(view->showsCopied());
  EXPECT_EQ(view->codeButton()->text(), "WL-7K2Q") << "the mark is a symbol, not text";
  // Allows one step per channel, because drawing the check can round the gold by one.
  const QColor check = inkOf(view->codeButton()->icon(), 24), gold = QColor::fromRgbF(0.784f, 0.659f, 0.447f);
  EXPECT_LE(std::max({std::abs(check.red() - gold.red()), std::abs(check.green() - gold.green()),
                      std::abs(check.blue() - gold.blue())}),
            1)
      << check.name().toStdString();
  for (const char* name : {"xmark.circle.fill", "envelope", "dollarsign.circle.fill", "wifi.exclamationmark",
                           "checkmark.seal.fill", "doc.on.doc", "checkmark", "photo.badge.exclamationmark"})
    EXPECT_FALSE(vuzavovid::vqMissingSymbols().contains(name)) << name;
}

// "Send Feedback…" in a build without a hub key tells so in the kit's notice, over the window the person
// was looking at and in its appearance, never in a stock message box of the desktop's light colours.
TEST(FeedbackMenuTest, WithoutAHubKeyTheKitsNoticeTellsInTheWindowsAppearance) {
  // The global key is saved and put back at 771, because this test has no fixture to restore it.
  const std::string key = Feedback::hubKey();
  Feedback::setHubKey("");
  QWidget host;
  host.resize(640, 480);
  applyAppearance(&host, ThemeSetting::midnight);
  host.show();
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  // The handler of this 10 ms timer does all the checking and dismissing while
  // openFeedbackFromMenu runs.
  bool stockBox = false;
  std::optional<vuzavovid::VQColorScheme> scheme;
  QString message;
  QTimer poll;
  int rounds = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      // A stock message box is noted as the failure case and rejected, so the call can return.
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        stockBox = true;
        box->reject();
        return;
      }
      // The kit's notice is a dialog card inside a popup panel. Its colour scheme and message are
      // recorded before it is dismissed.
      if (auto* card = w->findChild<vuzavovid::VQDialogCard*>(); card && qobject_cast<vuzavovid::VQPopupPanel*>(w)) {
        scheme = vuzavovid::VQEnvironment::of(card).scheme;
        message = card->content().message;
        QWidget* focus = QApplication::focusWidget();
        // Escape goes to the focused widget when it belongs to the notice's window, and to the
        // card itself otherwise.
        QTest::keyClick(focus && focus->window() == w ? focus : card, Qt::Key_Escape);
        return;
      }
    }
    // After 300 ticks, about three seconds, the test fails and closes any modal, so a notice that
    // never came cannot hang the run.
    if (++rounds > 300) {
      ADD_FAILURE() << "no notice came";
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    }
  });
  poll.start(10);
  openFeedbackFromMenu();
  poll.stop();
  Feedback::setHubKey(key);
  EXPECT_FALSE(stockBox);
  EXPECT_EQ(message, "Feedback isn't available in this build of Wendlow.");
  // The host is in midnight, so the notice must have the dark scheme.
  EXPECT_EQ(scheme, vuzavovid::VQColorScheme::dark);
  EXPECT_FALSE(FeedbackComposerWindow::current());
}

// With the snapshot row that every capture adds, the form scrolls instead of squeezing: each chip keeps the
// height it needs at the window's smallest size. The snapshot's switch keeps its label for accessibility only.
TEST_F(ComposerTest, TheFormScrollsAndKeepsEveryRowWhole) {
  QWidget window;
  applyAppearance(&window, ThemeSetting::daylight);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  // A 900 × 600 snapshot adds the snapshot row, which makes the form taller than the 560-high
  // window.
  auto* view = new FeedbackView(FeedbackIntent::bug, image("JPEG", 900, 600), "", {}, &window);
  layout->addWidget(view);
  window.resize(460, 560);
  window.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(view->formScrollArea());
  for (FeedbackIntent intent : {FeedbackIntent::idea, FeedbackIntent::bug, FeedbackIntent::praise}) {
    QToolButton* chip = view->chip(intent);
    EXPECT_TRUE(view->formScrollArea()->widget()->isAncestorOf(chip));
    // A chip at least as tall as its size hint has not been squeezed to fit.
    EXPECT_GE(chip->height(), chip->sizeHint().height()) << chip->text().toStdString();
  }
  EXPECT_TRUE(view->formScrollArea()->isAncestorOf(view->attachBox()));
  // The switch draws no text, but a screen reader still gets its accessible name.
  EXPECT_TRUE(view->attachBox()->text().isEmpty()) << "the label is not drawn";
  EXPECT_EQ(view->attachBox()->accessibleName(), "Attach snapshot");
  EXPECT_FALSE(view->formScrollArea()->isAncestorOf(view->sendButton())) << "Send stays in the footer";
  // A failure's row is brought into view under the form's last row.
  hub.script("/report", {Reply::error(503, "down")});
  view->messageEdit()->setPlainText("Crash");
  view->send();
  ASSERT_TRUE(waitFor([&] { return !view->sending(); }));
  // The extra 20 ms lets the scroll that brings the error row into view finish before its place is
  // measured.
  QTest::qWait(20);
  QWidget* row = view->errorRow();
  // Maps the row's top left into the viewport's coordinates, so the check asks whether the whole
  // row is visible.
  const QRect shown(row->mapTo(view->formScrollArea()->viewport(), QPoint(0, 0)), row->size());
  EXPECT_TRUE(view->formScrollArea()->viewport()->rect().contains(shown));
}

// The composer window is titled "Send Feedback" and of one size; Tab goes from control to control and never stops
// on the scroll view round the form; the scroll bar, when it comes, takes nothing from the form's rows.
TEST_F(ComposerTest, OneSizeTabStopsAndTheFormKeepsItsWidthUnderTheScrollBar) {
  FeedbackComposerWindow::open(FeedbackIntent::bug, image("JPEG", 900, 600));
  QWidget* window = FeedbackComposerWindow::current();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), "Send Feedback");
  // 460 × 580, with equal minimum and maximum sizes, so the window cannot be resized.
  EXPECT_EQ(window->size(), QSize(460, 580));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
  QApplication::setActiveWindow(window);
  FeedbackView* view = FeedbackComposerWindow::currentView();
  view->chip(FeedbackIntent::idea)->setFocus(Qt::TabFocusReason);
  QSet<QWidget*> stops;
  // Twelve presses of Tab, from the idea chip, cover every control of the form. Every stop is
  // recorded and none may be the scroll area or its viewport.
  for (int i = 0; i < 12; ++i) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_FALSE(focused == view->formScrollArea() || focused == view->formScrollArea()->viewport())
        << "Tab stopped on the scroll view";
    stops.insert(focused);
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{view->messageEdit(), view->attachBox(), view->contactEdit()})
    EXPECT_TRUE(stops.contains(w)) << w->objectName().toStdString();

  // With every row of the form shown (a failed send adds its error row): tall enough for the whole form, then
  // short enough for the scroll bar. The rows keep their width.
  hub.script("/report", {Reply::error(503, "down")});
  view->messageEdit()->setPlainText("Crash");
  view->send();
  ASSERT_TRUE(waitFor([&] { return !view->sending(); }));
  ASSERT_TRUE(view->errorText());
  QWidget* message = view->findChild<QWidget*>("feedback.message");
  QScrollBar* bar = view->formScrollArea()->verticalScrollBar();
  // At 1000 high the whole form fits and the scroll bar is hidden. The message field's width there
  // is the reference.
  window->setFixedSize(460, 1000);
  ASSERT_TRUE(waitFor([&] { return !bar->isVisible() && message->width() > 0; }));
  QTest::qWait(20);
  const int wide = message->width();
  // At 560 high the scroll bar comes back. The field must keep the reference width, so the bar
  // must sit in the margin and not take from the rows.
  window->setFixedSize(460, 560);
  ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
  EXPECT_TRUE(waitFor([&] { return message->width() == wide; })) << message->width() << " against " << wide;
  const QRect barAt(bar->mapTo(view, QPoint(0, 0)), bar->size());
  const QRect rowAt(message->mapTo(view, QPoint(0, 0)), message->size());
  EXPECT_FALSE(barAt.intersects(rowAt)) << "the bar lies in the margin, beside the rows";
}

// "Screenshot didn't upload" stays on one line where the thank-you card has room for it.
TEST_F(ComposerTest, TheScreenshotNoteTakesOneLineWhereItFits) {
  // Six 500s for every screenshot try, so the upload fails and the card shows its screenshot note.
  hub.script("/screenshot", std::vector<Reply>(6, Reply::error(500, "a")));
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new FeedbackView(FeedbackIntent::idea, image("JPEG", 60, 40), "", {}, &window);
  layout->addWidget(view);
  window.resize(460, 580);
  window.show();
  view->messageEdit()->setPlainText("Add a map");
  view->send();
  ASSERT_TRUE(waitFor([&] { return view->showsThankYou(); }));
  QTest::qWait(20);
  QLabel* note = view->screenshotNoteLabel();
  ASSERT_TRUE(note->isVisible());
  const QFontMetrics fm(note->font());
  // The label is at least as wide as its text and less than two line spacings high, which together
  // mean the note takes one line.
  EXPECT_GE(note->width(), fm.horizontalAdvance(note->text()));
  EXPECT_LT(note->height(), 2 * fm.lineSpacing()) << "one line";
}

// The composer opens over the window feedback is about, wholly on the screen.
TEST_F(ComposerTest, TheComposerOpensOverItsHostWindowOnScreen) {
  // The expected corners for a 460 × 600 window follow from centring on the host's QRect centre
  // and then moving inside the screen. Centred: host centre (649, 449) minus (230, 300) gives
  // (419, 149). Left edge: centre x -50 minus 230 is below 0, so x becomes 0. Low host: centre y
  // 699 minus 300 is 399, but 399 + 600 overflows 800, so y becomes 200.
  const QRect screen(0, 0, 1280, 800);
  struct Case {
    const char* name;
    std::optional<QRect> host;
    QPoint topLeft;
  };
  const Case cases[] = {
      {"centred over the host", QRect(200, 100, 900, 700), QPoint(419, 149)},
      {"no host: centred on the screen", std::nullopt, QPoint(409, 99)},
      {"host at the screen's left edge", QRect(-300, 100, 500, 700), QPoint(0, 149)},
      {"host low on the screen", QRect(600, 500, 700, 400), QPoint(719, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FeedbackComposerWindow::placement(QSize(460, 600), c.host, screen), c.topLeft);
  }
  // For real, over a host window.
  QWidget host;
  host.resize(500, 300);
  host.move(150, 120);
  host.show();
  QApplication::setActiveWindow(&host);
  FeedbackComposerWindow::open(FeedbackIntent::idea, std::nullopt);
  QWidget* composer = FeedbackComposerWindow::current();
  ASSERT_TRUE(composer);
  QTest::qWait(20);
  // On a real screen the check is looser: the frame lies inside the available area and its centre
  // x is within one pixel of the host's.
  const QRect available = composer->screen()->availableGeometry();
  EXPECT_TRUE(available.contains(composer->frameGeometry())) << "on screen";
  EXPECT_LE(std::abs(composer->frameGeometry().center().x() - host.frameGeometry().center().x()), 1);
}

// The thank-you card as it is drawn: Close at the top right, the code on a capsule with its copy symbol 8 after
// it, and Done filled gold.
TEST_F(ComposerTest, TheThankYouCardHasCloseTheCodeCapsuleAndAGoldDone) {
  QWidget window;
  applyAppearance(&window, ThemeSetting::midnight);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  int closed = 0;
  // The fourth argument runs when Close is pressed, and counting calls lets the test see a single
  // press.
  auto* view = new FeedbackView(
      FeedbackIntent::idea, std::nullopt, "", [&closed] { ++closed; }, &window);
  layout->addWidget(view);
  window.resize(460, 580);
  window.show();
  view->messageEdit()->setPlainText("Add a map");
  view->send();
  ASSERT_TRUE(waitFor([&] { return view->showsThankYou(); }));
  QCoreApplication::processEvents();
  QToolButton* close = nullptr;
  // More than one button carries this name, so the visible one, the card's own, is picked.
  for (auto* b : view->findChildren<QToolButton*>("feedback.close"))
    if (b->isVisible()) close = b;
  ASSERT_TRUE(close) << "the card has its own Close";
  const QRect closeAt(close->mapTo(view, QPoint(0, 0)), close->size());
  EXPECT_GT(closeAt.left(), view->width() / 2);
  EXPECT_LT(closeAt.top(), 40);
  close->click();
  EXPECT_EQ(closed, 1);

  // The badge: the code's last ink and the symbol's first lie at least 6 apart (8 less antialiasing).
  QPushButton* badge = view->codeButton();
  const QImage picture = badge->grab().toImage();
  const qreal ratio = picture.devicePixelRatio();
  // The capsule's ground is sampled at its horizontal centre, three logical pixels down, above any
  // text.
  const QColor ground = picture.pixelColor(int(badge->width() / 2 * ratio), int(3 * ratio));
  std::vector<bool> inked(picture.width(), false);
  for (int x = 0; x < picture.width(); ++x)
    for (int y = int(8 * ratio); y < picture.height() - int(8 * ratio); ++y) {
      const QColor c = picture.pixelColor(x, y);
      // A column counts as inked when any pixel in the band differs from the ground's lightness by
      // more than 60.
      if (std::abs(c.lightness() - ground.lightness()) > 60) inked[std::size_t(x)] = true;
    }
  int widestGap = 0, gap = 0;
  bool started = false;
  for (int x = 0; x < picture.width(); ++x) {
    if (inked[std::size_t(x)]) {
      // A gap counts only when ink follows it, so the blank space at either end is ignored. For
      // example, ink at column 10, blank columns 11 to 16 and ink at 17 give a gap of 6.
      if (started) widestGap = std::max(widestGap, gap);
      started = true;
      gap = 0;
    } else if (started) {
      ++gap;
    }
  }
  EXPECT_GE(widestGap, int(6 * ratio)) << "the symbol stands apart from the code";
  // At least ten pixels of padding above and below the code's line.
  EXPECT_GE(badge->height(), 10 + 10 + QFontMetrics(badge->font()).height());

  QPushButton* done = view->findChild<QPushButton*>("feedback.done");
  ASSERT_TRUE(done);
  const QImage donePicture = done->grab().toImage();
  // Six logical pixels in from Done's left edge, at half its height, must be the gold fill.
  EXPECT_EQ(donePicture.pixelColor(int(6 * donePicture.devicePixelRatio()), donePicture.height() / 2).name(),
            QColor::fromRgbF(0.784f, 0.659f, 0.447f).name());
}

TEST(FeedbackCaptureTest, HostWindowAndSnapshot) {
  QWidget small;
  small.resize(279, 400);
  small.show();
  QWidget lowWindow;
  lowWindow.resize(400, 119);
  lowWindow.show();
  // A 279 × 400 window and a 400 × 119 window are refused as hosts, while a 600 × 400 one is
  // taken, and so is never the banner.
  EXPECT_FALSE(FeedbackCapture::isHostCandidate(&small));
  EXPECT_FALSE(FeedbackCapture::isHostCandidate(&lowWindow));
  QWidget main;
  main.resize(600, 400);
  main.show();
  EXPECT_TRUE(FeedbackCapture::isHostCandidate(&main));
  FeedbackBanner banner;
  banner.show();
  EXPECT_FALSE(FeedbackCapture::isHostCandidate(&banner));
  auto shot = FeedbackCapture::snapshot(&main);
  ASSERT_TRUE(shot);
  QImage decoded = QImage::fromData(*shot, "JPEG");
  // The snapshot is a JPEG with the window's size in device pixels.
  EXPECT_EQ(decoded.size(), main.size() * main.devicePixelRatio());
}

TEST(FeedbackCaptureTest, FittingIntoJpegLimits) {
  QByteArray big = image("PNG", 3000, 1000);
  // A 3000 × 1000 PNG comes back as a JPEG 1600 wide.
  auto fitted = FeedbackCapture::fitJPEG(big.toStdString(), std::nullopt, std::nullopt);
  ASSERT_TRUE(fitted);
  QImage out = QImage::fromData(QByteArray::fromStdString(*fitted), "JPEG");
  EXPECT_EQ(out.width(), 1600);

  QByteArray small = image("JPEG", 1500, 900);
  // A JPEG that already fits is returned unchanged, byte for byte.
  EXPECT_EQ(FeedbackCapture::fitJPEG(small.toStdString(), std::nullopt, std::nullopt), small.toStdString());
  auto png = FeedbackCapture::fitJPEG(image("PNG", 1500, 900).toStdString(), std::nullopt, std::nullopt);
  ASSERT_TRUE(png);
  // A PNG within the size is re-encoded as JPEG at its own width.
  EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(*png)).width(), 1500) << "re-encoded, not shrunk";

  // Noise that never fits 16,000 bytes: five tries, sides 1600 → 1200 → 900 → 675 → 506, the smallest kept.
  auto tight = FeedbackCapture::fitJPEG(image("PNG", 2000, 2000).toStdString(), std::nullopt, 1);
  ASSERT_TRUE(tight);
  EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(*tight)).width(), 506);
  // Bytes that cannot be read as an image give no result.
  EXPECT_EQ(FeedbackCapture::fitJPEG("not an image", std::nullopt, std::nullopt), std::nullopt);
}

TEST(FeedbackBannerTest, NeverTakesTheFocusAndSitsOnTheHost) {
  FeedbackBanner banner;
  // The banner never takes focus or activates on show, so it cannot take the keyboard from the
  // window being used.
  EXPECT_TRUE(banner.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(banner.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(banner.windowType(), Qt::Tool);
  EXPECT_TRUE(banner.testAttribute(Qt::WA_ShowWithoutActivating));
  struct Case {
    int hostWidth, panelWidth;
  };
  // Each panel width is paired with a host width, and each panel is centred on its host.
  for (auto c : std::vector<Case>{{200, 348}, {1000, 528}, {400, 444}}) {
    QRect host(100, 50, c.hostWidth, 500);
    QRect g = FeedbackBanner::panelGeometry(&host, 80, {});
    EXPECT_EQ(g.width(), c.panelWidth) << c.hostWidth;
    EXPECT_EQ(g.center().x(), host.center().x()) << c.hostWidth;
    // The content top is 80, the panel starts 6 above it, and the capsule starts 12 into the
    // panel, so the capsule's top is at 86.
    EXPECT_EQ(g.top() + 12, 86) << "the visible banner's top is 6 below the content's top";
  }
  QRect g = FeedbackBanner::panelGeometry(nullptr, 0, QRect(0, 0, 1440, 900));
  // Without a host, the capsule's right edge (the panel's minus its 34 of side room) sits 12 in
  // from the screen's right, with its top at 8.
  EXPECT_EQ(g.right() + 1 - 34, 1440 - 12);
  EXPECT_EQ(g.top() + 12, 8);
}

TEST(FeedbackBannerTest, DrawsItsSymbolsNotTextGlyphs) {
  FeedbackBanner banner;
  expectNoTextGlyphs(banner);
  // Exactly one symbol, the viewfinder.
  EXPECT_EQ(symbolsIn(banner), QStringList{"camera.viewfinder"});
  auto* symbol = banner.findChild<SymbolView*>();
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->currentColor(), QColor::fromRgbF(0.784f, 0.659f, 0.447f)) << "the hub's gold";
  auto* close = banner.findChild<QToolButton*>("feedbackBanner.close");
  ASSERT_TRUE(close);
  EXPECT_TRUE(close->text().isEmpty());
  const QColor cross = inkOf(close->icon(), 12);
  ASSERT_TRUE(cross.isValid());
  // inkOf sets the alpha to full, so the check holds however faint the cross is drawn.
  EXPECT_EQ(cross, QColor(Qt::white)) << "white, drawn at 0.62 opacity";
  // Each symbol must come from a shipped SVG file named after it.
  for (const char* name : {"camera.viewfinder", "xmark"})
    EXPECT_EQ(QFileInfo(vuzavovid::vqShippedSymbolPath(name)).fileName(), QString(name) + ".svg") << name;
}

// The banner paints a 64-high capsule inside its 108-high panel (the rest is room for the shadow): everything in it
// lies on that capsule, at the size the app places it.
TEST(FeedbackBannerTest, ItsContentLiesOnTheCapsuleItPaints) {
  FeedbackBanner banner;
  banner.place(nullptr);
  banner.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(banner.height(), 108);
  // Removes 34 at each side, 12 at the top and 108 - 12 - 64 = 32 at the bottom, which leaves the
  // 64-high capsule.
  const QRect capsule = banner.rect().adjusted(34, 12, -34, -(108 - 12 - 64));
  for (QWidget* w : banner.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    EXPECT_TRUE(capsule.contains(w->geometry()))
        << w->metaObject()->className() << " at " << w->y() << "+" << w->height() << ", the capsule " << capsule.top()
        << "+" << capsule.height();
  }
}

TEST(FeedbackReporterTest, OfferRules) {
  // The reporter is a shared singleton. Its clock is replaced by `t`, so the spacing rules can be
  // tested by moving `t` without waiting.
  auto& reporter = FeedbackReporter::shared();
  Instant t = std::chrono::system_clock::now();
  reporter.now = [&] { return t; };
  reporter.muted = false;
  QWidget host;
  host.resize(800, 600);
  host.show();

  // A build without the hub's key offers nothing, and a banner left from before opens nothing.
  Feedback::setHubKey("");
  reporter.offer(FeedbackReporter::Trigger::screenshot);
  EXPECT_FALSE(reporter.offering()) << "no key";
  EXPECT_FALSE(reporter.banner() && reporter.banner()->isVisible());
  Feedback::setHubKey("0123456789abcdef0123456789abcdef01234567");
  reporter.offer(FeedbackReporter::Trigger::screenshot);
  ASSERT_TRUE(reporter.offering());
  // The key goes away while an offer is up. Accepting then only closes the banner and opens no
  // composer.
  Feedback::setHubKey("");
  reporter.acceptOffer();
  EXPECT_FALSE(reporter.offering());
  EXPECT_FALSE(reporter.banner()->isVisible());
  EXPECT_EQ(FeedbackComposerWindow::current(), nullptr) << "no composer without a key";
  Feedback::setHubKey("0123456789abcdef0123456789abcdef01234567");
  t += std::chrono::seconds(10);

  reporter.offer(FeedbackReporter::Trigger::screenshot);
  ASSERT_TRUE(reporter.offering());
  EXPECT_TRUE(reporter.dismissTimer().isActive());
  // An offer closes itself after 8000 ms unless something ends it sooner.
  EXPECT_EQ(reporter.dismissTimer().interval(), 8000);
  EXPECT_TRUE(reporter.banner()->isVisible());
  reporter.dismissBanner("user");
  EXPECT_FALSE(reporter.offering());
  // Dismissing drops the snapshot taken for the offer.
  EXPECT_FALSE(reporter.snapshot());

  // Measured from the offer at 1091: 1.5 s later is refused, and 2.5 s later is allowed.
  t += std::chrono::milliseconds(1500);
  reporter.offer(FeedbackReporter::Trigger::screenshot);
  EXPECT_FALSE(reporter.offering()) << "1.5 s after the last offer";
  t += std::chrono::milliseconds(1000);
  reporter.offer(FeedbackReporter::Trigger::screenshot);
  EXPECT_TRUE(reporter.offering()) << "2.5 s after the last offer";

  reporter.acceptOffer();
  EXPECT_FALSE(reporter.offering());
  ASSERT_TRUE(FeedbackComposerWindow::current());
  // Accepting opens the composer with the idea intent.
  EXPECT_EQ(FeedbackComposerWindow::currentView()->intent(), FeedbackIntent::idea);
  t += std::chrono::seconds(10);
  reporter.offer(FeedbackReporter::Trigger::screenshot);
  EXPECT_FALSE(reporter.offering()) << "the composer is open";
  // Deletes the composer so the muted check below is not blocked by an open window instead.
  delete FeedbackComposerWindow::current();

  reporter.muted = true;
  t += std::chrono::seconds(10);
  reporter.offer(FeedbackReporter::Trigger::screenshot);
  EXPECT_FALSE(reporter.offering());
  reporter.muted = false;
  // Nothing is on offer, so accepting must not open a composer.
  reporter.acceptOffer();  // while idle: nothing
  EXPECT_EQ(FeedbackComposerWindow::current(), nullptr);
}

TEST(FeedbackExternalHostTest, RequestLinesAndTheWait) {
  std::vector<QByteArray> lines;
  // Lines are captured instead of written out. The second argument, 20 here and 3000 when
  // restored, sets how soon an unanswered request gives up.
  FeedbackExternalHost::setWriterForTesting([&](const QByteArray& line) { lines.push_back(line); }, 20);
  int before = FeedbackExternalHost::lastRequestID();
  std::vector<bool> answers;
  FeedbackExternalHost::requestSnapshot([&](std::optional<QByteArray> s) { answers.push_back(s.has_value()); });
  FeedbackExternalHost::requestSnapshot([&](std::optional<QByteArray> s) { answers.push_back(s.has_value()); });
  ASSERT_EQ(lines.size(), 2u);
  // Each request is one JSON line ending in a newline, with an id one above the last request's.
  EXPECT_EQ(lines[0], QByteArray(R"({"want":"snapshot","id":)") + QByteArray::number(before + 1) + "}\n");
  EXPECT_EQ(lines[1], QByteArray(R"({"want":"snapshot","id":)") + QByteArray::number(before + 2) + "}\n");
  ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
  // No answer came, so both callbacks got no snapshot once the wait ran out, and none are left
  // pending.
  EXPECT_EQ(answers, (std::vector<bool>{false, false}));
  EXPECT_EQ(FeedbackExternalHost::pendingCount(), 0u);

  // With no composer open, reopen asks for a snapshot and then opens the composer without one once
  // the wait ends.
  FeedbackExternalHost::reopen();  // no composer: a request, then the composer without a snapshot
  ASSERT_TRUE(waitFor([] { return FeedbackComposerWindow::current() != nullptr; }));
  EXPECT_EQ(lines.size(), 3u);
  FeedbackExternalHost::reopen();  // composer open: brought forward, no request
  EXPECT_EQ(lines.size(), 3u);
  delete FeedbackComposerWindow::current();
  // Puts back the default writer and the 3000 setting, so later code writes for real again.
  FeedbackExternalHost::setWriterForTesting({}, 3000);
}

}  // namespace
}  // namespace wendlow
