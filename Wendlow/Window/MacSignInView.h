#pragma once
// The sign-in window: the whole content of the main window while nobody is signed in. It offers an
// e-mail address with a password, a six-digit code mailed to that address, the maker's account in
// the browser, a passkey and Google. Every rule a test needs (enabling, the code filter, the
// sentences) lives in WendlowKit/SignIn/SignInRules; this file places widgets and runs the actions.

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Prefs.h"
#include "WendlowKit/SignIn/Passkey.h"
#include "WendlowKit/SignIn/SignInRules.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace wendlow {

class AppModel;
class WLClient;

class MacSignInView : public QWidget {
  Q_OBJECT
 public:
  enum class Stage { credentials, code };
  enum class Field { email, password, code };

  explicit MacSignInView(AppModel& model, QWidget* parent = nullptr);
  /// A browser sign-in still waiting ends with the window: its listener or callback wait closes.
  ~MacSignInView() override;

  Stage stage() const { return stage_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }
  bool codeWasConsumedElsewhere() const { return codeWasConsumedElsewhere_; }
  const std::optional<std::string>& waitingForBrowser() const { return waitingForBrowser_; }
  const std::optional<SsoProviders>& providers() const { return providers_; }
  SignInRules::Layout layout() const { return layout_; }
  /// Whether the form waits on the keyring (disabled until it has ended): the silent keyring sign-in's hand-off,
  /// the launch's read of the session or a sign-in's save.
  bool keyringWait() const { return keyringWait_; }
  /// Whether the keyring's wait row shows: the launch's read or a sign-in's save is open, and the model says
  /// what it waits for.
  bool keyringRowShown() const;
  /// What "Stop Waiting" does (the model's `stopWaitingForKeyring` unless a test gives another).
  void setStopWaitingAction(std::function<void()> action) { stopWaitingAction_ = std::move(action); }
  /// The address a sign-in window sent a code to and still waits for (its code stage is up); the latest such
  /// window's when several do; none when no window waits for a code.
  static std::optional<std::string> awaitedCodeEmail();
  bool continued() const { return continued_; }
  /// How long a browser sign-in may stay away before the window gives up (600 s; tests shorten it).
  void setBrowserPatience(std::chrono::milliseconds patience) { browserPatience_ = patience; }
  /// The passkey authenticator (the build's standard one unless a test gives another).
  void setAuthenticator(std::shared_ptr<PasskeyAuthenticator> authenticator) {
    authenticator_ = std::move(authenticator);
  }

  // Actions (the controls run them; tests may too).
  QCoro::Task<> sendCode();
  QCoro::Task<> signInWithPassword();
  QCoro::Task<> submitCode();
  QCoro::Task<> signInWithHalvorn();
  QCoro::Task<> signInWithPasskey();
  QCoro::Task<> signInWithGoogle();
  void startHalvornBrowser();
  void startPasskey();
  void startGoogle();
  void cancelBrowserWait();
  void backToCredentials();
  void useDifferentEmail();
  void createAccountByCode();
  void continueWithEmail();
  void focusPassword();
  /// "Stop Waiting" of the keyring's wait row.
  void stopWaiting();

 Q_SIGNALS:
  /// Any of the state above changed (the window re-applies its enabling and rows).
  void stateChanged();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Column {
    QWidget* box;
    QVBoxLayout* layout;
  };
  /// A vertical stack without margins; `width` 0 leaves the width to the layout.
  Column column(QWidget* parent, const char* name, int width, int spacing);
  /// A button that reads as a text link; `group` is the enabling list it joins, if any.
  QPushButton* link(const QString& text, const char* name, QWidget* parent, QList<QPushButton*>* group,
                    std::function<void()> action);
  /// The e-mail or password field (plain: the underlined look of the field groups).
  QLineEdit* lineEdit(QWidget* parent, bool password, bool plain);
  QWidget* fieldGroup(bool password, std::function<void()> onReturn);
  QPushButton* codeLink(QWidget* parent, bool passwordStep);
  QWidget* buildMasthead();
  QWidget* buildLayoutD();
  QWidget* buildLayoutA();
  QWidget* buildLayoutB();
  QWidget* buildLayoutC();
  QWidget* wendlowAccountSection(int width);
  QWidget* studiosAccountSection(int width);
  QWidget* buildLayoutEEmailStep();
  QWidget* buildLayoutEPasswordStep();
  QWidget* buildCodeStage();
  QWidget* buildProviderButtons();
  QWidget* emailGroup(bool continueOnReturn);
  QWidget* passwordGroup();
  QWidget* orRow(int padding);
  QPushButton* googleButton();
  QPushButton* goldSignInButton(bool passwordStep);
  /// The filled accent "Sign in" of layout A and of the code stage.
  QPushButton* prominentSignInButton(QWidget* parent, const char* name);
  /// An outlined full-width provider button with its glyph (a symbol, or "mark:" and a letter).
  QPushButton* providerButton(const QString& text, const char* name, const QString& glyph, QWidget* parent);
  void addSpinner(QPushButton* button);
  /// Applies the colours of the appearance the window is in now (also to widgets made before a switch).
  void recolour();
  void codeChanged(const QString& text);
  void setFocusTo(Field field);
  /// The field the keyboard goes back to after a failed sign-in: the code field in the code stage, else the
  /// password field (the e-mail field at layout E's e-mail step, which shows none).
  Field failureField() const;
  QLineEdit* fieldOf(Field field) const;
  /// Puts the keyboard in the failure field, which a screen reader then reads with the error row's sentence.
  void focusAfterFailure();
  void setError(std::optional<std::string> sentence);
  /// Gives `control` the error row's sentence as its description (taking it from the control that had it), so a
  /// screen reader tells it as the control takes the keyboard, or at once when it has it already.
  void describeWithError(QWidget* control);
  /// Whether the keyring's wait row is wanted: the launch's read or a sign-in's save is open, and the model says
  /// what it waits for.
  bool keyringRowWanted() const;
  /// Shows the keyring's wait row with the model's sentence ("Stop Waiting" takes the keyboard as it appears).
  void showKeyringRow();
  /// The row's sentence whole in the view's width.
  void sizeKeyringRow();
  /// The control with the window's keyboard, when it is in this view.
  QWidget* keyboardInView() const;
  /// Keeps the keyboard where it belongs while the form's own request runs (see `keeper_`).
  void holdKeyboard(bool rowWanted);
  /// Follows the model once the changes it tells in one go are all in (the model tells a wait's end, then what it
  /// ended in).
  void settleLater();
  void settle();
  /// Follows the model's keyring attempt: the form waits while it runs, then takes the keyboard back.
  /// The keyring sign-in's hand-off is out, the launch waits for the stored session, or a sign-in's is being stored.
  bool keyringHolds() const;
  void followKeyringAttempt();
  /// Where the keyboard goes as a wait ends.
  QWidget* keyboardAfterWait() const;
  void refresh();
  /// Scrolls the shown wait and error rows into view, once the page has laid them out.
  void revealRows();
  /// Puts the error row under the stage (a refusal: where the person tries again) or above the page that scrolls
  /// (a sentence of the keyring's, which shows whole without scrolling with the control that has the keyboard).
  void placeErrorRow(bool abovePage);
  /// Places the page from its stage, keeping room under it for a row (closing up the default form's gaps as
  /// far as the window needs for that).
  void fitPage();
  /// The room kept under the stage for a wait or error row.
  int rowRoom() const;
  QCoro::Task<> loadProviders();
  /// The start of the passkey and browser sign-ins: the busy guard, a clean slate, the wait row for a
  /// browser (its provider's name), the usage counter. False when busy.
  bool beginProviderAction(std::optional<std::string> browser, int counter);
  /// Starts a browser sign-in's wait: a new attempt serial, the wait row, and its watchdog.
  std::uint64_t beginBrowserWait(const std::string& label);
  void watchBrowser(std::uint64_t attempt, std::string label);
  /// Runs one sign-in call of the app API off the GUI thread and adopts its session (which replaces
  /// this view); the failure, or none on success or when the window went away meanwhile.
  struct ApiFailure {
    std::exception_ptr error;
  };
  QCoro::Task<ApiFailure> apiSignIn(std::function<AuthSession(const WLClient&)> call);
  /// Trades a provider's identity token for a session through the app API ("auth/sso").
  QCoro::Task<> finishSSO(std::string provider, std::string idToken, std::string label);
  void recordSignInFailure(std::exception_ptr failure);
  void bump(int counter);
  /// Ends a maker-account sign-in: adopts the session, or shows and records the failure (a cancel
  /// shows and records nothing).
  void finishMakerSignIn(const std::optional<AuthSession>& session, std::exception_ptr failure);

  AppModel& model_;
  SignInRules::Layout layout_;
  Stage stage_ = Stage::credentials;
  bool busy_ = false;
  std::optional<std::string> error_;
  bool codeWasConsumedElsewhere_ = false;
  std::optional<SsoProviders> providers_;
  std::optional<std::string> waitingForBrowser_;
  bool continued_ = false;
  bool keyringWait_ = false;
  QPointer<QWidget> keyboardBeforeWait_;  // where the keyboard was when the keyring wait began
  bool refusedInWait_ = false;            // the model told a refusal while the form waited
  QPointer<QWidget> described_;           // the control the error row's sentence describes
  QString describedWith_;                 // that sentence
  QString errorSentence_;                 // the error row's sentence as the last refresh placed it
  bool settleQueued_ = false;
  std::optional<std::string> refusal_;  // a refusal the model told, not yet followed
  // The field that keeps the keyboard while the form's own request runs: it takes no input meanwhile, but holds
  // the keyboard, which a disabled field would pass on.
  QPointer<QLineEdit> keeper_;
  std::function<void()> stopWaitingAction_;
  std::string codeEmail_;          // the address the last code went to (trimmed)
  std::uint64_t codeRequest_ = 0;  // which code request that was, app-wide; 0: none sent
  static inline std::uint64_t codeRequests = 0;
  bool shown_ = false;
  bool googleConfigured_ = false;
  std::uint64_t browserAttempt_ = 0;  // the browser attempt the window waits for; 0 when none
  std::uint64_t browserSerial_ = 0;   // the last attempt number given out
  std::chrono::milliseconds browserPatience_{std::chrono::seconds(600)};
  QString lastCode_;
  std::shared_ptr<PasskeyAuthenticator> authenticator_;

  QLineEdit* emailEdit_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  QLineEdit* codeEdit_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* mastheadLayout_ = nullptr;
  QVBoxLayout* formColumn_ = nullptr;  // layout D's rows
  QVBoxLayout* explainerLayout_ = nullptr;
  QSpacerItem* topSpace_ = nullptr;
  QWidget* rowRoom_ = nullptr;  // holds the wait and error rows
  /// The page's margin under a row that appears.
  static constexpr int rowMargin = 12;
  /// The keyring wait row's padding at its sides, and the room between its spinner and its sentence.
  static constexpr int keyringPadding = 14, keyringGap = 10;
  QWidget* credentials_ = nullptr;
  QWidget* emailStep_ = nullptr;
  QWidget* passwordStep_ = nullptr;
  QWidget* codeStage_ = nullptr;
  QLabel* codeSentTo_ = nullptr;
  QWidget* waitSpinner_ = nullptr;
  QWidget* waitRow_ = nullptr;
  QLabel* waitText_ = nullptr;
  QWidget* errorRow_ = nullptr;
  QLabel* errorText_ = nullptr;
  QLabel* filesLeft_ = nullptr;    // where a sign-out's files are still, when no mark of them could be kept
  QWidget* keyringRow_ = nullptr;  // what the launch's read or a sign-in's save waits for, above the page
  QWidget* keyringColumn_ = nullptr;
  QWidget* keyringSpinner_ = nullptr;
  QLabel* keyringText_ = nullptr;
  QPushButton* stopWaiting_ = nullptr;
  QPushButton* resendButton_ = nullptr;
  QPushButton* backButton_ = nullptr;        // the code stage's "Back"
  QList<QPushButton*> signInButtons_;        // layouts A to D
  QList<QPushButton*> passwordStepButtons_;  // layout E's password step
  QList<QPushButton*> codeLinks_;
  QList<QPushButton*> continueButtons_;
  QList<QPushButton*> providerButtons_;
  QList<QPushButton*> googleButtons_;
  QList<QPushButton*> busyLinks_;
  QPushButton* explainerLink_ = nullptr;  // "What's a Halvorn account?" (layout D)
  QList<QWidget*> spinners_;
  QPushButton* codeSubmit_ = nullptr;
  QLabel* signingInAs_ = nullptr;
  QLabel* providerCaption_ = nullptr;  // layout A
};

}  // namespace wendlow
