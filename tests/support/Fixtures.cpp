/*
 * Reads named fixture files from the test data folder into strings.
 */
#include "support/Fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace wendlow::test {

// The folder comes from a compile-time macro.
std::filesystem::path fixtureFolder() { return std::filesystem::path(WENDLOW_TEST_DATA_DIR); }

std::string fixture(std::string_view name) {
  const std::filesystem::path path = fixtureFolder() / std::string(name);
  // Binary mode returns the file's bytes unchanged.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("fixture not readable: " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace wendlow::test
