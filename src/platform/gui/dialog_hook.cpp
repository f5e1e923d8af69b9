/*
 * Keeps one process-wide dialog hook pointer, starting null, stored and read atomically from any
 * thread.
 */
#include <atomic>

#include "platform/gui/dialogs.h"

namespace quillmere::gui::testing {

namespace {
std::atomic<DialogHook*> installed{nullptr};
}

void install_dialog_hook(DialogHook* hook) { installed.store(hook); }
DialogHook* dialog_hook() { return installed.load(); }

}  // namespace quillmere::gui::testing
