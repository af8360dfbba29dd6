// A document file written whole or not at all: the bytes go to a temporary
// name beside it, every write is checked, and only Commit (flushed to disk
// and renamed) makes the document appear under its name. A writer destroyed
// before Commit removes what it wrote.
//
// Also: a kept document opened for reading, held by its descriptor, so that
// removing the file meanwhile does not cut a download short.
//
// Kept documents are for the server's account and its group (say, whoever
// makes the backups), never for the machine's other accounts: their files
// are made 0640 and their folders 0750, whatever the umask.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace reportserver {

constexpr std::filesystem::perms kKeptFileMode = std::filesystem::perms(0640);
constexpr std::filesystem::perms kKeptFolderMode = std::filesystem::perms(0750);

// Makes `folder` (and the parents it lacks) with kKeptFolderMode, and gives
// that mode to one that exists. Raises std::runtime_error with a Portuguese
// message when it cannot be made.
void MakeKeptFolder(const std::filesystem::path& folder);

// Why a write failed, in Portuguese ("disco cheio", ...), for `error_number`.
std::string WriteFailureText(int error_number);

class DocumentWriter {
 public:
  // Raises std::runtime_error with a Portuguese message when the temporary
  // file cannot be made.
  explicit DocumentWriter(std::filesystem::path path);
  ~DocumentWriter();
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  // False when the bytes could not all be written (see Error).
  bool Write(const char* data, size_t size);
  // Flushes, closes and renames; false when any of it failed (see Error).
  bool Commit();
  std::uint64_t Size() const { return size_; }
  // Why a Write or Commit failed.
  const std::string& Error() const { return error_; }

  // The temporary name a writer of `path` uses.
  static std::filesystem::path PartialPath(const std::filesystem::path& path);

 private:
  bool Fail(int error_number);

  std::filesystem::path path_;
  std::filesystem::path partial_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string error_;
};

// Moves a file another program wrote at PartialPath(path) under `path`,
// after checking it is there and flushing it. False with `error` set when
// that fails; the partial file is removed either way.
bool CommitPartial(const std::filesystem::path& path, std::string* error);

class DocumentFile {
 public:
  // Nothing when the file cannot be opened.
  static std::shared_ptr<DocumentFile> Open(const std::filesystem::path& path);
  ~DocumentFile();
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;

  std::uint64_t Size() const { return size_; }
  // Up to `size` bytes from `offset`; the count read, 0 at the end, -1 on error.
  long Read(std::uint64_t offset, char* buffer, size_t size) const;

 private:
  DocumentFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

}  // namespace reportserver
