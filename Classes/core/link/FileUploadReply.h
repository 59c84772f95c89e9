// What became of a file offered to the service through the gateway link.
// kTryLater: not sent or not answered (the link is down or slow); the same
// file may be taken later. kRefused: the service said no, or the file cannot
// be sent at all (unreadable, too large for the block count): offering the
// same bytes again cannot succeed.
#pragma once

enum class FileUploadReply { kTaken, kTryLater, kRefused };
