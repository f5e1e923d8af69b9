// What a screen reader reads of the controls (MSAA, which UI Automation
// also reads for windows that answer for themselves). A reader asks a
// control's window for its client object with WM_GETOBJECT; a control the
// kit gave texts of its own answers with a view that takes everything from
// the system's own view of its window class (CreateStdAccessibleObject),
// except the name, value, description and role the kit was given: the name
// of an entry or a list, the time a slider shows rather than its position,
// the cut the strip shows.
// https://learn.microsoft.com/windows/win32/winauto/how-wm-getobject-works
//
// The annotation service (IAccPropServices) changes the same texts without
// a view of our own, but wine does not implement it: there, a reader (and
// the tests, which run under wine) would hear none of them.
//
// oleacc, oleaut32 and COM are loaded when a reader first asks, never at
// start-up: a window no reader looks at never answers. The interfaces' ids
// come from __uuidof, not from the import libraries: libuuid and liboleacc
// both define IID_IAccessible, and a program linking both would not link.
#include <oleacc.h>

#include <mutex>
#include <string>

#include "gui/win32/kit.h"

namespace quillmere::gui {

namespace {

bool is_self(const VARIANT& child) {
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// An empty text is no text: S_FALSE and no string, as MSAA expects.
HRESULT give(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = SysAllocString(text.c_str());
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The client object of one control's window, as handed to a reader. The
// texts it reads are shared with the control, and stay readable (unchanged)
// if the control goes first.
class View final : public IAccessible, public IOleWindow {
 public:
  View(HWND hwnd, IAccessible* standard, std::shared_ptr<win32::AccessibleTexts> texts)
      : hwnd_(hwnd), standard_(standard), texts_(std::move(texts)) {}

  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
    } else if (iid == __uuidof(IOleWindow)) {
      *out = static_cast<IOleWindow*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: readers call the methods themselves; no late binding.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IOleWindow: the window this object is the client area of.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = hwnd_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IAccessible: the kit's texts for the control itself, the system's view
  // for everything else.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    return text_or_standard(child, out, &win32::AccessibleTexts::name, &IAccessible::get_accName);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    return text_or_standard(child, out, &win32::AccessibleTexts::value, &IAccessible::get_accValue);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    return text_or_standard(child, out, &win32::AccessibleTexts::description,
                            &IAccessible::get_accDescription);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (is_self(child) && out != nullptr) {
      std::lock_guard lock(texts_->mutex);
      if (texts_->role != 0) {
        out->vt = VT_I4;
        out->lVal = texts_->role;
        return S_OK;
      }
    }
    return standard_->get_accRole(child, out);
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    return standard_->get_accParent(out);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* out) override {
    return standard_->get_accChildCount(out);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return standard_->get_accChild(child, out);
  }
  // The system's state, with the tick of a check box, which wine's view
  // leaves out.
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    const HRESULT standard = standard_->get_accState(child, out);
    if (SUCCEEDED(standard) && is_self(child) && out != nullptr && out->vt == VT_I4 &&
        role() == ROLE_SYSTEM_CHECKBUTTON && IsWindow(hwnd_) != FALSE &&
        SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      out->lVal |= STATE_SYSTEM_CHECKED;
    }
    return standard;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
    return standard_->get_accHelp(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    return standard_->get_accKeyboardShortcut(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    return standard_->get_accFocus(out);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    return standard_->get_accSelection(out);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    if (is_self(child) && pressable()) {
      if (role() == ROLE_SYSTEM_PUSHBUTTON) return give(L"Pressionar", out);
      const bool ticked = SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
      return give(ticked ? L"Desmarcar" : L"Marcar", out);
    }
    return standard_->get_accDefaultAction(child, out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
    return standard_->accNavigate(direction, start, out);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
    return standard_->accHitTest(x, y, out);
  }
  // A button or check box does what a click does: BM_CLICK, posted, so that
  // a press that opens a box does not hold the reader's call until the box
  // closes. A check box then flips its tick and tells the window, and the
  // value the program uses follows; wine's own view does nothing here.
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (is_self(child) && pressable()) {
      if (IsWindowEnabled(hwnd_) == FALSE) return E_FAIL;
      return PostMessageW(hwnd_, BM_CLICK, 0, 0) != FALSE ? S_OK : E_FAIL;
    }
    return standard_->accDoDefaultAction(child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  // The kit's text for the control itself when it was given one, else the
  // system's view of it.
  HRESULT text_or_standard(VARIANT child, BSTR* out,
                           std::optional<std::wstring> win32::AccessibleTexts::*text,
                           HRESULT (STDMETHODCALLTYPE IAccessible::*standard)(VARIANT, BSTR*)) {
    if (is_self(child)) {
      std::lock_guard lock(texts_->mutex);
      if (const auto& given = (*texts_).*text) return give(*given, out);
    }
    return (standard_->*standard)(child, out);
  }

  long role() {
    std::lock_guard lock(texts_->mutex);
    return texts_->role;
  }

  bool pressable() {
    const long r = role();
    return (r == ROLE_SYSTEM_PUSHBUTTON || r == ROLE_SYSTEM_CHECKBUTTON) &&
           IsWindow(hwnd_) != FALSE;
  }

  ~View() { standard_->Release(); }

  LONG refs_ = 1;
  HWND hwnd_;
  IAccessible* standard_;
  std::shared_ptr<win32::AccessibleTexts> texts_;
};

// The answer to a reader's WM_GETOBJECT for the client area, or 0 to let
// the system answer with its own view.
LRESULT client_object(HWND hwnd, WPARAM wparam, std::shared_ptr<win32::AccessibleTexts> texts) {
  // The view is handed over through COM, in the window thread's apartment,
  // which a reader's calls then reach through the message loop. Kept for
  // the thread's life, like the window's; the file dialogs' own
  // initialisation on this thread then only counts up and down.
  static thread_local const HRESULT com =
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(CreateStdAccessibleObject(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&standard))) ||
      standard == nullptr) {
    return 0;
  }
  auto* view = new View(hwnd, standard, std::move(texts));
  const LRESULT answer =
      LresultFromObject(__uuidof(IAccessible), wparam, static_cast<IAccessible*>(view));
  view->Release();
  return answer > 0 ? answer : 0;
}

constexpr UINT_PTR kAnsweringId = 1;

// https://learn.microsoft.com/windows/win32/winauto/wm-getobject
LRESULT CALLBACK answering_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                DWORD_PTR data) {
  if (message == WM_GETOBJECT && static_cast<DWORD>(lparam) == static_cast<DWORD>(OBJID_CLIENT)) {
    auto* texts = reinterpret_cast<win32::AccessibleTexts*>(data);
    if (const LRESULT answer = client_object(hwnd, wparam, texts->shared_from_this())) {
      return answer;
    }
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, answering_proc, id);
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

// The role a reader expects of a standard control the kit names, stated
// rather than left to the system's view: Windows' own gives these, wine's
// reports every one of them as a plain client area. 0: the system's.
long standard_role(HWND hwnd) {
  struct Known {
    const wchar_t* window_class;
    long role;
  };
  static const Known known[] = {
      {WC_STATICW, ROLE_SYSTEM_STATICTEXT},       {WC_EDITW, ROLE_SYSTEM_TEXT},
      {TRACKBAR_CLASSW, ROLE_SYSTEM_SLIDER},      {WC_COMBOBOXW, ROLE_SYSTEM_COMBOBOX},
      {PROGRESS_CLASSW, ROLE_SYSTEM_PROGRESSBAR},
  };
  wchar_t name[64] = L"";
  if (hwnd == nullptr || GetClassNameW(hwnd, name, 64) == 0) return 0;
  if (lstrcmpiW(name, WC_BUTTONW) == 0) {
    const auto kind = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
    return kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX ? ROLE_SYSTEM_CHECKBUTTON
                                                          : ROLE_SYSTEM_PUSHBUTTON;
  }
  for (const Known& k : known) {
    if (lstrcmpiW(name, k.window_class) == 0) return k.role;
  }
  return 0;
}

// Sets one text; true when it changed.
bool store(std::optional<std::wstring>& field, std::mutex& mutex, std::wstring text) {
  std::lock_guard lock(mutex);
  if (field == text) return false;
  field = std::move(text);
  return true;
}

}  // namespace

win32::AccessibleTexts& Control::Native::accessible() {
  if (accessible_ == nullptr) {
    accessible_ = std::make_shared<win32::AccessibleTexts>();
    accessible_->role = standard_role(hwnd);
    // The texts live as long as this object; the window goes first.
    if (hwnd != nullptr) {
      SetWindowSubclass(hwnd, answering_proc, kAnsweringId,
                        reinterpret_cast<DWORD_PTR>(accessible_.get()));
    }
  }
  return *accessible_;
}

void Control::Native::announce(DWORD what) const {
  if (hwnd != nullptr) NotifyWinEvent(what, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

// Through the window's post queue, which runs after the handler returns to
// the loop: a reader whose hook runs inside this process reads at once,
// and would read a value the handler is still changing.
void Control::Native::announce_value_soon() {
  if (value_announcement_pending_ || hwnd == nullptr || window.queue == nullptr) return;
  value_announcement_pending_ = true;
  window.queue->post([this, token = token()] {
    if (token.expired()) return;
    value_announcement_pending_ = false;
    announce(EVENT_OBJECT_VALUECHANGE);
  });
}

void Control::Native::set_accessible_value(const std::string& value) {
  win32::AccessibleTexts& texts = accessible();
  if (store(texts.value, texts.mutex, win32::wide(value))) announce(EVENT_OBJECT_VALUECHANGE);
}

// The caption needs no link of its own: each label is made before its
// control, so it comes first in Z order, where a reader looks for the
// label of a control.
void Control::set_accessible_name(const std::string& name, const Label*) {
  Native& self = *native_;
  win32::AccessibleTexts& texts = self.accessible();
  if (store(texts.name, texts.mutex, win32::wide(name))) self.announce(EVENT_OBJECT_NAMECHANGE);
}

void Control::set_accessible_description(const std::string& description) {
  Native& self = *native_;
  win32::AccessibleTexts& texts = self.accessible();
  if (store(texts.description, texts.mutex, win32::wide(description))) {
    self.announce(EVENT_OBJECT_DESCRIPTIONCHANGE);
  }
}

// The slider announces every change of its value itself, also one that
// leaves the text as it was (0 to 0.83 s is "00:00" both times); a change
// of the text alone is announced as well, once.
void Slider::set_value_text(ObservableText& text) {
  Native& self = native();
  win32::AccessibleTexts& texts = self.accessible();
  store(texts.value, texts.mutex, win32::wide(text.get()));
  text.bind([&self, &texts, token = self.token()](const std::string& shown) {
    if (token.expired()) return;
    if (store(texts.value, texts.mutex, win32::wide(shown))) self.announce_value_soon();
  });
}

}  // namespace quillmere::gui
