/*
 * Watches the desktop portal's appearance settings. Construction subscribes to the portal's
 * SettingChanged signal first and then sends one asynchronous ReadAll for the appearance
 * namespace, and neither step waits. A signalled value goes straight into its optional field and
 * marks that key as signalled. The ReadAll answer fills only keys that no signal has touched, so
 * an older snapshot never overwrites a newer change. The static accessors ask the single lazily
 * created instance and prefer a value pinned by setOverride; both paths emit changed.
 */
#include "VUZavoVid/SystemAppearance.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace vuzavovid {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
constexpr int kReadTimeoutMs = 3000;  // an answer this late still applies; nothing waits for it

// Peels nested QDBusVariant layers down to a plain value and reads it as unsigned. A non-numeric
// value gives nullopt, which every accessor reads as light, standard contrast and full motion.
std::optional<uint> unwrapUint(QVariant v) {
  // Older portals wrap the value once more.
  while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
    v = v.value<QDBusVariant>().variant();
  }
  bool ok = false;
  uint n = v.toUInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

VQSystemAppearance::VQSystemAppearance(const QString& service, QObject* parent) : QObject(parent), service_(service) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // With no session bus nothing is subscribed or requested, so every value stays unset and the
  // defaults hold for this watcher's lifetime.
  if (!bus.isConnected()) return;
  // Subscribing before readAll lets a change that arrives while the request is out be caught and
  // flagged in signalled_.
  bus.connect(service_, kPath, kInterface, QStringLiteral("SettingChanged"), this,
              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  readAll();
}

VQSystemAppearance* VQSystemAppearance::instance() {
  // A function-local static, built on the first call and parented to the application object so
  // that it goes with it.
  static VQSystemAppearance* watcher = new VQSystemAppearance(kService, QCoreApplication::instance());
  return watcher;
}

// One request for the whole namespace, answered whenever the portal answers: nothing waits for it.
// Without a portal the bus itself refuses at once; a portal that hangs only leaves the defaults.
void VQSystemAppearance::readAll() {
  QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kInterface, QStringLiteral("ReadAll"));
  call << QStringList{kNamespace};
  call.setAutoStartService(false);
  auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kReadTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
    applyReadAll(answered->reply());
    answered->deleteLater();
  });
}

void VQSystemAppearance::applyReadAll(const QDBusMessage& reply) {
  // An error reply, including a timeout, returns here and leaves every value as it was.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  const QVariant first = reply.arguments().constFirst();
  if (first.userType() != qMetaTypeId<QDBusArgument>()) return;
  const QDBusArgument arg = first.value<QDBusArgument>();
  // Only a map from namespace to a map from key to variant is parsed; any other shape is ignored
  // as a whole.
  if (arg.currentSignature() != QLatin1String("a{sa{sv}}")) return;
  QVariantMap values;
  arg.beginMap();
  while (!arg.atEnd()) {
    QString ns;
    QVariantMap entries;
    arg.beginMapEntry();
    arg >> ns >> entries;
    arg.endMapEntry();
    // Keeps only the appearance namespace; insert merges its entries into values.
    if (ns == kNamespace) values.insert(entries);
  }
  arg.endMap();
  bool moved = false;
  // A setting that changed while the request was out is newer than the request's answer.
  auto take = [&](const char* key, std::optional<uint>& slot, bool signalled) {
    if (signalled || !values.contains(QLatin1String(key))) return;
    auto value = unwrapUint(values.value(QLatin1String(key)));
    // Comparing optionals means an equal value, including both unset, changes nothing. For
    // example, 1 arriving where the slot held nothing sets moved.
    if (value == slot) return;
    slot = value;
    moved = true;
  };
  take("color-scheme", colorSchemeValue_, signalled_.colorScheme);
  take("contrast", contrastValue_, signalled_.contrast);
  take("reduced-motion", reducedMotionValue_, signalled_.reducedMotion);
  // One changed emission covers all three keys.
  if (moved) Q_EMIT changed();
}

void VQSystemAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
  if (ns != kNamespace) return;
  if (key == QLatin1String("color-scheme")) {
    colorSchemeValue_ = unwrapUint(value.variant());
    signalled_.colorScheme = true;
  } else if (key == QLatin1String("contrast")) {
    contrastValue_ = unwrapUint(value.variant());
    signalled_.contrast = true;
  } else if (key == QLatin1String("reduced-motion")) {
    reducedMotionValue_ = unwrapUint(value.variant());
    signalled_.reducedMotion = true;
  } else {
    // Any other key in the namespace returns here without emitting changed.
    return;
  }
  Q_EMIT changed();
}

VQColorScheme VQSystemAppearance::schemeFromPortalValue(std::optional<uint> value) {
  // Only 1 (prefer dark) gives dark. 0, 2, an unset value or any other number gives light.
  return value == 1u ? VQColorScheme::dark : VQColorScheme::light;
}

VQColorScheme VQSystemAppearance::scheme() const { return schemeFromPortalValue(colorSchemeValue_); }
bool VQSystemAppearance::contrastIncreased() const { return contrastValue_ == 1u; }
bool VQSystemAppearance::motionReduced() const { return reducedMotionValue_ == 1u; }

VQColorScheme VQSystemAppearance::colorScheme() {
  VQSystemAppearance* w = instance();
  // A pinned scheme wins over the desktop's value.
  if (w->schemeOverride_) return *w->schemeOverride_;
  return w->scheme();
}

bool VQSystemAppearance::increasedContrast() {
  VQSystemAppearance* w = instance();
  if (w->contrastOverride_) return *w->contrastOverride_;
  return w->contrastIncreased();
}

// Reduced motion has no override and always follows the desktop.
bool VQSystemAppearance::reducedMotion() { return instance()->motionReduced(); }

void VQSystemAppearance::setOverride(std::optional<VQColorScheme> scheme, std::optional<bool> increasedContrast) {
  VQSystemAppearance* w = instance();
  w->schemeOverride_ = scheme;
  w->contrastOverride_ = increasedContrast;
  // Emits even when the pinned values equal the previous ones.
  Q_EMIT w->changed();
}

}  // namespace vuzavovid
