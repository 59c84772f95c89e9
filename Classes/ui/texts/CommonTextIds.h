// Text ids that screens of every room show with one meaning: the standard
// buttons and the standard failures. Named once so that no screen can pair
// a common word with the wrong id; a screen's own texts stay beside it.
// Sources include this, headers do not: a test that names one of these ids
// for itself must not meet a second definition.
#pragma once

inline constexpr int kTextSubmit = 1;
inline constexpr int kTextNext = 2;
inline constexpr int kTextOk = 4;
inline constexpr int kTextCancel = 5;
inline constexpr int kTextPassword = 7;
inline constexpr int kTextAlert = 11;
inline constexpr int kTextNone = 13;
inline constexpr int kTextSave = 15;
inline constexpr int kTextDone = 16;
inline constexpr int kTextLogout = 27;
inline constexpr int kTextCannotConnect = 611;  // "Cannot connect to server. Please try again Later!"
inline constexpr int kTextOops = 612;  // "Oops! Please Try Again."
inline constexpr int kTextSomethingWrong = 616;  // "Oops! Something went wrong. Try again!"
