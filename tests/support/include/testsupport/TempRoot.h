// A fresh, private root folder for one test: every Windows path of the platform layer maps
// under it, so no test touches the user's files or another test's.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace km::test {

// Creates a temporary root, makes it the platform root, and removes it again on destruction.
class ScopedRoot {
 public:
  ScopedRoot();
  ~ScopedRoot();
  ScopedRoot(const ScopedRoot&) = delete;
  ScopedRoot& operator=(const ScopedRoot&) = delete;
  const std::string& HostPath() const { return m_path; }
  // Host path of a Windows path under this root ("C:\\Windows\\x.ini" -> "<root>/C/Windows/x.ini").
  std::string Host(const std::string& windowsPath) const;

 private:
  std::string m_path;
};

// Fixture base for tests that need a root.
class TempRootTest : public ::testing::Test {
 protected:
  ScopedRoot m_root;
};

// Whole-file helpers on host paths.
std::string ReadHostFile(const std::string& hostPath);
void WriteHostFile(const std::string& hostPath, const std::string& bytes);
bool HostFileExists(const std::string& hostPath);

}  // namespace km::test
