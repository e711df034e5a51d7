// The link's folder and the session's check of the engine's user.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "CitrixFixture.h"
#include "citrix/IcaEngine.h"
#include "citrix/IcaLink.h"
#include "platform/errors.h"

namespace {

using citrixtest::CitrixTest;

class CitrixFolderTest : public CitrixTest {};

TEST_F(CitrixFolderTest, TheLinkFolderIsMadeForItsUserAloneAndRefusedOtherwise) {
  ASSERT_EQ(km::citrix::PrepareIcaFolder(true), 0u);
  struct stat st {};
  // lstat does not follow a symbolic link, so the mode read is that of the entry itself.
  ASSERT_EQ(lstat(km::citrix::IcaLinkFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  struct Case {
    const char* name;
    mode_t mode;
  };
  // Each mode adds a single permission bit to 0700, and the folder's preparation, the engine's
  // start and the session's query must each refuse it.
  for (const Case c : {Case{"group may enter", 0710}, Case{"others may read", 0704}}) {
    ASSERT_EQ(chmod(km::citrix::IcaLinkFolder().c_str(), c.mode), 0);
    EXPECT_EQ(km::citrix::PrepareIcaFolder(true), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.name;
    km::citrix::IcaEngineOptions options;
    options.module = "ECHOVD.DLL";
    EXPECT_EQ(km::citrix::IcaEngine(options).Start(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.name;
    DWORD error = 0;
    EXPECT_EQ(ClientName(&error), "") << c.name;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.name;
  }

  // A symbolic link in its place, even to a folder of the user's own, is not the folder.
  namespace fs = std::filesystem;
  // remove takes away a directory only when it is empty; the name must be free for the link.
  fs::remove(km::citrix::IcaLinkFolder());
  fs::create_directory(m_root.HostPath() + "/elsewhere");
  // With the mode the check accepts, the link itself is left as the reason for the refusal.
  chmod((m_root.HostPath() + "/elsewhere").c_str(), 0700);
  fs::create_directory_symlink(m_root.HostPath() + "/elsewhere", km::citrix::IcaLinkFolder());
  EXPECT_EQ(km::citrix::PrepareIcaFolder(true), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// An engine's socket whose listening end belongs to another user: the session closes the
// connection before it asks anything, so the impostor's answer never counts.
TEST_F(CitrixFolderTest, ASessionRefusesAnEngineOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
  ASSERT_EQ(km::citrix::PrepareIcaFolder(true), 0u);
  const std::string path = km::citrix::IcaLinkSocket();
  // The child writes one byte here once it listens, so the session does not connect too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ends the child after 20 seconds if a failed assertion leaves the test before the kill below.
    alarm(20);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Bound while still root, as the 0700 folder lets no other ordinary user create the socket.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) _exit(2);
    // The group goes first, since the right to change it is lost with the user. Both change before
    // listen, which on Linux records the credentials the connecting side sees.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    if (listen(fd, 1) != 0) _exit(4);
    (void)!::write(ready[1], "r", 1);
    for (;;) {
      const int peer = accept(fd, nullptr, nullptr);
      if (peer < 0) _exit(5);
      char request[64];
      if (recv(peer, request, sizeof(request), 0) > 0) {
        // The zero inside the text is sent and the closing one is not: 10 bytes in all.
        const char answer[] = "q\0impostor";
        send(peer, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
      }
      ::close(peer);
    }
  }
  ::close(ready[1]);
  char byte = 0;
  // With the parent's writing end closed, a child that exits early makes this read return 0
  // instead of blocking.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  DWORD error = 0;
  EXPECT_EQ(ClientName(&error), "");
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Open("ECHO"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // The child accepts in an endless loop, so it is killed, then waited for so that no zombie
  // remains.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace
