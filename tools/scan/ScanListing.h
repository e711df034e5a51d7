// What km310-scan lists instead of scanning: the scanner's identity and every setting with its
// value and choices (-A), one setting (--tag), and the scanners the driver finds (-L).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace km::tools {

class DriverHost;

// -A: the identity (with the connection the settings give and the file that gives it), the
// settings files the driver reads, then a table of every setting; `tag` set lists that one alone.
// The exit code: 0, or 1 when the driver failed a request.
int ListSettings(const DriverHost& host, const uint16_t* tag, std::ostream& out, std::ostream& err);

// A scanner the driver finds: its connection ("STI - 0000") and model.
struct FoundScanner {
  std::string connection;
  std::string model;
  bool selected = false;  // the driver's connection: the scanner that scans
};

// The scanners of the driver's connection setting; `listed` its first entry when none is a
// scanner (the driver's "No Devices Found").
std::vector<FoundScanner> FindScanners(const DriverHost& host, std::string& listed);

// -L: "device `STI - 0000' is a Tarvex KM-310 (selected)" per scanner, the one that scans marked;
// with the connection None first "device `None' is the driver's own simulated Tarvex KM-310
// (selected)", the scanners found then unmarked.
int ListDevices(const DriverHost& host, std::ostream& out);

// Makes the scanner on `connection` the one that scans: false with the reason, which names the
// scanners there are.
bool SelectScanner(const DriverHost& host, const std::string& connection, std::string& error);

}  // namespace km::tools
