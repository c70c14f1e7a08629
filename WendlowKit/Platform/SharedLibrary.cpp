#include "WendlowKit/Platform/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace wendlow {

SharedLibrary::SharedLibrary(std::string soname, std::vector<std::string> functions)
    : soname_(std::move(soname)), functions_(std::move(functions)) {}

std::span<void* const> SharedLibrary::load() {
  std::call_once(once_, [this] { open(); });
  return addresses_;
}

const std::string& SharedLibrary::error() {
  // Read only once load() has finished (call_once orders it), or before anyone called it.
  return error_;
}

void SharedLibrary::open() {
  // A name with a slash is a path, which dlopen would take as it stands, from wherever it points.
  if (soname_.empty() || soname_.find('/') != std::string::npos) {
    error_ = "could not load \"" + soname_ + "\": not a library name";
    return;
  }
  // Kept open for the rest of the process: the addresses handed out stay valid.
  void* handle = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error_ = "could not load " + soname_ + (why ? std::string(": ") + why : std::string());
    return;
  }
  std::vector<void*> addresses;
  addresses.reserve(functions_.size());
  for (const std::string& name : functions_) {
    dlerror();
    void* address = dlsym(handle, name.c_str());
    if (!address) {
      error_ = soname_ + " has no function " + name;
      dlclose(handle);
      return;
    }
    addresses.push_back(address);
  }
  addresses_ = std::move(addresses);
}

}  // namespace wendlow
