#include "ImageReport.h"

#include <cstdio>

#include "classlib/RetryRule.h"

// The reports go to the debugger output; they become message boxes once the library has them.
void ReportUnsupportedLayout(const char* unit, int line) {
  char text[300];
  std::snprintf(text, sizeof text, "No Code Here %s : %d\r\n", unit ? unit : "", line);
  DebugOutput(text);
}

void ReportImageError() { DebugOutput("Error\r\n"); }
