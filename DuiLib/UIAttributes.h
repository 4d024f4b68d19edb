// Parsing of the kit's attribute values (skin XML and SetAttribute) and image descriptions.
#pragma once

#include <windows.h>

#include <string>

namespace DuiLib {

// "l,t,r,b" (blanks allowed, missing numbers 0).
RECT ParseRect(const wchar_t* value);
// "cx,cy".
SIZE ParseSize(const wchar_t* value);
// "#AARRGGBB", "0xAARRGGBB" or a decimal number; six hex digits mean an opaque colour.
DWORD ParseColor(const wchar_t* value);
// "true" (any case) or "1"; everything else is false.
bool ParseBool(const wchar_t* value);
// A decimal integer with optional sign; 0 when the text does not begin with one.
int ParseInt(const wchar_t* value);

// One image description: a bare skin path, or key='value' pairs: file (skin path), dest (rectangle
// relative to the control, clipped to it), corner (left, top, right, bottom borders of the picture
// that are drawn unstretched).
struct CImageDescription {
    std::wstring file;
    bool hasDest = false;
    RECT dest = {0, 0, 0, 0};
    RECT corner = {0, 0, 0, 0};
};

// False for an empty description or one without a file; unknown keys are reported to the debugger.
bool ParseImageDescription(const std::wstring& text, CImageDescription& out);

}  // namespace DuiLib
