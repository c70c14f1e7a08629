/*
 * Keeps every updater hook in one process-wide State, made on first use, so each accessor reaches
 * the same fields. Callers assign through the returned references; only setMustNotInstallNow also
 * records that the hold check was given.
 */
#include "Wendlow/Core/UpdaterHooks.h"

namespace wendlow {
namespace {
struct State {
  std::string appKey;
  std::function<bool()> mustNotInstallNow;
  // Set only by setMustNotInstallNow, even when the hook it is handed is empty.
  bool declared = false;
  std::function<void(const std::string&, const std::string&)> notice;
  std::function<bool(const std::string&, const std::string&, const std::string&, const std::string&)> confirm;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

std::string& UpdaterHooks::appKey() { return state().appKey; }
const std::function<bool()>& UpdaterHooks::mustNotInstallNow() { return state().mustNotInstallNow; }
void UpdaterHooks::setMustNotInstallNow(std::function<bool()> hook) {
  state().mustNotInstallNow = std::move(hook);
  state().declared = true;
}
bool UpdaterHooks::liveWorkHookDeclared() { return state().declared; }
std::function<void(const std::string&, const std::string&)>& UpdaterHooks::presentNotice() { return state().notice; }
std::function<bool(const std::string&, const std::string&, const std::string&, const std::string&)>&
UpdaterHooks::presentConfirm() {
  return state().confirm;
}

}  // namespace wendlow
