// orvelmon against a console directory set up by the test: the list of live
// nodes, the choice of a node by number, name, prefix or directory, the
// check of who runs the door, and the watch form's bell.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/consolesocket.h"
#include "support/ptyprocess.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

constexpr int kWaitMs = 5000;
const std::string kMon = std::string(ORVEL_BUILD_DIR) + "/orvelmon";

// Binding creates the socket file, so the name must not exist yet. The zeroed address keeps the
// copied path terminated, and the path has to fit sun_path with that zero. Returns the listening
// descriptor, or -1 when bind or listen fails. Close-on-exec keeps it out of the programs the
// tests start.
int Listen(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  path.copy(a.sun_path, sizeof a.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Stand-ins for running doors: each answers every viewer with a refusal that
// names it, so the test sees which node orvelmon chose.
struct FakeDoors {
  // Declared before dir, whose initialiser uses it.
  TempDir door;
  std::string dir;
  // Parallel to names: fds[i] is the socket of names[i]. The server thread reads both without a
  // lock, so every Add comes before Serve.
  std::vector<int> fds;
  std::vector<std::string> names;
  std::atomic<bool> stop{false};
  std::thread server;

  FakeDoors() : dir(door.File("console/")) { ConsolePrepareDirectory(dir, nullptr); }
  // The thread is joined before the descriptors are closed, so it cannot poll or accept on a
  // closed one. Without Serve there is nothing to join.
  ~FakeDoors() {
    stop = true;
    if (server.joinable()) server.join();
    for (int fd : fds) close(fd);
  }
  // A live node: socket and status file (pid: this test, so it counts as running).
  void Add(const std::string& name, const std::string& fields, bool listening = true, long pid = getpid()) {
    std::string sock = dir + name + kConsoleSocketSuffix;
    int fd = Listen(sock);
    if (listening) {
      fds.push_back(fd);
      names.push_back(name);
    } else {
      // Closing the descriptor leaves the socket file on disk; a caller that wants it gone unlinks
      // it.
      close(fd);
    }
    // For alpha-11111111 the node line reads node=/bbs/alpha-11111111, the directory form that
    // attach can be given. The fields follow as they are, so each must end its own line.
    WriteTextFile(dir + name + kConsoleStatusSuffix, "node=/bbs/" + name + "\npid=" + std::to_string(pid) +
                                                         "\nviewer=0\n" + fields);
  }
  void Serve() {
    server = std::thread([this] {
      while (!stop) {
        std::vector<pollfd> p;
        for (int fd : fds) p.push_back({fd, POLLIN, 0});
        // The 20 ms limit lets the loop see stop even when no viewer connects.
        if (poll(p.data(), p.size(), 20) <= 0) continue;
        for (size_t i = 0; i < p.size(); ++i) {
          if (!p[i].revents) continue;
          int c = accept(fds[i], nullptr, nullptr);
          // p was filled in the order of fds, so index i picks the same door in p, fds and names.
          std::string f = ConsoleFrame(kFrameRefused, "this is " + names[i]);
          // A viewer that has already left gives an error here; without MSG_NOSIGNAL the SIGPIPE
          // would end the whole test process.
          if (send(c, f.data(), f.size(), MSG_NOSIGNAL) < 0) {
          }
          close(c);
        }
      }
    });
  }
  // Joins standard error to the output, so messages and table are searched alike, and gives the
  // command no terminal as input. The UTF-8 locale matters to the check of converted names.
  std::string Run(const std::vector<std::string>& args, int* rc) {
    std::string cmd = ShellQuote(kMon) + " -d " + ShellQuote(door.path);
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    return RunCapture({"/bin/sh", "-c", "LANG=C.UTF-8 " + cmd + " 2>&1 </dev/null"}, rc);
  }
};

// The line of the table that starts with `name` (after the number).
std::string LineOf(const std::string& table, const std::string& name) {
  // The spaces on both sides demand the whole name: node1 alone does not match node1-00000001. In
  // "  1 node1-00000001 ..." the match is at 3, no newline precedes it, and the line starts at 0.
  // A last line without a newline runs to the end of the table.
  size_t at = table.find(" " + name + " ");
  if (at == std::string::npos) return "";
  size_t start = table.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  return table.substr(start, table.find('\n', at) - start);
}

TEST(Orvelmon, ListShowsLiveNodesOnly) {
  FakeDoors d;
  d.Add("node1-00000001", "caller=Night Owl\nlocation=Springfield\ntimeleft=47\npage=0\nreason=\n");
  // 0x81 and 0x94 are ü and ö in CP437. The hex escapes stop where they should because r and l are
  // not hex digits.
  d.Add("node2-00000002", "caller=J\x81rgen M\x94ller\nlocation=K\x94ln\ntimeleft=12\npage=1\nreason=printer jam\n");
  d.Add("node3-00000003", "caller=Gone Socket\npage=0\n", false);
  unlink((d.dir + "node3-00000003" + kConsoleSocketSuffix).c_str());
  // A door killed outright: its pid is gone.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  // Reaping matters: until then the dead child is a zombie and its pid still exists. Its socket
  // does listen, so only the pid marks this node as dead.
  waitpid(dead, nullptr, 0);
  d.Add("node4-00000004", "caller=Killed Door\npage=1\nreason=x\n", true, dead);
  int rc = -1;
  std::string out = d.Run({"list"}, &rc);
  EXPECT_EQ(rc, 0) << out;
  std::string one = LineOf(out, "node1-00000001");
  std::string two = LineOf(out, "node2-00000002");
  EXPECT_NE(one.find("Night Owl"), std::string::npos) << out;
  EXPECT_NE(one.find("Springfield"), std::string::npos);
  EXPECT_NE(one.find(" 47 "), std::string::npos);
  EXPECT_EQ(one.find("waiting"), std::string::npos);
  EXPECT_NE(two.find("J\u00fcrgen M\u00f6ller"), std::string::npos) << "CP437 shown as UTF-8: " << out;
  EXPECT_NE(two.find("waiting: printer jam"), std::string::npos);
  EXPECT_EQ(out.find("Gone Socket"), std::string::npos);
  EXPECT_EQ(out.find("Killed Door"), std::string::npos);
  // Both searches must stop at the same place, so the first entry numbered 1 is node1.
  EXPECT_EQ(out.find("  1 node1"), out.find("  1 "));
}

TEST(Orvelmon, NoNodeAndUsage) {
  FakeDoors d;
  int rc = -1;
  EXPECT_NE(d.Run({"list"}, &rc).find("No node is running."), std::string::npos);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(d.Run({"attach", "1"}, &rc).find("no node is running"), std::string::npos);
  EXPECT_EQ(rc, 1);
  // Wrong usage exits with 2, apart from the 1 of an attach that finds no node.
  for (std::vector<std::string> bad : {std::vector<std::string>{}, {"attach"}, {"list", "x"}, {"spy"}}) {
    EXPECT_NE(d.Run(bad, &rc).find("usage:"), std::string::npos);
    EXPECT_EQ(rc, 2);
  }
}

// Every command only looks: a door directory where no door has run yet gets
// no console/ from orvelmon, whether named with -d or orvelmon's own.
TEST(Orvelmon, ReadOnlyCommandsCreateNothing) {
  // A bare TempDir, since FakeDoors would prepare console/ itself.
  TempDir door;
  const std::string copy = door.File("orvelmon");
  ASSERT_TRUE(CopyFile(kMon, copy));
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* says;
  };
  const Case cases[] = {
      {{"list"}, 0, "No node is running: no door has run with the sysop console in"},
      {{"attach", "1"}, 1, "give the door's directory with -d DOORDIR"},
      {{"watch"}, 1, "there is no console/ there"},
  };
  for (const Case& c : cases) {
    for (bool ownDirectory : {false, true}) {
      SCOPED_TRACE(c.args[0] + (ownDirectory ? " in its own directory" : " with -d"));
      std::string cmd = ShellQuote(ownDirectory ? copy : kMon);
      if (!ownDirectory) cmd += " -d " + ShellQuote(door.path);
      for (const std::string& a : c.args) cmd += " " + ShellQuote(a);
      int rc = -1;
      std::string out = RunCapture({"/bin/sh", "-c", cmd + " 2>&1 </dev/null"}, &rc);
      EXPECT_EQ(rc, c.rc) << out;
      EXPECT_NE(out.find(c.says), std::string::npos) << out;
      struct stat st {};
      // lstat also notices a dangling symbolic link under that name.
      EXPECT_NE(lstat(door.File("console").c_str(), &st), 0) << "console/ was created";
    }
  }
}

// A console directory that others could write to is not trusted, and not
// changed either (the doors make it private when they start).
TEST(Orvelmon, ConsoleDirectoryWritableByOthersIsRefusedAsItIs) {
  FakeDoors d;
  d.Add("node1-00000001", "caller=Night Owl\npage=0\n");
  // Done after Add, with chmod because its mode is not cut by the umask.
  ASSERT_EQ(chmod(d.dir.c_str(), 0777), 0);
  int rc = -1;
  std::string out = d.Run({"list"}, &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("can be written by other users"), std::string::npos) << out;
  EXPECT_EQ(out.find("Night Owl"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(d.dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);
}

TEST(Orvelmon, AttachChoosesTheNodeMeant) {
  FakeDoors d;
  d.Add("alpha-11111111", "caller=A\n");
  d.Add("beta-22222222", "caller=B\n");
  d.Add("beta-33333333", "caller=C\n");
  // Three nodes are listed, so 3 is the last one and 4 is out of range; "alp" fits one name,
  // "beta" two.
  d.Serve();
  struct Case {
    std::string what;
    std::string expect;
  } cases[] = {
      {"1", "refused: this is alpha-11111111"},
      {"3", "refused: this is beta-33333333"},
      {"beta-22222222", "refused: this is beta-22222222"},
      {"alp", "refused: this is alpha-11111111"},
      {"/bbs/beta-33333333", "refused: this is beta-33333333"},
      {"beta", "names more than one node"},
      {"4", "no running node"},
      {"gamma", "no running node"},
  };
  for (const Case& c : cases) {
    int rc = -1;
    std::string out = d.Run({"attach", c.what}, &rc);
    EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << ": " << out;
    // rfind at position 0 asks whether the text starts with "refused": a door that answers with a
    // refusal gives 2, a choice that fails gives 1.
    EXPECT_EQ(rc, c.expect.rfind("refused", 0) == 0 ? 2 : 1) << c.what;
  }
}

TEST(Orvelmon, AttachRefusesADoorRunByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  FakeDoors d;
  std::string sock = d.dir + "other-44444444" + kConsoleSocketSuffix;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Listens as uid 65534 (keeping root's file access to the private directory).
    if (setresuid(65534, 65534, 0) != 0) _exit(1);
    setfsuid(0);
    int fd = Listen(sock);
    // Sent only after Listen, so the parent's read returns once the socket is there.
    if (write(ready[1], "x", 1) != 1 || fd < 0) _exit(1);
    int c = accept(fd, nullptr, nullptr);
    // A greeting, not a refusal, so the message checked below has to come from orvelmon itself.
    std::string f = ConsoleFrame(kFrameHello, "other-44444444");
    if (send(c, f.data(), f.size(), MSG_NOSIGNAL) < 0) _exit(1);
    char b;
    while (recv(c, &b, 1, 0) > 0) {
    }
    _exit(0);
  }
  char b;
  ASSERT_EQ(read(ready[0], &b, 1), 1);
  // Written by the parent, after the fork, because it holds the child's pid.
  WriteTextFile(d.dir + "other-44444444" + kConsoleStatusSuffix, "pid=" + std::to_string(pid) + "\ncaller=X\n");
  int rc = -1;
  std::string out = d.Run({"attach", "1"}, &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("is not run by you"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "the terminal was never taken over";
  // The child may still be blocked in accept or recv, so it is killed before it is reaped.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(Orvelmon, WatchRingsForAPageAndTellsItsEnd) {
  FakeDoors d;
  d.Add("node1-00000001", "caller=Night Owl\nlocation=Springfield\ntimeleft=47\npage=0\nreason=\n");
  PtyProcess watch;
  PtyOptions o;
  o.control = kCtlNone;
  ASSERT_TRUE(PtySpawn(watch, {kMon, "-d", d.door.path, "watch"}, o));
  ASSERT_TRUE(PtyReadUntil(watch, "Night Owl of Springfield is on line", kWaitMs)) << watch.callerOut;
  EXPECT_EQ(watch.callerOut.find('\a'), std::string::npos) << "no page, no bell";
  // The door replaces its status file as it does: a new file renamed over the old.
  std::string status = d.dir + "node1-00000001" + kConsoleStatusSuffix;
  auto publish = [&](const std::string& fields) {
    WriteTextFile(status + ".tmp", "node=/bbs/node1\npid=" + std::to_string(getpid()) + "\nviewer=0\n" + fields);
    // rename replaces the file in one step: the watcher reads the old state or the new one, never
    // half a file.
    rename((status + ".tmp").c_str(), status.c_str());
  };
  // Searches start from this mark, so text printed earlier cannot satisfy a later check.
  size_t mark = watch.callerOut.size();
  publish("caller=Night Owl\nlocation=Springfield\ntimeleft=47\npage=1\nreason=need a hand\n");
  ASSERT_TRUE(PtyReadUntil(watch, "pages the sysop: need a hand", kWaitMs, mark)) << watch.callerOut;
  EXPECT_NE(watch.callerOut.find('\a', mark), std::string::npos);
  EXPECT_NE(watch.callerOut.find("orvelmon attach node1-00000001", mark), std::string::npos);
  mark = watch.callerOut.size();
  publish("caller=Night Owl\nlocation=Springfield\ntimeleft=46\npage=0\nreason=\n");
  EXPECT_TRUE(PtyReadUntil(watch, "node1-00000001: the page has ended", kWaitMs, mark)) << watch.callerOut;
  mark = watch.callerOut.size();
  // The socket still listens and the pid still runs; the missing status file alone has to end the
  // node.
  unlink(status.c_str());
  EXPECT_TRUE(PtyReadUntil(watch, "node1-00000001: the door has ended", kWaitMs, mark)) << watch.callerOut;
  PtyKill(watch, SIGTERM);
  EXPECT_TRUE(PtyWaitExit(watch, kWaitMs));
}

}  // namespace
