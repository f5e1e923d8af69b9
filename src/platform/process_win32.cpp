// Child processes on Windows: CreateProcessW with no console and an
// explicit list of the handles the child inherits.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/process_presence.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "platform/win32_message.h"

namespace quillmere::platform {

namespace {

// The exit code a child ended by terminate() reports.
constexpr UINT kTerminatedExitCode = 1;

// The text for an error: the program's own for a common cause, otherwise
// the system's, in the user's language. Some of the system's texts hold a
// "%1" for the file's name, which we fill in ourselves.
std::string os_message(DWORD code, const std::string& file_name) {
  const std::string_view common = failure_cause_text(cause_of_win32_error(code));
  if (!common.empty()) return std::string(common);
  std::string text = win32_message_text(code);
  if (text.empty()) return "erro " + std::to_string(code);
  for (std::size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
    text.replace(at, 2, file_name);
    at += file_name.size();
  }
  return text;
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void throw_start_error(const std::string& program, DWORD code) {
  throw Error("Não foi possível iniciar \"" + program +
              "\": " + os_message(code, file_name_of(program)));
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.h_;
      other.h_ = nullptr;
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// Of each pipe, and of each read from one.
constexpr DWORD kBufferSize = 65536;

// A pipe whose read end stays with us and whose write end alone can be
// inherited, and only by the child whose inherit list names it. CreatePipe
// would do, but its ends cannot be read with overlapped I/O, and wait() must
// be able to stop a read that only a process other than the child could
// still satisfy. So it is a named pipe of one instance, under a name no
// other pipe has (a name already taken, perhaps by a pipe of an earlier
// process with our id that another process keeps open, is skipped).
void make_pipe(Handle& read_end, Handle& write_end, const std::string& program) {
  static std::atomic<unsigned long> counter{0};
  constexpr int kAttempts = 64;
  for (int attempt = 0;; ++attempt) {
    const std::wstring name = L"\\\\.\\pipe\\quillmere-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(counter++);
    Handle server(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        kBufferSize, 0, nullptr));
    if (!server) {
      const DWORD code = GetLastError();
      if ((code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY) && attempt + 1 < kAttempts) {
        continue;
      }
      throw_start_error(program, code);
    }
    // Synchronous, as a process expects its standard output to be. Nobody
    // else can connect: the only instance is taken from here on.
    Handle client(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!client) throw_start_error(program, GetLastError());
    if (!SetHandleInformation(client.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      throw_start_error(program, GetLastError());
    }
    read_end = std::move(server);
    write_end = std::move(client);
    return;
  }
}

class AttributeList {
 public:
  explicit AttributeList(const std::string& program) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      throw_start_error(program, GetLastError());
    }
  }
  ~AttributeList() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

[[noreturn]] void throw_read_error(DWORD code) {
  throw Error("Falha ao ler a saída do programa: " + os_message(code, {}));
}

// One output stream read with overlapped I/O: at most one read in flight,
// whose completion sets the event.
class PipeReader {
 public:
  PipeReader(HANDLE pipe, const ChildProcess::OutputSink& sink)
      : pipe_(pipe), sink_(sink), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!event_) throw_read_error(GetLastError());
  }
  // The buffer and the OVERLAPPED belong to the read in flight until it has
  // finished, whatever way we leave.
  ~PipeReader() {
    if (pending_) {
      CancelIoEx(pipe_, &overlapped_);
      DWORD n = 0;
      GetOverlappedResult(pipe_, &overlapped_, &n, TRUE);
    }
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  bool open() const { return open_; }
  bool pending() const { return pending_; }
  HANDLE event() const { return event_.get(); }
  std::string& bytes() { return bytes_; }

  // Starts a read of at most `limit` bytes. A read that finishes at once
  // still sets the event, so it is collected like any other.
  void start(DWORD limit = kBufferSize) {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    if (ReadFile(pipe_, buffer_.data(), std::min(limit, kBufferSize), nullptr, &overlapped_) ||
        GetLastError() == ERROR_IO_PENDING) {
      pending_ = true;
      return;
    }
    const DWORD code = GetLastError();
    // Every holder of the write end has closed it: the normal end.
    if (code == ERROR_BROKEN_PIPE) {
      open_ = false;
      return;
    }
    throw_read_error(code);
  }

  // Takes the outcome of the read in flight, waiting for it if it has not
  // finished yet. Returns the number of bytes it brought.
  DWORD collect() {
    DWORD n = 0;
    const BOOL ok = GetOverlappedResult(pipe_, &overlapped_, &n, TRUE);
    pending_ = false;
    if (ok) {
      if (sink_) {
        if (n > 0) sink_(std::string_view(buffer_.data(), n));
      } else {
        bytes_.append(buffer_.data(), n);
      }
      return n;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE) {
      open_ = false;
      return 0;
    }
    if (code == ERROR_OPERATION_ABORTED) return 0;
    throw_read_error(code);
  }

  // Called once the child has exited: all it wrote is by now either in a
  // finished read or in the pipe. What the pipe holds at this moment is
  // read, and then the stream ends, whoever else still holds the write end
  // and whatever they may write later.
  void drain() {
    if (pending_) {
      // The read may have finished with data before the cancel reached it;
      // waiting for the outcome keeps those bytes.
      CancelIoEx(pipe_, &overlapped_);
      collect();
    }
    DWORD left = 0;
    bool writers_gone = false;
    if (open_ && !PeekNamedPipe(pipe_, nullptr, 0, nullptr, &left, nullptr)) {
      const DWORD code = GetLastError();
      if (code != ERROR_BROKEN_PIPE) throw_read_error(code);
      // With no writer left a read never waits: read up to the end.
      writers_gone = true;
    }
    // Only we read this pipe, so a read of no more than it holds finishes.
    while (open_ && (writers_gone || left > 0)) {
      start(writers_gone ? kBufferSize : left);
      if (!pending_) break;
      const DWORD n = collect();
      if (!writers_gone) left -= std::min(left, n);
    }
    open_ = false;
  }

 private:
  HANDLE pipe_;
  // Where the bytes go as they come; when empty they are kept in bytes_.
  ChildProcess::OutputSink sink_;
  Handle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  bool open_ = true;
  std::vector<char> buffer_ = std::vector<char>(kBufferSize);
  std::string bytes_;
};

// Reads both streams at once, or a child blocked on a full pipe that nobody
// reads would never exit, until each has ended or the child has exited and
// what it wrote has been taken. The process handle is watched with them: a
// process the child started may inherit its output and keep it open long
// after the child is gone (wine's desktop and service processes do, started
// by a program's first window), so the end of the streams cannot be what
// tells us the child has ended.
void read_output(HANDLE process, HANDLE out_pipe, HANDLE err_pipe, std::string& out_bytes,
                 std::string& err_bytes, const ChildProcess::OutputSink& out_sink) {
  PipeReader out(out_pipe, out_sink);
  PipeReader err(err_pipe, nullptr);
  PipeReader* readers[2] = {&out, &err};
  for (;;) {
    HANDLE handles[3];
    PipeReader* owners[2];
    DWORD count = 0;
    for (PipeReader* reader : readers) {
      if (reader->open() && !reader->pending()) reader->start();
      if (reader->pending()) {
        owners[count] = reader;
        handles[count++] = reader->event();
      }
    }
    if (count == 0) break;  // both streams ended before the exit was seen
    // Last, so that output already read is taken before the exit is acted on.
    handles[count] = process;
    const DWORD r = WaitForMultipleObjects(count + 1, handles, FALSE, INFINITE);
    if (r < WAIT_OBJECT_0 + count) {
      owners[r - WAIT_OBJECT_0]->collect();
    } else if (r == WAIT_OBJECT_0 + count) {
      for (PipeReader* reader : readers) {
        if (reader->open()) reader->drain();
      }
    } else {
      throw_read_error(GetLastError());
    }
  }
  out_bytes = std::move(out.bytes());
  err_bytes = std::move(err.bytes());
}

}  // namespace

struct ChildProcess::Impl {
  // Kept open until destruction: while we hold it, the process id is not
  // reused and TerminateProcess cannot reach another process.
  Handle process;
  Handle out;
  Handle err;

  std::mutex mutex;
  bool ended = false;  // the exit has been collected by wait()
  bool waited = false;

  bool ended_locked() const {
    return ended || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT;
  }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv) {
  if (argv.empty()) throw Error("Nenhum programa foi indicado para executar.");
  const std::string& program = argv[0];
  // CreateProcessW hands these to cmd.exe, which splits the command line by
  // rules of its own: a file name chosen by the user could then run commands.
  if (is_batch_script(program)) {
    throw Error(
        "Por segurança, arquivos .bat e .cmd não são executados: escolha o programa ffmpeg.exe.");
  }
  // Checks for NUL characters and the length limit before anything starts.
  std::wstring command_line = to_wide(windows_command_line(argv));
  const std::wstring application = to_wide(program);

  auto impl = std::make_unique<Impl>();
  Handle out_write;
  Handle err_write;
  make_pipe(impl->out, out_write, program);
  make_pipe(impl->err, err_write, program);

  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_input) throw_start_error(program, GetLastError());

  // Only these three handles reach the child, even when another thread
  // starts a child at the same moment with its own inheritable pipe ends.
  HANDLE inherited[3] = {null_input.get(), out_write.get(), err_write.get()};
  AttributeList attributes(program);
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    throw_start_error(program, GetLastError());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = attributes.get();

  // No console at all: the tools write only to the pipes above. A console
  // without a window (CREATE_NO_WINDOW) would still be made for the child,
  // which under wine starts a console host process for every run, and
  // which cost each duration probe and conversion 40 to 110 ms.
  // https://learn.microsoft.com/windows/win32/procthread/process-creation-flags
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                      nullptr, nullptr, &startup.StartupInfo, &info)) {
    throw_start_error(program, GetLastError());
  }
  CloseHandle(info.hThread);
  impl->process = Handle(info.hProcess);
  // Only the child may hold the write ends, or the reads would never end.
  out_write.reset();
  err_write.reset();
  return std::shared_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::~ChildProcess() {
  Impl& p = *impl_;
  p.out.reset();
  p.err.reset();
  // A child whose exit was never collected is ended here, so that no stray
  // converter outlives its owner; waiting for it keeps the files it had open
  // from staying locked after we return.
  if (p.process && !p.ended) {
    if (WaitForSingleObject(p.process.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(p.process.get(), kTerminatedExitCode);
    }
    WaitForSingleObject(p.process.get(), INFINITE);
  }
}

ProcessResult ChildProcess::wait(const OutputSink& stdout_sink) {
  Impl& p = *impl_;
  if (p.waited) throw std::logic_error("ChildProcess::wait called twice");
  p.waited = true;

  std::string out_bytes;
  std::string err_bytes;
  read_output(p.process.get(), p.out.get(), p.err.get(), out_bytes, err_bytes, stdout_sink);

  WaitForSingleObject(p.process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(p.process.get(), &code);
  {
    std::lock_guard lock(p.mutex);
    p.ended = true;
  }

  ProcessResult result;
  // NTSTATUS codes of a crash (0xC0000005...) come out negative.
  result.exit_code = static_cast<int>(code);
  result.out = decode_process_output(out_bytes);
  result.err = decode_process_output(err_bytes);
  return result;
}

bool ChildProcess::running() {
  std::lock_guard lock(impl_->mutex);
  return !impl_->ended_locked();
}

void ChildProcess::terminate() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->ended_locked()) TerminateProcess(impl_->process.get(), kTerminatedExitCode);
}

long current_process_id() noexcept {
  return static_cast<long>(GetCurrentProcessId());
}

bool process_exists(long pid) noexcept {
  if (pid <= 0) return false;
  HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace quillmere::platform
