#pragma once
// Where the feedback hub gets the bearer token of its uploads: a provider the main window installs on
// its first appearance. It may give nothing (signed out, or no token in time); the report then goes
// without one.

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace wendlow::FeedbackToken {

using Provider = std::function<QCoro::Task<std::optional<std::string>>()>;

/// Replaces the provider (GUI thread).
void install(Provider provider);
/// The installed provider, or an empty function before the first main window appeared.
const Provider& provider();

}  // namespace wendlow::FeedbackToken
