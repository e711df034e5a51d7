// Splitting a command line into arguments.
#include "platform/process.h"

namespace km::platform {

// Splits a command line in one pass from left to right: the program name under simple quoting,
// then the arguments under backslash and quote rules. A blank line gives an empty list.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = commandLine.size();
  auto blank = [&](size_t k) { return commandLine[k] == ' ' || commandLine[k] == '\t'; };
  while (i < n && blank(i)) ++i;
  if (i == n) return args;

  // The program: up to the closing quote, or up to the first blank; no backslash rules.
  std::string program;
  if (commandLine[i] == '"') {
    size_t close = commandLine.find('"', i + 1);
    program = commandLine.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    // An unclosed quote takes the rest of the line. Text touching the closing quote still joins
    // the name.
    i = close == std::string::npos ? n : close + 1;
  }
  while (i < n && !blank(i)) program += commandLine[i++];
  args.push_back(program);

  for (;;) {
    while (i < n && blank(i)) ++i;
    if (i == n) return args;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(i))) {
      if (commandLine[i] == '\\') {
        size_t slashes = 0;
        while (i < n && commandLine[i] == '\\') ++slashes, ++i;
        if (i < n && commandLine[i] == '"') {
          arg.append(slashes / 2, '\\');
          // Before a quote, two backslashes give one and leave the quote to open or close; three
          // give one and a literal quote.
          if (slashes % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (commandLine[i] == '"') {
        // A doubled quote inside quotes is one literal quote, and quoting goes on.
        if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += commandLine[i++];
      }
    }
    // Pushed even when empty, so "" counts as an argument.
    args.push_back(arg);
  }
}

}  // namespace km::platform
