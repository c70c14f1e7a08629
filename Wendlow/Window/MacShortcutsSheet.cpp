#include "Wendlow/Window/MacShortcutsSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacTintedLabel.h"

namespace wendlow {

// Keys are spelled as the menus show them (the desktop's own key names, modifiers in its order), so that the sheet
// and the menu never read two ways; "Ctrl+Shift+Up / Down" is the two with the same modifiers.
const std::vector<MacShortcutsSheet::Group>& MacShortcutsSheet::groups() {
  static const std::vector<Group> table = {
      {"Go",
       {{"Ctrl+1", "My Travel"},
        {"Ctrl+2", "For Others"},
        {"Ctrl+3", "Dreams"},
        {"Ctrl+4", "Today"},
        {"Ctrl+5", "Ask AI, the assistant"},
        {"Ctrl+Shift+Up / Down", "Previous / next section"},
        {"Ctrl+[", "Back"},
        {"Ctrl+]", "Forward"},
        {"Swipe right / left", "Back / Forward on the touchpad"}}},
      {"Trip", {{"Ctrl+R", "Refresh"}, {"Ctrl+Shift+O", "Open on the web"}}},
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

// Labels re-tint themselves whenever the window's appearance changes, so the sheet reads right in either
// appearance, also when the appearance is applied after the sheet is built.
MacTintedLabel* label(const QString& text, QWidget* parent, WLScaledFont font, const WLDynamicColor& color) {
  return new MacTintedLabel(text, font, color, parent);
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

  using Style = WLScaledFont::TextStyle;
  using Design = WLScaledFont::Design;
  QLabel* title =
      label("Keyboard shortcuts", this, {22, Style::title2, QFont::Normal, Design::serif}, AppPalette::ink());
  title->setObjectName("title");
  layout->addWidget(title);

  for (const Group& g : groups()) {
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    QLabel* header = label(QString::fromStdString(g.title).toUpper(), this,
                           {11, Style::caption, QFont::DemiBold, Design::standard}, AppPalette::inkTertiary());
    header->setObjectName("groupHeader");
    block->addWidget(header);
    for (const Row& r : g.rows) {
      auto* line = new QHBoxLayout;
      QLabel* what = label(QString::fromStdString(r.what), this, {13, Style::body, QFont::Normal, Design::standard},
                           AppPalette::ink());
      what->setObjectName("what");
      QLabel* keys = label(QString::fromStdString(r.keys), this, {12, Style::body, QFont::Normal, Design::monospaced},
                           AppPalette::accent());
      keys->setObjectName("keys");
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
