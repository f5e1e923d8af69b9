#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/https_download.h"

namespace quillmere::platform {

namespace {

class FileReceiver : public HttpsReceiver {
 public:
  FileReceiver(const std::filesystem::path& file, const DownloadHook& hook,
               const BlockObserver& observer)
      : file_(file), hook_(hook), observer_(observer) {
    block_.reserve(static_cast<std::size_t>(DOWNLOAD_BLOCK_SIZE));
  }

  void begin(std::int64_t total_size) override {
    out_.emplace(file_);
    total_ = total_size;
    if (hook_) hook_(0, DOWNLOAD_BLOCK_SIZE, total_);
  }

  void data(const char* bytes, std::size_t size) override {
    received_ += size;
    while (size > 0) {
      const std::size_t room = static_cast<std::size_t>(DOWNLOAD_BLOCK_SIZE) - block_.size();
      const std::size_t take = size < room ? size : room;
      block_.insert(block_.end(), bytes, bytes + take);
      bytes += take;
      size -= take;
      if (block_.size() == static_cast<std::size_t>(DOWNLOAD_BLOCK_SIZE)) write_block(true);
    }
  }

  // The end of a complete transfer: the last, shorter block and the close.
  void finish() {
    if (!out_) begin(-1);  // defensive: every client calls begin() before returning
    if (!block_.empty()) write_block(true);
    out_->close();
    out_.reset();
  }

  // After a failure: what came is written, without further hook calls, and
  // the first failure is the one reported.
  void keep_what_came() noexcept {
    try {
      if (out_) {
        if (!block_.empty()) out_->write(block_.data(), block_.size());
        out_->close();
        out_.reset();
      }
    } catch (...) {
    }
  }

  std::int64_t total() const { return total_; }
  std::uint64_t received() const { return received_; }

 private:
  void write_block(bool report) {
    out_->write(block_.data(), block_.size());
    if (observer_) observer_(block_.data(), block_.size());
    block_.clear();
    ++blocks_;
    if (report && hook_) hook_(blocks_, DOWNLOAD_BLOCK_SIZE, total_);
  }

  std::filesystem::path file_;
  const DownloadHook& hook_;
  const BlockObserver& observer_;
  std::optional<OutputFile> out_;
  std::vector<char> block_;
  std::int64_t blocks_ = 0;
  std::int64_t total_ = -1;
  std::uint64_t received_ = 0;
};

class MemoryReceiver : public HttpsReceiver {
 public:
  MemoryReceiver(const std::string& url, std::size_t max_bytes) : url_(url), max_(max_bytes) {}
  void begin(std::int64_t total_size) override {
    if (total_size > static_cast<std::int64_t>(max_)) too_large();
  }
  void data(const char* bytes, std::size_t size) override {
    if (size > max_ - body.size()) too_large();
    body.append(bytes, size);
  }
  std::string body;

 private:
  [[noreturn]] void too_large() const {
    throw Error("Falha no download de " + url_ + ": a resposta é maior do que o esperado (" +
                std::to_string(max_) + " bytes no máximo).");
  }
  std::string url_;
  std::size_t max_;
};

}  // namespace

void download_to_file(const std::string& url, const std::filesystem::path& file,
                      const DownloadHook& hook, const BlockObserver& observer) {
  FileReceiver receiver(file, hook, observer);
  try {
    https_get(url, receiver);
  } catch (...) {
    receiver.keep_what_came();
    throw;
  }
  // WinHTTP takes a connection closed early for the end of the body, so the
  // bytes are counted here for both clients.
  if (receiver.total() >= 0 && receiver.received() < static_cast<std::uint64_t>(receiver.total())) {
    receiver.keep_what_came();
    throw Error("Falha no download de " + url + ": a conexão terminou antes do fim (recebidos " +
                std::to_string(receiver.received()) + " de " + std::to_string(receiver.total()) +
                " bytes).");
  }
  receiver.finish();
}

std::string download_to_memory(const std::string& url, std::size_t max_bytes) {
  MemoryReceiver receiver(url, max_bytes);
  https_get(url, receiver);
  return std::move(receiver.body);
}

}  // namespace quillmere::platform
