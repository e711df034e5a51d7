// The feeder: the list of pages and the sheets made from them.
#include "devsim/Feeder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "devsim/PageGenerator.h"
#include "devsim/PageLoader.h"
#include "devsim/PunchHoles.h"
#include "platform/paths.h"

namespace km::devsim {

namespace {

// Turns page files and generated recipes into a queue of page sources and feeds sheets from its
// front, one page each or two in duplex. FromConfig queues the file pages, and the generated
// rounds are listed later, as feeding needs them. Next renders the sides, carries punch holes
// through to the other side and measures the marks. Its cached form first builds a key for the
// coming sheet and reuses a kept one when the key matches. Both forms must take the same pages and
// advance m_fed alike, or sheet numbers and page pairing would drift.
bool HasImageExtension(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  // Lower-casing lets .PNG match. The unsigned char parameter matters because tolower is undefined
  // for negative values.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const char* const kKnown[] = {".png", ".tif", ".tiff", ".jpg", ".jpeg",
                                       ".pnm", ".pbm", ".pgm", ".ppm"};
  return std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return ext == k; });
}

}  // namespace

int32_t Side::WidthUnits() const {
  if (image.dpi <= 0) return 0;
  // Samples become 1/1200 inch: 850 at 100 dpi give 10200. The product is taken in 64 bits because
  // a very wide image would overflow 32.
  return static_cast<int32_t>(static_cast<int64_t>(image.width) * 1200 / image.dpi);
}

int32_t Side::LengthUnits() const {
  if (image.dpi <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(image.height) * 1200 / image.dpi);
}

void Side::SetUprightCorners() {
  const int32_t w = WidthUnits(), l = LengthUnits();
  // The order is top-left, top-right, bottom-left, bottom-right. PaintBesidePaper and the corner
  // report index the array by it.
  corners = {UnitPoint{0, 0}, UnitPoint{w, 0}, UnitPoint{0, l}, UnitPoint{w, l}};
}

std::vector<std::string> ListImageFiles(const std::string& hostFolder, std::string* error) {
  std::vector<std::string> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(hostFolder, ec);
  if (ec) {
    if (error) *error = "cannot list page folder " + hostFolder + ": " + ec.message();
    return files;
  }
  // An entry named as a page that is not a file (a link to nothing, a FIFO, a folder) is told by
  // its status alone, never opened: a FIFO would hold the reader until a writer came.
  std::vector<std::pair<std::string, std::string>> unreadable;
  for (const auto& entry : it) {
    if (!HasImageExtension(entry.path())) continue;
    const std::string path = entry.path().string();
    if (std::string what = NotAPageFile(path); !what.empty()) {
      unreadable.emplace_back(path, std::move(what));
    } else {
      files.push_back(path);
    }
  }
  // Directory order is unspecified, so sorting makes the feed order repeatable. It compares text,
  // which puts page10.png before page2.png.
  std::sort(files.begin(), files.end());
  if (!unreadable.empty() && error) {
    // The smallest path is named so that the message does not depend on directory order. The
    // readable files are still returned along with the error.
    const auto first = std::min_element(unreadable.begin(), unreadable.end());
    *error = "cannot read the page file " + first->first + ": " + first->second + ", not a page file";
  }
  return files;
}

Feeder Feeder::FromConfig(const SimConfig& config, std::string* error) {
  Feeder feeder;
  feeder.m_duplex = config.duplex;
  feeder.m_dpi = config.dpi;
  feeder.m_backing = config.backing;
  std::string folder = config.pagesHostFolder;
  if (folder.empty() && !config.pagesFolder.empty()) {
    auto mapped = km::platform::MapPath(config.pagesFolder);
    if (!mapped) {
      if (error) *error = "page folder path refused: " + config.pagesFolder;
      // This leaves before the recipes are taken over, so a refused folder yields no generated
      // pages either.
      return feeder;
    }
    folder = *mapped;
  }
  // A list of already checked files replaces the folder listing, even when no folder is set.
  if (!folder.empty() || config.checkedPageFiles) {
    const std::vector<std::string> files =
        config.checkedPageFiles ? *config.checkedPageFiles : ListImageFiles(folder, error);
    for (const auto& file : files) {
      // A file that cannot be counted is one page, which then fails to load as a blank side.
      const int32_t pages = std::max(CountImagePages(file, nullptr), 1);
      for (int32_t page = 0; page < pages; ++page) {
        PageSource source;
        source.hostPath = file;
        source.filePage = page;
        feeder.AddPage(std::move(source));
      }
    }
  }
  // The recipes are set only after the files are queued, because AddPage lists all outstanding
  // rounds first and would put generated pages ahead of the files. A repeat of 0 counts as one
  // round, and files are not repeated.
  feeder.m_recipes = config.generated;
  feeder.m_roundsLeft = std::max<uint32_t>(config.repeat, 1);
  return feeder;
}

void Feeder::AddPage(PageSource source) {
  while (RoundsLeft()) ListRound();  // the generated rounds come before it
  m_pages.push_back(std::move(source));
}

void Feeder::ListRound() {
  // Callers test RoundsLeft first, since the count drops here without a check. Page numbers run on
  // across rounds: with three recipes the second round gets 4 to 6.
  --m_roundsLeft;
  for (const PageRecipe& recipe : m_recipes) {
    PageSource source;
    source.recipe = recipe;
    source.pageNumber = ++m_lastNumber;
    m_pages.push_back(std::move(source));
  }
}

void Feeder::ListRounds() {
  while (RoundsLeft() && m_pages.size() < 2) ListRound();
}

size_t Feeder::SheetsLeft() const {
  // Unlisted rounds are counted without listing them. One queued page and two rounds of three
  // recipes make 7 pages, which is 4 sheets in duplex, the last with a single page.
  const uint64_t pages = m_pages.size() + (RoundsLeft() ? uint64_t{m_roundsLeft} * m_recipes.size() : 0);
  return static_cast<size_t>(m_duplex ? (pages + 1) / 2 : pages);
}

void PaintBesidePaper(Side& side, uint8_t backing) {
  Image& img = side.image;
  if (img.Empty() || img.dpi <= 0) return;
  // The sheet's outline in raster samples, in order around it: left-top, right-top,
  // right-bottom, left-bottom.
  const double scale = static_cast<double>(img.dpi) / 1200.0;
  const UnitPoint* c = side.corners.data();
  // Corners 3 and 2 are swapped to walk around the outline; in stored order the edges would cross.
  const double px[4] = {c[0].x * scale, c[1].x * scale, c[3].x * scale, c[2].x * scale};
  const double py[4] = {c[0].y * scale, c[1].y * scale, c[3].y * scale, c[2].y * scale};
  const int ch = img.channels;
  for (int32_t y = 0; y < img.height; ++y) {
    const double yc = y + 0.5;
    // A row that misses the outline keeps these values, so from and to both become the width and
    // the first fill paints the whole row.
    double left = img.width, right = 0;  // empty unless the line crosses the outline
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      const double y0 = std::min(py[i], py[j]), y1 = std::max(py[i], py[j]);
      // Level edges are skipped, which also avoids dividing by zero below; the edges next to them
      // supply the same end points.
      if (yc < y0 || yc > y1 || y1 == y0) continue;
      const double x = px[i] + (yc - py[i]) * (px[j] - px[i]) / (py[j] - py[i]);
      left = std::min(left, x);
      right = std::max(right, x);
    }
    const int32_t from = std::clamp(static_cast<int32_t>(std::lround(left)), 0, img.width);
    // The lower bound of from keeps the two fills from overlapping. With crossings at 10.4 and
    // 90.6, samples 0-9 and those from 91 on are painted.
    const int32_t to = std::clamp(static_cast<int32_t>(std::lround(right)), from, img.width);
    uint8_t* row = img.Row(y);
    std::fill(row, row + static_cast<size_t>(from) * ch, backing);
    std::fill(row + static_cast<size_t>(to) * ch, row + static_cast<size_t>(img.width) * ch, backing);
  }
}

Side Feeder::MakeSide(const PageSource& source, std::string* warning) const {
  if (source.hostPath.empty()) {
    Side side = GeneratePage(source.recipe, m_dpi, source.pageNumber);
    if (m_backing != 0xFF) PaintBesidePaper(side, m_backing);
    return side;
  }
  Side side;
  std::string error;
  if (auto image = LoadImageFile(source.hostPath, m_dpi, &error, source.filePage)) {
    side.image = std::move(*image);
  } else {
    if (warning) *warning = error;
    // 850 by 1100 samples at 100 dpi are 8.5 by 11 inches. A bad file thus costs a warning and a
    // blank side, and feeding goes on.
    side.image = Image(850, 1100, 1, 100, 0xFF);  // a blank letter-size side
  }
  side.SetUprightCorners();
  return side;
}

std::shared_ptr<const Sheet> SheetCache::Find(const std::string& key) const {
  // A hit does not move the entry, so Keep drops sheets in the order they were kept. The shared
  // pointer keeps a sheet alive for its holder after it is dropped.
  for (const auto& [kept, sheet] : m_kept)
    if (kept == key) return sheet;
  return nullptr;
}

void SheetCache::Keep(std::string key, std::shared_ptr<const Sheet> sheet) {
  const size_t bytes = sheet->front.image.pixels.size() + sheet->back.image.pixels.size();
  // A sheet larger than the whole budget is turned away first; otherwise the loop would empty the
  // cache and still not make room.
  if (bytes > kMaxBytes) return;
  while (!m_kept.empty() && (m_kept.size() >= kMaxSheets || m_bytes + bytes > kMaxBytes)) {
    const Sheet& oldest = *m_kept.front().second;
    // The size is subtracted before pop_front, which destroys the entry that oldest refers to.
    m_bytes -= oldest.front.image.pixels.size() + oldest.back.image.pixels.size();
    m_kept.pop_front();
  }
  m_kept.emplace_back(std::move(key), std::move(sheet));
  m_bytes += bytes;
}

namespace {

void AppendBytes(std::string& key, const void* p, size_t n) { key.append(static_cast<const char*>(p), n); }

template <class T>
void AppendValue(std::string& key, const T& value) {
  // The raw bytes of the value go into the key, so it suits plain values only, not types holding
  // pointers or padding.
  AppendBytes(key, &value, sizeof value);
}

// A generated page, every field that its raster depends on.
void AppendPage(std::string& key, const PageSource& source) {
  AppendValue(key, source.pageNumber);
  AppendValue(key, source.recipe.kind);
  AppendValue(key, source.recipe.widthUnits);
  AppendValue(key, source.recipe.lengthUnits);
  AppendValue(key, source.recipe.angleDegrees);
  // The length goes before the text so that neighbouring fields cannot run together and make two
  // different sheets share a key.
  AppendValue(key, source.recipe.code.size());
  key += source.recipe.code;
}

}  // namespace

// Returns false when a side comes from a file, since the key covers only generated fields. At
// least one page must be left, as the first is read unchecked.
bool Feeder::NextSheetKey(std::string& key) {
  ListRounds();
  const bool hasBack = m_duplex && m_pages.size() > 1;
  const size_t sides = hasBack ? 2 : 1;
  for (size_t i = 0; i < sides; ++i)
    if (!m_pages[i].hostPath.empty()) return false;
  key.clear();
  // The kept sheet carries its own number, so the number is part of the key; the same page fed at
  // another position must not match.
  AppendValue(key, m_fed + 1);
  AppendValue(key, m_dpi);
  AppendValue(key, m_backing);
  AppendValue(key, hasBack);
  for (size_t i = 0; i < sides; ++i) AppendPage(key, m_pages[i]);
  return true;
}

std::shared_ptr<const Sheet> Feeder::Next(SheetCache& cache, std::string* warning) {
  std::string key;
  if (!NextSheetKey(key)) return std::make_shared<const Sheet>(Next(warning));
  if (std::shared_ptr<const Sheet> kept = cache.Find(key)) {
    // Taken out of the feeder as Next takes it.
    ++m_fed;
    m_pages.pop_front();
    // The second page goes under the same condition as in the other Next, so a hit and a miss
    // leave the same queue.
    if (m_duplex && !m_pages.empty()) m_pages.pop_front();
    return kept;
  }
  auto sheet = std::make_shared<const Sheet>(Next(warning));
  cache.Keep(std::move(key), sheet);
  return sheet;
}

double MarkedShare(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return 0;
  const size_t channels = static_cast<size_t>(image.channels);
  const size_t width = static_cast<size_t>(image.width);
  uint64_t marked = 0;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.Row(y);
    if (channels == 1) {
      for (size_t x = 0; x < width; ++x) marked += row[x] < 128 ? 1 : 0;
    } else {
      for (size_t x = 0; x < width; ++x) {
        unsigned sum = 0;
        for (size_t c = 0; c < channels; ++c) sum += row[x * channels + c];
        // Comparing the sum with 128 per channel tests the average without dividing. For three
        // channels the limit is 384, so 200, 100, 80 is marked.
        marked += sum < 128 * channels ? 1 : 0;
      }
    }
  }
  return static_cast<double>(marked) / (static_cast<double>(width) * static_cast<double>(image.height));
}

Sheet Feeder::Next(std::string* warning) {
  ListRounds();
  Sheet sheet;
  sheet.number = ++m_fed;
  // The queue must not be empty here. The page is read several times before pop_front removes it.
  sheet.front = MakeSide(m_pages.front(), warning);
  const bool punched = IsPunched(m_pages.front());
  sheet.frontPaper = Paper{m_pages.front(), punched, punched ? QuarterTurns(m_pages.front().recipe) : 0};
  m_pages.pop_front();
  // The last page of an odd duplex stack has no partner and takes the one-sided branch.
  if (m_duplex && !m_pages.empty()) {
    sheet.back = MakeSide(m_pages.front(), warning);
    const bool backPunched = IsPunched(m_pages.front());
    sheet.backPaper = Paper{m_pages.front(), backPunched, backPunched ? QuarterTurns(m_pages.front().recipe) : 0};
    m_pages.pop_front();
    // A hole goes through the sheet: a side punched shows on the other one where the sheet turned
    // over has them, its raster mirrored from left to right.
    if (sheet.frontPaper.punched && !sheet.backPaper.punched) {
      const int32_t quarters = OtherSideQuarters(sheet.frontPaper.holesQuarters);
      PunchHoles(sheet.back.image, quarters);
      sheet.backPaper.punched = true;
      sheet.backPaper.holesQuarters = quarters;
    } else if (sheet.backPaper.punched && !sheet.frontPaper.punched) {
      const int32_t quarters = OtherSideQuarters(sheet.backPaper.holesQuarters);
      PunchHoles(sheet.front.image, quarters);
      sheet.frontPaper.punched = true;
      sheet.frontPaper.holesQuarters = quarters;
    }
  } else {
    // The back of a one-sided sheet is plain white paper of the same size, fed as the front is.
    sheet.back.image = Image(sheet.front.image.width, sheet.front.image.height, 1,
                             sheet.front.image.dpi, 0xFF);
    // The corners are copied before PaintBesidePaper runs, because it finds the paper's outline
    // from them.
    sheet.back.corners = sheet.front.corners;
    const int32_t quarters = OtherSideQuarters(sheet.frontPaper.holesQuarters);
    if (punched) PunchHoles(sheet.back.image, quarters);  // through the paper
    if (m_backing != 0xFF) PaintBesidePaper(sheet.back, m_backing);
    PageRecipe& blank = sheet.backPaper.source.recipe;
    // The back's record starts as a copy of the front's recipe, so it keeps the size of a
    // generated page. A file page has no size in its recipe, so that is taken from the raster
    // below.
    blank = sheet.frontPaper.source.recipe;
    blank.kind = PageKind::Blank;
    blank.angleDegrees = sheet.frontPaper.holesQuarters * 90.0;
    if (!sheet.frontPaper.source.hostPath.empty()) {
      blank.widthUnits = sheet.front.WidthUnits();
      blank.lengthUnits = sheet.front.LengthUnits();
    }
    sheet.backPaper.punched = punched;
    sheet.backPaper.holesQuarters = quarters;
  }
  // The marks are measured last, so they cover the finished rasters, with holes and backing in
  // place.
  sheet.frontPaper.marks = MarkedShare(sheet.front.image);
  sheet.backPaper.marks = MarkedShare(sheet.back.image);
  return sheet;
}

}  // namespace km::devsim
