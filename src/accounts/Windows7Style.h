// The small style book the sign-in and registration windows share: edit boxes and labels with
// a Windows 7 look (white box, thin grey-blue frame, blue frame on hover and focus). Cosmetic.
#pragma once

#include <QString>

namespace accounts {

inline QString Windows7StyleBook() {
    return QStringLiteral(
        "QLineEdit {"
        "  background: #ffffff; color: #000000;"
        "  border: 1px solid #e3e9ef; border-top-color: #abadb3;"
        "  border-left-color: #e2e3ea; border-right-color: #dbdfe6;"
        "  padding: 0px 3px; selection-background-color: #3399ff;"
        "}"
        "QLineEdit:hover { border-color: #c5daed; border-top-color: #5794bf; }"
        "QLineEdit:focus { border-color: #b5cfe7; border-top-color: #3d7bad; }"
        "QLineEdit:disabled { background: #f4f4f4; color: #6d6d6d; border-color: #adb2b5; }"
        "QLabel { color: #000000; background: transparent; }");
}

}  // namespace accounts
