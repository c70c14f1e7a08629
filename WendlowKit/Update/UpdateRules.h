#pragma once
// The self-updater's small rules, kept free of any state so that each can be tested alone: version
// texts and their order, shell quoting for the swap script, the copy-wait setting, the in-use
// deferral rule and the readable fill of the card's primary button.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow::UpdateRules {

/// True for dotted numbers without leading zeros, one to four groups of at most nine digits each
/// (`^(0|[1-9][0-9]{0,8})(\.(0|[1-9][0-9]{0,8})){0,3}$`). Only such versions are accepted from
/// the feed and from a staged build, so that text and numeric order agree and a version can
/// safely become part of a folder name.
bool isPlainVersion(std::string_view version);

/// -1, 0 or 1 for two version texts: split on ".", empty pieces dropped, each piece read as a
/// decimal integer with an optional sign (a piece that does not read counts 0), compared piece by
/// piece over the longer list, a missing piece counting 0.
int compareVersions(std::string_view a, std::string_view b);

/// True when `text` holds a control character (bytes 0x00-0x1f and 0x7f) other than those in `allowed`.
bool hasControl(std::string_view text, std::string_view allowed = {});

/// A build number given as text: a decimal integer with an optional sign; none when it does not read.
std::optional<std::int64_t> readBuild(std::string_view text);

/// True when (version, build) is newer than (thanVersion, thanBuild): versions decide first,
/// builds break a tie.
bool isNewer(std::string_view version, std::int64_t build, std::string_view thanVersion, std::int64_t thanBuild);

/// The text enclosed in single quotes for /bin/sh, each single quote written as '\''.
std::string shellQuote(std::string_view text);

/// The running-copy wait of the swap script from the "VQU_COPY_WAIT" value: an integer 1 to 3600,
/// else the default 60.
int copyWaitSeconds(const char* value);

/// A settings-suite name given in the environment: `^[A-Za-z0-9._-]{1,100}$`, not "." or "..".
bool isPlainSuiteName(std::string_view name);

/// The deferral rule: an automatic install waits while the person uses the app and touched the
/// machine in the last 900 seconds, or in the last 3600 seconds while the display is held awake.
/// An idle time that is negative or not a number makes it wait.
bool shouldDefer(bool inUse, double idleSeconds, bool displayHeldAwake);

/// The display-held reading from the number of screensaver inhibitors: none (unreadable) counts as held.
bool displayHeldAwake(std::optional<int> inhibitors);

/// sRGB components 0 to 1.
using Rgb = std::array<double, 3>;
/// White text on a button: the contrast ratio against white.
double contrastWithWhite(const Rgb& colour);
/// Darkens `colour` 4 % at a time toward black, at most 40 steps, until white text on it reaches 4.6:1.
Rgb contrastingFill(const Rgb& colour);

}  // namespace wendlow::UpdateRules
