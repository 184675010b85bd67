#include "ui/app/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tavrin::app {

namespace {

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileStore::FileStore(std::filesystem::path folder, std::size_t maxBytes)
    : m_folder(std::move(folder)), m_maxBytes(maxBytes) {
  std::error_code ec;
  const std::filesystem::path path = file();
  if (!std::filesystem::exists(path, ec)) {
    // A missing file is a first run; a failed check is a damaged store.
    m_damaged = static_cast<bool>(ec);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    m_damaged = true;
    return;
  }
  nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
  if (!document.is_object()) {
    m_damaged = true;
    return;
  }
  m_document = std::move(document);
}

std::optional<std::string> FileStore::get(std::string_view key) const {
  const auto it = m_document.find(key);
  if (it == m_document.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool FileStore::set(std::string_view key, std::string text) {
  nlohmann::json document = m_document;
  document[std::string(key)] = std::move(text);
  if (!write(document)) return false;
  m_document = std::move(document);
  m_damaged = false;
  return true;
}

bool FileStore::write(const nlohmann::json& document) const {
  const std::string text =
      document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (text.size() > m_maxBytes) return false;
  std::error_code ec;
  std::filesystem::create_directories(m_folder, ec);
  if (ec) return false;
  const std::filesystem::path target = file();
  const std::filesystem::path temporary =
      m_folder / (std::string(kFileName) + ".tmp-" + std::to_string(::getpid()));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace tavrin::app
