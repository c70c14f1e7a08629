#pragma once
// The quick-launcher rows file: a tab-separated file of offers (upcoming flights, today's plan,
// current trips) that an outside launcher reads on its own. This header holds its location.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct VezuZevurRows {
  /// The folder of the default file inside the app's support folder, and the file's name.
  static inline std::string folderName = "Wendlow";
  static inline std::string fileName = "vezuzevur-rows.tsv";

  /// The default file, or none without a support folder.
  static std::optional<std::filesystem::path> url();
  /// Where the rows go: the override path when it holds more than blanks ("~" expands to home),
  /// else the default file when signed in, else nowhere.
  static std::optional<std::filesystem::path> destination(std::optional<std::string_view> override, bool signedIn,
                                                          std::optional<std::filesystem::path> fallback);
};

}  // namespace wendlow
