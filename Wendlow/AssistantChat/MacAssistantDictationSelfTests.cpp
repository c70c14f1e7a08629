/*
 * Checks that the assistant composer takes dictation whole, in two runs hosted in a window that
 * never reaches the screen. measure builds a MacAssistComposer, finds its first editable field,
 * and commits the whole paragraph as one input-method event. It then sends Return and records the
 * text, the heights before and after, and what was sent. The control run uses the growing composer
 * and the decoy run the one-line variant. evaluate turns the two readings into report lines and
 * failures, and run prints them and maps them to an exit status.
 */
#include "WendlowKit/Coding/Json.h"

#include "Wendlow/AssistantChat/MacAssistantDictationSelfTests.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "Wendlow/AssistantChat/MacAssistComposer.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

// snprintf cuts its output at 255 bytes plus the terminator; each pattern here formats only a few
// flags and numbers.
std::string format(const char* pattern, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

const char* yesNo(bool b) { return b ? "true" : "false"; }

// Counts what text::graphemes returns, so a failure reports characters rather than UTF-8 bytes.
std::size_t characters(const std::string& s) { return text::graphemes(s).size(); }

// Six rounds of events, layout and painting.
void settle(QWidget* window) {
  // Each round pumps events for about 50 ms in slices of at most 10 ms, then forces the layout, so
  // one settle takes roughly 300 ms before sizes are read.
  for (int round = 0; round < 6; ++round) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 50) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (QLayout* l = window->layout()) l->activate();
    window->update();
  }
}

// The first editable text field, depth first, each widget before its children.
QWidget* findField(QWidget* root) {
  // Read-only editors are skipped at every node, so a display-only QTextEdit is never taken for
  // the question field.
  if (auto* e = qobject_cast<QTextEdit*>(root); e && !e->isReadOnly()) return e;
  if (auto* e = qobject_cast<QLineEdit*>(root); e && !e->isReadOnly()) return e;
  for (QObject* child : root->children())
    if (auto* w = qobject_cast<QWidget*>(child))
      if (QWidget* found = findField(w)) return found;
  return nullptr;
}

QString fieldText(QWidget* field) {
  if (auto* e = qobject_cast<QTextEdit*>(field)) return e->toPlainText();
  // findField only returns an editable QTextEdit or QLineEdit, so anything that is not a QTextEdit
  // here is a QLineEdit.
  return static_cast<QLineEdit*>(field)->text();
}

}  // namespace

const std::string& MacAssistantDictationSelfTests::paragraph() {
  static const std::string p =
      "When does my flight to Zürich leave on the 14th, and if it's delayed more than 2 hours can I still make the "
      "6:40 train to Lucerne? Also remind me what the hotel said about early check-in for the four of us.";
  return p;
}

// The lambdas capture box by reference. window is declared after box, so it is destroyed first,
// and the composer's connections go before box does.
MacAssistantDictationSelfTests::Reading MacAssistantDictationSelfTests::measure(bool decoy) {
  Reading r;
  struct Box {
    std::string text;
    std::vector<std::string> sent;
  } box;

  auto window = std::make_unique<QWidget>();
  window->setWindowTitle("Dictation self-check");
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  auto* composer = new MacAssistComposer(decoy, window.get());
  composer->setFixedWidth(640);
  layout->addWidget(composer, 0, Qt::AlignTop);
  layout->addStretch(1);
  QObject::connect(composer, &MacAssistComposer::textChanged, composer,
                   [&box](const QString& t) { box.text = t.toStdString(); });
  QObject::connect(composer, &MacAssistComposer::sendRequested, composer, [&box, composer](const QString& t) {
    box.sent.push_back(t.toStdString());
    // Clearing after each send lets valueAfterReturn show whether Return left anything, such as a
    // line break, behind.
    composer->setText({});
  });
  // Laid out and "shown" for the widgets only: no window reaches the screen, so the check never takes
  // the keyboard focus from whoever is at the computer (the events below go straight to the field).
  window->setAttribute(Qt::WA_DontShowOnScreen);
  // WA_DontShowOnScreen keeps the window off the screen and away from the keyboard focus, while
  // show() still lays out the widgets so size hints are real.
  window->setGeometry(-30000, -30000, 640, 320);
  window->show();
  settle(window.get());

  QWidget* field = findField(window.get());
  // With no field, found stays false and evaluate reports the run as not measured.
  if (!field) return r;
  r.emptyBefore = box.text.empty() && fieldText(field).isEmpty();
  r.oneLine = composer->sizeHint().height();
  r.lineHeight = field->fontMetrics().lineSpacing();
  field->setFocus(Qt::OtherFocusReason);
  // A field that does not accept input methods would drop the commit, so the run reports
  // found=false rather than an empty value.
  if (!field->testAttribute(Qt::WA_InputMethodEnabled)) {
    r.found = false;
    return r;
  }

  // Dictation arrives as one committed input-method string.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromStdString(paragraph()));
  QCoreApplication::sendEvent(field, &commit);
  settle(window.get());
  r.value = box.text;
  r.after = composer->sizeHint().height();

  // A press and a release carrying "\r", as a keyboard delivers Return, so the field's own key
  // handling decides between sending and breaking the line.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
  QCoreApplication::sendEvent(field, &press);
  QCoreApplication::sendEvent(field, &release);
  settle(window.get());
  r.sent = box.sent;
  r.valueAfterReturn = box.text;
  r.found = true;
  window->close();
  return r;
}

MacAssistantDictationSelfTests::Result MacAssistantDictationSelfTests::evaluate(const Reading& control,
                                                                                const Reading& decoy) {
  Result result;
  result.lines.push_back(format("control: found=%s emptyBefore=%s oneLine=%.1f after=%.1f sent=%d",
                                yesNo(control.found), yesNo(control.emptyBefore), control.oneLine, control.after,
                                static_cast<int>(control.sent.size())));
  result.lines.push_back(
      format("decoy:   found=%s oneLine=%.1f after=%.1f", yesNo(decoy.found), decoy.oneLine, decoy.after));
  // Either reading lacking its field leaves measured false, which run turns into exit status 2
  // ahead of any failure.
  if (!control.found || !decoy.found) {
    result.lines.push_back("the composer's text field was not found in the hosted view");
    return result;
  }
  result.measured = true;
  auto& f = result.failures;
  if (!control.emptyBefore) f.push_back("CONTROL: the composer was not empty before anything was entered");
  if (control.oneLine <= 0) f.push_back("CONTROL: the composer had no height before anything was entered");
  if (control.value != paragraph())
    f.push_back("the dictated paragraph did not land whole: got " + std::to_string(characters(control.value)) + " of " +
                std::to_string(characters(paragraph())) + " characters");
  // At 640 wide the paragraph takes three lines or more: a field that shows it has grown by at least two.
  if (control.after < control.oneLine + 1.5 * control.lineHeight)
    f.push_back(format("the composer stayed %.1f tall (empty %.1f): a dictated paragraph is clipped instead of shown",
                       control.after, control.oneLine));
  // Passes only with exactly one send equal to the paragraph: no send, a changed text or a second
  // send all fail.
  if (control.sent != std::vector<std::string>{paragraph()})
    f.push_back("Return did not send the paragraph exactly once (sent " + std::to_string(control.sent.size()) + ")");
  if (control.valueAfterReturn.find('\n') != std::string::npos)
    f.push_back("Return put a line break in the field instead of sending");
  // The decoy must stay below the growth threshold the control must reach: with oneLine 36 and
  // lineHeight 17, it fails here at 61.5 or taller.
  if (decoy.after >= decoy.oneLine + 1.5 * decoy.lineHeight)
    f.push_back(
        "DECOY: a one-line field passed the growth check, so the check cannot tell a clipped field from a "
        "grown one");
  return result;
}

// Each measure builds and closes its own window, so the control run and the decoy run share no
// widgets.
int MacAssistantDictationSelfTests::run(std::ostream& out) {
  Reading control = measure(false);
  Reading decoy = measure(true);
  Result result = evaluate(control, decoy);
  for (const std::string& line : result.lines) out << line << "\n";
  // Not measured is reported before failures: without both fields the failure list is empty and
  // says nothing.
  if (!result.measured) {
    out << "dictation selftest: NOT MEASURED\n" << std::flush;
    return 2;
  }
  if (!result.failures.empty()) {
    for (const std::string& failure : result.failures) out << "FAIL " << failure << "\n";
    out << "dictation selftest FAILED (" << result.failures.size() << ")\n" << std::flush;
    return 1;
  }
  out << "dictation selftest OK (control: paragraph whole, field grew, Return sent it once; decoy: one-line field "
         "failed the growth check)\n"
      << std::flush;
  return 0;
}

}  // namespace wendlow
