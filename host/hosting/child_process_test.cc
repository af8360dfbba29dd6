#include "host/hosting/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace hosting {
namespace {

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "child-process-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A child running `script` under /bin/sh, its output to /dev/null.
  std::unique_ptr<ChildProcess> Shell(const std::string& script) {
    ChildLaunch launch;
    launch.arguments = {"/bin/sh", "-c", script};
    launch.environment = {"PATH=/usr/bin:/bin", "DIR=" + dir_.string()};
    null_fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    launch.stdout_fd = null_fd_;
    launch.stderr_path = dir_ / "child.err";
    auto child = ChildProcess::Start(launch);
    close(null_fd_);
    return child;
  }

  static ChildEnd RunToEnd(ChildProcess& child) {
    while (!child.Ended()) child.AwaitExit(20ms);
    return child.End();
  }

  // The number in `file` once the child has written it there.
  pid_t WrittenPid(const std::string& file) const {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(dir_ / file);
      pid_t pid = 0;
      if (in >> pid) return pid;
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  // Whether `pid` is gone (or a zombie: dead, waiting for whoever reaps
  // orphans) within `wait`.
  static bool Gone(pid_t pid, std::chrono::milliseconds wait = 2s) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (kill(pid, 0) != 0) return true;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t name_end = line.rfind(')');
      if (name_end != std::string::npos && line.compare(name_end, 3, ") Z") == 0) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(10ms);
    }
  }

  fs::path dir_;
  int null_fd_ = -1;
};

TEST_F(ChildProcessTest, TellsHowTheChildEnded) {
  const struct {
    const char* script;
    bool signalled;
    int code;
  } cases[] = {
      {"exit 0", false, 0},
      {"echo falhou >&2; exit 3", false, 3},
      {"kill -9 $$", true, SIGKILL},
      {"kill -SEGV $$", true, SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto child = Shell(c.script);
    ASSERT_TRUE(child);
    const ChildEnd end = RunToEnd(*child);
    EXPECT_EQ(end.signalled, c.signalled);
    EXPECT_EQ(end.code, c.code);
  }
  // Each child's standard error starts empty: the last one wrote nothing.
  EXPECT_EQ(fs::file_size(dir_ / "child.err"), 0u);
}

TEST_F(ChildProcessTest, AProgramThatCannotStartExitsWith127) {
  ChildLaunch launch;
  launch.arguments = {(dir_ / "missing").string()};
  launch.stdout_fd = 1;
  launch.stderr_path = dir_ / "child.err";
  auto child = ChildProcess::Start(launch);
  ASSERT_TRUE(child);
  EXPECT_EQ(RunToEnd(*child).code, 127);
  launch.stderr_path = dir_ / "no-such-folder" / "child.err";
  EXPECT_FALSE(ChildProcess::Start(launch));
}

// Asked to stop, a child that answers SIGTERM ends in the grace; one that
// ignores it is killed when the grace is over. Either way it is reaped,
// and what it started in its group goes with it.
TEST_F(ChildProcessTest, StopAsksThenKillsTheWholeGroup) {
  for (const bool stubborn : {false, true}) {
    SCOPED_TRACE(stubborn ? "ignores SIGTERM" : "answers SIGTERM");
    fs::remove(dir_ / "grandchild");
    const std::string trap = stubborn ? "trap '' TERM; " : "trap 'exit 5' TERM; ";
    auto child = Shell(trap + "sh -c 'trap \"\" TERM; echo $$ > \"$DIR/grandchild\"; "
                              "while :; do sleep 0.05; done' & while :; do sleep 0.05; done");
    ASSERT_TRUE(child);
    const pid_t grandchild = WrittenPid("grandchild");
    ASSERT_GT(grandchild, 0);
    const auto asked = std::chrono::steady_clock::now();
    child->Stop(stubborn ? 300ms : 10s, -1);
    const auto took = std::chrono::steady_clock::now() - asked;
    const ChildEnd end = child->End();
    if (stubborn) {
      EXPECT_GE(took, 300ms);
      EXPECT_TRUE(end.signalled);
      EXPECT_EQ(end.code, SIGKILL);
    } else {
      EXPECT_LT(took, 5s);
      EXPECT_FALSE(end.signalled);
      EXPECT_EQ(end.code, 5);
      EXPECT_FALSE(Gone(grandchild, 0ms));  // it ignores SIGTERM
      child->KillGroup();
    }
    EXPECT_NE(kill(child->Pid(), 0), 0);  // reaped: no such process
    EXPECT_TRUE(Gone(grandchild));
  }
}

TEST_F(ChildProcessTest, ItsEndKillsAndReapsWhatIsLeft) {
  pid_t pid = 0;
  {
    auto child = Shell("trap '' TERM; while :; do sleep 0.05; done");
    ASSERT_TRUE(child);
    pid = child->Pid();
    EXPECT_FALSE(child->Ended());
  }
  EXPECT_NE(kill(pid, 0), 0);
}

}  // namespace
}  // namespace hosting
