#pragma once
// For end-to-end runs only: with WL_FEEDBACK_PROBE set to a file, reports four times a second where
// the Help menu, its open popup items and the composer's controls are on screen, and what the
// composer shows, and keeps a picture of the composer beside the file (".png").

#include <QObject>
#include <QString>

namespace wendlow {

class FeedbackProbe : public QObject {
 public:
  static void attachIfRequested();
  static QString report();

 private:
  explicit FeedbackProbe(QString path);
  void write();
  QString path_, last_;
};

}  // namespace wendlow
