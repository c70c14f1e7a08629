#pragma once
// The kit's defaults store seen as the theme's reader and writer of text values.

#include "Wendlow/Theme/ThemeSetting.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

class StoreDefaults final : public DefaultsReader, public DefaultsWriter {
 public:
  explicit StoreDefaults(DefaultsStore& store) : store_(store) {}
  std::optional<std::string> stringForKey(std::string_view key) const override { return store_.string(key); }
  void setString(std::string_view key, std::string_view value) override { store_.setString(key, value); }

 private:
  DefaultsStore& store_;
};

}  // namespace wendlow
