#pragma once
// Files dropped on a trip: which drags the trip view takes, how a dropped file is read (checked
// first, then read off the GUI thread, never more than the upload accepts), and the highlight shown
// while a drag hovers.

#include "WendlowKit/Coding/Json.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <optional>
#include <string>

#include "Wendlow/Core/Network.h"
#include "WendlowKit/API/WLError.h"

class QMimeData;

namespace wendlow {

/// A dropped file that could not be read; its description is a sentence for the traveler.
class DropFileError : public std::exception, public LocalizedError {
 public:
  enum class Reason { notAFile, notAllowed, gone, unreadable };
  explicit DropFileError(Reason reason) : reason_(reason) {}
  /// The reason for an errno value of a failed stat, open or read.
  static DropFileError fromErrno(int error);
  Reason reason() const noexcept { return reason_; }
  std::optional<std::string> errorDescription() const override { return std::string(what()); }
  const char* what() const noexcept override;

 private:
  Reason reason_;
};

struct MacDocumentDrop {
  /// True when the drag carries at least one local file (and so shows the highlight).
  static bool acceptsDrag(const QMimeData* data);
  /// The local files of a drag, in order; other URLs and texts are left out.
  static QStringList droppedFiles(const QMimeData* data);
  /// The name a dropped file is shown and sent under: its path's last component.
  static QString fileName(const QString& path);

  /// Reads a dropped file for the upload: it must be a regular file (no folder, FIFO, socket or
  /// device) that passes the upload's checks on its size and name as `stat` gives them; then at
  /// most the upload's limit is read. Throws `WLError` (the upload's checks) or `DropFileError`.
  /// Blocks; call it off the GUI thread.
  static std::string readFile(const QString& path);
  /// `readFile` on a worker thread.
  static QFuture<Outcome<std::string>> readFileAsync(const QString& path);
};

/// Drawn over the trip view while a drag of files hovers: a dashed rounded outline on the accent
/// wash, and "Drop to file it on <trip>". It takes no mouse events.
class MacDropHighlight : public QWidget {
  Q_OBJECT
 public:
  MacDropHighlight(const QString& tripTitle, QWidget* parent = nullptr);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QString title_;
};

}  // namespace wendlow
