// The paper in the simulated feeder: sheets with a front and a back side, made on demand from
// image files or generated pages.
//
// Each side is a raster that covers the bounding box of the paper as the scanner sees it. The
// raster's top-left corner lies at the paper's leading edge (scanner Y 0), across the feed at
// the position the target gives it (centred or left-aligned). A skewed sheet's raster is the box
// around the turned sheet; `corners` tells where the sheet's own corners are inside it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Image.h"

namespace km::devsim {

// A point in 1/1200 inch.
struct UnitPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct Side {
  Image image;
  // The paper's corners relative to the raster's top-left corner, in 1/1200 inch, in the order
  // left-top, right-top, left-bottom, right-bottom.
  std::array<UnitPoint, 4> corners{};

  int32_t WidthUnits() const;   // raster width in 1/1200 inch
  int32_t LengthUnits() const;  // raster length in 1/1200 inch
  // Sets the corners to those of an upright sheet that fills the raster.
  void SetUprightCorners();
};

// One page waiting in the feeder: a file to load or a page to generate.
struct PageSource {
  std::string hostPath;  // a file; empty for a generated page
  int32_t filePage = 0;  // the page of a file of several (a TIFF file's directory), 0 the first
  PageRecipe recipe;
  uint32_t pageNumber = 0;  // numbering of generated pages, used for their content
};

// What one side of a sheet is made from, so that what the scanner sent can be checked against
// the paper: the page it shows (the back of a one-sided sheet is a blank page of the front's
// size, fed with the front's turn) and whether punch holes go through the sheet, and where: at
// the place on the side's raster of the holes of the punched page as it was fed turned
// (PunchHoles with these quarter turns).
struct Paper {
  PageSource source;
  bool punched = false;
  int32_t holesQuarters = 0;
  // The share of the side's raster that is marked (darker than mid-grey), holes included: what
  // the side shows a blank-page test, from 0 to 1.
  double marks = 0;
};

// The share of the image's pixels darker than mid-grey (a colour pixel by its mean).
double MarkedShare(const Image& image);

struct Sheet {
  uint32_t number = 0;  // 1-based position in the feeder
  Side front;
  Side back;
  Paper frontPaper;
  Paper backPaper;
};

// Sheets made of generated pages, kept by what they are made of (their number in the feeder, the
// feeder's raster settings and each side's page), so that a feeder that lists the same pages
// again, as one does after a reset of the scanner, hands out the sheet made before instead of
// drawing it again. Sheets are not changed once made. The newest few are kept, up to a limit of
// pixel bytes.
class SheetCache {
 public:
  static constexpr size_t kMaxSheets = 8;
  static constexpr size_t kMaxBytes = size_t{64} << 20;

  std::shared_ptr<const Sheet> Find(const std::string& key) const;
  void Keep(std::string key, std::shared_ptr<const Sheet> sheet);

 private:
  std::deque<std::pair<std::string, std::shared_ptr<const Sheet>>> m_kept;  // the newest last
  size_t m_bytes = 0;
};

class Feeder {
 public:
  Feeder() = default;
  // Lists the pages of a config: each page of a file of several in its place. Folder listing
  // errors go to *error (the feeder is then empty). Files are read as their sheets are made.
  static Feeder FromConfig(const SimConfig& config, std::string* error);

  // Appends a page after every page listed so far, generated rounds included.
  void AddPage(PageSource source);
  void SetDuplex(bool duplex) { m_duplex = duplex; }
  void SetDpi(int32_t dpi) { m_dpi = dpi; }

  bool Empty() const { return m_pages.empty() && !RoundsLeft(); }
  // Sheets still in the feeder.
  size_t SheetsLeft() const;
  uint32_t SheetsFed() const { return m_fed; }

  // Takes the next sheet out of the feeder and makes its sides. Precondition: !Empty().
  // A file that cannot be read becomes a blank side; its message goes to *warning.
  Sheet Next(std::string* warning);
  // The same sheet as Next's, taken from the cache when it was made before (a sheet with a page
  // from a file is always made again: the file may have changed), else made and kept there.
  std::shared_ptr<const Sheet> Next(SheetCache& cache, std::string* warning);

 private:
  // What the next sheet is made of; false when one of its pages comes from a file.
  bool NextSheetKey(std::string& key);
  Side MakeSide(const PageSource& source, std::string* warning) const;
  bool RoundsLeft() const { return m_roundsLeft > 0 && !m_recipes.empty(); }
  // Lists the next round of generated pages; the next rounds until a whole sheet waits or none
  // is left.
  void ListRound();
  void ListRounds();

  std::deque<PageSource> m_pages;
  // The generated pages not listed yet: m_roundsLeft more rounds of m_recipes, listed one round at
  // a time as the feeder empties (a config may ask for a million rounds).
  std::vector<PageRecipe> m_recipes;
  uint32_t m_roundsLeft = 0;
  uint32_t m_lastNumber = 0;
  uint8_t m_backing = 0xFF;  // what the scanner sees beside a turned sheet inside its raster
  bool m_duplex = false;
  int32_t m_dpi = 200;
  uint32_t m_fed = 0;
};

// Paints the raster of a side outside the quadrilateral of its corners with `backing`: beside a
// turned sheet the scanner sees its backing, not paper.
void PaintBesidePaper(Side& side, uint8_t backing);

// Lists the image files of a host folder in name order (PNG, TIFF, JPEG, PNM by extension). An
// entry with such a name that is no regular file (a link to nothing, a FIFO, a folder) is left out
// and named in `error`, the first by name.
std::vector<std::string> ListImageFiles(const std::string& hostFolder, std::string* error);

}  // namespace km::devsim
