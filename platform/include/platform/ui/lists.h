// List boxes ("ListBox") and combo boxes ("ComboBox").
//
// A list box holds texts (with a data value each), one of them selected (or none), and shows as
// many rows as fit, with a vertical scroll bar (WS_VSCROLL) while they do not all fit. The user
// selects with the mouse and the keys; with LBS_NOTIFY the parent hears LBN_SELCHANGE when the
// user changed the selection (never for LB_SETCURSEL) and LBN_DBLCLK for a double-click. Without
// LBS_NOINTEGRALHEIGHT the box is cut to whole rows. Searches (LB_FINDSTRING, LB_FINDSTRINGEXACT,
// LB_SELECTSTRING) ignore case; they start after the given index and wrap.
//
// With LBS_MULTIPLESEL a click or the space bar turns an entry's selection on or off; with
// LBS_EXTENDEDSEL a click selects one entry, Ctrl+click turns one on or off and Shift+click or
// Shift+arrow selects the run from the anchor. Either keeps a selection per entry (LB_SETSEL,
// LB_GETSEL, LB_GETSELCOUNT, LB_GETSELITEMS; LB_GETCURSEL answers the entry with the focus, and
// LB_SETCURSEL is refused). With LBS_WANTKEYBOARDINPUT a key first goes to the parent as
// WM_VKEYTOITEM (the key and the focus entry in wParam, the list in lParam): -2 ends it, -1 lets the
// list act on it, an entry's index lets the list act on it from that entry.
//
// A combo box is a selection field with a button that drops a list below it: CBS_DROPDOWNLIST
// shows the selected text, CBS_DROPDOWN an edit field (control id 1001) for any text. Its
// window is the closed field: the height it is given is the height with the list dropped
// (CB_GETDROPPEDCONTROLRECT). The button, Alt+Down or F4 drop the list (CBN_DROPDOWN first);
// a click on an entry, or Enter, takes it and closes the list (CBN_SELENDOK, CBN_CLOSEUP, then
// CBN_SELCHANGE when the selection changed); Esc or a click elsewhere closes it unchanged
// (CBN_SELENDCANCEL, CBN_CLOSEUP). With the list closed the arrow keys of a drop-down list
// select (CBN_SELENDOK, CBN_SELCHANGE). The edit field's changes arrive as CBN_EDITUPDATE and
// CBN_EDITCHANGE; CBN_SETFOCUS and CBN_KILLFOCUS follow the focus into and out of the control.
// Colours come from the parent: WM_CTLCOLORLISTBOX for the list and the selection field,
// WM_CTLCOLOREDIT for the edit field, WM_CTLCOLORSTATIC for a disabled field.
#pragma once

#include "platform/types.h"
#include "platform/ui/window.h"

#define WC_LISTBOX "ListBox"
#define WC_COMBOBOX "ComboBox"

// List box styles, messages, notifications.
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_SETSEL 0x0185
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_ITEMFROMPOINT 0x01A9

#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Combo box styles, messages, notifications.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158

#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// The edit field of a CBS_DROPDOWN combo box.
#define IDC_COMBO_EDIT 1001
