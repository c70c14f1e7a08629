#pragma once
// The composer's dictation self-check ("--selftest-dictation"): dictated text reaches a Linux text
// field as one input-method commit. A whole paragraph committed at once must land unchanged, make
// the field grow instead of clipping it, and Return must send it exactly once without leaving a line
// break. A decoy run with the one-line variant proves the growth measurement can tell the two apart.

#include <ostream>
#include <string>
#include <vector>

namespace wendlow {

struct MacAssistantDictationSelfTests {
  static const std::string& paragraph();

  struct Reading {
    bool found = false;
    bool emptyBefore = false;
    double oneLine = 0;
    double after = 0;
    std::string value;
    std::vector<std::string> sent;
    std::string valueAfterReturn;
    /// The field's line spacing: how much a field that shows one more line grows.
    double lineHeight = 0;
  };
  struct Result {
    std::vector<std::string> lines;
    std::vector<std::string> failures;
    bool measured = false;
  };

  /// One measured run in a window far off the screen; needs a QApplication.
  static Reading measure(bool decoy);
  /// The verdict of a control and a decoy reading.
  static Result evaluate(const Reading& control, const Reading& decoy);
  /// Both runs, the report on `out`; the exit status (0 passed, 1 failed, 2 not measured).
  static int run(std::ostream& out);
};

}  // namespace wendlow
