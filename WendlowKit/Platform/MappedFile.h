#pragma once
// A whole file mapped read-only into memory: its bytes are read straight from the page cache, with
// no copy into the heap. Meant for large files that are read once and let go (the launch snapshot).
// Files are replaced by atomic renames in this app, so a mapping keeps seeing the bytes it opened
// even when a newer file takes the name meanwhile.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace wendlow {

class MappedFile {
 public:
  /// The file mapped, or none when it is missing, unreadable or not a regular file (which is never
  /// waited for: a FIFO is no file). An empty file gives an empty view.
  static std::optional<MappedFile> open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  /// The file's bytes; valid while this object lives.
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(const void* data, std::size_t size) : data_(data), size_(size) {}
  void release();
  const void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace wendlow
