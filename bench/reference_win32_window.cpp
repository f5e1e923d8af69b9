// The second yardstick for the start-up benchmark of the Windows build:
// Quillmere's window written directly against Win32 and common controls 6,
// with the same controls and texts (labels, two entries, seven buttons, two
// trackbars, the waveform strip, the format list, two check boxes, the progress bar, the
// separator and the footer) at fixed places in the message font, and
// nothing behind them. It carries the program's manifest, so it gets the
// same common controls and DPI awareness.
#include <windows.h>

#include <commctrl.h>

namespace {

// The message font, created in wWinMain before build runs and handed to every control by add; it
// is deleted once the loop ends.
HFONT g_font = nullptr;
// The parent of every control; it must be set before build is called.
HWND g_window = nullptr;
// Each control takes the next id as its child identifier, counting up from 1000, so no two
// controls share one.
int g_next_id = 1000;

// Creates a visible child control at fixed client-area pixels. The FALSE in WM_SETFONT skips a
// redraw, since nothing is on screen yet.
HWND add(const wchar_t* window_class, const wchar_t* text, DWORD style, int x, int y, int width,
         int height, DWORD ex_style = 0) {
  HWND control = CreateWindowExW(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, x, y,
                                 width, height, g_window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(g_next_id++)),
                                 GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
  return control;
}

HWND label(const wchar_t* text, int x, int y, int width) {
  // Labels are 16 pixels high. SS_NOPREFIX keeps an ampersand in the text from becoming an
  // underline.
  return add(WC_STATICW, text, SS_LEFTNOWORDWRAP | SS_NOPREFIX, x, y, width, 16);
}

HWND button(const wchar_t* text, int x, int y, int width) {
  return add(WC_BUTTONW, text, WS_TABSTOP | BS_PUSHBUTTON, x, y, width, 25);
}

// The minimum is set without redrawing and the maximum with a redraw, leaving a 0-to-0 range. The
// trackbar is disabled, as with no input loaded.
HWND slider(int x, int y, int width) {
  HWND made = add(TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_HORZ | TBS_NOTICKS | TBS_BOTH, x, y,
                  width, 26);
  SendMessageW(made, TBM_SETRANGEMIN, FALSE, 0);
  SendMessageW(made, TBM_SETRANGEMAX, TRUE, 0);
  EnableWindow(made, FALSE);
  return made;
}

// Claiming the background as erased avoids a grey erase followed at once by the white fill;
// WM_PAINT covers the whole client area, then draws a one-pixel grey border.
LRESULT CALLBACK strip_proc(HWND strip, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(strip, &paint);
    RECT client;
    GetClientRect(strip, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    EndPaint(strip, &paint);
    return 0;
  }
  return DefWindowProcW(strip, message, w, l);
}

// Posting quit on destroy makes GetMessageW return 0, which ends the loop in wWinMain.
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

// Controls sit at fixed coordinates; right edges meet at 736, for example 648 + 88 for the buttons
// and 12 + 724 for the separator. Labels sit 4 pixels below their 23-pixel entries, so the text
// lines up.
void build() {
  label(L"Arquivo MP3:", 12, 16, 80);
  add(WC_EDITW, L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 100, 12, 540, 23, WS_EX_CLIENTEDGE);
  button(L"Procurar...", 648, 11, 88);

  EnableWindow(button(L"Play", 12, 44, 75), FALSE);
  EnableWindow(button(L"Parar", 95, 44, 75), FALSE);
  label(L"Duração: -", 182, 49, 120);

  label(L"Início:", 12, 82, 80);
  slider(100, 77, 560);
  label(L"00:00", 690, 82, 46);
  label(L"Fim:", 12, 114, 80);
  slider(100, 109, 560);
  label(L"00:00", 690, 114, 46);

  // The waveform: a child window of its own class, painted by hand.
  add(L"ReferenceStrip", L"", 0, 100, 142, 560, 72);

  label(L"Formato:", 12, 224, 80);
  // The height of 200 covers the opened drop-down list, not the closed box.
  HWND combo = add(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                   100, 220, 636, 200);
  SendMessageW(combo, CB_ADDSTRING, 0,
               reinterpret_cast<LPARAM>(L"SvxLink (WAV PCM 16-bit, mono, 16000 Hz)"));
  SendMessageW(combo, CB_ADDSTRING, 0,
               reinterpret_cast<LPARAM>(L"EchoLink (WAV PCM 16-bit, mono, 8000 Hz)"));
  // Selecting the first item makes the closed box show it rather than an empty field.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);

  add(WC_BUTTONW, L"Normalizar volume (pico em -6 dBFS)", WS_TABSTOP | BS_AUTOCHECKBOX, 100, 252,
      230, 20);
  add(WC_BUTTONW, L"Cortar silêncio do início e do fim", WS_TABSTOP | BS_AUTOCHECKBOX, 346, 252,
      230, 20);

  label(L"Salvar como:", 12, 284, 80);
  add(WC_EDITW, L"", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, 100, 280, 540, 23, WS_EX_CLIENTEDGE);
  button(L"Escolher...", 648, 279, 88);

  label(L"ffmpeg: C:\\ffmpeg\\bin\\ffmpeg.exe", 12, 321, 380);
  button(L"Selecionar ffmpeg.exe", 490, 316, 140);
  button(L"Baixar ffmpeg", 638, 316, 98);

  HWND bar = add(PROGRESS_CLASSW, L"", PBS_SMOOTH, 12, 360, 540, 16);
  // The range is 0 to 100, and the position stays at 0.
  SendMessageW(bar, PBM_SETRANGE32, 0, 100);
  EnableWindow(button(L"Converter", 648, 355, 88), FALSE);

  // A 2-pixel-high etched static control serves as the horizontal separator.
  add(WC_STATICW, L"", SS_ETCHEDHORZ, 12, 398, 724, 2);

  label(L"Contato", 12, 408, 300);
  label(L"Equipe Quillmere - N0CALL", 12, 424, 300);
  label(L"Email: contato@example.org", 12, 440, 300);
  label(L"WhatsApp: não informado", 12, 456, 300);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The trackbar and progress classes have to be registered before build creates them.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                      ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  g_font = CreateFontIndirectW(&metrics.lfMessageFont);

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"ReferenceWindow";
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  // Adding 1 to a system colour index is the Win32 convention for passing it as a class brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  RegisterClassW(&window_class);
  WNDCLASSW strip_class{};
  strip_class.lpfnWndProc = strip_proc;
  strip_class.hInstance = instance;
  strip_class.lpszClassName = L"ReferenceStrip";
  // The strip class has no background brush because strip_proc paints its whole area.
  strip_class.hCursor = window_class.hCursor;
  RegisterClassW(&strip_class);
  // WS_EX_CONTROLPARENT lets dialog navigation reach the children, and WS_CLIPCHILDREN stops the
  // parent from painting over them; 760×518 is the outer size.
  g_window = CreateWindowExW(WS_EX_CONTROLPARENT, L"ReferenceWindow", L"Reference",
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                             760, 518, nullptr, nullptr, instance, nullptr);
  build();
  ShowWindow(g_window, show);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // IsDialogMessageW moves focus with Tab among the WS_TABSTOP controls; a message it handles
    // must not be dispatched again.
    if (IsDialogMessageW(g_window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // By this point the window and its controls are destroyed, so no control still uses the font.
  DeleteObject(g_font);
  return 0;
}
