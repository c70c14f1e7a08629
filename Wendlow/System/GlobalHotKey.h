#pragma once
// Ctrl+Alt+U brings the main window forward from any app, also while the app runs without a window.
// On X11 the key is grabbed on the root window, once for every combination of the lock modifiers
// (Caps Lock, Num Lock, Scroll Lock) so that it works whichever of them is on. A grab that the X
// server refuses (another client holds the key) leaves the app without a hot key and without a
// message. Other platforms (Wayland) offer no grab: the hot key is not available there.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

namespace wendlow {

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit GlobalHotKey(QObject* parent = nullptr);
  ~GlobalHotKey() override;

  /// True when this desktop lets an app grab a key (an X11 session).
  static bool isAvailable();
  /// Grabs the key and runs `onFire` on the GUI thread at each press. Does nothing when already
  /// registered; a failure is silent (registered() stays false).
  void registerHotKey(std::function<void()> onFire);
  bool registered() const { return !grabbed_.empty(); }

  /// The modifier sets grabbed: Control+Alt with every combination of the lock modifiers.
  static std::vector<std::uint16_t> modifierVariants(std::uint16_t numLock, std::uint16_t scrollLock);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void fire();
  void release();
  std::function<void()> onFire_;
  std::vector<std::uint16_t> grabbed_;
  std::uint8_t keycode_ = 0;
  bool filterInstalled_ = false;
};

}  // namespace wendlow
