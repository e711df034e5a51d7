// The window classes of the kit's controls, registered while kit dialogs are open.
#include "kit/dialogs/SDKDialogTypes.h"

std::span<const SDKControlClassEntry> SDKKitControlClasses() { return {}; }

SDKControlClassesC::SDKControlClassesC(std::span<const SDKControlClassEntry> classes) : m_Classes(classes) {
  size_t made = 0;
  try {
    for (; made < m_Classes.size(); ++made) m_Classes[made].pfnRegister();
  } catch (...) {
    while (made > 0) m_Classes[--made].pfnUnregister();
    throw;
  }
}

SDKControlClassesC::~SDKControlClassesC() {
  for (size_t i = m_Classes.size(); i > 0; --i) m_Classes[i - 1].pfnUnregister();
}
