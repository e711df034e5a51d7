// SDKTagDriverC: what a tag asks of the driver that owns it. The kit's driver class implements
// it; tags hold it as their owning driver (SDKTagBaseC::GetDriver).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class SDKTagBaseC;
class SDKDriverBaseC;

class SDKTagDriverC {
 public:
  // Appends the tag to the driver's tag table.
  virtual void AddTag(SDKTagBaseC* pTag) = 0;
  // The tag with this name, compared without regard to case; throws ZON_ERR_NOTAG when absent.
  virtual SDKTagBaseC* GetTagByName(const char* pszName) = 0;
  // The driver's Window tag, or null when the driver has none.
  virtual SDKTagBaseC* GetWindowTag() = 0;
  // The driver's SubWindow tag, or null when the driver has none.
  virtual SDKTagBaseC* GetSubWindowTag() { return nullptr; }
  // True when the calling thread is the driver's owner thread (the thread driving the batch).
  virtual bool IsOwnerThread() = 0;
  // The scanning flag: set from the batch set-up until the scan thread ends.
  virtual bool IsScanning() = 0;
  // The full-access flag: while set, tags offer their full choices and accept values whatever
  // their availability.
  virtual bool GetIgnoreAvailability() = 0;
  virtual void SetIgnoreAvailability(bool bIgnore) = 0;
  // Writes one trace line in the general category.
  virtual void TagTrace(const char* pszLine) = 0;
  // The driver as the kit's driver class, or null for a driver of another class: what a
  // dynamic_cast to SDKDriverBaseC answers, without the cast's walk of the class names, which
  // the kit's settings would take on nearly every read.
  virtual SDKDriverBaseC* KitDriverBase() { return nullptr; }

  // The localised form of a text, in one of the driver's rotating text buffers, or the text
  // itself when there is no translation. The kit's driver looks it up inside its resource
  // context; this default knows no translations.
  virtual const char* LocaliseText(const char* pszText) { return pszText; }
  // The tag-cache flag and the two operations that switch the read cache of every tag.
  virtual bool GetTagCacheFlag() { return false; }
  virtual void EnableTagCache() {}
  virtual void DisableTagCache() {}
  // The driver's own state, besides the settings, that settings read while a page step runs (the
  // side the step works on): the read memo keeps values apart by it.
  virtual int32_t GetReadState() { return 0; }
  // The tag-file mode flag: while set, settings entries are read and written through the
  // driver's own profile reader and writer, which get the driver as their context.
  virtual bool GetTagFileMode() { return false; }

  // The stores of the driver's settings on every thread, as the read memo counts them: the stores
  // running now and the stores ended so far; and the changes of what its settings read that no
  // store reports (a request that is not a setting's, a state moved outside a store). A memo on
  // one thread sees another thread's stores and changes through them (SDKReadMemoC). The counts
  // live apart from the driver and a memo holds them while it keeps values of the driver's: no
  // later driver's counts take their address. The last kLogSize ended stores also name the
  // setting they stored (its memo index, -1 where the store may have changed more than its values),
  // so that a memo that missed only a few drops what read those settings instead of everything.
  struct SettingStores {
    static constexpr uint32_t kLogSize = 256;
    std::atomic<int32_t> running{0};
    std::atomic<uint32_t> ended{0};
    std::atomic<uint32_t> changes{0};
    // Ended store n, at n % kLogSize: n in the high half, the memo index in the low one (an entry
    // that names another n was not written yet or was written over; one not written at all names
    // no setting).
    std::atomic<uint64_t> log[kLogSize];
    SettingStores() {
      for (std::atomic<uint64_t>& entry : log) entry.store(0xFFFFFFFFu, std::memory_order_relaxed);
    }
  };
  SettingStores& GetSettingStores() { return *m_pSettingStores; }
  const std::shared_ptr<SettingStores>& GetSettingStoresShared() const { return m_pSettingStores; }

  // The read memo's number of each setting whose values live in the kit's value tables, given
  // once when the setting first builds its tables (SDKTagC<T>::Initialize), counting from 0; the
  // memo notes which settings a kept value read by these numbers.
  int32_t NewMemoIndex() { return m_iMemoIndices.fetch_add(1); }
  int32_t GetMemoIndexCount() const { return m_iMemoIndices.load(); }

 protected:
  ~SDKTagDriverC() = default;

 private:
  std::shared_ptr<SettingStores> m_pSettingStores = std::make_shared<SettingStores>();
  std::atomic<int32_t> m_iMemoIndices{0};
};
