/*
 * Wraps the platform client https_get with receivers behind the two public download calls.
 * download_to_file feeds a FileReceiver, which gathers the body into DOWNLOAD_BLOCK_SIZE blocks
 * and writes each one, showing it to the observer and then to the hook. Once https_get returns,
 * the byte count is checked against the announced length before finish() writes the last, shorter
 * block. On any failure keep_what_came saves the buffered bytes without hook calls, and the
 * exception propagates. download_to_memory uses a MemoryReceiver, which enforces its size cap on
 * both the announced length and the bytes received.
 */
#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/file_ops.h"
#include "platform/https_download.h"
#include "platform/https_download_internal.h"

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
    // The file is opened only here, once the client has accepted the response, so a failure before
    // that creates no file.
    out_.emplace(file_);
    total_ = total_size;
    if (hook_) hook_(0, DOWNLOAD_BLOCK_SIZE, total_);
  }

  void data(const char* bytes, std::size_t size) override {
    // Counted as bytes arrive, so download_to_file can compare the count with the announced length
    // even when the client took an early close for the end of the body.
    received_ += size;
    while (size > 0) {
      // Example: with 60 KiB buffered and 10 KiB arriving, 4 KiB fill the block, which is then
      // written, and the other 6 KiB start the next block.
      const std::size_t room = static_cast<std::size_t>(DOWNLOAD_BLOCK_SIZE) - block_.size();
      const std::size_t take = size < room ? size : room;
      block_.insert(block_.end(), bytes, bytes + take);
      bytes += take;
      size -= take;
      if (block_.size() == static_cast<std::size_t>(DOWNLOAD_BLOCK_SIZE)) write_block();
    }
  }

  // The end of a complete transfer: the last, shorter block and the close.
  void finish() {
    if (!out_) begin(-1);  // defensive: every client calls begin() before returning
    // The last block goes through write_block like the others, so the observer and the hook both
    // see it.
    if (!block_.empty()) write_block();
    out_->close();
    out_.reset();
  }

  // After a failure: what came is written, without further hook calls, and
  // the first failure is the one reported.
  void keep_what_came() noexcept {
    try {
      if (out_) {
        // Written directly rather than through write_block, so neither the observer nor the hook
        // runs for these bytes.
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
  void write_block() {
    out_->write(block_.data(), block_.size());
    if (observer_) observer_(block_.data(), block_.size());
    block_.clear();
    ++blocks_;
    if (hook_) hook_(blocks_, DOWNLOAD_BLOCK_SIZE, total_);
  }

  std::filesystem::path file_;
  // References to the caller's hook and observer; download_to_file keeps them alive for the whole
  // life of the receiver.
  const DownloadHook& hook_;
  const BlockObserver& observer_;
  std::optional<OutputFile> out_;
  std::vector<char> block_;
  std::int64_t blocks_ = 0;
  // Stays -1 until begin() reports the announced length, or when no length was announced.
  std::int64_t total_ = -1;
  std::uint64_t received_ = 0;
};

class MemoryReceiver : public HttpsReceiver {
 public:
  MemoryReceiver(const std::string& url, std::size_t max_bytes) : url_(url), max_(max_bytes) {}
  void begin(std::int64_t total_size) override {
    // An announced length over the cap fails before any byte is stored. An unknown length (-1)
    // never exceeds the cap.
    if (total_size > static_cast<std::int64_t>(max_)) too_large();
  }
  void data(const char* bytes, std::size_t size) override {
    // Written as a subtraction so no sum can overflow; body.size() never exceeds max_, so the
    // subtraction can't wrap. Example: with max 100 and 90 bytes held, 11 more fail and 10 fit.
    if (size > max_ - body.size()) too_large();
    body.append(bytes, size);
  }
  std::string body;

 private:
  [[noreturn]] void too_large() const {
    fail_download(url_, "a resposta é maior do que o esperado (" + std::to_string(max_) +
                            " bytes no máximo).");
  }
  std::string url_;
  std::size_t max_;
};

}  // namespace

// The status argument is used only in the three HTTP status texts. `other`, and any value no case
// matches, falls through to the generic text.
std::string download_failure_text(DownloadFailure failure, long http_status) {
  const std::string status = std::to_string(http_status);
  switch (failure) {
    case DownloadFailure::name_not_found:
      return "o nome do servidor não foi encontrado.";
    case DownloadFailure::cannot_connect:
      return "não foi possível conectar ao servidor.";
    case DownloadFailure::no_answer:
      return "o servidor não respondeu em " + std::to_string(kConnectSeconds) + " segundos.";
    case DownloadFailure::stalled:
      return "a transferência ficou parada por mais de " + std::to_string(kStallSeconds) +
             " segundos.";
    case DownloadFailure::no_answer_or_stalled:
      return "o servidor não respondeu em " + std::to_string(kConnectSeconds) +
             " segundos, ou a transferência ficou parada por mais de " +
             std::to_string(kStallSeconds) + " segundos.";
    case DownloadFailure::bad_certificate:
      return "o certificado do servidor não é válido.";
    case DownloadFailure::tls_failed:
      return "não foi possível estabelecer a conexão segura (TLS).";
    case DownloadFailure::tls_failed_or_certificate:
      return "não foi possível estabelecer a conexão segura (TLS); o certificado do servidor pode "
             "não ser válido.";
    case DownloadFailure::too_many_redirects:
      return "redirecionamentos demais (mais de " + std::to_string(kMaxRedirects) + ").";
    case DownloadFailure::redirect_not_followed:
      return "um redirecionamento não pôde ser seguido (mais de " + std::to_string(kMaxRedirects) +
             ", ou para um endereço sem HTTPS).";
    case DownloadFailure::not_https:
      return "o endereço não usa HTTPS.";
    case DownloadFailure::not_https_here_or_after:
      return "o endereço, ou um redirecionamento, não usa HTTPS.";
    case DownloadFailure::cut_short:
      return "a conexão terminou antes do fim dos dados.";
    case DownloadFailure::interrupted:
      return "a conexão foi interrompida.";
    case DownloadFailure::http_status:
      return "o servidor respondeu com o código HTTP " + status + ".";
    case DownloadFailure::redirect_status:
      return "o servidor respondeu com um redirecionamento que não pôde ser seguido (código HTTP " +
             status + ").";
    case DownloadFailure::redirect_without_target:
      return "o servidor respondeu com um redirecionamento sem destino (código HTTP " + status +
             ").";
    case DownloadFailure::other:
      break;
  }
  return "erro de rede.";
}

void fail_download(const std::string& url, const std::string& why) {
  throw Error("Falha no download de " + url + ": " + why);
}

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
    // What arrived is saved before the failure is thrown, just as after a failure in the client.
    receiver.keep_what_came();
    fail_download(url, "a conexão terminou antes do fim (recebidos " +
                           std::to_string(receiver.received()) + " de " +
                           std::to_string(receiver.total()) + " bytes).");
  }
  // Only a complete transfer reaches this point, and finish() adds the last block's hook call.
  receiver.finish();
}

std::string download_to_memory(const std::string& url, std::size_t max_bytes) {
  MemoryReceiver receiver(url, max_bytes);
  https_get(url, receiver);
  // A failure raised by the size cap propagates out of https_get, so a partial body is never
  // returned.
  return std::move(receiver.body);
}

}  // namespace quillmere::platform
