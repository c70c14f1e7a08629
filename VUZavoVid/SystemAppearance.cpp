#include "VUZavoVid/SystemAppearance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

namespace vuzavovid {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
constexpr int kReadTimeoutMs = 400;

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

std::optional<uint> readPortal(const QString& key) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  call << kNamespace << key;
  call.setAutoStartService(false);
  QDBusMessage reply = bus.call(call, QDBus::Block, kReadTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  return unwrapUint(reply.arguments().constFirst());
}

}  // namespace

VQSystemAppearance::VQSystemAppearance() {
  readAll();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  }
}

VQSystemAppearance* VQSystemAppearance::instance() {
  static VQSystemAppearance* watcher = [] {
    auto* w = new VQSystemAppearance();
    if (QCoreApplication::instance()) w->setParent(QCoreApplication::instance());
    return w;
  }();
  return watcher;
}

void VQSystemAppearance::readAll() {
  colorSchemeValue_ = readPortal(QStringLiteral("color-scheme"));
  contrastValue_ = readPortal(QStringLiteral("contrast"));
  reducedMotionValue_ = readPortal(QStringLiteral("reduced-motion"));
}

void VQSystemAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
  if (ns != kNamespace) return;
  if (key == QLatin1String("color-scheme")) {
    colorSchemeValue_ = unwrapUint(value.variant());
  } else if (key == QLatin1String("contrast")) {
    contrastValue_ = unwrapUint(value.variant());
  } else if (key == QLatin1String("reduced-motion")) {
    reducedMotionValue_ = unwrapUint(value.variant());
  } else {
    return;
  }
  Q_EMIT changed();
}

VQColorScheme VQSystemAppearance::schemeFromPortalValue(std::optional<uint> value) {
  return value == 1u ? VQColorScheme::dark : VQColorScheme::light;
}

VQColorScheme VQSystemAppearance::colorScheme() {
  VQSystemAppearance* w = instance();
  if (w->schemeOverride_) return *w->schemeOverride_;
  return schemeFromPortalValue(w->colorSchemeValue_);
}

bool VQSystemAppearance::increasedContrast() {
  VQSystemAppearance* w = instance();
  if (w->contrastOverride_) return *w->contrastOverride_;
  return w->contrastValue_ == 1u;
}

bool VQSystemAppearance::reducedMotion() { return instance()->reducedMotionValue_ == 1u; }

void VQSystemAppearance::setOverride(std::optional<VQColorScheme> scheme, std::optional<bool> increasedContrast) {
  VQSystemAppearance* w = instance();
  w->schemeOverride_ = scheme;
  w->contrastOverride_ = increasedContrast;
  Q_EMIT w->changed();
}

}  // namespace vuzavovid
