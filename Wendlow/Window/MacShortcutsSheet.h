#pragma once
// The "Keyboard Shortcuts" window's content: the app's shortcuts and touchpad gestures in three
// titled groups, read-only, with a "Done" button (Return) that closes the window.

#include <QDialog>

#include <string>
#include <vector>

namespace wendlow {

class MacShortcutsSheet : public QDialog {
  Q_OBJECT
 public:
  struct Row {
    std::string keys;
    std::string what;
    std::string id() const { return keys + what; }
  };
  struct Group {
    std::string title;
    std::vector<Row> rows;
  };
  static const std::vector<Group>& groups();

  explicit MacShortcutsSheet(QWidget* parent = nullptr);
};

}  // namespace wendlow
