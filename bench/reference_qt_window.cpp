// The second yardstick for the start-up benchmark on Linux: Quillmere's
// window written directly against Qt Widgets, with the same controls and
// texts in the same grid (labels, two entries, five buttons in the rows,
// two sliders, the waveform strip, the format list, two check boxes, the progress bar, the
// separator and the footer), and nothing behind them.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Gives the widget a grid with no margins or spacing of its own, so nested grids add no padding.
// Each caller then sets only the spacing it wants, such as 8 pixels between the preview buttons.
QGridLayout* grid_in(QWidget* widget) {
  auto* grid = new QGridLayout(widget);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  return grid;
}

// Plain-text format stops a label from being read as rich text. The UTF-8 conversion matters
// because literals such as "Duração" are UTF-8 bytes in the source.
QLabel* label(const char* text) {
  auto* made = new QLabel;
  made->setTextFormat(Qt::PlainText);
  made->setText(QString::fromUtf8(text));
  return made;
}

// A range of 0 to 0, with the slider disabled, matches a window that has no input loaded: the
// handle has nowhere to move.
QSlider* slider() {
  auto* made = new QSlider(Qt::Horizontal);
  made->setRange(0, 0);
  made->setEnabled(false);
  return made;
}

}  // namespace

// The window lives on the stack; every widget made with new ends up parented to it through the
// layouts, so all of them are freed with it.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Reference");
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  column->addWidget(content);
  // The stretch below the content takes any height beyond the size hint, so the grid rows keep
  // their natural heights instead of spreading apart.
  column->addStretch(1);
  QGridLayout* main = grid_in(content);
  main->setContentsMargins(12, 12, 12, 12);
  main->setHorizontalSpacing(8);
  main->setVerticalSpacing(6);
  // Column 1 (entries, sliders, strip and format list) takes all extra width; columns 0 and 2 stay
  // at their hinted widths.
  main->setColumnStretch(1, 1);
  const auto left = Qt::AlignLeft | Qt::AlignVCenter;
  const auto right = Qt::AlignRight | Qt::AlignVCenter;

  main->addWidget(label("Arquivo MP3:"), 0, 0, left);
  main->addWidget(new QLineEdit, 0, 1);
  main->addWidget(new QPushButton("Procurar..."), 0, 2, right);

  auto* preview = new QWidget;
  QGridLayout* preview_grid = grid_in(preview);
  preview_grid->setHorizontalSpacing(8);
  // Column 3 of the preview grid is empty and stretches, so the two buttons and the duration label
  // pack to the left.
  preview_grid->setColumnStretch(3, 1);
  auto* play = new QPushButton("Play");
  auto* stop = new QPushButton("Parar");
  play->setEnabled(false);
  stop->setEnabled(false);
  preview_grid->addWidget(play, 0, 0, left);
  preview_grid->addWidget(stop, 0, 1, left);
  preview_grid->addWidget(label("Duração: -"), 0, 2, left);
  // The preview row spans all three main columns, so its buttons start at the left margin under
  // the labels.
  main->addWidget(preview, 1, 0, 1, 3);

  main->addWidget(label("Início:"), 2, 0, left);
  main->addWidget(slider(), 2, 1);
  QLabel* start_value = label("00:00");
  // A fixed width of seven average characters keeps column 2 the same width whatever the text; at
  // 7 pixels per character that is 49 pixels.
  start_value->setFixedWidth(start_value->fontMetrics().averageCharWidth() * 7);
  main->addWidget(start_value, 2, 2, right);
  main->addWidget(label("Fim:"), 3, 0, left);
  main->addWidget(slider(), 3, 1);
  QLabel* end_value = label("00:00");
  end_value->setFixedWidth(end_value->fontMetrics().averageCharWidth() * 7);
  main->addWidget(end_value, 3, 2, right);

  // The waveform: a box of its own colour under the sliders.
  auto* strip = new QFrame;
  strip->setFrameShape(QFrame::Box);
  strip->setFixedHeight(72);
  // Without auto-fill, the palette's Window colour is never painted and the frame shows the
  // parent's background instead of white.
  strip->setAutoFillBackground(true);
  QPalette white = strip->palette();
  white.setColor(QPalette::Window, Qt::white);
  strip->setPalette(white);
  // The strip sits only in column 1, directly under the sliders, with empty cells on either side.
  main->addWidget(strip, 4, 1);

  main->addWidget(label("Formato:"), 5, 0, left);
  auto* combo = new QComboBox;
  combo->addItem(QString::fromUtf8("SvxLink (WAV PCM 16-bit, mono, 16000 Hz)"));
  combo->addItem(QString::fromUtf8("EchoLink (WAV PCM 16-bit, mono, 8000 Hz)"));
  main->addWidget(combo, 5, 1, 1, 2);

  auto* air = new QWidget;
  QGridLayout* air_grid = grid_in(air);
  air_grid->setHorizontalSpacing(16);
  // The empty, stretching column 2 keeps the two check boxes side by side at the left.
  air_grid->setColumnStretch(2, 1);
  air_grid->addWidget(new QCheckBox("Normalizar volume (pico em -6 dBFS)"), 0, 0, left);
  air_grid->addWidget(new QCheckBox(QString::fromUtf8("Cortar silêncio do início e do fim")), 0,
                      1, left);
  // The check boxes start in column 1, lined up with the entries rather than the labels.
  main->addWidget(air, 6, 1, 1, 2);

  main->addWidget(label("Salvar como:"), 7, 0, left);
  main->addWidget(new QLineEdit, 7, 1);
  main->addWidget(new QPushButton("Escolher..."), 7, 2, right);

  auto* tools = new QWidget;
  QGridLayout* tools_grid = grid_in(tools);
  tools_grid->setHorizontalSpacing(8);
  // The stretching label column pushes both buttons to the right edge.
  tools_grid->setColumnStretch(0, 1);
  tools_grid->addWidget(label("ffmpeg: /usr/bin/ffmpeg"), 0, 0, left);
  tools_grid->addWidget(new QPushButton("Selecionar ffmpeg.exe"), 0, 1, right);
  tools_grid->addWidget(new QPushButton("Baixar ffmpeg"), 0, 2, right);
  main->addWidget(tools, 8, 0, 1, 3);

  auto* action = new QWidget;
  QGridLayout* action_grid = grid_in(action);
  action_grid->setHorizontalSpacing(8);
  action_grid->setColumnStretch(0, 1);
  auto* bar = new QProgressBar;
  // Hides the percentage text, leaving only the bar.
  bar->setTextVisible(false);
  action_grid->addWidget(bar, 0, 0);
  auto* convert = new QPushButton("Converter");
  convert->setEnabled(false);
  action_grid->addWidget(convert, 0, 1, right);
  main->addWidget(action, 9, 0, 1, 3);

  auto* separator = new QFrame;
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  main->addWidget(separator, 10, 0, 1, 3);

  auto* footer = new QWidget;
  QGridLayout* footer_grid = grid_in(footer);
  const char* lines[] = {"Contato", "Equipe Quillmere - N0CALL", "Email: contato@example.org",
                         "WhatsApp: não informado"};
  // The bound of 4 is the number of entries in lines.
  for (int row = 0; row < 4; ++row) footer_grid->addWidget(label(lines[row]), row, 0, left);
  main->addWidget(footer, 11, 0, 1, 3);

  // expandedTo takes the larger value in each dimension, so a size hint of 700×560 gives 760×560.
  window.resize(window.sizeHint().expandedTo(QSize(760, 508)));
  window.show();
  return QApplication::exec();
}
