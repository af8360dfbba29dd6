/*
 * Backs up and restores a whole portal as one gzip-compressed tar. WriteArchive takes the store
 * through the engine's backup into a scratch folder beside the target. It restores that backup
 * into a check database to learn which runs have documents, writes MANIFEST, portal.fbk and those
 * documents, then renames the finished archive into place. RestoreArchive reads the same layout
 * back, MANIFEST first, into a scratch folder inside the data folder, rebuilds portal.fdb from
 * portal.fbk, and moves the documents, then the store, into place. ScratchFolder removes its work
 * on every exit, thrown errors included.
 */
#include "host/report-server/service/portal_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/dataworks/client_dataset.h"
#include "host/dataworks/connection.h"
#include "host/dataworks/engine_service.h"
#include "host/hosting/program_version.h"
#include "host/report-server/service/data_folder.h"

namespace fs = std::filesystem;

namespace reportserver {

namespace {

constexpr const char* kManifestName = "MANIFEST";
// RestoreArchive accepts only archives whose MANIFEST begins with this line.
constexpr const char* kManifestFirstLine = "agency-reports: cópia do portal, formato 1";
constexpr const char* kStoreName = "portal.fbk";
// Used both as the copy buffer size and as libarchive's read block size.
constexpr size_t kChunk = 256 * 1024;

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

// A folder of scratch files made beside `near`, removed with all it holds.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& near) {
    // Makes a hidden sibling named "." plus the file name plus six random characters, in the same
    // folder, so later renames out of it stay on one filesystem. mkdtemp creates it with mode
    // 0700.
    std::string pattern = (near.parent_path() / ("." + near.filename().string() + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      Fail("não foi possível criar uma pasta de trabalho ao lado de " + near.string());
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    // Removal errors are ignored, since a destructor must not throw.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A tar.gz being written; its errors name the file.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(const fs::path& path) : path_(path), archive_(archive_write_new()) {
    // gzip over the pax-restricted tar format; any failure in setting up throws an error naming
    // the file.
    if (archive_write_add_filter_gzip(archive_) != ARCHIVE_OK ||
        archive_write_set_format_pax_restricted(archive_) != ARCHIVE_OK ||
        archive_write_open_filename(archive_, path.c_str()) != ARCHIVE_OK) {
      Failed();
    }
  }
  ~ArchiveWriter() { archive_write_free(archive_); }
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  void AddText(const std::string& name, const std::string& text) {
    Header(name, text.size());
    Data(text.data(), text.size());
  }

  // False when the file could not be opened (it went meanwhile).
  bool AddFile(const std::string& name, const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return false;
    }
    // The header promises st_size bytes from the opened descriptor. If the file shrinks meanwhile,
    // read returns 0 early and the copy fails instead of writing a short entry.
    Header(name, static_cast<size_t>(status.st_size));
    std::vector<char> buffer(kChunk);
    off_t left = status.st_size;
    while (left > 0) {
      const ssize_t got = read(fd, buffer.data(), std::min<size_t>(buffer.size(), left));
      if (got <= 0) {
        close(fd);
        Fail("não foi possível ler " + file.string());
      }
      Data(buffer.data(), static_cast<size_t>(got));
      left -= got;
    }
    close(fd);
    return true;
  }

  void Close() {
    if (archive_write_close(archive_) != ARCHIVE_OK) Failed();
  }

 private:
  void Header(const std::string& name, size_t size) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(size));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0640);
    // Every entry is written as a regular file with mode 0640 and the time of writing, not the
    // source's own mode or time.
    archive_entry_set_mtime(entry, time(nullptr), 0);
    const int written = archive_write_header(archive_, entry);
    archive_entry_free(entry);
    if (written != ARCHIVE_OK) Failed();
  }
  void Data(const char* data, size_t size) {
    // A short write counts as a failure, just like an error.
    if (archive_write_data(archive_, data, size) != static_cast<la_ssize_t>(size)) Failed();
  }
  [[noreturn]] void Failed() {
    const char* why = archive_error_string(archive_);
    Fail("não foi possível gravar " + path_.string() + (why ? std::string(": ") + why : ""));
  }

  fs::path path_;
  archive* archive_;
};

// The runs of a restored store that have documents.
std::vector<std::string> RunsWithDocuments(const fs::path& store) {
  auto connection = dataworks::TnConnection::Open(store.string(), {});
  // Run from the restored check copy, so the list matches exactly the store in this archive rather
  // than the live one.
  auto rows = connection->Query("SELECT ID FROM RUNS WHERE DOCUMENTS IS NOT NULL ORDER BY ID", {});
  std::vector<std::string> ids;
  for (rows->First(); !rows->Eof(); rows->Next()) ids.push_back(rows->Fields(0).AsString());
  return ids;
}

// A run id or a document's file name as the portal makes them: a plain name
// that cannot climb out of its folder.
bool PlainName(const std::string& name) {
  // Refuses e.g. "..", ".hidden" (leading dot) and "a/b" (slash), as well as names over 200
  // characters.
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

void AddDocuments(ArchiveWriter& archive, const fs::path& documents, const std::vector<std::string>& runs) {
  for (const std::string& id : runs) {
    // Ids that are not plain names are skipped silently.
    if (!PlainName(id)) continue;
    std::error_code ec;
    // If a run has no folder, ec is set and the loop yields nothing, so that run adds no
    // documents.
    for (const auto& entry : fs::directory_iterator(documents / "runs" / id, ec)) {
      const std::string name = entry.path().filename().string();
      // A document still being written has no place in the copy yet.
      if (!PlainName(name) || entry.path().extension() == ".part") continue;
      if (!entry.is_regular_file(ec)) continue;
      // A false return (the file vanished meanwhile) is ignored and the file is simply left out.
      archive.AddFile("documents/runs/" + id + "/" + name, entry.path());
    }
  }
}

std::string Manifest() {
  char when[32] = "";
  const time_t now = time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(kManifestFirstLine) + "\n" + hosting::ProgramVersion("report-server") +
         "\nfeita em " + when + "\n";
}

}  // namespace

void WriteArchive(const std::string& store, const dataworks::TnCredentials& credentials,
                  const fs::path& documents, const fs::path& to) {
  // Made absolute so that parent_path has a folder even for a bare name like "copia.tar.gz".
  const fs::path target = fs::absolute(to);
  ScratchFolder scratch(target);
  const fs::path backup = scratch.Path() / kStoreName;
  {
    std::ofstream out(backup, std::ios::binary);
    if (!out) Fail("não foi possível gravar em " + scratch.Path().string());
    dataworks::BackupDatabase(store, credentials, out);
    out.close();
    // Checked after close, so a failed final flush is also reported.
    if (!out) Fail("não foi possível gravar a cópia do banco em " + backup.string());
  }
  const fs::path check = scratch.Path() / "conferencia.fdb";
  // Restoring the backup proves that it restores, and yields a database to query for runs.
  dataworks::RestoreDatabase(backup.string(), check.string(), {});
  const std::vector<std::string> runs = RunsWithDocuments(check);

  const fs::path partial = scratch.Path() / "arquivo.tar.gz";
  // Written inside the scratch folder and renamed at the end, so the target appears only once
  // complete. On failure the scratch folder and the partial archive go away.
  ArchiveWriter archive(partial);
  archive.AddText(kManifestName, Manifest());
  archive.AddFile(kStoreName, backup);
  AddDocuments(archive, documents, runs);
  archive.Close();
  // rename replaces any file already at the target in one step.
  if (rename(partial.c_str(), target.c_str()) != 0) {
    Fail("não foi possível gravar " + target.string());
  }
}

namespace {

// A tar.gz being read; its errors name the file.
class ArchiveReader {
 public:
  // Only gzip and tar are enabled, so any other format is rejected at open or at the first header.
  explicit ArchiveReader(const fs::path& path) : path_(path), archive_(archive_read_new()) {
    archive_read_support_filter_gzip(archive_);
    archive_read_support_format_tar(archive_);
    if (archive_read_open_filename(archive_, path.c_str(), kChunk) != ARCHIVE_OK) {
      // A file that reads but is no tar.gz is not an archive of ours.
      if (access(path.c_str(), R_OK) == 0) NotOurs();
      Failed();
    }
  }
  ~ArchiveReader() { archive_read_free(archive_); }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // The next entry's name, or false at the end.
  bool Next(std::string& name) {
    archive_entry* entry = nullptr;
    const int got = archive_read_next_header(archive_, &entry);
    // A first call that hits EOF or an error means an empty or non-tar file (NotOurs). Errors
    // after the first entry are read failures. A non-regular entry such as a folder or link is
    // also rejected.
    const bool first = first_;
    first_ = false;
    if (got == ARCHIVE_EOF && !first) return false;
    if (got != ARCHIVE_OK && first) NotOurs();
    if (got != ARCHIVE_OK) Failed();
    if (archive_entry_filetype(entry) != AE_IFREG) NotOurs();
    name = archive_entry_pathname(entry);
    return true;
  }

  // A single read of at most `most` bytes of the current entry; a longer MANIFEST is cut short,
  // and only its first line is checked.
  std::string Text(size_t most) {
    std::string text(most, '\0');
    const la_ssize_t got = archive_read_data(archive_, text.data(), text.size());
    if (got < 0) Failed();
    text.resize(static_cast<size_t>(got));
    return text;
  }

  void Extract(const fs::path& file) {
    // O_EXCL never overwrites, so a name that appears twice in the archive fails here.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (fd < 0) Fail("não foi possível criar " + file.string());
    std::vector<char> buffer(kChunk);
    for (;;) {
      const la_ssize_t got = archive_read_data(archive_, buffer.data(), buffer.size());
      if (got < 0) {
        close(fd);
        Failed();
      }
      if (got == 0) break;
      if (write(fd, buffer.data(), static_cast<size_t>(got)) != got) {
        close(fd);
        Fail("não foi possível gravar " + file.string() + " (disco cheio?)");
      }
    }
    // fsync comes before close, so the data is on disk before it is renamed into place.
    if (fsync(fd) != 0 || close(fd) != 0) Fail("não foi possível gravar " + file.string());
  }

  [[noreturn]] void NotOurs() {
    Fail(path_.string() + " não é uma cópia do portal (feita por report-server backup)");
  }

 private:
  [[noreturn]] void Failed() {
    const char* why = archive_error_string(archive_);
    Fail("não foi possível ler " + path_.string() + (why ? std::string(": ") + why : ""));
  }

  fs::path path_;
  archive* archive_;
  bool first_ = true;
};

// A folder that holds no portal yet: no store, no documents.
void CheckEmptyPlace(const fs::path& data_dir) {
  std::error_code ec;
  // With ec, an error while checking reads as "does not exist".
  if (fs::exists(data_dir / "portal.fdb", ec)) {
    Fail("já há um portal em " + data_dir.string() + " (portal.fdb): restaure numa pasta vazia");
  }
  // An existing but empty documents folder is allowed.
  if (fs::exists(data_dir / "documents", ec) && !fs::is_empty(data_dir / "documents", ec)) {
    Fail("já há documentos em " + (data_dir / "documents").string() + ": restaure numa pasta vazia");
  }
}

// documents/runs/ID/FILE, as the path it goes to under `documents`.
fs::path DocumentPlace(const std::string& name, const fs::path& documents) {
  const std::string prefix = "documents/runs/";
  // rfind at 0 tests for the prefix. E.g. "documents/runs/42/relatorio.pdf" maps to
  // documents/runs/42/relatorio.pdf, while "documents/runs/42/a/b.pdf" fails because "a/b.pdf" is
  // not a plain name. Any name that fails gives an empty path.
  if (name.rfind(prefix, 0) != 0) return {};
  const std::string rest = name.substr(prefix.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return {};
  const std::string id = rest.substr(0, slash);
  const std::string file = rest.substr(slash + 1);
  if (!PlainName(id) || !PlainName(file)) return {};
  return documents / "runs" / id / file;
}

}  // namespace

void RestoreArchive(const fs::path& from, const fs::path& data_dir) {
  const fs::path place = fs::absolute(data_dir);
  std::error_code ec;
  // Created first, so that a missing folder passes the emptiness check below.
  fs::create_directories(place, ec);
  if (ec) Fail("não foi possível criar a pasta " + place.string() + ": " + ec.message());
  CheckEmptyPlace(place);
  ArchiveReader archive(from);
  std::string name;
  // MANIFEST must be the first entry, and its text must start with the expected line.
  if (!archive.Next(name) || name != kManifestName ||
      archive.Text(4096).rfind(kManifestFirstLine, 0) != 0) {
    archive.NotOurs();
  }
  // Lives inside the data folder, so the final renames stay on one filesystem.
  ScratchFolder scratch(place / "restaurando");
  const fs::path documents = scratch.Path() / "documents";
  fs::create_directories(documents / "runs");
  bool store_seen = false;
  while (archive.Next(name)) {
    // Only the first portal.fbk is taken. A second one falls through to DocumentPlace, which
    // rejects it.
    if (name == kStoreName && !store_seen) {
      archive.Extract(scratch.Path() / kStoreName);
      store_seen = true;
      continue;
    }
    const fs::path file = DocumentPlace(name, documents);
    // Any entry outside the known layout rejects the whole archive.
    if (file.empty()) archive.NotOurs();
    fs::create_directories(file.parent_path());
    archive.Extract(file);
  }
  // An archive without the store is refused, even if it carried documents.
  if (!store_seen) archive.NotOurs();
  const fs::path store = scratch.Path() / "portal.fdb";
  dataworks::RestoreDatabase((scratch.Path() / kStoreName).string(), store.string(), {});
  // Into place: the documents first, so that a store is never there without them.
  fs::remove(place / "documents", ec);
  if (rename(documents.c_str(), (place / "documents").c_str()) != 0 ||
      rename(store.c_str(), (place / "portal.fdb").c_str()) != 0) {
    Fail("não foi possível pôr o portal restaurado em " + place.string());
  }
  // The engine makes its database files group-writable; this narrows the restored store to owner
  // read and write plus group read.
  KeepToOwner(place / "portal.fdb");
}

}  // namespace reportserver
