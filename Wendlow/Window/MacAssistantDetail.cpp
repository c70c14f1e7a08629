/*
 * Fills the Ask AI detail with one centred plain-text label saying that the feature isn't
 * available; the model and composer text are not used.
 */
#include "Wendlow/Window/MacAssistantDetail.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wendlow {

MacAssistantDetail::MacAssistantDetail(AppModel&, QString, QWidget* parent) : QWidget(parent) {
  setObjectName("assistantDetail");
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel("Ask AI isn't available in this build of Wendlow.", this);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
}

}  // namespace wendlow
