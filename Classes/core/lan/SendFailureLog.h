// Which outcomes of one send road are worth a log line: the first failure,
// a failure for another reason than the last, and the first send that goes
// out after a failure. A road tried every second while the network is away
// is then said once, not at every try. Its owner's lock guards it.
#pragma once

class SendFailureLog {
 public:
  enum class Line { kNone, kFailed, kWorksAgain };

  // One try: error is its errno, 0 when it went out.
  Line note(int error);

 private:
  int error_ = 0;  // the failure last said, 0 while sending works
};
