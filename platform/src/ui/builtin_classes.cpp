// The system's own window classes: dialogs and the standard controls.
#include "window_impl.h"

namespace km::platform::ui {

void RegisterBuiltInClasses(WindowManager&) {}

}  // namespace km::platform::ui
