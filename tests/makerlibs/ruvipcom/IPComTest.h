// The component server's suites: the server installed and registered in a fresh root, COM on the
// thread, pages as page tag sets of the kit runtime, and what the server leaves alive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devsim/Image.h"
#include "platform/com.h"
#include "platform/interfaces/ipcomponents.h"
#include "testsupport/ScannedPage.h"
#include "testsupport/TempRoot.h"

namespace ipcomtest {

namespace ip = km::ipcomp;

// A page for the components: a page as the simulated scanner sends it (km::test::ScanPaper), or
// one made of a raster: 8-bit grey as it is, or 1-bit with a set bit black (photometric 0).
using TestPage = km::test::ScannedPage;
TestPage FromImage(const km::devsim::Image& image, bool bitonal);
// The page turned half round.
TestPage HalfTurn(const TestPage& page);
// The level (0 black .. 255 white) of a pixel.
int Level(const TestPage& page, int32_t x, int32_t y);

class IPComTest : public km::test::TempRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new object of a class for an interface (the test fails when there is none).
  template <class I>
  I* Create(const CLSID& clsid, const IID& iid) {
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &p), S_OK);
    return static_cast<I*>(p);
  }
  // A page tag set of the page (released by the fixture).
  ULONG_PTR PageTags(const TestPage& page);
  // The page of a page tag set.
  TestPage ReadPage(ULONG_PTR pageTags);
  // Runs a list of the steps on the page; the result (the caller releases it).
  ip::IIPResult* Run(const std::vector<ip::IIPStep*>& steps, const TestPage& page);
  // The codes a result holds.
  struct Found {
    std::string name;  // "Barcode" or "Patchcode"
    int32_t type = 0;
    std::string text;
    int32_t left = 0, top = 0, width = 0, height = 0;
  };
  std::vector<Found> Codes(ip::IIPResult* result);
  int LiveObjects();

  std::vector<void*> m_pageTags;
  HMODULE m_server = nullptr;
};

std::string Text(BSTR text);  // and frees it

}  // namespace ipcomtest
