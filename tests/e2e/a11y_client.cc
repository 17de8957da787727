// A small accessibility client, as a screen reader sees a window: through
// Microsoft Active Accessibility, from its own process.
//
//   a11y_client list TITLE                 the client area of the window TITLE and its children
//   a11y_client do TITLE NAME ROLE         the default action of the child of that name and role
//   a11y_client set TITLE NAME ROLE TEXT   sets the child's value
//   a11y_client value TITLE NAME ROLE      the child's value
//   a11y_client watch TITLE SECONDS        the WinEvents of TITLE's process for that long
//
// Every answer is one JSON object per line on standard output, texts in
// UTF-8; ROLE is a number (ROLE_SYSTEM_...). Exit code 0 on success, 1 when
// the window, the child or an answer is missing (the error on standard error),
// 2 for a wrong command line.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A JSON string of a UTF-8 text.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Take(BSTR text) {
  std::string out = text ? Utf8(std::wstring(text, SysStringLen(text))) : std::string();
  SysFreeString(text);
  return out;
}

VARIANT Child(long id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

int Fail(const char* what) {
  fprintf(stderr, "a11y_client: %s\n", what);
  return 1;
}

struct Read {
  std::string name, value, action;
  long role = 0, state = 0;
  long x = 0, y = 0, w = 0, h = 0;
};

Read ReadChild(IAccessible* acc, long id) {
  Read r;
  BSTR text = nullptr;
  acc->get_accName(Child(id), &text);
  r.name = Take(text);
  text = nullptr;
  acc->get_accValue(Child(id), &text);
  r.value = Take(text);
  text = nullptr;
  acc->get_accDefaultAction(Child(id), &text);
  r.action = Take(text);
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(acc->get_accRole(Child(id), &v)) && v.vt == VT_I4) r.role = v.lVal;
  VariantInit(&v);
  if (SUCCEEDED(acc->get_accState(Child(id), &v)) && v.vt == VT_I4) r.state = v.lVal;
  acc->accLocation(&r.x, &r.y, &r.w, &r.h, Child(id));
  return r;
}

void Print(long id, const Read& r) {
  printf("{\"id\": %ld, \"name\": %s, \"role\": %ld, \"state\": %ld, \"value\": %s, \"action\": %s, "
         "\"location\": [%ld, %ld, %ld, %ld]}\n",
         id, Json(r.name).c_str(), r.role, r.state, Json(r.value).c_str(), Json(r.action).c_str(), r.x, r.y, r.w, r.h);
}

IAccessible* ClientOf(const wchar_t* title, HWND* hwnd) {
  *hwnd = FindWindowW(nullptr, title);
  if (!*hwnd) return nullptr;
  IAccessible* acc = nullptr;
  if (FAILED(AccessibleObjectFromWindow(*hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&acc)))) {
    return nullptr;
  }
  return acc;
}

// The child of that name and role; 0 when none.
long Find(IAccessible* acc, const std::string& name, long role) {
  long count = 0;
  acc->get_accChildCount(&count);
  for (long id = 1; id <= count; ++id) {
    Read r = ReadChild(acc, id);
    // Controls that are not shown are skipped, as a screen reader skips them.
    if (r.name == name && r.role == role && !(r.state & STATE_SYSTEM_INVISIBLE)) return id;
  }
  return 0;
}

// --- watch -------------------------------------------------------------------

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  wchar_t title[128] = {};
  if (hwnd) GetWindowTextW(hwnd, title, 128);
  std::string name, value;
  long role = 0;
  if (object == OBJID_CLIENT && hwnd) {
    IAccessible* acc = nullptr;
    VARIANT which;
    VariantInit(&which);
    if (SUCCEEDED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object), static_cast<DWORD>(child), &acc,
                                            &which)) &&
        acc) {
      Read r = ReadChild(acc, which.vt == VT_I4 ? which.lVal : CHILDID_SELF);
      name = r.name;
      value = r.value;
      role = r.role;
      acc->Release();
    }
  }
  printf("{\"event\": %lu, \"window\": %s, \"object\": %ld, \"child\": %ld, \"name\": %s, \"role\": %ld, "
         "\"value\": %s}\n",
         event, Json(Utf8(title)).c_str(), object, child, Json(name).c_str(), role, Json(value).c_str());
  fflush(stdout);
}

int Watch(const wchar_t* title, int seconds) {
  HWND hwnd = FindWindowW(nullptr, title);
  if (!hwnd) return Fail("no such window");
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  HWINEVENTHOOK hook =
      SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, &OnEvent, process, 0, WINEVENT_OUTOFCONTEXT);
  if (!hook) return Fail("SetWinEventHook failed");
  printf("{\"watching\": %lu}\n", process);
  fflush(stdout);
  DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  MSG msg;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  UnhookWinEvent(hook);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::wstring command = argv[1];
  if (FAILED(CoInitialize(nullptr))) return Fail("CoInitialize failed");
  if (command == L"watch") return argc == 4 ? Watch(argv[2], _wtoi(argv[3])) : 2;

  HWND hwnd = nullptr;
  IAccessible* acc = ClientOf(argv[2], &hwnd);
  if (!acc) return Fail("no accessible object for the window");
  int rc = 0;
  if (command == L"list" && argc == 3) {
    Print(CHILDID_SELF, ReadChild(acc, CHILDID_SELF));
    long count = 0;
    acc->get_accChildCount(&count);
    for (long id = 1; id <= count; ++id) Print(id, ReadChild(acc, id));
  } else if ((command == L"do" && argc == 5) || (command == L"value" && argc == 5) || (command == L"set" && argc == 6)) {
    long id = Find(acc, Utf8(argv[3]), _wtol(argv[4]));
    if (id == 0) {
      rc = Fail("no such child");
    } else if (command == L"do") {
      HRESULT hr = acc->accDoDefaultAction(Child(id));
      printf("{\"id\": %ld, \"hr\": %ld}\n", id, static_cast<long>(hr));
      rc = hr == S_OK ? 0 : 1;
    } else if (command == L"set") {
      BSTR text = SysAllocString(argv[5]);
      HRESULT hr = acc->put_accValue(Child(id), text);
      SysFreeString(text);
      printf("{\"id\": %ld, \"hr\": %ld}\n", id, static_cast<long>(hr));
      rc = hr == S_OK ? 0 : 1;
    } else {
      Read r = ReadChild(acc, id);
      printf("{\"id\": %ld, \"value\": %s}\n", id, Json(r.value).c_str());
    }
  } else {
    rc = 2;
  }
  acc->Release();
  CoUninitialize();
  return rc;
}
