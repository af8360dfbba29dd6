/*
 * Writes kept documents so that they appear under their final name only when complete and flushed,
 * and reads them through a held descriptor. DocumentWriter writes to a `.part` name beside the
 * target and renames it on Commit. CommitPartial does that same last step for a partial that
 * another program wrote. Both turn errno into the Portuguese text of WriteFailureText.
 * DocumentFile takes its size when opened and reads by offset, with no shared file position.
 */
#include "host/report-server/runs/document_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace fs = std::filesystem;

namespace reportserver {

std::string WriteFailureText(int error_number) {
  switch (error_number) {
    case ENOSPC: return "disco cheio";
    case EDQUOT: return "cota de disco esgotada";
    case EFBIG: return "o arquivo passou do tamanho máximo permitido";
    case EIO: return "erro de entrada e saída no disco";
    case EROFS: return "o disco só permite leitura";
    case EACCES:
    case EPERM: return "sem permissão de gravação";
    // Codes not listed are shown by their number.
    default: return "erro de gravação (código " + std::to_string(error_number) + ")";
  }
}

void MakeKeptFolder(const fs::path& folder) {
  std::error_code ec;
  // Missing parents are made too, with the default mode; only `folder` itself is given
  // kKeptFolderMode afterwards.
  fs::create_directories(folder, ec);
  if (ec) {
    throw std::runtime_error("não foi possível criar a pasta " + folder.string() + ": " + ec.message());
  }
  // A folder another account owns (a root made by hand for several
  // servers) keeps the mode it was given: changing it is not ours to do.
  fs::permissions(folder, kKeptFolderMode, ec);
}

namespace {

mode_t KeptFileMode() { return static_cast<mode_t>(kKeptFileMode); }

}  // namespace

fs::path DocumentWriter::PartialPath(const fs::path& path) {
  // Example: /a/output.pdf gives /a/output.pdf.part.
  return path.parent_path() / (path.filename().string() + ".part");
}

DocumentWriter::DocumentWriter(fs::path path) : path_(std::move(path)), partial_(PartialPath(path_)) {
  // O_TRUNC discards any partial left by an earlier writer of the same path.
  fd_ = open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, KeptFileMode());
  // Its mode whatever the umask took from it.
  if (fd_ >= 0 && fchmod(fd_, KeptFileMode()) != 0) {
    // errno is saved so that close and unlink cannot change the code the message below reports.
    const int error_number = errno;
    close(fd_);
    fd_ = -1;
    unlink(partial_.c_str());
    errno = error_number;
  }
  if (fd_ < 0) {
    throw std::runtime_error("não foi possível criar o documento: " + WriteFailureText(errno));
  }
}

DocumentWriter::~DocumentWriter() {
  // An open fd_ means Commit did not succeed, so the partial file is removed and the target is
  // left untouched.
  if (fd_ >= 0) {
    close(fd_);
    unlink(partial_.c_str());
  }
}

bool DocumentWriter::Fail(int error_number) {
  // Only the first failure's text is kept; later calls keep returning false.
  if (error_.empty()) error_ = WriteFailureText(error_number);
  return false;
}

bool DocumentWriter::Write(const char* data, size_t size) {
  if (fd_ < 0 || !error_.empty()) return false;
  while (size > 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop forever, so it is reported as a full disk.
    if (written <= 0) return Fail(written < 0 ? errno : ENOSPC);
    data += written;
    size -= static_cast<size_t>(written);
    // A partial write advances the pointer and the count, and the rest goes in the next turn.
    size_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool DocumentWriter::Commit() {
  if (fd_ < 0 || !error_.empty()) return false;
  // After a failed fsync fd_ is still set, so the destructor closes the file and removes the
  // partial.
  if (fsync(fd_) != 0) return Fail(errno);
  const int fd = fd_;
  // fd_ is cleared before close, so the destructor never closes or unlinks again, whatever close
  // returns.
  fd_ = -1;
  if (close(fd) != 0) {
    const int error_number = errno;
    unlink(partial_.c_str());
    return Fail(error_number);
  }
  // The rename comes after fsync, so the final name appears only for bytes already flushed.
  if (rename(partial_.c_str(), path_.c_str()) != 0) {
    const int error_number = errno;
    unlink(partial_.c_str());
    return Fail(error_number);
  }
  return true;
}

bool CommitPartial(const fs::path& path, std::string* error) {
  const fs::path partial = DocumentWriter::PartialPath(path);
  const int fd = open(partial.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "o documento não foi gravado";
    return false;
  }
  // Written by report-host under whatever umask it had: its mode is ours to give.
  const bool flushed = fchmod(fd, KeptFileMode()) == 0 && fsync(fd) == 0;
  // errno is taken before close, for a fchmod or fsync failure.
  const int error_number = errno;
  close(fd);
  if (!flushed || rename(partial.c_str(), path.c_str()) != 0) {
    *error = WriteFailureText(flushed ? errno : error_number);
    unlink(partial.c_str());
    return false;
  }
  return true;
}

std::shared_ptr<DocumentFile> DocumentFile::Open(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    close(fd);
    return nullptr;
  }
  // The size is fixed at opening; later growth of the file does not show in Size.
  return std::shared_ptr<DocumentFile>(new DocumentFile(fd, static_cast<std::uint64_t>(status.st_size)));
}

DocumentFile::~DocumentFile() { close(fd_); }

long DocumentFile::Read(std::uint64_t offset, char* buffer, size_t size) const {
  for (;;) {
    // pread reads at `offset` without moving a shared position, so one file can serve reads at
    // several offsets.
    const ssize_t n = pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace reportserver
