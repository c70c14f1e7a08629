/*
 * Turns dropped URLs into local paths and reads a dropped file into memory, checking it against
 * the document limits. System errors are mapped to the file-error reasons shown to the person.
 * readFile stats the file, checks its size and name, and opens it without blocking. It then
 * confirms by device and inode that it opened the same regular file, reads at most one byte past
 * the limit, and checks again. readFileAsync runs readFile on the global thread pool and returns
 * either the bytes or the thrown exception. MacDropHighlight paints a rounded dashed frame, an
 * arrow symbol and a "Drop to file it on <title>" label.
 */
#include "Wendlow/Window/MacDocumentDrop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>

#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Theme/AppPalette.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Documents/WLDocuments.h"

namespace wendlow {

// EACCES and EPERM map to notAllowed, ENOENT, ENOTDIR and ELOOP map to gone, and every other errno
// maps to unreadable. notAFile only comes from readFile's type checks.
DropFileError DropFileError::fromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return DropFileError(Reason::notAllowed);
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return DropFileError(Reason::gone);
    default:
      return DropFileError(Reason::unreadable);
  }
}

namespace {
constexpr EnumTable<DropFileError::Reason, 4> reasonTexts{
    {{{DropFileError::Reason::notAFile, "Only files can be filed on a trip, not folders or devices."},
      {DropFileError::Reason::notAllowed, "Wendlow is not allowed to read that file."},
      {DropFileError::Reason::gone, "That file is no longer there."},
      {DropFileError::Reason::unreadable, "That file could not be read."}}}};
}  // namespace

// A reason missing from reasonTexts falls back to the generic unreadable text.
const char* DropFileError::what() const noexcept {
  const std::string_view text = reasonTexts.text(reason_);
  // The table's texts are string literals, so each ends in '\0'.
  return text.empty() ? "That file could not be read." : text.data();
}

bool MacDocumentDrop::acceptsDrag(const QMimeData* data) { return !droppedFiles(data).isEmpty(); }

// Non-local URLs and empty paths are dropped; acceptsDrag accepts a drag only when at least one
// path remains.
QStringList MacDocumentDrop::droppedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (!path.isEmpty()) files.push_back(path);
  }
  return files;
}

// Trailing slashes are trimmed, keeping a lone "/", before the last component is taken. "/a/b/"
// gives "b", "/" stays "/", and "notes.pdf" with no slash is returned whole.
QString MacDocumentDrop::fileName(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? p : p.mid(slash + 1);
}

std::string MacDocumentDrop::readFile(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const std::string name = fileName(path).toStdString();

  // Look before opening: a folder, FIFO or device is never opened, and the upload's checks run on
  // the size the file system reports, so an oversized or unsupported file is never read.
  struct stat before {};
  if (::stat(native.constData(), &before) != 0) throw DropFileError::fromErrno(errno);
  if (!S_ISREG(before.st_mode)) throw DropFileError(DropFileError::Reason::notAFile);
  WLDocuments::check(static_cast<std::size_t>(before.st_size), name);

  // Non-blocking, so that a file swapped for a FIFO after the look cannot hold the open.
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) throw DropFileError::fromErrno(errno);
  // Closes the descriptor on every exit from here on, including each throw below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) throw DropFileError::fromErrno(errno);
  // A different device or inode means the path was replaced between stat and open, so the open
  // file is not the one whose size was checked.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
    throw DropFileError(DropFileError::Reason::notAFile);

  // At most one byte past the limit: enough to tell a file that grew since the look.
  std::string bytes;
  const std::size_t cap = WLDocuments::maxBytes + 1;
  // The first buffer is one byte larger than the reported size. A file of exactly that size leaves
  // room, so the next read returns 0 without a resize. A reported size of 0 starts with 1 byte.
  bytes.resize(std::min<std::size_t>(cap, static_cast<std::size_t>(opened.st_size) + 1));
  std::size_t got = 0;
  while (got < cap) {
    // When the buffer is full, it grows to twice its size plus 4096, never beyond cap; for
    // example, 1 becomes 4098.
    if (got == bytes.size()) bytes.resize(std::min(cap, bytes.size() * 2 + 4096));
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      // A read interrupted by a signal is retried; any other failure maps through fromErrno.
      if (errno == EINTR) continue;
      throw DropFileError::fromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The string is shrunk to the bytes actually read and checked again, so growth after the stat is
  // judged on the real content.
  bytes.resize(got);
  WLDocuments::check(bytes.size(), name);
  return bytes;
}

QFuture<Outcome<std::string>> MacDocumentDrop::readFileAsync(const QString& path) {
  // path is captured by value for the worker thread. A successful read carries a null exception; a
  // throw gives an empty value and the captured exception.
  return QtConcurrent::run(QThreadPool::globalInstance(), [path]() -> Outcome<std::string> {
    try {
      return {readFile(path), nullptr};
    } catch (...) {
      return {std::nullopt, std::current_exception()};
    }
  });
}

// ---- MacDropHighlight

MacDropHighlight::MacDropHighlight(const QString& tripTitle, QWidget* parent) : QWidget(parent), title_(tripTitle) {
  // Mouse events pass through to the widget beneath, and no background is filled, so only the
  // painted shape covers the target.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

QString MacDropHighlight::text() const { return QStringLiteral("Drop to file it on ") + title_; }

bool MacDropHighlight::event(QEvent* event) {
  // Colours are resolved against the widget at paint time, so an environment change only needs a
  // repaint.
  if (event->type() == vuzavovid::vqEnvironmentChangeEvent()) update();
  return QWidget::event(event);
}

void MacDropHighlight::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);  // the 2-point stroke lies inside the edge
  QPainterPath shape;
  shape.addRoundedRect(box, 14, 14);
  p.fillPath(shape, AppPalette::accentWash().resolve(this));
  QPen dash(AppPalette::accent().resolve(this), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  // With a 2-unit pen, this gives 7-unit dashes and 5-unit gaps.
  dash.setDashPattern({7.0 / 2, 5.0 / 2});  // in units of the pen width
  dash.setMiterLimit(10);
  dash.setDashOffset(0);
  p.setPen(dash);
  p.drawPath(shape);

  // The symbol and the text, centred; the text is drawn as plain text, never interpreted.
  const QColor ink = AppPalette::accentStrong().resolve(this);
  QFont font = WLScaledFont{15, WLScaledFont::TextStyle::title3, QFont::Medium}.font(this);
  p.setFont(font);
  const QFontMetrics fm(font);
  const int glyph = fm.height();
  // Middle elision leaves room for the symbol plus 48 units of margin and gap, and the width never
  // goes below zero.
  const QString label = fm.elidedText(text(), Qt::ElideMiddle, qMax(0, width() - glyph - 48));
  const int textWidth = fm.horizontalAdvance(label);
  // The symbol, an 8-unit gap and the text are centred as one run. Width 400, glyph 20 and text
  // 200 give a total of 228 and x of 86, so the text starts at 114.
  const int total = glyph + 8 + textWidth;
  const int x = (width() - total) / 2;
  const int y = (height() - glyph) / 2;
  p.drawPixmap(x, y, vuzavovid::vqSymbolPixmap(QStringLiteral("arrow.down.doc"), glyph, ink, devicePixelRatioF()));
  p.setPen(ink);
  p.drawText(QRect(x + glyph + 8, y, textWidth + 1, glyph), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             label);
}

}  // namespace wendlow
