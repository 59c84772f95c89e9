// What became of a file offered to the service through the gateway link.
// kTryLater: not sent or not answered (the link is down or slow, or the
// process is out of descriptors or memory for a moment); the same file may
// be taken later. kRefused: the service's own "no" to the announcement,
// which may be about that file or only the service's "not now": the sender
// tells the two apart by what becomes of the files around it.
// kUnreadable: the file itself cannot be sent (it cannot be opened, it
// ended before the size it was announced with, or it is too large for the
// block count): offering the same file again cannot succeed.
#pragma once

enum class FileUploadReply { kTaken, kTryLater, kRefused, kUnreadable };
