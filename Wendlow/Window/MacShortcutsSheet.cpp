#include "Wendlow/Window/MacShortcutsSheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Wendlow/Theme/AppPalette.h"

namespace wendlow {

const std::vector<MacShortcutsSheet::Group>& MacShortcutsSheet::groups() {
  static const std::vector<Group> table = {
      {"Go",
       {{"Ctrl+1", "My Travel"},
        {"Ctrl+2", "For Others"},
        {"Ctrl+3", "Dreams"},
        {"Ctrl+4", "Today"},
        {"Ctrl+5", "Ask AI, the assistant"},
        {"Shift+Ctrl+↑ / Shift+Ctrl+↓", "Previous / next section"},
        {"Ctrl+[", "Back"},
        {"Ctrl+]", "Forward"},
        {"Swipe right / left", "Back / Forward on the touchpad"}}},
      {"Trip", {{"Ctrl+R", "Refresh"}, {"Shift+Ctrl+O", "Open on the web"}}},
      {"Window",
       {{"Ctrl+Alt+U", "Bring Wendlow forward from any app"},
        {"Ctrl+N", "New window, for two trips side by side"},
        {"Ctrl+W", "Close the window (the app stays ready)"},
        {"Ctrl+,", "Settings"},
        {"Ctrl+/", "This list"}}},
  };
  return table;
}

namespace {

QLabel* label(const QString& text, QWidget* parent, const WLDynamicColor& color) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color.resolve(parent));
  l->setPalette(pal);
  return l;
}

}  // namespace

MacShortcutsSheet::MacShortcutsSheet(QWidget* parent) : QDialog(parent) {
  setObjectName("shortcuts");
  setWindowTitle("Keyboard Shortcuts");
  setModal(false);
  setFixedWidth(420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  QLabel* title = label("Keyboard shortcuts", this, AppPalette::ink());
  title->setObjectName("title");
  QFont serif("serif");
  serif.setStyleHint(QFont::Serif);
  serif.setPointSize(22);
  title->setFont(serif);
  layout->addWidget(title);

  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const Group& g : groups()) {
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    QLabel* header = label(QString::fromStdString(g.title).toUpper(), this, AppPalette::inkTertiary());
    header->setObjectName("groupHeader");
    QFont small = header->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setWeight(QFont::DemiBold);
    header->setFont(small);
    block->addWidget(header);
    for (const Row& r : g.rows) {
      auto* line = new QHBoxLayout;
      QLabel* what = label(QString::fromStdString(r.what), this, AppPalette::ink());
      what->setObjectName("what");
      QLabel* keys = label(QString::fromStdString(r.keys), this, AppPalette::accent());
      keys->setObjectName("keys");
      keys->setFont(mono);
      line->addWidget(what);
      line->addSpacing(24);
      line->addStretch(1);
      line->addWidget(keys);
      block->addLayout(line);
    }
    layout->addLayout(block);
  }
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* done = new QPushButton("Done", this);
  done->setObjectName("done");
  done->setDefault(true);
  done->setAutoDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::close);
  bottom->addWidget(done);
  layout->addLayout(bottom);
}

}  // namespace wendlow
