// Text ids that several account screens show: sign-in and registration
// words, the rules of names and passwords, the security-code failures.
// Each screen's own title and texts stay in its source. Sources include
// this, headers do not.
#pragma once

inline constexpr int kTextEmail = 9;
inline constexpr int kTextLogin = 120;
inline constexpr int kTextModeError = 127;
inline constexpr int kTextRegistrationTitle = 137;
inline constexpr int kTextIncomplete = 138;
inline constexpr int kTextEmailAgain = 141;
inline constexpr int kTextEmailCheck = 142;
inline constexpr int kTextEmailMismatch = 143;
inline constexpr int kTextAuthorizationTitle = 146;
inline constexpr int kTextPasswordInvalid = 516;
inline constexpr int kTextPasswordHint = 576;
inline constexpr int kTextEmailInvalid = 579;
inline constexpr int kTextUserNameRule = 580;
inline constexpr int kTextPasswordRule = 581;
inline constexpr int kTextTryAgain = 613;
inline constexpr int kTextLoading = 614;
inline constexpr int kTextCodeUsed = 618;
inline constexpr int kTextAuthKeyError = 634;
inline constexpr int kTextNoLocalCode = 635;
