// A stand-in for the scanner-adjustment program: it records the arguments it was given, one per
// line, in "adjust_args.txt" of its working folder, waits the milliseconds that
// "adjust_plan.txt" gives there (default 200) and exits with the code that follows them
// (default 0).
#include <chrono>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  std::ofstream args("adjust_args.txt");
  for (int i = 0; i < argc; ++i) args << argv[i] << '\n';
  args.close();
  int milliseconds = 200;
  int code = 0;
  std::ifstream plan("adjust_plan.txt");
  plan >> milliseconds >> code;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return code;
}
