// A stand-in of the help program "zonhelp.exe": it writes the arguments it was given, one a line,
// into "zonhelp.args" beside itself.
#include <unistd.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  char self[4096] = "";
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::ofstream out(folder + "/zonhelp.args.part", std::ios::trunc);
  for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  out.close();
  return std::rename((folder + "/zonhelp.args.part").c_str(), (folder + "/zonhelp.args").c_str()) == 0 ? 0 : 1;
}
