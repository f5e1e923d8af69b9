// File dialogs and message boxes, Qt's own, modal to the window.
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "gui/dialogs_native.h"
#include "gui/qt/window_native.h"

namespace quillmere::gui::backend {

namespace {

// Qt writes a filter as "Arquivos de áudio (*.mp3 *.wav)".
// https://doc.qt.io/qt-6/qfiledialog.html#setNameFilters
QStringList name_filters(const std::vector<FileFilter>& filters) {
  QStringList written;
  for (const FileFilter& filter : filters) {
    written << QString::fromStdString(filter.name + " (" + filter.patterns + ")");
  }
  return written;
}

QString suffix_without_dot(const std::string& extension) {
  QString suffix = QString::fromStdString(extension);
  while (suffix.startsWith('.')) suffix.remove(0, 1);
  return suffix;
}

}  // namespace

std::optional<std::string> ask_file(Window& owner, const FileDialogRequest& request) {
  const bool save = request.kind == FileDialogRequest::Kind::save;
  QFileDialog dialog(owner.native().top.get(), QString::fromStdString(request.title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a new file; opening needs one that exists. Qt asks
  // before replacing a file unless told not to.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.filters.empty()) dialog.setNameFilters(name_filters(request.filters));
  if (!request.initial_dir.empty()) {
    dialog.setDirectory(QString::fromStdString(request.initial_dir));
  }
  if (!request.initial_file.empty())
    dialog.selectFile(QString::fromStdString(request.initial_file));
  if (save && !request.default_extension.empty()) {
    dialog.setDefaultSuffix(suffix_without_dot(request.default_extension));
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

bool window_closed(const Window& owner) {
  return owner.native().closed;
}

// An instance rather than QMessageBox::critical: the text is plain, so an
// error quoting a path with "<" shows it as it is.
void show_message(Window& owner, const MessageBoxRequest& request) {
  const bool error = request.kind == MessageBoxRequest::Kind::error;
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromStdString(request.title), QString::fromStdString(request.text),
                  QMessageBox::Ok, owner.native().top.get());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace quillmere::gui::backend
