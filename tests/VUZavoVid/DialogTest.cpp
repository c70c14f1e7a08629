/*
 * Tests the dialog kit from content to answer. A VQDialogContent, mostly built from notice() with
 * one field changed, yields VQDialogKeys: the label of the cancel button, which button is the
 * default, what Escape answers and where focus starts. A VQDialogCard, shown alone through
 * CardFixture, must act on those keys from the keyboard and the mouse, and deliver one result
 * only. vqDialogPanelFrame places the panel, and vq_dialog::runModal and VQDialogPresenter show
 * the card over a window and close it again. A modal run blocks in its own loop, so each test
 * schedules its key press with pressInPanelSoon before it calls runModal.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/DialogCard.h"
#include "VUZavoVid/DialogContent.h"

namespace vuzavovid {
namespace {

using Button = VQDialogKeys::Button;
using Focus = VQDialogKeys::Focus;

// Content with one button. VQDialogContent starts with a "Cancel" label, so cancel is set to
// nullopt here, and every test that wants a second button must set one.
VQDialogContent notice() {
  VQDialogContent c;
  c.title = "Saved";
  c.message = "All good.";
  c.cancel = std::nullopt;
  return c;
}

// The first member of each expected VQDialogKeys is true exactly when cancelLabel() has a value.
// Setting destructive, cautious or alternate without a cancel label still makes a "Cancel" label,
// while a field alone adds none.
TEST(DialogKeys, DerivedFromContent) {
  struct Case {
    const char* name;
    VQDialogContent content;
    std::optional<QString> cancelLabel;
    VQDialogKeys keys;
  };
  // Copies the notice and applies one edit, so each case differs from the notice only in the
  // fields its lambda sets.
  auto with = [](auto edit) {
    VQDialogContent c = notice();
    edit(c);
    return c;
  };
  const VQDialogResult cancel = VQDialogResult::canceled();
  // A confirmation that carries no text; the DefaultsAndResultEquality test shows that it is not
  // equal to confirmed("").
  const VQDialogResult confirmNoText = VQDialogResult::confirmed();
  // Escape answers canceled wherever a cancel label exists and a confirmation with no text where
  // none does. Destructive and cautious content move the default button and the first focus to
  // cancel, but a field keeps the first focus.
  const Case cases[] = {
      {"notice", notice(), std::nullopt, {false, Button::confirm, confirmNoText, Focus::confirm, Button::confirm}},
      {"with cancel",
       with([](auto& c) { c.cancel = "Later"; }),
       QString("Later"),
       {true, Button::confirm, cancel, Focus::confirm, Button::confirm}},
      {"destructive without cancel",
       with([](auto& c) { c.destructive = true; }),
       QString("Cancel"),
       {true, Button::cancel, cancel, Focus::cancel, Button::cancel}},
      {"cautious with cancel",
       with([](auto& c) {
         c.cautious = true;
         c.cancel = "Keep";
       }),
       QString("Keep"),
       {true, Button::cancel, cancel, Focus::cancel, Button::cancel}},
      {"alternate without cancel",
       with([](auto& c) { c.alternate = "Other"; }),
       QString("Cancel"),
       {true, Button::confirm, cancel, Focus::confirm, Button::confirm}},
      {"field, one button",
       with([](auto& c) {
         // The first member is the placeholder and the second the initial text, as the
         // StaticRenderAndTouchMetrics and FirstFocusFollowsTheKeys tests show.
         c.field = VQDialogContent::Field{"Name", ""};
       }),
       std::nullopt,
       {false, Button::confirm, confirmNoText, Focus::field, Button::confirm}},
      {"field, risky",
       with([](auto& c) {
         c.field = VQDialogContent::Field{"Name", ""};
         c.destructive = true;
       }),
       QString("Cancel"),
       {true, Button::cancel, cancel, Focus::field, Button::cancel}},
      {"empty cancel label kept",
       with([](auto& c) { c.cancel = ""; }),
       QString(""),
       {true, Button::confirm, cancel, Focus::confirm, Button::confirm}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.content.cancelLabel(), c.cancelLabel) << c.name;
    EXPECT_TRUE(VQDialogKeys::from(c.content) == c.keys) << c.name;
  }
  // Cautious and destructive give the same keys.
  EXPECT_TRUE(VQDialogKeys::from(with([](auto& c) { c.cautious = true; })) ==
              VQDialogKeys::from(with([](auto& c) { c.destructive = true; })));
}

// Result equality compares both the kind and the payload, and a missing payload differs from an
// empty one.
TEST(DialogKeys, DefaultsAndResultEquality) {
  VQDialogContent c;
  EXPECT_EQ(c.confirm, "OK");
  EXPECT_EQ(c.cancel, QString("Cancel"));
  EXPECT_TRUE(VQDialogResult::confirmed() == VQDialogResult::confirmed());
  EXPECT_FALSE(VQDialogResult::confirmed() == VQDialogResult::confirmed(QString("")));
  EXPECT_FALSE(VQDialogResult::confirmed(QString("a")) == VQDialogResult::alternate(QString("a")));
  EXPECT_TRUE(VQDialogResult::alternate(QString("a")) == VQDialogResult::alternate(QString("a")));
  EXPECT_FALSE(VQDialogResult::canceled() == VQDialogResult::confirmed());
}

// A card shown in its own window, recording every result it delivers.
struct CardFixture {
  std::vector<VQDialogResult> results;
  std::unique_ptr<VQDialogCard> card;
  explicit CardFixture(const VQDialogContent& content) {
    // The callback captures this, so results stays tied to this fixture object for as long as the
    // card lives.
    card = std::make_unique<VQDialogCard>(content, [this](const VQDialogResult& r) { results.push_back(r); });
    card->show();
    card->activateWindow();
    // Focus checks need the card to be the active window, otherwise QApplication::focusWidget()
    // would not point into it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
  }
  void key(Qt::Key k) {
    // Keys go where a user's would: to the focused widget, or to the card itself while nothing has
    // focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : card.get();
    QTest::keyClick(target, k);
  }
};

TEST(DialogCard, FirstFocusFollowsTheKeys) {
  VQDialogContent risky = notice();
  risky.destructive = true;
  CardFixture a(risky);
  // The content sets no cancel label, yet destructive content adds a "Cancel" button, and that
  // button takes the first focus.
  EXPECT_EQ(QApplication::focusWidget(), a.card->slotWidget(VQDialogCard::Slot::cancel));
  // Destroying the card closes its window before the next fixture opens one, so only one card can
  // hold the focus.
  a.card.reset();
  CardFixture b(notice());
  EXPECT_EQ(QApplication::focusWidget(), b.card->slotWidget(VQDialogCard::Slot::confirm));
  b.card.reset();
  VQDialogContent withField = notice();
  withField.field = VQDialogContent::Field{"Name", "Ada"};
  CardFixture c(withField);
  EXPECT_EQ(QApplication::focusWidget(), c.card->field());
  EXPECT_EQ(c.card->field()->text(), "Ada");
}

// The title and message are no Tab stop: Tab goes round the buttons, and a message too long for the card still
// scrolls from them with Page Down and Page Up.
TEST(DialogCard, TabGoesRoundTheButtonsAndThePageKeysScrollTheMessage) {
  VQDialogContent long_ = notice();
  long_.cancel = "Later";
  // Forty copies of the sentence overflow a 380×260 card, so the message's scroll area gets a
  // range to scroll.
  long_.message = QString("The documents of this trip are being filed again, one by one. ").repeated(40);
  CardFixture f(long_);
  f.card->resize(380, 260);
  // Several passes let the posted resize and layout events run before focus and the scroll bar are
  // read.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QWidget* confirm = f.card->slotWidget(VQDialogCard::Slot::confirm);
  QWidget* cancel = f.card->slotWidget(VQDialogCard::Slot::cancel);
  ASSERT_EQ(QApplication::focusWidget(), confirm);
  f.key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), cancel);
  f.key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), confirm);
  QScrollBar* bar = f.card->findChild<QScrollArea*>()->verticalScrollBar();
  // This is a precondition: without a range, the page keys below would test nothing.
  ASSERT_GT(bar->maximum(), 0) << "the message fits; nothing to scroll";
  f.key(Qt::Key_PageDown);
  EXPECT_GT(bar->value(), 0);
  f.key(Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(f.results.empty()) << "a page key answers nothing";
}

TEST(DialogCard, ReturnAndEscapeFollowTheKeys) {
  struct Case {
    const char* name;
    VQDialogContent content;
    Qt::Key key;
    VQDialogResult expected;
  };
  VQDialogContent withCancel = notice();
  withCancel.cancel = "Later";
  VQDialogContent destructive = notice();
  destructive.destructive = true;
  VQDialogContent alternate = notice();
  alternate.alternate = "Other";
  // A notice has no cancel, so Escape confirms. Destructive content turns Return into cancel. An
  // alternate brings a "Cancel" label, so its Escape cancels.
  const Case cases[] = {
      {"notice Return", notice(), Qt::Key_Return, VQDialogResult::confirmed()},
      {"notice Enter", notice(), Qt::Key_Enter, VQDialogResult::confirmed()},
      {"notice Escape", notice(), Qt::Key_Escape, VQDialogResult::confirmed()},
      {"cancel Return", withCancel, Qt::Key_Return, VQDialogResult::confirmed()},
      {"cancel Escape", withCancel, Qt::Key_Escape, VQDialogResult::canceled()},
      {"destructive Return", destructive, Qt::Key_Return, VQDialogResult::canceled()},
      {"destructive Escape", destructive, Qt::Key_Escape, VQDialogResult::canceled()},
      {"alternate Escape", alternate, Qt::Key_Escape, VQDialogResult::canceled()},
      {"alternate Return", alternate, Qt::Key_Return, VQDialogResult::confirmed()},
  };
  for (const Case& c : cases) {
    // Each case gets a new card, because a card answers only once.
    CardFixture f(c.content);
    f.key(c.key);
    ASSERT_EQ(f.results.size(), 1u) << c.name;
    EXPECT_TRUE(f.results[0] == c.expected) << c.name;
  }
}

TEST(DialogCard, FieldReturnCarriesTheTextAndEscapeDoesNot) {
  VQDialogContent c = notice();
  c.field = VQDialogContent::Field{"Name", ""};
  {
    CardFixture f(c);
    QTest::keyClicks(f.card->field(), "Trip");
    QTest::keyClick(f.card->field(), Qt::Key_Return);
    ASSERT_EQ(f.results.size(), 1u);
    // Return from the field confirms with the text typed into it.
    EXPECT_TRUE(f.results[0] == VQDialogResult::confirmed(QString("Trip")));
  }
  {
    CardFixture f(c);
    QTest::keyClick(f.card->field(), Qt::Key_Return);
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_TRUE(f.results[0] == VQDialogResult::confirmed(QString(""))) << "empty text is still text";
  }
  {
    CardFixture f(c);
    QTest::keyClicks(f.card->field(), "Trip");
    QTest::keyClick(f.card->field(), Qt::Key_Escape);
    ASSERT_EQ(f.results.size(), 1u);
    // A notice has no cancel label, so Escape confirms, and it leaves the typed text out of the
    // result.
    EXPECT_TRUE(f.results[0] == VQDialogResult::confirmed()) << "a notice's Escape carries no text";
  }
  {
    VQDialogContent risky = c;
    risky.cautious = true;
    CardFixture f(risky);
    QTest::keyClicks(f.card->field(), "Trip");
    QTest::keyClick(f.card->field(), Qt::Key_Return);
    ASSERT_EQ(f.results.size(), 1u);
    // Cautious content makes cancel the default, so Return cancels even while the field has the
    // focus.
    EXPECT_TRUE(f.results[0] == VQDialogResult::canceled());
  }
}

TEST(DialogCard, DeliversOneResultThenDisablesItsButtons) {
  VQDialogContent c = notice();
  c.cancel = "Later";
  c.alternate = "Other";
  CardFixture f(c);
  // Only this first Return counts. The keys and the click that follow must add nothing, and every
  // button ends disabled.
  f.key(Qt::Key_Return);
  f.key(Qt::Key_Return);
  f.key(Qt::Key_Escape);
  QTest::mouseClick(f.card->button(VQDialogCard::Slot::cancel), Qt::LeftButton);
  ASSERT_EQ(f.results.size(), 1u);
  EXPECT_TRUE(f.results[0] == VQDialogResult::confirmed());
  for (auto slot : {VQDialogCard::Slot::cancel, VQDialogCard::Slot::alternate, VQDialogCard::Slot::confirm}) {
    EXPECT_FALSE(f.card->button(slot)->isEnabled());
  }
}

TEST(DialogCard, ButtonsClickToTheirResults) {
  VQDialogContent c = notice();
  c.cancel = "Later";
  c.alternate = "Other";
  // The field starts with the text "x", so both the alternate and the confirm result carry "x",
  // while cancel carries nothing.
  c.field = VQDialogContent::Field{"", "x"};
  const std::pair<VQDialogCard::Slot, VQDialogResult> cases[] = {
      {VQDialogCard::Slot::cancel, VQDialogResult::canceled()},
      {VQDialogCard::Slot::alternate, VQDialogResult::alternate(QString("x"))},
      {VQDialogCard::Slot::confirm, VQDialogResult::confirmed(QString("x"))},
  };
  for (const auto& [slot, expected] : cases) {
    CardFixture f(c);
    QTest::mouseClick(f.card->button(slot), Qt::LeftButton);
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_TRUE(f.results[0] == expected);
  }
}

TEST(DialogCard, ButtonKindsAndHiddenEscape) {
  VQDialogContent destructive = notice();
  destructive.destructive = true;
  destructive.alternate = "Other";
  VQDialogCard d(destructive, {});
  // Destructive content makes the confirm and the alternate button danger buttons, and the cancel
  // button stays plain.
  EXPECT_EQ(d.button(VQDialogCard::Slot::confirm)->kind(), VQDialogButton::Kind::danger);
  EXPECT_EQ(d.button(VQDialogCard::Slot::alternate)->kind(), VQDialogButton::Kind::danger);
  EXPECT_EQ(d.button(VQDialogCard::Slot::cancel)->kind(), VQDialogButton::Kind::plain);
  EXPECT_TRUE(d.hasHiddenEscapeButton());

  VQDialogContent cautious = notice();
  cautious.cautious = true;
  VQDialogCard k(cautious, {});
  // Cautious content moves the default button but keeps the confirm button primary.
  EXPECT_EQ(k.button(VQDialogCard::Slot::confirm)->kind(), VQDialogButton::Kind::primary);

  VQDialogContent withCancel = notice();
  withCancel.cancel = "Later";
  EXPECT_FALSE(VQDialogCard(withCancel, {}).hasHiddenEscapeButton());
  EXPECT_TRUE(VQDialogCard(notice(), {}).hasHiddenEscapeButton());
  // A notice makes no cancel button at all, but it still reports a hidden Escape button.
  EXPECT_EQ(VQDialogCard(notice(), {}).button(VQDialogCard::Slot::cancel), nullptr);
}

TEST(DialogCard, EmptyMessageLeavesNoGapAndNoBrandRowWithoutBrand) {
  VQDialogContent with = notice();
  VQDialogContent without = notice();
  without.message = "";
  VQDialogCard a(with, {});
  VQDialogCard b(without, {});
  // Without a message the card is shorter, so an empty message leaves no blank gap.
  EXPECT_GT(a.heightForWidth(440), b.heightForWidth(440));
  // The standard style has no brand and no mark: the title starts 10 pt under the top.
  b.setFixedWidth(440);
  // The card is fixed to the height it asks for at 440 wide, so its layout matches the size it is
  // measured at.
  b.setFixedHeight(b.heightForWidth(440));
  // The card lays out and shows without a window appearing on screen.
  b.setAttribute(Qt::WA_DontShowOnScreen);
  b.show();
  QLabel* title = nullptr;
  for (auto* l : b.findChildren<QLabel*>()) {
    if (l->text() == "Saved") title = l;
  }
  ASSERT_NE(title, nullptr);
  // The title's top edge in card coordinates plus its top content margin gives the 10 pt where its
  // text starts.
  EXPECT_EQ(title->mapTo(&b, QPoint(0, 0)).y() + title->contentsMargins().top(), 10);
}

TEST(DialogPlacement, CentredAboveTheMiddleAndKeptInside) {
  const QRectF visible(0, 0, 1000, 800);
  // Centred on the parent, 8 % of its height above the middle.
  QRectF f = vqDialogPanelFrame({544, 200}, QRectF(100, 100, 600, 500), visible);
  // The parent's centre x is 100 + 600/2 = 400, and half the 544-wide panel is 272, so x = 128.
  EXPECT_DOUBLE_EQ(f.x(), 100 + 300 - 272);
  // The parent's centre y is 350, minus half the 200-high panel, minus 8 % of 500 (40), gives 210.
  EXPECT_DOUBLE_EQ(f.y(), 100 + 250 - 100 - 0.08 * 500);
  // Taller than the visible area: cut to its height minus 40, 20 inside at the top.
  f = vqDialogPanelFrame({544, 2000}, std::nullopt, visible);
  // An 800-high visible area less 40 gives 760, so 20 stays free at the top and 20 at the bottom.
  EXPECT_DOUBLE_EQ(f.height(), 760);
  EXPECT_DOUBLE_EQ(f.y(), 20);
  // A parent near the top-left corner: the panel stays inside.
  f = vqDialogPanelFrame({544, 300}, QRectF(-400, -300, 300, 200), visible);
  // The left edge is kept at the visible edge with no inset, while the top keeps the 20 inset.
  EXPECT_DOUBLE_EQ(f.x(), 0);
  EXPECT_DOUBLE_EQ(f.y(), 20);
  // Near the bottom-right corner.
  f = vqDialogPanelFrame({544, 300}, QRectF(900, 700, 300, 200), visible);
  EXPECT_DOUBLE_EQ(f.right(), 1000);
  // The bottom ends 20 above the visible bottom, the same inset as at the top.
  EXPECT_DOUBLE_EQ(f.bottom(), 780);
}

// Presses a key in the dialog panel once it has the keyboard (polled, at most about two seconds).
void pressInPanelSoon(Qt::Key key, int attempts = 200) {
  // Each attempt waits 10 ms, and 200 attempts give about two seconds. The timer fires inside
  // runModal's nested loop, which is why it is scheduled before the call.
  QTimer::singleShot(10, [key, attempts] {
    QWidget* focus = QApplication::focusWidget();
    // A key is pressed only once the focused widget lies in a popup panel, so no key reaches the
    // parent before the dialog opens.
    if (focus && qobject_cast<VQPopupPanel*>(focus->window())) {
      QTest::keyClick(focus, key);
    } else if (attempts > 0) {
      pressInPanelSoon(key, attempts - 1);
    } else {
      ADD_FAILURE() << "the dialog never took the keyboard";
      // Closing the active panel ends the modal run, so a failed wait cannot leave the test
      // blocked.
      if (auto* panel = qobject_cast<VQPopupPanel*>(QApplication::activeWindow())) panel->close();
    }
  });
}

TEST(ModalRunner, ReturnsTheResultAndRestoresTheParent) {
  QWidget parent;
  parent.resize(800, 600);
  parent.show();
  parent.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  VQDialogContent c = notice();
  c.cancel = "Later";
  pressInPanelSoon(Qt::Key_Escape);
  // With a cancel label, Escape cancels; the second run shows that Return confirms.
  EXPECT_TRUE(vq_dialog::runModal(c, VQMenuStyle::standard(), &parent) == VQDialogResult::canceled());
  pressInPanelSoon(Qt::Key_Return);
  EXPECT_TRUE(vq_dialog::runModal(c, VQMenuStyle::standard(), &parent) == VQDialogResult::confirmed());
  // The parent must get the activation back after the second run.
  EXPECT_TRUE(QTest::qWaitFor([&] { return parent.isActiveWindow(); }, 120000));
  // No dim layer is left behind.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(parent.findChildren<VQDimWindow*>().isEmpty());
}

TEST(ModalRunner, ClosingTheParentCancels) {
  auto* parent = new QWidget;
  // Closing the parent deletes it, and guard becomes null once the posted deletion has run.
  parent->setAttribute(Qt::WA_DeleteOnClose);
  parent->show();
  QPointer<QWidget> guard = parent;
  // With a delay of 0 the timer fires inside runModal's loop, while the dim layer still covers the
  // parent.
  QTimer::singleShot(0, [parent] {
    // The dim layer sits over the parent while the dialog runs.
    EXPECT_EQ(parent->findChildren<VQDimWindow*>().size(), 1);
    parent->close();
  });
  VQDialogContent c = notice();
  c.cancel = "Later";
  EXPECT_TRUE(vq_dialog::runModal(c, VQMenuStyle::standard(), parent) == VQDialogResult::canceled());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
}

TEST(ModalRunner, RunsFromAnotherThreadOnTheGuiThread) {
  VQDialogContent c = notice();
  std::optional<VQDialogResult> result;
  // result is written on the worker thread, and it is read only after wait() has joined that
  // thread.
  QThread* worker = QThread::create([&] { result = vq_dialog::runModal(c, VQMenuStyle::standard(), nullptr); });
  // The dialog runs in a nested loop on the GUI thread; the answer is queued there first.
  pressInPanelSoon(Qt::Key_Return);
  worker->start();
  // qWaitFor keeps the GUI thread's events running, so the dialog can show and the queued key
  // press can reach it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 120000));
  worker->wait();
  delete worker;
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(*result == VQDialogResult::confirmed());
}

TEST(DialogPresenter, FollowsItsFlagAndReportsOnce) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  std::vector<VQDialogResult> results;
  VQDialogContent c = notice();
  c.cancel = "Later";
  VQDialogPresenter presenter(&window, c, [&](const VQDialogResult& r) { results.push_back(r); });
  presenter.setPresented(true);
  ASSERT_TRUE(presenter.host().isShowing());
  ASSERT_NE(presenter.host().dim(), nullptr);
  // Resizing the parent refits the dim layer.
  window.resize(700, 500);
  QCoreApplication::processEvents();
  // The dim layer follows the parent's new size once the posted resize has been processed.
  EXPECT_EQ(presenter.host().dim()->size(), QSize(700, 500));
  // Turning the flag off closes without a result.
  presenter.setPresented(false);
  EXPECT_FALSE(presenter.host().isShowing());
  EXPECT_TRUE(results.empty());
  // A card result closes it, clears the flag and reports once.
  presenter.setPresented(true);
  auto* card = presenter.host().panel()->findChild<VQDialogCard*>();
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->button(VQDialogCard::Slot::confirm), Qt::LeftButton);
  EXPECT_FALSE(presenter.isPresented());
  EXPECT_FALSE(presenter.host().isShowing());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0] == VQDialogResult::confirmed());
  // Closing the parent ends a shown dialog as canceled.
  presenter.setPresented(true);
  window.close();
  // The close ends the dialog at once and reports a second result, canceled.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[1] == VQDialogResult::canceled());
}

TEST(DialogPresenter, AlreadyTrueShowsOnceTheViewAppears) {
  QWidget window;
  VQDialogPresenter presenter(&window, notice(), {});
  presenter.setPresented(true);
  // The window is not shown yet, so the presenter keeps the flag and shows the dialog once the
  // window appears.
  EXPECT_FALSE(presenter.host().isShowing());
  window.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return presenter.host().isShowing(); }, 120000));
  presenter.setPresented(false);
}

}  // namespace
}  // namespace vuzavovid

namespace vuzavovid {
namespace {

TEST(DialogCard, StaticRenderAndTouchMetrics) {
  QWidget host;
  VQEnvironment env;
  env.staticRender = true;
  env.touchMetrics = true;
  // The card is made a child of host, so it reads the still-image and touch settings stored on
  // host.
  VQEnvironment::set(&host, env);
  VQDialogContent c = notice();
  c.field = VQDialogContent::Field{"Trip name", ""};
  VQDialogCard card(c, {}, &host);
  EXPECT_EQ(card.field(), nullptr) << "no live field in a still image";
  QLabel* shown = nullptr;
  for (auto* l : card.findChildren<QLabel*>()) {
    if (l->text() == "Trip name") shown = l;
  }
  ASSERT_NE(shown, nullptr) << "the placeholder stands in for an empty text";
  EXPECT_EQ(shown->palette().color(QPalette::WindowText), VQMenuTheme::standardLight().muted);
  // Touch metrics make the button at least 50 high, plus the ring rim above and below.
  EXPECT_GE(card.button(VQDialogCard::Slot::confirm)->sizeHint().height(), 50 + 2 * VQDialogButton::ringRim);
  // The field is not live, so the card's text is the field's initial text, which is empty here.
  EXPECT_EQ(card.text(), "") << "the payload is the initial text";
}

}  // namespace
}  // namespace vuzavovid
