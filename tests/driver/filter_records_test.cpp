// The page's records of extra images and the step base's attachment to them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterSteps.h"
#include "driver/filter/PageRecords.h"
#include "support/TransportTest.h"

namespace {

// The tests drive a list in which image requests of the same format share one record, while each
// requester is told apart by its key. Requests come in directly or from a step, images are then
// set on a record by its index, and a step finds its image again by key. The list owns the images
// it is given, so a record and its images live until the last key is released or the list is
// emptied or destroyed. Several cases have no explicit check for this and count on the address
// sanitizer.
constexpr int32_t kKeyHole = 0x763;
constexpr int32_t kKeyBlank = 0x1540;
constexpr int32_t kKeySize = 0x57B;

// The reset comes first so that the bit depth is the only requirement; two requests of the same
// depth then ask for the same format and share a record.
FILTERIMAGEREQUEST RequestOf(int32_t lBps) {
  FILTERIMAGEREQUEST request;
  ResetFilterImageRequest(request);
  request.lBitsPerSample = lBps;
  return request;
}

// The caller has to hand the image to a list, which deletes it.
CImageInfo* RecordImage() { return new CImageInfo(4, 4, 2, 8, 1, PLANE_ORDER); }

// A step that asks for 1-bit images under its key.
class RequestingStep : public CFilterStepBase {
 public:
  explicit RequestingStep(int32_t lKey) : m_lStepKey(lKey) {}
  bool HasImageRequest() override { return m_lStepKey != 0; }
  FILTERIMAGEREQUEST* GetImageRequest() override {
    // The base call resets the request, so the bit depth has to be set after it or it would be
    // lost.
    FILTERIMAGEREQUEST* pRequest = CFilterStepBase::GetImageRequest();
    pRequest->lBitsPerSample = 1;
    return pRequest;
  }
  int32_t GetTagId() override { return m_lStepKey; }

 private:
  int32_t m_lStepKey;
};

TEST(FilterPageRecords, RequestsShareARecordPerFormat) {
  PageBufferList list;
  const FILTERIMAGEREQUEST grey = RequestOf(8), bilevel = RequestOf(1);
  list.AddParam(&grey, kKeyHole);
  list.AddParam(&grey, kKeyBlank);
  list.AddParam(&bilevel, kKeySize);
  list.AddParam(&bilevel, 0);        // no key: nothing
  list.AddParam(nullptr, kKeySize);  // no request: nothing
  // Five calls leave two records: the grey one at index 0 with two keys and the bilevel one at
  // index 1 with one.
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.KeyCount(0), 2);
  EXPECT_TRUE(list.RecordHasKey(0, kKeyHole) && list.RecordHasKey(0, kKeyBlank));
  EXPECT_EQ(list.KeyCount(1), 1);
  EXPECT_EQ(list.Find(1)->m_Param.lBitsPerSample, 1);
  EXPECT_TRUE(list.HasKey(kKeySize));
  EXPECT_FALSE(list.HasKey(0x730));
}

TEST(FilterPageRecords, ReleasingTheLastKeyDeletesTheRecordAndItsImages) {
  km::test::ScopedRoot root;
  SetWriteLogMode(1);
  PageBufferList list;
  const FILTERIMAGEREQUEST grey = RequestOf(8);
  list.AddParam(&grey, kKeyHole);
  list.AddParam(&grey, kKeyBlank);
  // The pointer is kept only for comparing; the list owns the image once it is set.
  CImageInfo* front = RecordImage();
  list.SetImages(0, front, RecordImage());
  EXPECT_TRUE(list.HasFrontImage(0));
  // The second key leads to the same image object, not to a copy.
  EXPECT_EQ(list.GetImageByKey(kKeyBlank, false), front);

  list.ReleaseKey(0x730);  // held by no record: nothing changes
  list.ReleaseKey(kKeyHole);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetImage(0, false), front);
  list.ReleaseKey(kKeyBlank);  // ASan: the record and both images go
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetImageByKey(kKeyBlank, false), nullptr);
  // The driver log names each delete after its source position.
  CloseDriverLog();
  SetWriteLogMode(0);
  std::vector<std::string> deletes;
  for (const std::string& line : km::test::DriverLogMessages(root)) {
    std::smatch m;
    // The pattern leaves the source position and the address open and captures only the name of
    // what is deleted, so the comparison below is about which deletes happen and in what order.
    if (std::regex_match(line, m, std::regex(R"(pagerecords\(\d+\) : delete (\S+) 0x[0-9a-f]{8,})"))) deletes.push_back(m[1]);
  }
  EXPECT_EQ(deletes, (std::vector<std::string>{"node->tData", "m_Param.pPage", "m_Param.pPageBack"}));
}

TEST(FilterPageRecords, SettingOneSideReplacesOnlyThatSide) {
  PageBufferList list;
  const FILTERIMAGEREQUEST grey = RequestOf(8);
  list.AddParam(&grey, kKeyHole);
  CImageInfo* back = RecordImage();
  list.SetImages(0, RecordImage(), back);
  CImageInfo* front = RecordImage();
  // A null image leaves its side as it is, so the back image stays.
  list.SetImages(0, front, nullptr);  // ASan: the old front image is deleted
  EXPECT_EQ(list.GetImage(0, false), front);
  EXPECT_EQ(list.GetImage(0, true), back);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  list.AddParam(&grey, kKeyHole);  // the list's destructor deletes what is left
}

TEST(FilterPageRecords, AStepTakesItsImageByKeyAndGivesTheKeyBack) {
  PageBufferList list;
  RequestingStep asking(kKeyHole);
  RequestingStep notAsking(0);
  list.AddFromSource(asking);
  list.AddFromSource(notAsking);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.Find(0)->m_Param.lBitsPerSample, 1);
  EXPECT_EQ(list.Find(0)->m_Param.lSamplesPerPixel, -1);
  CImageInfo* image = RecordImage();
  list.SetImages(0, image, nullptr);
  {
    // This is another object than the one that made the request: the key alone links a step to its
    // record. The inner block ends the step's life before the check below, and its destructor
    // gives the key back.
    RequestingStep step(kKeyHole);
    EXPECT_EQ(step.AttachFilterImage(nullptr), nullptr);
    EXPECT_FALSE(step.IsRegistered());
    EXPECT_EQ(step.AttachFilterImage(&list), image);
    EXPECT_TRUE(step.IsRegistered());
  }
  EXPECT_TRUE(list.IsEmpty()) << "the step's key was the record's last";
}

TEST(FilterPageRecords, TheRequestResetPlacesNoRequirement) {
  RequestingStep step(kKeyHole);
  FILTERIMAGEREQUEST* pRequest = step.GetImageRequest();
  pRequest->lDitherMode = 5;
  // The qualified call bypasses the override and shows the bare reset, so the 5 written above has
  // to be gone.
  pRequest = step.CFilterStepBase::GetImageRequest();
  EXPECT_EQ(pRequest->pPage, nullptr);
  EXPECT_EQ(pRequest->lDitherMode, -1);
  // The array starts at word 9, so index 1 is word 10 and index 13 is word 22. The reset is not
  // uniform: some words become -1, others 0.
  EXPECT_EQ(pRequest->alField9To22[1], -1);   // word 10
  EXPECT_EQ(pRequest->alField9To22[2], 0);    // word 11
  EXPECT_EQ(pRequest->alField9To22[9], 0);    // word 18
  EXPECT_EQ(pRequest->alField9To22[10], -1);  // word 19
  EXPECT_EQ(pRequest->alField9To22[13], -1);  // word 22
}

}  // namespace
