// One file of a batch in a process of its own (file_process.h). The socket is a sequenced-packet
// pair: each record is one message, so a folder descriptor passed with a temporary file's name
// arrives with that name. Records: 'T' slot name (a temporary file registered, its folder's
// descriptor attached unless the name is relative to the working folder), 'U' slot (unregistered),
// 'R' status error brief warnings... (the report), the integers as 32-bit words, each text as its
// length and its bytes.
#include "host/runner/convert/file_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "host/runner/system/temporary_files.h"

namespace {

// The process's end of its socket; -1 in the batch.
int gReportSocket = -1;

// The longest record taken: a report is a few lines.
constexpr size_t kMaxRecord = size_t{1} << 16;

void PutWord(std::string& to, uint32_t word) { to.append(reinterpret_cast<const char*>(&word), sizeof word); }

void PutText(std::string& to, const std::string& text) {
  const std::string& kept = text.size() > kMaxRecord / 8 ? text.substr(0, kMaxRecord / 8) : text;
  PutWord(to, static_cast<uint32_t>(kept.size()));
  to += kept;
}

bool GetWord(const char*& at, const char* end, uint32_t& word) {
  if (static_cast<size_t>(end - at) < sizeof word) return false;
  std::memcpy(&word, at, sizeof word);
  at += sizeof word;
  return true;
}

bool GetText(const char*& at, const char* end, std::string& text) {
  uint32_t size = 0;
  if (!GetWord(at, end, size) || size > static_cast<size_t>(end - at)) return false;
  text.assign(at, size);
  at += size;
  return true;
}

// One record to the batch, with fd passed along unless it is -1.
bool Send(const char* data, size_t size, int fd) {
  iovec part{const_cast<char*>(data), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  while (sendmsg(gReportSocket, &message, MSG_NOSIGNAL) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The registry's observer in the process: told with no allocation, as the registration may be
// made with memory short.
void TellRegistration(bool registered, int slot, int folderFd, const char* name) {
  char record[1 + sizeof(uint32_t) + 4096];
  record[0] = registered ? 'T' : 'U';
  const uint32_t word = static_cast<uint32_t>(slot);
  std::memcpy(record + 1, &word, sizeof word);
  const size_t length = registered ? std::min(std::strlen(name), sizeof record - 1 - sizeof word) : 0;
  std::memcpy(record + 1 + sizeof word, name, length);
  (void)Send(record, 1 + sizeof word + length, registered && folderFd != AT_FDCWD ? folderFd : -1);
}

void SendReport(const FileReport& report) {
  std::string record = "R";
  PutWord(record, static_cast<uint32_t>(report.status));
  PutText(record, report.error);
  PutText(record, report.brief);
  std::string warnings;
  uint32_t count = 0;
  for (const std::string& warning : report.warnings) {
    if (record.size() + warnings.size() + warning.size() + 16 > kMaxRecord) break;
    PutText(warnings, warning);
    ++count;
  }
  PutWord(record, count);
  record += warnings;
  (void)Send(record.data(), record.size(), -1);
}

}  // namespace

FileProcess::~FileProcess() {
  if (pid_ > 0) {
    Signal(SIGTERM);
    Finish();
  }
  if (socket_ >= 0) close(socket_);
  for (auto& [slot, temporary] : temporaries_) {
    if (temporary.first >= 0) close(temporary.first);
  }
}

bool FileProcess::Start(const std::function<FileReport()>& convert, const sigset_t& childMask,
                        const std::vector<int>& closeInChild) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const pid_t batch = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int cause = errno;
    close(ends[0]);
    close(ends[1]);
    errno = cause;
    return false;
  }
  if (pid == 0) {
    close(ends[0]);
    for (int fd : closeInChild) close(fd);
    // Should the batch be killed outright, the process ends by SIGTERM, whose handler removes
    // its temporary files.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != batch) raise(SIGTERM);
    sigprocmask(SIG_SETMASK, &childMask, nullptr);
    gReportSocket = ends[1];
    ObserveTemporaryFiles(TellRegistration);
    int status = kExitDone;
    try {
      SendReport(convert());
    } catch (...) {
      status = kExitFailure;
    }
    // Nothing of the batch's own (its stdio buffers, its exit handlers) is the process's to run.
    _exit(status);
  }
  close(ends[1]);
  socket_ = ends[0];
  pid_ = pid;
  return true;
}

bool FileProcess::Receive() {
  static char record[kMaxRecord];
  iovec part{record, sizeof record};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n;
  while ((n = recvmsg(socket_, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return false;
  std::vector<int> passed;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      passed.push_back(fd);
    }
  }
  const char* at = record + 1;
  const char* end = record + n;
  uint32_t word = 0;
  if (record[0] == 'T' && GetWord(at, end, word)) {
    const auto [entry, fresh] = temporaries_.try_emplace(static_cast<int>(word), -1, std::string());
    if (!fresh && entry->second.first >= 0) close(entry->second.first);
    entry->second = {passed.empty() ? -1 : passed.front(), std::string(at, end)};
    if (!passed.empty()) passed.erase(passed.begin());
  } else if (record[0] == 'U' && GetWord(at, end, word)) {
    const auto found = temporaries_.find(static_cast<int>(word));
    if (found != temporaries_.end()) {
      if (found->second.first >= 0) close(found->second.first);
      temporaries_.erase(found);
    }
  } else if (record[0] == 'R' && GetWord(at, end, word)) {
    FileReport report;
    report.status = static_cast<ExitStatus>(word);
    uint32_t count = 0;
    bool whole = GetText(at, end, report.error) && GetText(at, end, report.brief) && GetWord(at, end, count);
    for (uint32_t i = 0; whole && i < count; ++i) {
      report.warnings.emplace_back();
      whole = GetText(at, end, report.warnings.back());
    }
    if (whole) {
      report_ = std::move(report);
      reported_ = true;
    }
  }
  for (int fd : passed) close(fd);
  return true;
}

void FileProcess::Finish() {
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (ended == pid_ && WIFSIGNALED(status)) {
    signal_ = WTERMSIG(status);
  } else if (ended == pid_) {
    exitStatus_ = WEXITSTATUS(status);
  }
  pid_ = -1;
  // What the process still held registered: its own handler removed it unless it was killed
  // outright; a name already gone is no harm.
  for (auto& [slot, temporary] : temporaries_) {
    unlinkat(temporary.first >= 0 ? temporary.first : AT_FDCWD, temporary.second.c_str(), 0);
    if (temporary.first >= 0) close(temporary.first);
  }
  temporaries_.clear();
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

void FileProcess::Signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

std::string SignalText(int sig) {
  const char* name = sigabbrev_np(sig);
  const char* description = sigdescr_np(sig);
  if (name == nullptr) return "signal " + std::to_string(sig);
  return "SIG" + std::string(name) + (description != nullptr ? " (" + std::string(description) + ")" : "");
}
