#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/app/key_value_store.h"

namespace tavrin::app {

// The key-value storage as one JSON file in `folder` ("storage.json"): a record of texts
// under their keys. Read once at construction. Every set rewrites the whole file
// atomically (a temporary file in the same folder, flushed, then renamed over the old
// one), so a crash leaves the old or the new file, never a torn one. The file is private
// to the user (mode 0600), and written only through a name this process has just created.
// A file that cannot be read or parsed reads as empty and `damaged()`; a later set replaces
// it, after keeping it as "storage.json.bak" (one generation): if it cannot be kept, the
// set fails and the file stays. Keys it holds that the program does not know are kept.
// Writes that would make the file larger than `maxBytes` fail, like a full
// browser storage, so the caller's fallback (dropping thumbnails) has a reason to run.
class FileStore final : public KeyValueStore {
 public:
  static constexpr std::size_t kDefaultMaxBytes = 4 << 20;
  static constexpr const char* kFileName = "storage.json";

  explicit FileStore(std::filesystem::path folder, std::size_t maxBytes = kDefaultMaxBytes);

  [[nodiscard]] std::optional<std::string> get(std::string_view key) const override;
  bool set(std::string_view key, std::string text) override;
  [[nodiscard]] bool damaged() const override { return m_damaged; }
  [[nodiscard]] std::filesystem::path file() const { return m_folder / kFileName; }
  [[nodiscard]] std::filesystem::path backupFile() const;

 private:
  bool write(const nlohmann::json& document) const;
  bool keepOldFile() const;

  std::filesystem::path m_folder;
  std::size_t m_maxBytes;
  nlohmann::json m_document = nlohmann::json::object();
  bool m_damaged = false;
  // The file on disk was not read, so the first write must keep it.
  bool m_keepOld = false;
};

}  // namespace tavrin::app
