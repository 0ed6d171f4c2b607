// DialogControl: what our window layer asks of every control of a dialog, whatever its kind.
// Each kind is one class (a Qt widget and this interface), made from its template row by the
// table in ControlTable.cpp, which wires the messages it sends to its dialog.
//
// Implemented:  [x] the control's text as bytes, in the encoding its kind keeps
//               [x] the messages sent to it (a trackbar's TBM_*); the ones it sends (a click,
//                   a slider release) go through the ControlSite it was made with
//               [x] whether it takes typed characters (an edit does, a button does not)
// Not provided: [ ] WM_SETFONT, which the window system handles for every kind alike.
#pragma once

#include "CString.h"
#include "WinDefs.h"

class QWidget;

class DialogControl {
public:
    virtual ~DialogControl() = default;

    virtual QWidget* widget() = 0;
    // GetWindowText and SetWindowText of the window layer.
    virtual CString windowText() const = 0;
    virtual void setWindowText(const CString& text) = 0;
    // A message sent to the control; 0 for the ones its kind does not know.
    virtual LRESULT windowMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
    // True when a letter typed while it has the focus goes into it (or is refused by it),
    // false when a letter alone can only be a mnemonic.
    virtual bool takesTypedCharacters() const = 0;

protected:
    DialogControl() = default;
    DialogControl(const DialogControl&) = delete;
    DialogControl& operator=(const DialogControl&) = delete;
};
