// The backend through SANE's C interface in this process, as a graphical frontend drives it: what
// setting an option tells the frontend, the parameters before and after a page starts, the
// descriptor a frontend waits on, and a cancel from another thread in the middle of a page.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TempRoot.h"

namespace {

// The backend's entry points under the names SANE's dll backend looks them up by.
struct Backend {
  void* library = nullptr;
  decltype(&sane_init) init = nullptr;
  decltype(&sane_exit) exit = nullptr;
  decltype(&sane_open) open = nullptr;
  decltype(&sane_close) close = nullptr;
  decltype(&sane_get_option_descriptor) descriptor = nullptr;
  decltype(&sane_control_option) control = nullptr;
  decltype(&sane_get_parameters) parameters = nullptr;
  decltype(&sane_start) start = nullptr;
  decltype(&sane_read) read = nullptr;
  decltype(&sane_cancel) cancel = nullptr;
  decltype(&sane_set_io_mode) ioMode = nullptr;
  decltype(&sane_get_select_fd) selectFd = nullptr;

  template <class F>
  void Find(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(library, (std::string("sane_km310_") + name).c_str()));
  }
};

class SaneInterface : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    const std::string config = m_root.HostPath() + "/sane.d";
    std::filesystem::create_directories(config);
    km::test::WriteHostFile(config + "/km310.conf", "generate text:a5,text:a5,text:a5,text:a5\n");
    setenv("SANE_CONFIG_DIR", config.c_str(), 1);
    b.library = dlopen(KM_SANE_BACKEND_DIR "/libsane-km310.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(b.library, nullptr) << dlerror();
    b.Find(b.init, "init");
    b.Find(b.exit, "exit");
    b.Find(b.open, "open");
    b.Find(b.close, "close");
    b.Find(b.descriptor, "get_option_descriptor");
    b.Find(b.control, "control_option");
    b.Find(b.parameters, "get_parameters");
    b.Find(b.start, "start");
    b.Find(b.read, "read");
    b.Find(b.cancel, "cancel");
    b.Find(b.ioMode, "set_io_mode");
    b.Find(b.selectFd, "get_select_fd");
    SANE_Int version = 0;
    ASSERT_EQ(b.init(&version, nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(SANE_VERSION_MAJOR(version), 1);
    ASSERT_EQ(b.open("", &handle), SANE_STATUS_GOOD);
  }
  void TearDown() override {
    if (handle) b.close(handle);
    if (b.exit) b.exit();
  }

  SANE_Int Option(const char* name) {
    for (SANE_Int i = 1;; ++i) {
      const SANE_Option_Descriptor* d = b.descriptor(handle, i);
      if (!d) return -1;
      if (d->name && std::strcmp(d->name, name) == 0) return i;
    }
  }
  const SANE_Option_Descriptor* Descriptor(const char* name) { return b.descriptor(handle, Option(name)); }
  // Sets a word option: the status, the info and the value as the backend leaves it.
  SANE_Status Set(const char* name, SANE_Word& value, SANE_Int& info) {
    return b.control(handle, Option(name), SANE_ACTION_SET_VALUE, &value, &info);
  }
  SANE_Status SetText(const char* name, const char* text, SANE_Int& info) {
    std::vector<char> value(static_cast<size_t>(Descriptor(name)->size) + 1, '\0');
    std::strncpy(value.data(), text, value.size() - 1);
    return b.control(handle, Option(name), SANE_ACTION_SET_VALUE, value.data(), &info);
  }
  SANE_Word Get(const char* name) {
    SANE_Word value = 0;
    EXPECT_EQ(b.control(handle, Option(name), SANE_ACTION_GET_VALUE, &value, nullptr), SANE_STATUS_GOOD) << name;
    return value;
  }

  Backend b;
  SANE_Handle handle = nullptr;
};

TEST_F(SaneInterface, SettingAnOptionTellsWhatChanged) {
  SANE_Int info = 0;
  // A resolution off the driver's list: the nearest of it, and the frontend told.
  SANE_Word dpi = 290;
  ASSERT_EQ(Set(SANE_NAME_SCAN_RESOLUTION, dpi, info), SANE_STATUS_GOOD);
  EXPECT_EQ(dpi, 300);
  EXPECT_EQ(Get(SANE_NAME_SCAN_RESOLUTION), 300);
  EXPECT_TRUE(info & SANE_INFO_INEXACT);
  EXPECT_TRUE(info & SANE_INFO_RELOAD_PARAMS);
  // The scanner measuring each sheet makes the scan area unavailable: the others to read again.
  SANE_Word on = SANE_TRUE;
  ASSERT_EQ(Set("tag-auto-size", on, info), SANE_STATUS_GOOD);
  EXPECT_EQ(info & ~SANE_INFO_INEXACT, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS);
  EXPECT_TRUE(Descriptor(SANE_NAME_SCAN_BR_X)->cap & SANE_CAP_INACTIVE);
  // A value the driver refuses changes nothing.
  ASSERT_EQ(SetText(SANE_NAME_SCAN_SOURCE, "ADF Front", info), SANE_STATUS_GOOD);
  SANE_Word skip = SANE_TRUE;
  EXPECT_EQ(Set("tag-blank-skip", skip, info), SANE_STATUS_INVAL);
  EXPECT_EQ(Get("tag-blank-skip"), SANE_FALSE);
  EXPECT_EQ(Get(SANE_NAME_SCAN_RESOLUTION), 300);
  EXPECT_EQ(Get("tag-auto-size"), SANE_TRUE);
}

// Before the page the parameters are the scan area's, from its start the page's own; the page's
// bytes are its lines' whole, read while its descriptor shows them, in the non-blocking mode too.
TEST_F(SaneInterface, ParametersAndThePagesBytes) {
  SANE_Int info = 0;
  SANE_Word on = SANE_TRUE;
  ASSERT_EQ(Set("tag-auto-size", on, info), SANE_STATUS_GOOD);
  ASSERT_EQ(SetText(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY, info), SANE_STATUS_GOOD);
  SANE_Parameters before{};
  ASSERT_EQ(b.parameters(handle, &before), SANE_STATUS_GOOD);
  EXPECT_EQ(before.format, SANE_FRAME_GRAY);
  EXPECT_EQ(before.depth, 8);
  EXPECT_GE(before.pixels_per_line, 1700);  // the whole width the scanner takes, at 200 dpi
  ASSERT_EQ(b.start(handle), SANE_STATUS_GOOD);
  SANE_Parameters page{};
  ASSERT_EQ(b.parameters(handle, &page), SANE_STATUS_GOOD);
  EXPECT_NEAR(page.pixels_per_line, 148 / 25.4 * 200, 3);  // A5
  EXPECT_NEAR(page.lines, 210 / 25.4 * 200, 3);
  EXPECT_EQ(page.bytes_per_line, page.pixels_per_line);
  ASSERT_EQ(b.ioMode(handle, SANE_TRUE), SANE_STATUS_GOOD);
  SANE_Int fd = -1;
  ASSERT_EQ(b.selectFd(handle, &fd), SANE_STATUS_GOOD);
  std::vector<SANE_Byte> buffer(7777);
  size_t total = 0;
  SANE_Status status = SANE_STATUS_GOOD;
  while (status == SANE_STATUS_GOOD) {
    pollfd ready{fd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, -1), 1);
    SANE_Int length = 0;
    status = b.read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
    total += static_cast<size_t>(length);
  }
  EXPECT_EQ(status, SANE_STATUS_EOF);
  EXPECT_EQ(total, static_cast<size_t>(page.lines) * static_cast<size_t>(page.bytes_per_line));
  SANE_Int length = 0;
  EXPECT_EQ(b.read(handle, buffer.data(), 1, &length), SANE_STATUS_EOF);
}

// A cancel from another thread while a page is read: the next read answers it, and the next start
// begins a new batch with the sheets left.
TEST_F(SaneInterface, ACancelFromAnotherThread) {
  ASSERT_EQ(b.start(handle), SANE_STATUS_GOOD);
  std::vector<SANE_Byte> buffer(1000);
  SANE_Int length = 0;
  ASSERT_EQ(b.read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length), SANE_STATUS_GOOD);
  std::thread other([this] { b.cancel(handle); });
  other.join();
  EXPECT_EQ(b.read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length), SANE_STATUS_CANCELLED);
  EXPECT_EQ(length, 0);
  int pages = 0;
  while (b.start(handle) == SANE_STATUS_GOOD) {
    ++pages;
    while (b.read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length) == SANE_STATUS_GOOD) {
    }
  }
  EXPECT_GE(pages, 1);
  EXPECT_LE(pages, 3);
}

}  // namespace
