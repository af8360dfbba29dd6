/*
 * Checks DocumentWriter, CommitPartial and DocumentFile against real files, in a fresh temporary
 * folder for each test. A document must appear only on Commit, and a writer that is dropped or
 * fails must leave neither the file nor its partial. A write past a file-size limit must report
 * its reason. An opened document must still be readable after its file is removed.
 */
#include "host/report-server/runs/document_file.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace reportserver {
namespace {

class DocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "document-file-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, giving each test its own folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(DocumentFileTest, DocumentAppearsOnlyWhenCommitted) {
  const fs::path path = dir_ / "output.jsonl";
  {
    DocumentWriter writer(path);
    ASSERT_TRUE(writer.Write("{\"a\":1}\n", 8));
    // Before Commit only the partial name exists.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(writer.Size(), 8u);
  }
  EXPECT_EQ(Contents(path), "{\"a\":1}\n");
  EXPECT_FALSE(fs::exists(DocumentWriter::PartialPath(path)));
  {
    DocumentWriter abandoned(dir_ / "other.jsonl");
    ASSERT_TRUE(abandoned.Write("half", 4));
  }
  // Destroyed without Commit, the writer leaves neither the document nor its partial.
  EXPECT_FALSE(fs::exists(dir_ / "other.jsonl"));
  EXPECT_FALSE(fs::exists(DocumentWriter::PartialPath(dir_ / "other.jsonl")));
}

// A file-size limit stands for a full disk: the write past it fails with
// the reason, the document never appears, and nothing of it stays.
TEST_F(DocumentFileTest, WritePastTheLimitFailsWithTheReason) {
  const fs::path path = dir_ / "big.jsonl";
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  // Without ignoring SIGXFSZ, passing the file-size limit would kill the test process instead of
  // making write fail with EFBIG.
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // With 4096 bytes three 1000-byte lines fit; the fourth fills the limit with 96 bytes, and the
  // next write of its remaining 904 fails with EFBIG.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  bool wrote_all = true, committed = true;
  std::string error;
  {
    DocumentWriter writer(path);
    const std::string line(1000, 'x');
    for (int i = 0; i < 10 && wrote_all; ++i) wrote_all = writer.Write(line.data(), line.size());
    // Commit after a failed Write returns false at once, keeping the first error.
    committed = writer.Commit();
    error = writer.Error();
  }
  // The limit and the handler are restored before any expectation is checked.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(wrote_all);
  EXPECT_FALSE(committed);
  EXPECT_EQ(error, "o arquivo passou do tamanho máximo permitido");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(DocumentWriter::PartialPath(path)));
}

TEST_F(DocumentFileTest, CommitPartialNeedsTheFile) {
  const fs::path path = dir_ / "output.pdf";
  std::string error;
  EXPECT_FALSE(CommitPartial(path, &error));
  EXPECT_EQ(error, "o documento não foi gravado");
  // A plain stream write at the partial name stands for the other program's output.
  std::ofstream(DocumentWriter::PartialPath(path)) << "%PDF";
  EXPECT_TRUE(CommitPartial(path, &error));
  EXPECT_EQ(Contents(path), "%PDF");
}

TEST_F(DocumentFileTest, OpenDocumentOutlivesItsRemoval) {
  const fs::path path = dir_ / "output.txt";
  std::ofstream(path) << "0123456789";
  auto file = DocumentFile::Open(path);
  ASSERT_NE(file, nullptr);
  fs::remove(path);
  EXPECT_EQ(file->Size(), 10u);
  char buffer[4];
  // Eight of the ten bytes lie before the offset, so a 4-byte buffer gets only 2.
  EXPECT_EQ(file->Read(8, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  // At the file's size Read returns 0.
  EXPECT_EQ(file->Read(10, buffer, sizeof buffer), 0);
  // The name is gone; only the descriptor held by `file` still reaches the data.
  EXPECT_EQ(DocumentFile::Open(path), nullptr);
}

}  // namespace
}  // namespace reportserver
