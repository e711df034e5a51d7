// The runtime as a module: every service is reachable by ordinal.
#include <gtest/gtest.h>

#include <vector>

#include "platform/modules.h"
#include "platform/version.h"
#include "runtime/vn1.h"

namespace {

namespace r = km::runtime;
namespace o = km::runtime::ordinal;

// MAKEINTRESOURCE carries the number in the low word of a string pointer, which GetProcAddress
// takes as an ordinal instead of a name. GetModuleHandle adds no reference, so there is nothing to
// free.
FARPROC ByOrdinal(WORD n) { return GetProcAddress(GetModuleHandle("VN1.DLL"), MAKEINTRESOURCE(n)); }

// Brings functions of different signatures to one pointer type so that they fit in one table. The
// result is only compared; a call needs a cast back to the real signature, as the end-image check
// below does.
template <class F>
FARPROC Address(F* f) {
  return reinterpret_cast<FARPROC>(f);
}

TEST(RuntimeExportsTest, OrdinalsBindTheNamedServices) {
  HMODULE vn1 = GetModuleHandle("VN1.DLL");
  ASSERT_NE(vn1, nullptr);
  // LoadLibrary adds a reference to the module, which the FreeLibrary below gives back.
  EXPECT_EQ(LoadLibrary("vn1"), vn1);  // linked in: no file needed
  EXPECT_TRUE(FreeLibrary(vn1));

  struct Case {
    WORD ordinal;
    FARPROC function;
  };
  const Case cases[] = {
      {o::kChainAlloc, Address(&r::ChainAlloc)},
      {o::kTableAlloc, Address(&r::TableAlloc)},
      {o::kChainFree, Address(&r::ChainFree)},
      {o::kTableFree, Address(&r::TableFree)},
      {o::kTableFileClose, Address(&r::TableFileClose)},
      {o::kTableFileOpen, Address(&r::TableFileOpen)},
      {o::kTableFileRead, Address(&r::TableFileRead)},
      {o::kChainSend, Address(&r::ChainSend)},
      {o::kErrorText, Address(&r::ErrorText)},
      {o::kAttach, Address(&r::Attach)},
      {o::kDetach, Address(&r::Detach)},
      {o::kCurrentLanguage, Address(&r::CurrentLanguage)},
      {o::kLoadLocalisation, Address(&r::LoadLocalisationFile)},
      {o::kLookupText, Address(&r::LookupText)},
      {o::kLookupTextDefault, Address(&r::LookupTextDefault)},
      {o::kCopyText, Address(&r::CopyText)},
      {o::kRegisterDialog, Address(&r::RegisterDialogWindow)},
      {o::kResourceContext, Address(&r::ResourceContext)},
      {o::kInvertBytes, Address(&r::InvertBytes)},
  };
  for (const auto& c : cases) EXPECT_EQ(ByOrdinal(c.ordinal), c.function) << c.ordinal;
  // An unbound number gives null and sets the thread's last error, which is read straight after,
  // before another call can replace it.
  EXPECT_EQ(ByOrdinal(999), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST(RuntimeExportsTest, ImageServicesAreBoundAndTheMissingOnesAnswerNotAvailable) {
  // These ordinals are checked only for being bound, not for which function they reach.
  for (WORD n : {29,  30,  35,  70,  71,  72,  88,  89,  90,  282, 304, 305, 310,
                 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 322, 342})
    EXPECT_NE(ByOrdinal(n), nullptr) << n;
  char record[16] = {};
  EXPECT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>("ZONMOPAL"), record, 0), 0);
  EXPECT_EQ(r::CloseModuleElement(record), 0);
  EXPECT_EQ(r::CreateModuleElement(0, reinterpret_cast<uintptr_t>("NOSUCHMODULE"), record, 0),
            r::kErrNotAvailable);
  // The chain is 0 and must be refused before the work buffer is touched: record has 16 bytes, far
  // fewer than the 8192 stated.
  EXPECT_EQ(r::RunChain(0, record, 8192), r::kErrParam);
  EXPECT_EQ(r::FilterThreadsStarting(), 0);
  // Starts at 77 so that the 0 found afterwards proves the refused call cleared it.
  uintptr_t container = 77;
  EXPECT_EQ(r::CreateContainer(&container, 2), r::kErrParam);
  EXPECT_EQ(container, 0u);
  // The pointer type must match EndImage's signature, because this one is really called through
  // the ordinal.
  auto end = reinterpret_cast<int32_t (*)(uintptr_t)>(ByOrdinal(o::kEndImage));
  EXPECT_EQ(end(0), r::kErrParam);
}

TEST(RuntimeExportsTest, CarriesAVersionRecord) {
  char* text = nullptr;
  UINT len = 0;
  // The size is asked for first and the block made to fit. VerQueryValue then points text into
  // that block and copies nothing, so the block must live as long as text is read.
  DWORD size = GetFileVersionInfoSize("VN1.DLL", nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfo("VN1.DLL", 0, size, block.data()));
  ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\CompanyName",
                            reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_STREQ(text, "Tarvex Imaging Inc.");
}

TEST(RuntimeExportsTest, InvertBytes) {
  uint8_t data[4] = {0x00, 0xFF, 0x0F, 0xA5};
  // Source and destination are the same array, so inverting in place must work: 0xA5 becomes 0x5A.
  // Null pointers are refused for a length of 1 but accepted for a length of 0.
  EXPECT_EQ(r::InvertBytes(data, data, 4), 0);
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[3], 0x5A);
  EXPECT_EQ(r::InvertBytes(nullptr, data, 1), r::kErrParam);
  EXPECT_EQ(r::InvertBytes(nullptr, nullptr, 0), 0);
}

}  // namespace
