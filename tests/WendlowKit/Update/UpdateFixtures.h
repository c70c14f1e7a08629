/*
 * KeyPair makes a fresh Ed25519 key with OpenSSL and signs messages with it, and makeZip writes
 * ZipEntry lists into an in-memory zip with libarchive. appInfo, appEntries and installApp build
 * matching metadata, archive entries and an installed copy of one tiny app, so an archive and an
 * installed prefix can be made from the same AppInfo.
 */
#pragma once
// Test material for the updater, all made at test time: an Ed25519 key pair, signed zip archives
// of a tiny installed app, and installed copies of that app in a scratch prefix.

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "WendlowKit/Update/AppInfo.h"

namespace wendlow::testing {

class KeyPair {
 public:
  // Throws if key generation fails; an Ed25519 raw public key is 32 bytes, copied into publicKey_.
  KeyPair() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
      throw std::runtime_error("ed25519 keygen");
    EVP_PKEY_CTX_free(ctx);
    key_.reset(key);
    std::size_t length = 32;
    publicKey_.resize(32);
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(publicKey_.data()), &length);
  }
  const std::string& publicKey() const { return publicKey_; }
  // Ed25519 signs the whole message in one pass, so no digest is given to EVP_DigestSignInit, and
  // the signature is always 64 bytes.
  std::string sign(const std::string& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    std::string signature(64, '\0');
    std::size_t length = 64;
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return signature;
  }

 private:
  // Owns the key and frees it with EVP_PKEY_free.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
  std::string publicKey_;
};

struct ZipEntry {
  std::string name;
  char type = 'f';  // 'f' file, 'd' folder, 'l' link (data is the target), 'p' FIFO
  std::string data;
  unsigned mode = 0644;
};

inline std::string makeZip(const std::vector<ZipEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  // archive_write_open_memory writes into a fixed buffer, so room is 1 MiB plus each entry's data
  // and name and 512 bytes; used receives the bytes written.
  std::size_t room = 1024 * 1024;
  for (const auto& e : entries) room += e.data.size() + e.name.size() + 512;
  std::vector<char> buffer(room);
  std::size_t used = 0;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    // The full mode is set, setuid and setgid included, so the extract test can check that they
    // are dropped.
    archive_entry_set_perm(entry, e.mode);
    if (e.type == 'd') {
      archive_entry_set_filetype(entry, AE_IFDIR);
    } else if (e.type == 'l') {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.data.c_str());
    } else if (e.type == 'p') {
      archive_entry_set_filetype(entry, AE_IFIFO);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      // Only regular files get a size; a link carries its target in the symlink field, and folders
      // and FIFOs carry no data.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(a, entry);
    if (e.type == 'f' && !e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  // used holds the archive's final length once the writer is closed.
  return std::string(buffer.data(), used);
}

// The fixed name and the program path "bin/wendlow" match the files appEntries and installApp
// write.
inline AppInfo appInfo(std::string version, std::string build, std::string id = "com.halvornstudios.wendlow") {
  return AppInfo{std::move(id), "Wendlow", std::move(version), std::move(build), "bin/wendlow"};
}

/// The entries of an installed copy named `top` (the prefix's folder name).
inline std::vector<ZipEntry> appEntries(const std::string& top, const AppInfo& info,
                                        const std::string& program = "#!/bin/sh\nexit 0\n") {
  // The top folder, app-info holding info.text(), and an executable program at the path AppInfo
  // names, plus a readme.
  return {{top + "/", 'd', "", 0755},
          {top + "/app-info", 'f', info.text(), 0644},
          {top + "/bin/", 'd', "", 0755},
          {top + "/bin/wendlow", 'f', program, 0755},
          {top + "/share/readme.txt", 'f', "hello", 0644}};
}

/// Writes an installed copy at `prefix`.
inline void installApp(const std::filesystem::path& prefix, const AppInfo& info,
                       const std::string& program = "#!/bin/sh\nexit 0\n") {
  // Writes the same app-info and program as appEntries, without the readme, then marks the program
  // executable.
  std::filesystem::create_directories(prefix / "bin");
  std::ofstream(prefix / "app-info") << info.text();
  std::ofstream(prefix / "bin/wendlow") << program;
  ::chmod((prefix / "bin/wendlow").c_str(), 0755);
}

}  // namespace wendlow::testing
