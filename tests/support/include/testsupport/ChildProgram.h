// Runs this test program again as a child process, for what only a process of its own can show:
// what happens as a process ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace km::test {

// Runs the tests the gtest filter names in a child process of this program, with the given
// variables added to the environment (an inherited variable of the same name is replaced) and
// its standard output dropped (its errors stay: a sanitizer's report is seen). Answers the child's
// wait status, or -1 when it could not be started.
int RunTestsInChild(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& variables);

}  // namespace km::test
