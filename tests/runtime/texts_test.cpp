// Error texts, localisation files, the current language and resource contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/modules.h"
#include "runtime/localisation.h"
#include "runtime/vn1.h"
#include "testsupport/TempRoot.h"

namespace {

namespace r = km::runtime;

std::string Error(int32_t code, int32_t size = 256) {
  char buf[256];
  std::memset(buf, '#', sizeof(buf));
  int32_t n = r::ErrorText(0, 0, code, buf, size);
  if (n < 0) return buf[0] == '#' ? "<" + std::to_string(n) + ">" : "<written>";
  EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf));
  return buf;
}

TEST(ErrorTextTest, PlainCodesHostResultsAndTags) {
  EXPECT_EQ(Error(-4500), "Not enough memory.");
  EXPECT_EQ(Error(static_cast<int32_t>(0xEE6C0034u)),
            "Not enough memory.");  // -4500 << 16 | tag 0x34
  EXPECT_EQ(Error(-4401), "No page was found in the feeder.");
  EXPECT_EQ(Error(-4500, 7), "Not en");  // at most size - 1 characters
  EXPECT_EQ(Error(-1234), "<-4523>");    // no text: the buffer stays untouched
  EXPECT_EQ(Error(0), "<-4523>");
  EXPECT_EQ(Error(42), "<-4523>");

  const int32_t tagText = static_cast<int32_t>(0xFF800034u);
  EXPECT_EQ(Error(tagText), "<-4523>");
  r::SetErrorTagText(0x34, "KM-310 driver");
  EXPECT_EQ(Error(tagText), "KM-310 driver");
  r::SetErrorTagText(0x34, "");
  EXPECT_EQ(Error(tagText), "<-4523>");

  EXPECT_EQ(r::ErrorText(0, 0, -4500, nullptr, 10), r::kErrParam);
  char one[1];
  EXPECT_EQ(r::ErrorText(0, 0, -4500, one, 0), r::kErrParam);
}

class LocalisationTest : public km::test::TempRootTest {
 protected:
  void TearDown() override { r::ForgetLocalisations(); }

  // The 264/267 protocol of the callers: size first, then a copy into a buffer of that size.
  static std::string Localise(const char* text) {
    int32_t size = -1;
    const char* form = r::LookupText(text, &size);
    EXPECT_GT(size, 0);
    std::string buffer(static_cast<size_t>(size), '\0');
    if (form)
      r::CopyText(buffer.data(), form, size);
    else
      std::memcpy(buffer.data(), text, static_cast<size_t>(size));
    EXPECT_EQ(buffer.back(), '\0');
    return buffer.c_str();
  }
};

constexpr char kFile[] =
    "\xEF\xBB\xBF# KM310 texts\r\n"
    "Scanner Error\tScanner error (all)\r\n"
    "[1031]\r\n"
    "Scanner Error\tScannerfehler\r\n"
    "Memory Error\tSpeicherfehler\r\n"
    "Tab\\there\tTab\\tda\\\\\r\n"
    "no tab on this line\r\n"
    "[0x040C]\n"
    "Scanner Error\tErreur du scanner\n"
    "[bad]\n"
    "Memory Error\tignored\n";

TEST_F(LocalisationTest, FileBesideItsModuleAndLookupByLanguage) {
  static const km::platform::ModuleExports table{nullptr, 0, nullptr, nullptr};
  HMODULE driver = km::platform::RegisterModule("C:\\Windows\\twain_32\\Tarvex\\KM310.DLL", &table);
  km::test::WriteHostFile(m_root.Host("C:\\Windows\\twain_32\\Tarvex\\KM310.loc"), kFile);
  EXPECT_EQ(r::LoadLocalisationFile("KM310.loc"), 5);
  EXPECT_EQ(r::LoadLocalisationFile("KM310.loc"), 5);  // once per module

  r::CurrentLanguage(1033);
  EXPECT_EQ(Localise("Scanner Error"), "Scanner error (all)");  // entries for every language
  EXPECT_EQ(Localise("Memory Error"), "Memory Error");          // none: the text itself
  r::CurrentLanguage(1031);
  EXPECT_EQ(Localise("Scanner Error"), "Scannerfehler");
  EXPECT_EQ(Localise("Tab\there"), "Tab\tda\\");
  EXPECT_EQ(Localise("no tab on this line"), "no tab on this line");
  r::CurrentLanguage(0x0807);  // German (Switzerland): the German entries
  EXPECT_EQ(Localise("Memory Error"), "Speicherfehler");
  r::CurrentLanguage(1036);
  EXPECT_EQ(Localise("Scanner Error"), "Erreur du scanner");
  EXPECT_EQ(Localise("Memory Error"), "Memory Error");  // the entries of a bad [...] are skipped
  km::platform::UnregisterModule(driver);
}

TEST_F(LocalisationTest, LookupSizesAndCopies) {
  r::LoadLocalisationText("KM310", "[1031]\nScanner Error\tScannerfehler\n");
  r::CurrentLanguage(1031);
  int32_t size = 0;
  const char* form = r::LookupText("Scanner Error", &size);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(r::LookupText("Unknown text", &size), nullptr);
  EXPECT_EQ(size, 13);  // the text's own size
  char small[8];
  EXPECT_EQ(r::CopyText(small, form, sizeof(small)), small);
  EXPECT_STREQ(small, "Scanner");
  EXPECT_STREQ(r::LookupTextDefault("Scanner Error", "x"), "Scannerfehler");
  EXPECT_STREQ(r::LookupTextDefault("Key", "Default"), "Default");
  EXPECT_STREQ(r::LookupTextDefault("Key", nullptr), "Key");
  EXPECT_EQ(r::LookupText(nullptr, &size), nullptr);
}

// A text with qualifier tails ("Deske&w~KM8030C") without an entry of its own takes the entry of
// the text before the first "~", or that text itself.
TEST_F(LocalisationTest, QualifiedTextsFallBackToTheirPlainForm) {
  r::LoadLocalisationText("KM310", "[1031]\nDeske&w\tGerade&richten\nOK~TWAIN\tScannen\n");
  r::CurrentLanguage(1031);
  EXPECT_EQ(Localise("Deske&w~KM8030C"), "Gerade&richten");
  EXPECT_EQ(Localise("OK~TWAIN"), "Scannen");  // its own entry first
  EXPECT_EQ(Localise("&Page Size :~KM6050C~X"), "&Page Size :");
  EXPECT_EQ(Localise("~KM6050C"), "~KM6050C");  // nothing before the tail: the text as it stands
}

TEST_F(LocalisationTest, ResourceContextsSelectTheModule) {
  r::LoadLocalisationText("KM310", "[1031]\nOK\tKM310-OK\n");
  r::LoadLocalisationText("OTHER", "[1031]\nOK\tAnderes-OK\n");
  r::CurrentLanguage(1031);
  int driver = 0, other = 0;
  EXPECT_EQ(Localise("OK"), "KM310-OK");  // outside a context: every table in load order
  EXPECT_EQ(r::ResourceContext(&driver, "km310"), 0);
  EXPECT_EQ(r::ResourceContext(&other, "OTHER"), 0);
  EXPECT_EQ(Localise("OK"), "Anderes-OK");
  EXPECT_EQ(r::ResourceContextDepth(), 2);
  EXPECT_EQ(r::ResourceContext(&other, nullptr), 0);
  EXPECT_EQ(Localise("OK"), "KM310-OK");
  EXPECT_EQ(r::ResourceContext(&driver, nullptr), 0);
  EXPECT_EQ(r::ResourceContext(&driver, nullptr), r::kErrParam);  // nothing left to leave
  EXPECT_EQ(r::ResourceContextDepth(), 0);
}

TEST_F(LocalisationTest, MissingFilesAndLanguages) {
  EXPECT_EQ(r::LoadLocalisationFile("NOSUCH.loc"), r::kErrNotFound);
  EXPECT_EQ(r::LoadLocalisationFile("C:\\Windows\\NOSUCH.loc"), r::kErrNotFound);
  EXPECT_EQ(r::LoadLocalisationFile(nullptr), r::kErrParam);
  km::test::WriteHostFile(m_root.Host("C:\\Windows\\System32\\PANEL.loc"), "[1031]\nA\tB\n");
  EXPECT_EQ(r::LoadLocalisationFile("PANEL.loc"), 1);  // the module search folders

  EXPECT_EQ(r::CurrentLanguage(0), 1033);  // the user's default to start with
  EXPECT_EQ(r::CurrentLanguage(1031), 1033);
  EXPECT_EQ(r::CurrentLanguage(-1), 1031);
  EXPECT_EQ(r::CurrentLanguage(0x10000), r::kErrParam);
  EXPECT_EQ(r::CurrentLanguage(0), 1031);
}

}  // namespace
