// What a screen reader hears of a window's client area, asked as a reader
// asks: the object from AccessibleObjectFromWindow (a WM_GETOBJECT to the
// window), read for the control itself. Windows build only; a test that
// includes this links oleacc, oleaut32 and ole32.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>
#include <oleacc.h>

#include <string>

#include "platform/text.h"

namespace quillmere::test {

struct Heard {
  HWND hwnd = nullptr;
  long role = 0;
  long state = 0;
  std::string name;
  std::string value;
  std::string description;
};

// A text the object handed over, freed once read.
inline std::string take_text(BSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = platform::from_wide(text);
  SysFreeString(text);
  return utf8;
}

inline VARIANT self_child() {
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

// One object, or one of its simple children, read for what a reader says.
inline Heard read_object(IAccessible* object, VARIANT child, HWND hwnd) {
  Heard heard;
  heard.hwnd = hwnd;
  BSTR text = nullptr;
  if (object->get_accName(child, &text) == S_OK) heard.name = take_text(text);
  text = nullptr;
  if (object->get_accValue(child, &text) == S_OK) heard.value = take_text(text);
  text = nullptr;
  if (object->get_accDescription(child, &text) == S_OK) heard.description = take_text(text);
  VARIANT role{};
  if (SUCCEEDED(object->get_accRole(child, &role)) && role.vt == VT_I4) heard.role = role.lVal;
  VARIANT state{};
  if (SUCCEEDED(object->get_accState(child, &state)) && state.vt == VT_I4) heard.state = state.lVal;
  return heard;
}

// The object of a window's client area, of any process; null when the
// window gave none. The caller releases it.
inline IAccessible* client_object(HWND hwnd) {
  IAccessible* object = nullptr;
  // __uuidof: MinGW's liboleacc defines IID_IAccessible with a wrong value.
  if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT),
                                        __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object)))) {
    return nullptr;
  }
  return object;
}

// A window that gives no object fails the test and is heard as nothing.
inline Heard hear(HWND hwnd) {
  IAccessible* object = client_object(hwnd);
  EXPECT_NE(object, nullptr);
  if (object == nullptr) {
    Heard nothing;
    nothing.hwnd = hwnd;
    return nothing;
  }
  const Heard heard = read_object(object, self_child(), hwnd);
  object->Release();
  return heard;
}

}  // namespace quillmere::test
#endif
