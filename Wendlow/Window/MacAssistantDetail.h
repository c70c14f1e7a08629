#pragma once
// The detail of the "Ask AI" lane. It holds a plain stand-in until the assistant view exists.

#include <QWidget>

namespace wendlow {

class AppModel;

class MacAssistantDetail : public QWidget {
  Q_OBJECT
 public:
  MacAssistantDetail(AppModel& model, QString composerText, QWidget* parent = nullptr);
};

}  // namespace wendlow
