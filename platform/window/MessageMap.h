// Static message-routing tables: one per class, each entry (message, notification code, control
// id, handler), chained to the base class's table. The Qt backend and the fake both reach the
// handlers only through these tables (CWnd::WindowProc).
//
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_BN_CLICKED(IDC_GO, &CMyDlg::OnGo)
//       ON_WM_TIMER()
//   END_MESSAGE_MAP()
#pragma once

#include "WinDefs.h"

class CCmdTarget;

using AFX_PMSG = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

// nCode and nID are matched only for WM_COMMAND and WM_NOTIFY entries; every other entry carries 0
// in both.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    // A thunk that casts the target back to the handler's class and unpacks wParam and lParam.
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    // The base class's GetThisMessageMap, followed from the most derived map towards CCmdTarget.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;  // ends with an entry whose pfn is nullptr
};

namespace afx {

// Yields the class that declares a member function, so each thunk can cast the CCmdTarget& to it;
// only unqualified non-const member functions match, any other handler fails to compile.
template <class T> struct ClassOf;
template <class C, class R, class... A> struct ClassOf<R (C::*)(A...)> { using type = C; };
template <auto pmf> using ClassOfT = typename ClassOf<decltype(pmf)>::type;

// For handlers taking no arguments; both parameters are ignored and the result is always 0.
template <auto pmf> LRESULT Plain(CCmdTarget& t, WPARAM, LPARAM) {
    (static_cast<ClassOfT<pmf>&>(t).*pmf)();
    return 0;
}
template <auto pmf> LRESULT Timer(CCmdTarget& t, WPARAM w, LPARAM) {
    (static_cast<ClassOfT<pmf>&>(t).*pmf)(static_cast<UINT_PTR>(w));
    return 0;
}
// The command arrives in wParam, narrowed to UINT; lParam is passed through unchanged.
template <auto pmf> LRESULT SysCommand(CCmdTarget& t, WPARAM w, LPARAM l) {
    (static_cast<ClassOfT<pmf>&>(t).*pmf)(static_cast<UINT>(w), l);
    return 0;
}
// lParam carries the NMHDR pointer; the handler's write through the result pointer, starting from
// 0, becomes the message result.
template <auto pmf> LRESULT Notify(CCmdTarget& t, WPARAM, LPARAM l) {
    LRESULT result = 0;
    (static_cast<ClassOfT<pmf>&>(t).*pmf)(reinterpret_cast<NMHDR*>(l), &result);
    return result;
}
template <auto pmf> LRESULT Message(CCmdTarget& t, WPARAM w, LPARAM l) {
    return (static_cast<ClassOfT<pmf>&>(t).*pmf)(w, l);
}
// The HDROP arrives in wParam and is valid only while the handler runs.
template <auto pmf> LRESULT DropFiles(CCmdTarget& t, WPARAM w, LPARAM) {
    (static_cast<ClassOfT<pmf>&>(t).*pmf)(static_cast<HDROP>(w));
    return 0;
}
// The handler's icon handle is converted to the message result.
template <auto pmf> LRESULT QueryDragIcon(CCmdTarget& t, WPARAM, LPARAM) {
    return static_cast<LRESULT>((static_cast<ClassOfT<pmf>&>(t).*pmf)());
}

}  // namespace afx

// Leaves access at protected, so class members written after it are protected unless another
// access specifier follows.
#define DECLARE_MESSAGE_MAP()                                \
protected:                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();            \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function-local static entries array; ThisClass lets the ON_WM_ macros name fixed
// handlers such as ThisClass::OnTimer.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                \
        using ThisClass [[maybe_unused]] = theClass;                                 \
        using TheBaseClass = baseClass;                                              \
        static const AFX_MSGMAP_ENTRY entries[] = {

// Appends the terminator whose null pfn ends the scan, then chains to the base class's map.
#define END_MESSAGE_MAP()                                                            \
    { 0, 0, 0, nullptr }                                                             \
    }                                                                                \
    ;                                                                                \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &messageMap;                                                              \
    }

// Identical to ON_BN_CLICKED: a command matches only with notification code BN_CLICKED, which is
// 0.
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, BN_CLICKED, (id), &afx::Plain<memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) {WM_COMMAND, BN_CLICKED, (id), &afx::Plain<memberFxn>},
#define ON_NOTIFY(code, id, memberFxn) {WM_NOTIFY, (code), (id), &afx::Notify<memberFxn>},
// These entries name a fixed handler in ThisClass, with code and id 0.
#define ON_WM_TIMER() {WM_TIMER, 0, 0, &afx::Timer<&ThisClass::OnTimer>},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, &afx::Plain<&ThisClass::OnDestroy>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, &afx::Plain<&ThisClass::OnPaint>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, &afx::SysCommand<&ThisClass::OnSysCommand>},
#define ON_WM_DROPFILES() {WM_DROPFILES, 0, 0, &afx::DropFiles<&ThisClass::OnDropFiles>},
// A message of the program's own (WM_APP and above): LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) {(message), 0, 0, &afx::Message<memberFxn>},
// The returned HCURSOR becomes the message result.
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, &afx::QueryDragIcon<&ThisClass::OnQueryDragIcon>},
