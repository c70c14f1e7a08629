#pragma once
// "--window-shot DIR": a capture mode for build pipelines. When the screenshot-run gate allows it,
// renders the keyboard-shortcut sheet and the settings window's "Shortcut and startup" card (with
// the live login row) offscreen into PNG files, light then dark, prints one line per file and ends.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <ostream>
#include <vector>

#include "Wendlow/System/DroveShotGate.h"

namespace wendlow {

struct MacWindowShot {
  /// The settings card "Shortcut and startup": the hot-key row and a fresh login row.
  static QWidget* makeLoginScene(QWidget* parent = nullptr);
  /// Renders the four files into `dir` (created when missing); one line per file.
  static QStringList renderShots(const QString& dir);
  /// One file: "wrote …" or "FAILED …".
  static QString render(QWidget* view, int width, std::optional<int> height, bool dark, const QString& path);
  /// The launch gate: none without the switch and a folder after it; else the exit status.
  static std::optional<int> runIfRequested(const std::vector<std::string>& arguments, std::ostream& out,
                                           std::ostream& err,
                                           const DroveShotGate::Probes& probes = DroveShotGate::Probes::system());
};

}  // namespace wendlow
