// Child processes on Windows: CreateProcessW with no console window and an
// explicit list of the handles the child inherits.
#include <windows.h>

#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/error.h"
#include "platform/process.h"
#include "platform/text.h"

namespace quillmere::platform {

namespace {

// The exit code a child ended by terminate() reports.
constexpr UINT kTerminatedExitCode = 1;

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

// The system's text for an error, in the user's language. Some texts hold a
// "%1" for the file's name, which we fill in ourselves.
std::string os_message(DWORD code, const std::string& file_name) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) text = trim(from_wide(std::wstring_view(buffer, length)));
  if (buffer) LocalFree(buffer);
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

// A pipe whose read end stays with us and whose write end alone can be
// inherited, and only by the child whose inherit list names it.
void make_pipe(Handle& read_end, Handle& write_end, const std::string& program) {
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) throw_start_error(program, GetLastError());
  read_end = Handle(r);
  write_end = Handle(w);
  if (!SetHandleInformation(w, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    throw_start_error(program, GetLastError());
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

std::string read_all(HANDLE pipe) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) {
      const DWORD code = GetLastError();
      // The child's end closed: the normal end of the stream.
      if (code == ERROR_BROKEN_PIPE) break;
      throw Error("Falha ao ler a saída do programa: " + os_message(code, {}));
    }
    bytes.append(buffer, n);
  }
  return bytes;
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

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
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

ProcessResult ChildProcess::wait() {
  Impl& p = *impl_;
  if (p.waited) throw std::logic_error("ChildProcess::wait called twice");
  p.waited = true;

  // Anonymous pipes cannot be read with overlapped I/O, so standard error is
  // drained on a thread of its own while this one drains standard output:
  // a child blocked on a full pipe that nobody reads would never exit.
  std::string err_bytes;
  std::exception_ptr err_failure;
  std::thread err_reader([&] {
    try {
      err_bytes = read_all(p.err.get());
    } catch (...) {
      err_failure = std::current_exception();
    }
  });
  std::string out_bytes;
  std::exception_ptr out_failure;
  try {
    out_bytes = read_all(p.out.get());
  } catch (...) {
    out_failure = std::current_exception();
  }
  err_reader.join();
  if (out_failure) std::rethrow_exception(out_failure);
  if (err_failure) std::rethrow_exception(err_failure);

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

}  // namespace quillmere::platform
