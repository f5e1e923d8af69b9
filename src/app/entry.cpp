// The process entry. The packaged build leaves its start-up record and
// checks its folder before anything else, outside the last-resort handler:
// an incomplete folder ends here with status 2, and no crash log.
#include "app/main.h"
#include "app/startup.h"
#include "ui/app.h"

int main() {
  using namespace quillmere;
  const core::RunContext context = core::current_run_context();
  if (context.packaged) {
    app::_write_startup_marker(context);
    app::_ensure_portable_layout(context);
  }
  return app::main(
      [] {
        ui::App window;
        window.run();
      },
      context, app::_show_fatal_error);
}
