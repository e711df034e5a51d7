// A host that drives the batch by levels, as a chain of drivers does: each "new" message starts
// the instance at the new level through the host's message function and hands the next element a
// record to fill with its own, which the sends of that level then use; new data starts the data
// after the next element took it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devsim/PageGenerator.h"
#include "host_batch.h"
#include "kit/base/ZonMain.h"
#include "object_life_fixture.h"
#include "testhost/TestHost.h"

namespace {

using Record = std::array<uint32_t, 4>;
using km::testhost::ChainElement;
using km::testhost::ChainMessage;

class NextLevelChain : public lifetest::DriverLife {
 protected:
  // One simulated scanner on Still Image with one sheet of text.
  void AttachOneSheet() {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::devsim::SimConfig config = Usb();
    km::devsim::PageRecipe page;
    page.kind = km::devsim::PageKind::Text;
    page.widthUnits = 4961;   // A6 in 1/1200 inch
    page.lengthUnits = 6992;
    config.generated.assign(1, page);
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
    Option("WriteLog", "0");
  }
  // The host's message function passes the instance's own start messages to the instance, as a
  // host's chain does.
  void RouteStartsToTheInstance() {
    for (uint16_t code : {ZON_DRV_SSTACK, ZON_DRV_SPAGE, ZON_DRV_SZONE})
      m_host.Host().AnswerWith(code, [](const ChainMessage& m) {
        return ZonMain(m.handle, m.code, m.param1, m.param2);
      });
  }
  // An element that opens the level of `code` by filling the record it is given with `own`'s.
  static void OpensWith(ChainElement& element, uint16_t code, const ChainElement& own) {
    const Record record = own.Record();
    element.AnswerWith(code, [record](const ChainMessage& m) {
      if (m.param2) *reinterpret_cast<Record*>(m.param2) = record;
      return 0;
    });
  }
  static Record NextOf(lifetest::HostInstance& host) {
    Record record{};
    EXPECT_EQ(host.Send(0x112, 0, reinterpret_cast<uintptr_t>(record.data())), 0);
    return record;
  }
};

TEST_F(NextLevelChain, EachLevelStartsTheInstanceAndTalksToTheNextElementsRecord) {
  AttachOneSheet();
  lifetest::HostInstance host(m_host);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Start(), 0);
  RouteStartsToTheInstance();
  ChainElement driverLevel, stackLevel, pageLevel;
  OpensWith(driverLevel, ZON_DRV_NSTACK, stackLevel);
  OpensWith(stackLevel, ZON_DRV_NPAGE, pageLevel);
  const Record first = driverLevel.Record();
  ASSERT_EQ(host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(first.data())), 0);
  const Record own{m_host.HostFunction(), 0, host.Handle(), 0};

  Record given{};
  ASSERT_EQ(host.Send(ZON_DRV_NSTACK, 0, reinterpret_cast<uintptr_t>(given.data())), 0);
  EXPECT_EQ(given, own);  // the host's record is the instance's own
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_SSTACK), 1u);
  ASSERT_EQ(driverLevel.Count(ZON_DRV_NSTACK), 1u);
  EXPECT_EQ(NextOf(host), stackLevel.Record());

  given = {};
  ASSERT_EQ(host.Send(ZON_DRV_NPAGE, 0, reinterpret_cast<uintptr_t>(given.data())), 0);
  EXPECT_EQ(given, own);
  ASSERT_EQ(m_host.Host().Count(ZON_DRV_SPAGE), 1u);  // the page started through the host
  EXPECT_EQ(m_host.Host().Messages().back().handle, host.Handle());
  EXPECT_EQ(stackLevel.Count(ZON_DRV_NPAGE), 1u);
  EXPECT_EQ(driverLevel.Count(ZON_DRV_NPAGE), 0u);
  EXPECT_EQ(NextOf(host), pageLevel.Record());

  // The page's tags go to the page level's element, not to the driver level's.
  std::vector<uint8_t> buffer(0x8000);
  driverLevel.Clear();
  const lifetest::HostSide side = lifetest::TakeHostSide(host, pageLevel, buffer);
  EXPECT_EQ(side.end, ZON_ERR_ENDZONE);
  EXPECT_FALSE(side.bytes.empty());
  EXPECT_GT(side.Tag(0x100), 0);  // the page's width went down the chain
  EXPECT_EQ(driverLevel.Count(ZON_TAG_SET_LONG), 0u);

  // New data: the next element first, then the instance starts the data itself.
  pageLevel.Clear();
  EXPECT_EQ(host.Send(ZON_DRV_NDATA, 7, 0), 0);
  EXPECT_EQ(pageLevel.Codes(), (std::vector<uint32_t>{ZON_DRV_NDATA, ZON_DRV_SDATA}));
  EXPECT_EQ(pageLevel.Messages().back().param1, 7u);
  // A next element that refuses the data: its answer, and no start.
  pageLevel.Clear();
  pageLevel.Answer(ZON_DRV_NDATA, lifetest::HostResult(ZON_ERR_PARAM));
  EXPECT_EQ(host.Send(ZON_DRV_NDATA, 7, 0), lifetest::HostResult(ZON_ERR_PARAM));
  EXPECT_EQ(pageLevel.Codes(), (std::vector<uint32_t>{ZON_DRV_NDATA}));

  // The ends go to the level's element and close the level.
  EXPECT_EQ(host.Send(ZON_DRV_EPAGE), 0);
  EXPECT_EQ(pageLevel.Count(ZON_DRV_EPAGE), 1u);
  EXPECT_EQ(NextOf(host), stackLevel.Record());
  EXPECT_EQ(host.Send(ZON_DRV_ESTACK), 0);
  EXPECT_EQ(stackLevel.Count(ZON_DRV_ESTACK), 1u);
  EXPECT_EQ(NextOf(host), first);
}

TEST_F(NextLevelChain, AFailedStartOrNextElementLeavesTheLevelAndTheDeepestIsRefused) {
  lifetest::HostInstance host(m_host);
  ASSERT_EQ(host.Open(), 0);
  ChainElement driverLevel, stackLevel, pageLevel, zoneLevel;
  OpensWith(driverLevel, ZON_DRV_NSTACK, stackLevel);
  OpensWith(stackLevel, ZON_DRV_NPAGE, pageLevel);
  OpensWith(pageLevel, ZON_DRV_NZONE, zoneLevel);
  const Record first = driverLevel.Record();
  ASSERT_EQ(host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(first.data())), 0);

  // The instance's own start fails: the message goes no further and the level stays.
  m_host.Host().Answer(ZON_DRV_SSTACK, lifetest::HostResult(ZON_ERR_NODEVICE));
  Record given{};
  EXPECT_EQ(host.Send(ZON_DRV_NSTACK, 0, reinterpret_cast<uintptr_t>(given.data())),
            lifetest::HostResult(ZON_ERR_NODEVICE));
  EXPECT_EQ(driverLevel.Count(ZON_DRV_NSTACK), 0u);
  EXPECT_EQ(NextOf(host), first);
  m_host.Host().Answer(ZON_DRV_SSTACK, 0);

  // The next element refuses the level: its answer, and the level stays.
  driverLevel.Answer(ZON_DRV_NSTACK, lifetest::HostResult(ZON_ERR_PARAM));
  EXPECT_EQ(host.Send(ZON_DRV_NSTACK, 0, reinterpret_cast<uintptr_t>(given.data())),
            lifetest::HostResult(ZON_ERR_PARAM));
  EXPECT_EQ(NextOf(host), first);
  OpensWith(driverLevel, ZON_DRV_NSTACK, stackLevel);

  // Stack, page and zone; a fourth level has no record and is refused before anything is sent.
  EXPECT_EQ(host.Send(ZON_DRV_NSTACK, 0, reinterpret_cast<uintptr_t>(given.data())), 0);
  EXPECT_EQ(host.Send(ZON_DRV_NPAGE, 0, reinterpret_cast<uintptr_t>(given.data())), 0);
  EXPECT_EQ(host.Send(ZON_DRV_NZONE, 0, reinterpret_cast<uintptr_t>(given.data())), 0);
  EXPECT_EQ(NextOf(host), zoneLevel.Record());
  const size_t starts = m_host.Host().Messages().size();
  EXPECT_EQ(host.Send(ZON_DRV_NZONE, 0, reinterpret_cast<uintptr_t>(given.data())), lifetest::HostResult(ZON_ERR_PARAM));
  EXPECT_EQ(m_host.Host().Messages().size(), starts);
  EXPECT_EQ(zoneLevel.Count(ZON_DRV_NZONE), 0u);
  EXPECT_EQ(NextOf(host), zoneLevel.Record());
  for (uint16_t end : {ZON_DRV_EZONE, ZON_DRV_EPAGE, ZON_DRV_ESTACK}) EXPECT_EQ(host.Send(end), 0);
  EXPECT_EQ(NextOf(host), first);
}

// A host whose start of a level sends the instance messages of its own while the level opens: a
// "new" message there is refused and the level opens once, on the record one above where it
// began; an end sent there leaves the outer level refused. The record the hostile element hands
// back is zeros: past the records it would set the level back without a trace.
TEST_F(NextLevelChain, AMessageFromTheHostsStartOfALevelCannotMoveTheLevelUnderIt) {
  struct Case {
    const char* name;
    uint16_t outer;  // the level opened
    uint16_t start;  // the instance's own start of it, through the host
    uint16_t inner;  // what the host sends the instance from there
    int32_t answer;  // the outer call's answer
    int opened;      // levels open afterwards (1 stack, 2 page, 3 zone)
  };
  const Case cases[] = {
      {"new stack inside the stack's start", ZON_DRV_NSTACK, ZON_DRV_SSTACK, ZON_DRV_NSTACK,
       lifetest::HostResult(ZON_ERR_PARAM), 0},
      {"new page inside the page's start", ZON_DRV_NPAGE, ZON_DRV_SPAGE, ZON_DRV_NPAGE,
       lifetest::HostResult(ZON_ERR_PARAM), 1},
      {"new zone inside the zone's start", ZON_DRV_NZONE, ZON_DRV_SZONE, ZON_DRV_NZONE,
       lifetest::HostResult(ZON_ERR_PARAM), 2},
      {"new zone inside the page's start", ZON_DRV_NPAGE, ZON_DRV_SPAGE, ZON_DRV_NZONE,
       lifetest::HostResult(ZON_ERR_PARAM), 1},
      {"end of the page inside the zone's start", ZON_DRV_NZONE, ZON_DRV_SZONE, ZON_DRV_EPAGE,
       lifetest::HostResult(ZON_ERR_PARAM), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lifetest::HostInstance host(m_host);
    ASSERT_EQ(host.Open(), 0);
    m_host.Host().Clear();
    ChainElement driverLevel, stackLevel, pageLevel, zoneLevel;
    OpensWith(driverLevel, ZON_DRV_NSTACK, stackLevel);
    OpensWith(stackLevel, ZON_DRV_NPAGE, pageLevel);
    OpensWith(pageLevel, ZON_DRV_NZONE, zoneLevel);
    // Past the zone the element fills what it is given with zeros.
    zoneLevel.AnswerWith(ZON_DRV_NZONE, [](const ChainMessage& m) {
      if (m.param2) *reinterpret_cast<Record*>(m.param2) = Record{};
      return 0;
    });
    const Record first = driverLevel.Record();
    ASSERT_EQ(host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(first.data())), 0);
    const Record levels[] = {first, stackLevel.Record(), pageLevel.Record(), zoneLevel.Record()};
    Record given{};
    for (uint16_t code : {ZON_DRV_NSTACK, ZON_DRV_NPAGE, ZON_DRV_NZONE}) {
      if (code == c.outer) break;
      ASSERT_EQ(host.Send(code, 0, reinterpret_cast<uintptr_t>(given.data())), 0);
    }
    // The host sends its message once, from the first start.
    int32_t inner = 0;
    int sent = 0;
    const uintptr_t handle = host.Handle();
    const uint16_t innerCode = c.inner;
    m_host.Host().AnswerWith(c.start, [&inner, &sent, handle, innerCode](const ChainMessage&) {
      if (sent++ > 0) return 0;
      Record record{};
      inner = ZonMain(handle, innerCode, 0, reinterpret_cast<uintptr_t>(record.data()));
      return inner;
    });
    EXPECT_EQ(host.Send(c.outer, 0, reinterpret_cast<uintptr_t>(given.data())), c.answer);
    if (c.inner != ZON_DRV_EPAGE) {
      EXPECT_EQ(inner, lifetest::HostResult(ZON_ERR_PARAM));
    }
    m_host.Host().Answer(c.start, 0);
    EXPECT_EQ(NextOf(host), levels[c.opened]);
    // The instance goes on from there: its levels close one by one back to the first.
    const uint16_t ends[] = {ZON_DRV_ESTACK, ZON_DRV_EPAGE, ZON_DRV_EZONE};
    for (int level = c.opened; level > 0; --level) EXPECT_EQ(host.Send(ends[level - 1]), 0);
    EXPECT_EQ(NextOf(host), first);
  }
}

// The next element sends the instance level or data requests of its own while it handles one of
// the instance's, each time it is sent one (up to 100,000 times): each is refused, as the host's
// own new level is while a level opens, so the host's request opens or closes one level, or starts
// the data once, and nothing nests.
TEST_F(NextLevelChain, ARequestTheNextElementSendsBackWhileItHandlesOneIsRefused) {
  struct Case {
    const char* name;
    uint16_t request;  // the host's
    uint16_t back;     // what the next element sends the instance while it handles it
    int before;        // levels open before the request (1 stack, 2 page, 3 zone)
    int after;         // and after it
  };
  const Case cases[] = {
      {"end of the page while the zone opens", ZON_DRV_NZONE, ZON_DRV_EPAGE, 2, 3},
      {"end of the stack while the page opens", ZON_DRV_NPAGE, ZON_DRV_ESTACK, 1, 2},
      {"new zone while the zone opens", ZON_DRV_NZONE, ZON_DRV_NZONE, 2, 3},
      {"new data while the page opens", ZON_DRV_NPAGE, ZON_DRV_NDATA, 1, 2},
      {"end of the page while the page ends", ZON_DRV_EPAGE, ZON_DRV_EPAGE, 2, 1},
      {"end of the page while the zone ends", ZON_DRV_EZONE, ZON_DRV_EPAGE, 3, 2},
      {"new page while the page ends", ZON_DRV_EPAGE, ZON_DRV_NPAGE, 2, 1},
      {"new data while the data starts", ZON_DRV_NDATA, ZON_DRV_NDATA, 2, 2},
      {"end of the page while the data starts", ZON_DRV_NDATA, ZON_DRV_EPAGE, 2, 2},
  };
  constexpr int kMostSends = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lifetest::HostInstance host(m_host);
    ASSERT_EQ(host.Open(), 0);
    ChainElement driverLevel, stackLevel, pageLevel, zoneLevel;
    OpensWith(driverLevel, ZON_DRV_NSTACK, stackLevel);
    OpensWith(stackLevel, ZON_DRV_NPAGE, pageLevel);
    OpensWith(pageLevel, ZON_DRV_NZONE, zoneLevel);
    ChainElement* elements[] = {&driverLevel, &stackLevel, &pageLevel, &zoneLevel};
    const Record first = driverLevel.Record();
    const Record levels[] = {first, stackLevel.Record(), pageLevel.Record(), zoneLevel.Record()};
    ASSERT_EQ(host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(first.data())), 0);
    Record given{};
    const uint16_t opens[] = {ZON_DRV_NSTACK, ZON_DRV_NPAGE, ZON_DRV_NZONE};
    for (int level = 0; level < c.before; ++level)
      ASSERT_EQ(host.Send(opens[level], 0, reinterpret_cast<uintptr_t>(given.data())), 0);

    // The element the request goes to answers it as before, once it has sent its own.
    ChainElement& element = *elements[c.before];
    const std::optional<Record> opened =
        c.request == ZON_DRV_NSTACK || c.request == ZON_DRV_NPAGE || c.request == ZON_DRV_NZONE
            ? std::optional<Record>(levels[c.before + 1])
            : std::nullopt;
    int sent = 0;
    std::vector<int32_t> answers;
    const uintptr_t handle = host.Handle();
    element.AnswerWith(c.request, [&, opened](const ChainMessage& m) {
      if (sent < kMostSends) {
        ++sent;
        Record record{};
        answers.push_back(ZonMain(handle, c.back, 0, reinterpret_cast<uintptr_t>(record.data())));
      }
      if (opened && m.param2) *reinterpret_cast<Record*>(m.param2) = *opened;
      return 0;
    });
    element.Clear();
    EXPECT_EQ(host.Send(c.request, 0, reinterpret_cast<uintptr_t>(given.data())), 0);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(answers, std::vector<int32_t>{lifetest::HostResult(ZON_ERR_PARAM)});
    EXPECT_EQ(NextOf(host), levels[c.after]);
    if (c.request == ZON_DRV_NDATA) {
      EXPECT_EQ(element.Count(ZON_DRV_SDATA), 1u) << "the data starts once";
    }
    // The instance goes on from there: its levels close one by one back to the first.
    element.AnswerWith(c.request, nullptr);
    const uint16_t ends[] = {ZON_DRV_ESTACK, ZON_DRV_EPAGE, ZON_DRV_EZONE};
    for (int level = c.after; level > 0; --level) EXPECT_EQ(host.Send(ends[level - 1]), 0);
    EXPECT_EQ(NextOf(host), first);
  }
}

}  // namespace
