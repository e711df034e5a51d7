// The backend shared over the network: saned, Debian's SANE daemon, inside a network namespace of
// the test's own (its port is the test's alone, and nothing outside is reached) and a process
// namespace (nothing it starts outlives the test), and scanimage
// through SANE's net backend lists the scanner there and scans the same pages as it does on this
// machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SaneFrontend.h"

namespace {

namespace fs = std::filesystem;
using km::test::ReadHostFile;
using km::test::SaneFrontend;

class SaneNetwork : public SaneFrontend {};
using km::test::ShellQuoted;
using km::test::WriteHostFile;

TEST_F(SaneNetwork, ScansOverTheNetworkThroughSaned) {
  // A process namespace too, with its own view of the processes (the driver's locks look up the
  // processes that hold them): whatever saned starts (its mDNS publisher) ends with the test's
  // shell.
  if (std::system("unshare -n -p -f --mount-proc true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "this machine does not let the test make network and process namespaces of its own "
                    "(unshare -n -p --mount-proc)";
  if (std::system("command -v saned >/dev/null 2>&1") != 0) GTEST_SKIP() << "Debian's saned is not installed";
  const std::string server = SaneConfig("generate text:a5,text:a5,text:a5\n", "server");
  WriteHostFile(server + "/saned.conf", "127.0.0.1\n");
  const std::string client = Folder("client");
  WriteHostFile(client + "/dll.conf", "net\n");
  WriteHostFile(client + "/net.conf", "127.0.0.1\n");
  // saned answers once its port takes a connection; it ends with the namespace's shell.
  const std::string script =
      "ip link set lo up || exit 8\n" + SaneEnvironment(server) + "saned -l -b 127.0.0.1 </dev/null >/dev/null 2>" +
      ShellQuoted(Folder("saned") + "/err.txt") +
      " &\n"
      "saned=$!\ntrap 'kill -KILL $saned; wait $saned' EXIT\n"
      "until (exec 3<>/dev/tcp/127.0.0.1/6566) 2>/dev/null; do kill -0 $saned || exit 9; sleep 0.05; done\n"
      "cd " +
      ShellQuoted(Folder("work")) + " || exit 7\n" + "SANE_CONFIG_DIR=" + ShellQuoted(client) +
      " scanimage -L >list.txt 2>&1 || exit 6\n" + "SANE_CONFIG_DIR=" + ShellQuoted(client) +
      " scanimage -d 'net:127.0.0.1:km310:STI - 0000' --mode Gray --resolution 150 --batch=net%d.pnm 2>net.txt\n";
  WriteHostFile(Folder("files") + "/net.sh", script);
  const std::string namespaces = "unshare -n -p -f --mount-proc /bin/bash ";
  const int status = std::system((namespaces + ShellQuoted(Folder("files") + "/net.sh")).c_str());
  ASSERT_EQ(status, 0) << ReadHostFile(Work("net.txt")) << ReadHostFile(Folder("saned") + "/err.txt");
  EXPECT_EQ(ReadHostFile(Work("list.txt")),
            "device `net:127.0.0.1:km310:STI - 0000' is a Tarvex KM-310 sheetfed scanner\n");

  // The same pages scanned here.
  const km::test::ScanRun here =
      Scanimage({"-d", "km310", "--mode", "Gray", "--resolution", "150", "--batch=here%d.pnm"},
                SaneConfig("generate text:a5,text:a5,text:a5\n", "here"));
  ASSERT_EQ(here.exitCode, 0) << here.err;
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    const auto net = km::test::ReadPnmFile(Work("net" + n + ".pnm"));
    const auto local = km::test::ReadPnmFile(Work("here" + n + ".pnm"));
    ASSERT_EQ(net.error, "") << n;
    EXPECT_TRUE(net.width == local.width && net.height == local.height && net.rows == local.rows) << n;
  }
  EXPECT_FALSE(fs::exists(Work("net4.pnm")));
}

}  // namespace
