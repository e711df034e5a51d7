#include "ImageReport.h"

#include <cstdio>

#include "platform/msgbox.h"

// Both reports are message boxes with no owner, the default caption and an OK button.
void ReportUnsupportedLayout(const char* unit, int line) {
  char text[300];
  std::snprintf(text, sizeof text, "No Code Here %s : %d", unit ? unit : "", line);
  MessageBox(nullptr, text, nullptr, MB_OK);
}

void ReportImageError() { MessageBox(nullptr, "Error", nullptr, MB_OK); }
