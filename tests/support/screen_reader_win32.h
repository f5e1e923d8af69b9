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

// A window that gives no object fails the test and is heard as nothing.
inline Heard hear(HWND hwnd) {
  Heard heard;
  heard.hwnd = hwnd;
  IAccessible* object = nullptr;
  const HRESULT found =
      AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                 reinterpret_cast<void**>(&object));
  EXPECT_TRUE(SUCCEEDED(found) && object != nullptr) << std::hex << found;
  if (FAILED(found) || object == nullptr) return heard;
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (object->get_accName(self, &text) == S_OK) heard.name = take_text(text);
  text = nullptr;
  if (object->get_accValue(self, &text) == S_OK) heard.value = take_text(text);
  text = nullptr;
  if (object->get_accDescription(self, &text) == S_OK) heard.description = take_text(text);
  VARIANT role{};
  if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) heard.role = role.lVal;
  object->Release();
  return heard;
}

}  // namespace quillmere::test
#endif
