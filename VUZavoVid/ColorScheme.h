#pragma once
// Light or dark: what the desktop prefers and what a theme is drawn for.

namespace vuzavovid {

enum class VQColorScheme { light, dark };

}  // namespace vuzavovid
