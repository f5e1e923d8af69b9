// The process entry. --help and --version answer first, with no window and
// no display. The packaged build leaves its start-up record and checks its
// folder before anything else, outside the last-resort handler: an
// incomplete folder ends here with status 2, and no crash log.
#include "app/command_line.h"
#include "app/main.h"
#include "app/startup.h"
#include "platform/console.h"
#include "ui/app.h"

int main(int argc, char** argv) {
  using namespace quillmere;
  if (const auto status = app::answer_command_line(platform::utf8_arguments(argc, argv))) {
    return *status;
  }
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
