#pragma once
// The sending side of the feedback hub: a person's report with its facts about the app and the
// machine, the snapshot that may go with it, a local copy of every report body in the outbox folder,
// and the rewards copy and contact address the composer shows. Every call here blocks on the network
// and runs off the GUI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Feedback/Feedback.h"

namespace wendlow {

struct FeedbackSendResult {
  enum class Kind { sent, refused, failed };
  Kind kind = Kind::failed;
  std::string text;  // the code for `sent`, the server's message for `refused`
  static FeedbackSendResult sent(std::string code) { return {Kind::sent, std::move(code)}; }
  static FeedbackSendResult refused(std::string message) { return {Kind::refused, std::move(message)}; }
  static FeedbackSendResult failed() { return {}; }
};

struct FeedbackUploadError {
  enum class Kind { badStatus, network, missingAppKey, missingScreenshotID };
  Kind kind = Kind::badStatus;
  long status = 0;
  std::string networkDescription;
  std::string description() const;
};

/// An image fitted into JPEG limits. Decoding images needs the app's image library, so the app
/// installs the fitter; without one snapshots go as they are.
struct FittedImage {
  std::string bytes;
};
using ImageFitter = std::function<std::optional<std::string>(std::string_view bytes, std::optional<int> maxPixel,
                                                             std::optional<std::int64_t> maxBytes)>;

struct FeedbackRewards {
  struct Copy {
    std::string settings_line, sheet_line, confirm_bug, confirm_idea;
    static constexpr auto wire =
        fields(req(&Copy::settings_line, "settings_line"), req(&Copy::sheet_line, "sheet_line"),
               req(&Copy::confirm_bug, "confirm_bug"), req(&Copy::confirm_idea, "confirm_idea"));
    WL_EQUALITY(Copy)
  };
  std::int64_t base_usd = 0;
  std::int64_t max_usd = 0;
  std::string source;
  Copy copy;
  static constexpr auto wire =
      fields(req(&FeedbackRewards::base_usd, "base_usd"), req(&FeedbackRewards::max_usd, "max_usd"),
             req(&FeedbackRewards::source, "source"), req(&FeedbackRewards::copy, "copy"));
  WL_EQUALITY(FeedbackRewards)

  static const FeedbackRewards& builtIn();
  /// The cached copy decoded afresh, or the built-in one.
  static FeedbackRewards current();
  /// Fetches the copy once (blocking) and caches an answer that decodes; errors change nothing.
  static void refresh();
  static std::string cacheKey();
};

namespace FeedbackReport {

inline constexpr int defaultMaxPixel = 1600;
inline constexpr std::int64_t defaultMaxBytes = 1'500'000;
inline constexpr std::size_t outboxMaxFiles = 50;
inline constexpr std::chrono::hours outboxMaxAge{24 * 30};

void setImageFitter(ImageFitter fitter);
/// The fitter's answer with the limits clamped as the upload needs them, or nothing.
std::optional<std::string> fitJPEG(std::string_view bytes, std::optional<int> maxPixel = {},
                                   std::optional<std::int64_t> maxBytes = {});

/// The snapshot's address on the feedback server, or why it did not get there (one retry at most).
std::variant<std::string, FeedbackUploadError> uploadScreenshot(std::string_view bytes, std::string_view contentType);
std::variant<std::string, FeedbackUploadError> postScreenshot(std::string_view bytes, std::string_view contentType);

/// Sends one report. `clientReportID` names the composed report and stays the same when the same
/// report is sent again.
FeedbackSendResult sendReport(FeedbackIntent intent, std::string_view message, std::string_view contact,
                              std::string_view screenshotURL, const std::optional<std::string>& screenshotFailure,
                              std::string_view clientReportID);
FeedbackSendResult postReport(const std::string& body, const std::optional<std::string>& token);

boost::json::object reportBody(FeedbackIntent intent, std::string_view message, std::string_view contact,
                               std::string_view screenshotURL, const std::optional<std::string>& screenshotFailure,
                               std::string_view clientReportID, Instant now);
boost::json::object bundleInfo(const std::optional<std::string>& screenshotFailed, Instant now);
std::string installChannel();
std::string osVersionText();

/// <application support>/FeedbackOutbox (0700); each file 0600. Old files are pruned on write.
std::optional<std::filesystem::path> outboxFolder();
void setOutboxFolder(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> writeToOutbox(std::string_view bytes, Instant now);
void pruneOutbox(const std::filesystem::path& folder, Instant now);
void noteSubmitted(Instant at);

// Contact address.
bool isPlausibleContact(std::string_view trimmed, bool reading);
std::optional<std::string> savedContact(const DefaultsStore& store, const std::vector<std::string>& keys = {});
void rememberContact(std::string_view contact);
std::string lastContact();

}  // namespace FeedbackReport
}  // namespace wendlow
